#pragma once

// A clock for both the sampler's and the edge schedule's side of a command,
// moved only by the test: each look costs a microsecond, and a sleep lands
// exactly where asked, whatever the machine's speed.

#include "EdgeSchedule.h"
#include "VirtualClock.h"

#include <algorithm>
#include <cstdint>

namespace lpt::test {

class DrivenClock final : public VirtualClock, public edges::Clock {
public:
    std::int64_t time = 3'000'000'000;
    std::int64_t now() override { return time += 1'000; }
    void sleepFor(std::int64_t nanoseconds) override {
        time += std::max<std::int64_t>(nanoseconds, 0);
    }
    void sleepUntil(std::int64_t until) override { time = std::max(time, until); }
};

} // namespace lpt::test
