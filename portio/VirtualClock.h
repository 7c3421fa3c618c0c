#pragma once

// The time the virtual port's devices live by. The programs use the
// monotonic clock; tests use a ManualClock, so that the order of events, not
// the machine's speed, decides what a reading sees. A ManualClock is a
// SampleClock too, so a sampler can run on the same time as the printer.

#include "Sampler.h"

#include <atomic>
#include <cstdint>

namespace lpt {

class VirtualClock : public SampleClock {
public:
    // Nanoseconds on a clock that never goes back.
    std::int64_t now() override = 0;
    // Lets `nanoseconds` pass: waits on the monotonic clock, moves a manual
    // one on.
    void sleepFor(std::int64_t nanoseconds) override = 0;
};

class SteadyClock final : public VirtualClock {
public:
    std::int64_t now() override;
    void sleepFor(std::int64_t nanoseconds) override;
};

// Time that passes only when told to: by advance(), by sleepFor(), and by
// `tick` at every reading, so that a loop that waits on the clock (a sampler,
// a wait for an interrupt) sees time pass without any real time passing.
class ManualClock final : public VirtualClock {
public:
    explicit ManualClock(std::int64_t start = 0, std::int64_t tick = 0)
        : now_(start), tick_(tick) {}

    std::int64_t now() override { return now_.fetch_add(tick_); }
    void sleepFor(std::int64_t nanoseconds) override { advance(nanoseconds); }
    // Negative steps are ignored: the clock never goes back.
    void advance(std::int64_t nanoseconds) {
        if (nanoseconds > 0)
            now_ += nanoseconds;
    }
    // The time now, without a tick.
    std::int64_t peek() const { return now_.load(); }

private:
    std::atomic<std::int64_t> now_;
    const std::int64_t tick_;
};

} // namespace lpt
