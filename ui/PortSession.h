#pragma once

// What the windows share about the port: its operations, the ports there are
// to choose from, and word after every command that a line may have changed.
// Windows run their commands through here and never reach past it to the
// driver.

#include "LiveReader.h"
#include "PinCommands.h"
#include "PortFacts.h"
#include "PortIo.h"
#include "SelfTest.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace lpt {}

namespace lpt::ui {

// A port the user may pick: "parport0" at $0378, with the modes its chip
// offers as the kernel names them ("PCSPP"), none when not known.
struct PickablePort {
    QString name;
    std::int32_t base = 0;
    QStringList modes;
};

class PortSession : public QObject {
    Q_OBJECT

public:
    // The ports to choose from are the accessible ones of `io`, in its order.
    PortSession(PortIo& io, bool virtualPort, QObject* parent = nullptr);
    ~PortSession() override;
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // Runs `command` on the port operations, then says `changed`; gives back
    // what the command returns. What it throws passes on, and nothing is
    // said: refusals come before anything is written.
    template <typename Command> decltype(auto) run(Command&& command) {
        // The port is claimed for the command alone, waiting for it as long
        // as a program's start would; the windows' readings that follow
        // claim it again. While it waits, the windows paint.
        const Observing observing(*this);
        const Running running(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<Command, PortIo&>>) {
            {
                const PortWork work(io_, true);
                std::forward<Command>(command)(io_);
            }
            observing.end();
            emit changed();
        } else {
            auto result = [&] {
                const PortWork work(io_, true);
                return std::forward<Command>(command)(io_);
            }();
            observing.end();
            emit changed();
            return result;
        }
    }

    // Each register value the last command read or wrote, in order; what a
    // window shows of the port can follow it without reading.
    struct Access {
        std::int32_t address;
        std::uint8_t value;
        bool written;
    };
    const std::vector<Access>& touched() const { return touched_; }

    // A live reading of the port for a window: its readings are skipped
    // while a command runs through here, waiting for the port perhaps.
    std::unique_ptr<LiveReader> liveReader();
    // Whether a command is running, waiting for the port perhaps.
    bool running() const { return running_; }
    // Warnings of the port layer so far, one a line.
    std::string warnings();
    // Sets an output pin at the connector, as a command.
    void drive(std::int32_t base, const connector::Pin& pin, pins::Drive drive);
    // Whether the user may set the port's input pins as a device on its
    // connector would (a shared virtual port), and doing it, as a command
    // that needs no claim.
    bool setsInputs() const;
    void setInput(std::int32_t base, const connector::Pin& pin, bool high);
    // The loopback test, as a command: it puts the registers back, but the
    // windows read the port again all the same.
    selftest::Result selfTest(std::int32_t base, const wiring::Wiring& wiring);
    // The base of the port that has a register at `addressText`, read as the
    // window reads its port field.
    std::int32_t baseOf(const QString& addressText);
    // "Driver Running", or why not; then the one or two sentences behind it.
    std::string driverStatus();
    std::string driverDetail();
    const std::vector<PickablePort>& ports() const { return ports_; }
    bool virtualPort() const { return virtual_; }

signals:
    void changed();

private:
    // Collects what a command touches, for as long as it runs.
    class Observing final : public RegisterObserver {
    public:
        explicit Observing(PortSession& session) : session_(session) {
            session_.touched_.clear();
            session_.io_.Observe(this);
        }
        ~Observing() override { end(); }
        Observing(const Observing&) = delete;
        Observing& operator=(const Observing&) = delete;
        void end() const { session_.io_.Observe(nullptr); }
        void Seen(std::int32_t address, std::uint8_t value, bool written) override {
            session_.touched_.push_back({address, value, written});
        }

    private:
        PortSession& session_;
    };

    // Marks a command as running, and restores the cursor a wait changed.
    class Running {
    public:
        explicit Running(PortSession& session);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        PortSession& session_;
    };
    // While a command waits for the port: the busy cursor, and the windows
    // paint and follow timers; input waits for the command to end.
    void waiting();

    std::vector<Access> touched_;
    bool running_ = false;
    bool busyCursor_ = false;
    PortIo& io_;
    // The layer that knows the kernel's facts, when the port has one.
    std::vector<PickablePort> ports_;
    bool virtual_;
};

// Added to a window's title when the port is the built-in virtual one.
QString VirtualPortSuffix();

} // namespace lpt::ui
