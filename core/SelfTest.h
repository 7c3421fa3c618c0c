#pragma once

// The loopback test: with a plug that wires outputs to inputs fitted, drive
// the outputs through patterns, read the inputs, and tell for each wire
// whether it works and if not, what is wrong. The port is left as it was
// found, whatever happens.

#include "Connector.h"
#include "PortIo.h"
#include "Wiring.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace lpt::selftest {

enum class Verdict {
    Ok,           // the sensing pin follows its driving pin
    StuckHigh,    // both ends of the wire read high whatever is driven
    StuckLow,     // the sensing pin reads low whatever is driven
    Inverted,     // the sensing pin reads the opposite of its driving pin
    FollowsOther, // the sensing pin follows `other` instead: a miswired plug
    ShortedTo,    // follows its driving pin and `other` together: a short
    NoConnection, // reads high, the idle level, while the driving pin works
    Erratic,      // changes, but follows no line
};

struct PairResult {
    wiring::Pair pair;
    Verdict verdict = Verdict::Ok;
    // For FollowsOther and ShortedTo: the driven pin of the other line.
    const connector::Pin* other = nullptr;

    bool ok() const { return verdict == Verdict::Ok; }
};

// Whether each rising edge of nAck that the test causes raises an interrupt.
struct InterruptCheck {
    enum class Outcome {
        NotWired,    // no wire of the plug drives nAck
        NoIrq,       // the port has no IRQ: not tested, not a failure
        WireFaulty,  // nAck did not follow its wire, so its edges are not known
        Ok,          // every edge raised an interrupt
        NoneArrived, // not one did
        SomeMissing, // fewer interrupts than edges
    };
    Outcome outcome = Outcome::NotWired;
    int edges = 0;             // rising edges of nAck the test caused
    std::uint64_t arrived = 0; // interrupts counted meanwhile

    bool failed() const {
        return outcome == Outcome::NoneArrived || outcome == Outcome::SomeMissing;
    }
};

struct Result {
    std::vector<PairResult> pairs; // in the wiring's order; empty when stopped
    bool noPlug = false;           // no sensing pin followed any output line at all
    bool stopped = false;          // a stop was asked for before the end
    InterruptCheck interrupt;

    int faulty() const;
    bool passed() const {
        return !stopped && !noPlug && !pairs.empty() && faulty() == 0 && !interrupt.failed();
    }
};

// How long a pattern stands before the inputs are read: enough for a cable.
inline constexpr std::chrono::microseconds kSettle{10};

struct Hooks {
    // Waits out kSettle after each pattern; empty: sleep.
    std::function<void(std::chrono::microseconds)> wait;
    // Asked before each pattern; true ends the test early. Empty: never.
    std::function<bool()> stopRequested;
    // The port's interrupts that arrived since the last call, waiting up to
    // the time given for the first one. Empty: the port has no IRQ.
    std::function<std::uint64_t(std::chrono::milliseconds)> interrupts;
};

// How long the test waits for an interrupt that has not arrived by the end
// of the patterns.
inline constexpr std::chrono::milliseconds kInterruptWait{50};

// Runs the test on the port that has a register at `address`. The data and
// control registers (the direction bit included) are put back as they were
// before returning or throwing; a failed write there is tried once more.
// Port errors are thrown on.
Result Run(PortIo& io, std::int32_t address, const wiring::Wiring& wiring, const Hooks& hooks = {});

} // namespace lpt::selftest
