#pragma once

// Reading a port live, as a view that shows its pins does (the connector
// window, lptport monitor): the port is claimed for each reading and let go
// at once, so that other programs can use it between readings; its device
// stays open while live, so that no claim puts the kernel's initial value on
// the lines. A port another program holds is a skipped reading that names
// the holder. Counts the port's interrupts from when the view chose it, and
// tells which pins a reading changed.

#include "Connector.h"
#include "PinSet.h"
#include "PortFacts.h"
#include "PortIo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lpt {

struct PinState {
    bool known = false; // false until the first reading
    connector::Direction direction = connector::Direction::In;
    bool high = false;

    bool output() const { return known && direction == connector::Direction::Out; }
    bool operator==(const PinState&) const = default;
};

// Each pin's direction and level as the last reading gave them.
class PinModel {
public:
    // The pins whose direction or level differs from the last reading.
    connector::PinSet update(const connector::Registers& registers);
    // Back to unknown, as for another port; the pins that were known.
    connector::PinSet forget();

    PinState state(const connector::Pin& pin) const;
    const std::optional<connector::Registers>& registers() const { return registers_; }

private:
    std::optional<connector::Registers> registers_;
};

class LiveReader {
public:
    // `busy`: whether another piece of this program's work has the port now
    // or waits for it (a window's command); its readings are skipped then,
    // naming no holder.
    explicit LiveReader(PortIo& io, std::function<bool()> busy = {});
    ~LiveReader();
    LiveReader(const LiveReader&) = delete;
    LiveReader& operator=(const LiveReader&) = delete;

    // Another port, none for no port: the pins are unknown until the next
    // reading, and interrupts count from now. Gives the pins that were known.
    connector::PinSet choose(std::optional<std::int32_t> base);
    std::optional<std::int32_t> base() const { return base_; }

    // While live the device of the port stays open between readings; off,
    // it is let go of.
    void setLive(bool live);
    bool live() const { return live_; }

    struct Reading {
        enum class Outcome {
            Read,  // the pins in `changed` changed
            Held,  // skipped: another program has the port
            NoPort // there is no port to read
        };
        Outcome outcome = Outcome::NoPort;
        connector::PinSet changed;
        std::string holder; // for Held: the kernel's name of it, when known
    };
    // One reading: claims the port without waiting, reads its three
    // registers, lets it go. What else it throws passes on (a failed read);
    // the pins keep the last reading.
    Reading read();

    // Takes registers known without reading (what a command wrote), as a
    // reading would; the pins that changed.
    connector::PinSet take(const connector::Registers& registers) {
        return pins_.update(registers);
    }
    const PinModel& pins() const { return pins_; }

    // The port's IRQ line; unknown for a port the layer has no facts about.
    const Channel& irq() const { return irq_; }
    // Interrupts on the IRQ line since the port was chosen, as the kernel
    // counts them whoever holds the port; nothing when they cannot be known.
    std::optional<std::uint64_t> interruptsSinceStart() const;

private:
    std::optional<std::uint64_t> interruptTotal() const;

    PortIo& io_;
    std::function<bool()> busy_;
    std::optional<std::int32_t> base_;
    bool live_ = false;
    PinModel pins_;
    Channel irq_;
    std::optional<std::uint64_t> interruptsAtStart_;
};

// Whether `error` (a failed reading) says the port itself is gone: its
// device or driver removed, an adapter unplugged.
bool PortGone(const std::exception& error);

} // namespace lpt
