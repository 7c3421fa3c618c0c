#pragma once

// Register-level access to parallel ports. A backend knows which ports exist
// and moves bytes; the rules of the nine operations live in RegisterPortIo,
// once for every backend.

#include "PortReason.h"
#include "PortFacts.h"
#include "PortIo.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lpt {

class RegisterBackend {
public:
    virtual ~RegisterBackend() = default;

    // Found when the backend is made, and fixed for its life.
    virtual const std::vector<PortInfo>& ports() const = 0;
    // Why no port is reachable and what to do; used when none is.
    virtual std::string unavailableReason() const = 0;
    // The same, for a program that words it itself; nothing when the
    // backend does not know the causes, or a port can be used.
    virtual std::optional<doctor::Reason> unavailableCause() const { return {}; }

    // `port` indexes ports() and names an accessible port.
    virtual std::uint8_t readData(std::size_t port) = 0;
    virtual void writeData(std::size_t port, std::uint8_t value) = 0;
    virtual std::uint8_t readStatus(std::size_t port) = 0;
    // Bits 0-3 control lines, bit 4 interrupt enable, bit 5 data direction
    // (1: the data lines are inputs). Bits 6 and 7 are not kept.
    virtual std::uint8_t readControl(std::size_t port) = 0;
    virtual void writeControl(std::size_t port, std::uint8_t value) = 0;

    // A backend that knows nothing of them reports no facts and no
    // interrupts.

    // What the kernel says about any listed port, read anew on each call.
    virtual PortFacts facts(std::size_t) const { return {}; }
    // The interrupts the port raised since the last call, while this program
    // held it; `port` names an accessible port. Always 0 for a port without
    // an IRQ.
    virtual std::uint32_t takeInterrupts(std::size_t) { return 0; }
    // The same, but waits up to `timeout` for the first one.
    virtual std::uint32_t awaitInterrupts(std::size_t, std::chrono::milliseconds) { return 0; }
    // Sleeps until the port interrupts or `nanoseconds` have passed, then
    // takes the count as takeInterrupts does; a signal ends the sleep early.
    // Nothing from a backend that cannot sleep on the port's interrupts: the
    // caller sleeps on its own clock then.
    virtual std::optional<std::uint32_t> sleepOnInterrupts(std::size_t, std::int64_t) {
        return std::nullopt;
    }
    // Every interrupt on the port's IRQ line so far, as the kernel counts
    // them for all programs, whoever holds the port; none when not known.
    virtual std::optional<std::uint64_t> interruptTotal(std::size_t) const { return {}; }
    // Sets input pin `pin` of `port` as a device on the connector would:
    // high lets it go to the pull-up, low holds it low. Only a virtual port
    // has a connector of ours; throws PortError saying why not otherwise,
    // and for a pin the port or a fitted plug drives.
    virtual void setInput(std::size_t port, int pin, bool high);
    // Whether setInput is meant for other programs to use: a shared virtual
    // port, whose inputs the connector window lets the user set.
    virtual bool setsInputs() const { return false; }
    // A backend that shares its ports with other programs claims a port
    // only while there is work for it; one that holds its ports for its
    // whole life (the default) has nothing to do here.
    enum class Wait {
        Bounded, // for as long as a claim at start would
        Never    // another program's hold is a PortError (EBUSY) at once
    };
    virtual bool shares() const { return false; }
    virtual bool claimed(std::size_t) const { return true; }
    // Throws PortError when the port cannot be had.
    virtual void claim(std::size_t, Wait) {}
    virtual void release(std::size_t) {}
    // The port whose device stays open after a release until its next
    // claim; nothing: none.
    virtual void keepOpenOnly(std::optional<std::size_t>) {}
    // Called while a bounded claim waits for another program to let go.
    virtual void whileWaiting(std::function<void()>) {}

    // While `defer` holds, control writes leave the state record alone, so
    // that a train of edges pays no file work between them; ending it
    // records what was written last. Backends without a record ignore it.
    virtual void deferRecords(bool defer) { (void)defer; }

    // Whether the port's state outlives this program, when that is not
    // plainly so: empty, or a sentence for the user.
    virtual std::string stateNote() const { return {}; }
    // Things the user should know that did not stop the work, each once.
    virtual std::vector<std::string> warnings() const { return {}; }
};

} // namespace lpt
