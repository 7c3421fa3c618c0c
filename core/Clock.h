#pragma once

// The time the programs keep: the edge schedule, the sampler and the virtual
// port's devices. A seam, so that a test moves the time itself and the order
// of events, not the machine's speed, decides what a reading sees.

#include <cstdint>

namespace lpt {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds on a clock that never goes back.
    virtual std::int64_t now() = 0;
    // Returns at `time` at the latest when nothing interrupts it; may return
    // early (a signal), and is called again then.
    virtual void sleepUntil(std::int64_t time) = 0;
    // Lets `nanoseconds` pass, returning early as sleepUntil does.
    virtual void sleepFor(std::int64_t nanoseconds) {
        if (nanoseconds > 0)
            sleepUntil(now() + nanoseconds);
    }
};

// CLOCK_MONOTONIC: not moved by changes to the wall clock.
class MonotonicClock final : public Clock {
public:
    std::int64_t now() override;
    void sleepUntil(std::int64_t time) override;
    // One reading of the clock fewer than sleepUntil(now() + nanoseconds).
    void sleepFor(std::int64_t nanoseconds) override;
};

} // namespace lpt
