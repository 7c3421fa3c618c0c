// The clock's sleeps: the monotonic one never wakes before the time asked,
// and a sleep of no time asks a clock for no sleep at all.

#include "Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Notes each sleep asked of it; its time moves only when the test says.
class NotingClock final : public lpt::Clock {
public:
    std::int64_t time = 1'000;
    std::vector<std::int64_t> sleeps; // until these times
    std::int64_t now() override { return time; }
    void sleepUntil(std::int64_t until) override { sleeps.push_back(until); }
};

struct SleepCase {
    const char* name;
    std::int64_t nanoseconds;
    std::vector<std::int64_t> sleeps;
};
void PrintTo(const SleepCase& c, std::ostream* os) {
    *os << c.name;
}

class SleepFor : public testing::TestWithParam<SleepCase> {};

// A test clock counts its sleeps (DrivenClock's oversleeps go by them), so a
// sleep of nothing must not reach it.
TEST_P(SleepFor, IsASleepUntilThatLongFromNow) {
    NotingClock clock;
    clock.sleepFor(GetParam().nanoseconds);
    EXPECT_EQ(clock.sleeps, GetParam().sleeps);
}

INSTANTIATE_TEST_SUITE_P(Spans, SleepFor,
                         testing::Values(SleepCase{"Some", 250, {1'250}}, SleepCase{"None", 0, {}},
                                         SleepCase{"BelowZero", -5, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Sleep { Until, For };

class MonotonicSleep : public testing::TestWithParam<Sleep> {};

// However loaded the machine, a sleep ends no earlier than asked (no signal
// is sent here to end it early): more than a second, so that a wrong split
// into seconds and nanoseconds shows.
TEST_P(MonotonicSleep, EndsNoEarlierThanAsked) {
    lpt::MonotonicClock clock;
    constexpr std::int64_t kSpan = 1'000'200'000;
    const std::int64_t start = clock.now();
    if (GetParam() == Sleep::Until)
        clock.sleepUntil(start + kSpan);
    else
        clock.sleepFor(kSpan);
    EXPECT_GE(clock.now(), start + kSpan);
}

INSTANTIATE_TEST_SUITE_P(Both, MonotonicSleep, testing::Values(Sleep::Until, Sleep::For),
                         [](const auto& info) {
                             return std::string(info.param == Sleep::Until ? "Until" : "For");
                         });

} // namespace
