#pragma once

// A clock for both the sampler's and the edge schedule's side of a command,
// moved only by the test: each look costs a tick (a microsecond unless
// told), and a sleep lands exactly where asked, or late by the next of
// `oversleep`, whatever the machine's speed.

#include "Clock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lpt::test {

class DrivenClock final : public Clock {
public:
    explicit DrivenClock(std::int64_t start = 3'000'000'000, std::int64_t tick = 1'000)
        : time(start), tick(tick) {}

    std::int64_t time;
    std::int64_t tick;
    std::vector<std::int64_t> oversleep; // of the sleeps until a time, in turn
    std::size_t sleeps = 0;              // until a time, so far

    std::int64_t now() override { return time += tick; }
    void sleepFor(std::int64_t nanoseconds) override {
        time += std::max<std::int64_t>(nanoseconds, 0);
    }
    void sleepUntil(std::int64_t until) override {
        const std::int64_t extra = sleeps < oversleep.size() ? oversleep[sleeps] : 0;
        ++sleeps;
        time = std::max(time, until + extra);
    }
};

} // namespace lpt::test
