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

struct Result {
    std::vector<PairResult> pairs; // in the wiring's order; empty when stopped
    bool noPlug = false;           // no sensing pin followed any output line at all
    bool stopped = false;          // a stop was asked for before the end

    int faulty() const;
    bool passed() const { return !stopped && !noPlug && !pairs.empty() && faulty() == 0; }
};

// How long a pattern stands before the inputs are read: enough for a cable.
inline constexpr std::chrono::microseconds kSettle{10};

struct Hooks {
    // Waits out kSettle after each pattern; empty: sleep.
    std::function<void(std::chrono::microseconds)> wait;
    // Asked before each pattern; true ends the test early. Empty: never.
    std::function<bool()> stopRequested;
};

// Runs the test on the port that has a register at `address`. The data and
// control registers (the direction bit included) are put back as they were
// before returning or throwing; a failed write there is tried once more.
// Port errors are thrown on.
Result Run(PortIo& io, std::int32_t address, const wiring::Wiring& wiring, const Hooks& hooks = {});

} // namespace lpt::selftest
