#pragma once

// What the windows share about the port: its operations, the ports there are
// to choose from, and word after every command that a line may have changed.
// Windows run their commands through here and never reach past it to the
// driver.

#include "PinCommands.h"
#include "SelfTest.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lpt {
class PortIo;
}

namespace lpt::ui {

// A port the user may pick: "parport0" at $0378.
struct PortChoice {
    QString name;
    std::int32_t base = 0;
};

class PortSession : public QObject {
    Q_OBJECT

public:
    // `ports`: the accessible ports, in the backend's order; empty when the
    // port layer cannot list them.
    PortSession(PortIo& io, std::vector<PortChoice> ports, bool virtualPort,
                QObject* parent = nullptr);

    // Runs `command`, then says `changed`. What it throws passes on, and
    // nothing is said: refusals come before anything is written.
    template <typename Command> void run(Command&& command) {
        std::forward<Command>(command)();
        emit changed();
    }

    // One reading of the port's three registers. It is no command: it says
    // nothing.
    pins::Snapshot read(std::int32_t base);
    // Sets an output pin at the connector, as a command.
    void drive(std::int32_t base, const connector::Pin& pin, pins::Drive drive);
    // The loopback test, as a command: it puts the registers back, but the
    // windows read the port again all the same.
    selftest::Result selfTest(std::int32_t base, const wiring::Wiring& wiring);
    // The base of the port that has a register at `addressText`, read as the
    // window reads its port field.
    std::int32_t baseOf(const QString& addressText);
    std::string driverDetail();

    const std::vector<PortChoice>& ports() const { return ports_; }
    bool virtualPort() const { return virtual_; }

signals:
    void changed();

private:
    PortIo& io_;
    std::vector<PortChoice> ports_;
    bool virtual_;
};

// Added to a window's title when the port is the built-in virtual one.
QString VirtualPortSuffix();

} // namespace lpt::ui
