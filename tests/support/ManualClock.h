#pragma once

// Time that passes only when told to: by advance(), by a sleep, and by `tick`
// at every reading, so that a loop that waits on the clock (a sampler, a wait
// for the virtual printer's interrupt) sees time pass without any real time
// passing.

#include "Clock.h"

#include <atomic>
#include <cstdint>

namespace lpt::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start = 0, std::int64_t tick = 0)
        : now_(start), tick_(tick) {}

    std::int64_t now() override { return now_.fetch_add(tick_); }
    void sleepFor(std::int64_t nanoseconds) override { advance(nanoseconds); }
    void sleepUntil(std::int64_t time) override { advance(time - peek()); }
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

} // namespace lpt::test
