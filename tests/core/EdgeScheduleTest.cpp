// The edge schedule on a clock the test drives: sleeps that overshoot and
// writes that take time, by amounts the test chooses, and what the run makes
// of them.

#include "EdgeSchedule.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using lpt::test::Never;

namespace {

using lpt::edges::Plan;
using lpt::edges::Report;

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;

// Each look at the clock costs a tick; each sleep overshoots by the next
// of `oversleep` (then by nothing).
class DrivenClock final : public lpt::edges::Clock {
public:
    std::int64_t time = 5'000'000'017; // off any round number, as a real one is
    std::int64_t tick = 100;
    std::vector<std::int64_t> oversleep;
    std::size_t sleeps = 0;

    std::int64_t now() override { return time += tick; }
    void sleepUntil(std::int64_t until) override {
        const std::int64_t extra = sleeps < oversleep.size() ? oversleep[sleeps] : 0;
        ++sleeps;
        time = std::max(time, until + extra);
    }
};

struct Driven {
    Report report;
    std::vector<std::int64_t> written; // the clock at each write
};

// Writes cost `cost(k)` on the clock.
template <typename Cost>
Driven Drive(DrivenClock& clock, const Plan& plan, Cost cost, bool (*stop)() = Never) {
    Driven run;
    run.report = lpt::edges::Run(
        clock, plan,
        [&](std::uint64_t k) {
            EXPECT_EQ(k, run.written.size());
            run.written.push_back(clock.time);
            clock.time += cost(k);
        },
        stop);
    return run;
}

TEST(EdgeSchedule, LateWritesNeitherDriftNorDropAnEdge) {
    DrivenClock clock;
    // Sleep 3 overshoots past two edges; others by up to 180 us.
    clock.oversleep = {0, 40 * kUs, 0, 3 * kMs, 180 * kUs, 0, 90 * kUs};
    Plan plan;
    plan.intervals = {300 * kUs, 700 * kUs}; // a pulse of 300 us every 1 ms
    plan.edges = 40;
    const Driven run =
        Drive(clock, plan, [](std::uint64_t k) { return std::int64_t(k % 5) * 7 * kUs; });

    ASSERT_EQ(run.report.edges, 40U);
    ASSERT_EQ(run.written.size(), 40U);
    std::int64_t latest = 0;
    std::uint64_t late = 0;
    for (std::size_t k = 0; k < run.written.size(); ++k) {
        // Due at a whole number of periods (and a width) from the start.
        const std::int64_t due =
            run.report.start + std::int64_t(k / 2) * kMs + (k % 2 == 1 ? 300 * kUs : 0);
        const std::int64_t lateness = run.written[k] - due;
        EXPECT_GE(lateness, 0) << "edge " << k << " early";
        latest = std::max(latest, lateness);
        late += lateness > 50 * kUs ? 1 : 0;
    }
    // The overshoot made some edges late by milliseconds ...
    EXPECT_GT(latest, 2 * kMs);
    EXPECT_EQ(run.report.latest, latest);
    EXPECT_EQ(run.report.late, late);
    EXPECT_GE(late, 3U);
    // ... and the last ones are on time again: nothing carried over.
    for (std::size_t k = 30; k < 40; ++k) {
        const std::int64_t due =
            run.report.start + std::int64_t(k / 2) * kMs + (k % 2 == 1 ? 300 * kUs : 0);
        EXPECT_LE(run.written[k] - due, clock.tick) << "edge " << k;
    }
    // Most periods were kept, so the medians are those asked.
    EXPECT_NEAR(double(run.report.cycle), double(kMs), double(clock.tick));
    EXPECT_NEAR(double(run.report.medians[0]), double(300 * kUs), double(clock.tick));
    EXPECT_NEAR(double(run.report.medians[1]), double(700 * kUs), double(clock.tick));
    EXPECT_FALSE(run.report.stopped);
}

TEST(EdgeSchedule, AWaitFirstRunOfSetTimeHoldsTheLastLevelToTheEnd) {
    DrivenClock clock;
    Plan plan;
    plan.intervals = {250 * kMs};
    plan.waitFirst = true;
    plan.duration = 1'100 * kMs;
    const Driven run = Drive(clock, plan, [](std::uint64_t) { return std::int64_t{0}; });
    // Edges at 250, 500, 750 and 1000 ms; none at or after 1.1 s.
    ASSERT_EQ(run.written.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_LE(run.written[k] - (run.report.start + std::int64_t(k + 1) * 250 * kMs),
                  clock.tick);
    EXPECT_GE(run.report.end - run.report.start, 1'100 * kMs);
    EXPECT_NEAR(double(run.report.medians[0]), double(250 * kMs), double(clock.tick));
}

int gLooks = 0;
bool StopAfterFiveLooks() {
    return ++gLooks > 5;
}

TEST(EdgeSchedule, AStopEndsItBeforeTheNextEdgeEvenInALongSleep) {
    DrivenClock clock;
    Plan plan;
    plan.intervals = {10'000 * kMs}; // ten seconds
    plan.slice = 50 * kMs;
    gLooks = 0;
    const Driven run = Drive(
        clock, plan, [](std::uint64_t) { return std::int64_t{0}; }, &StopAfterFiveLooks);
    EXPECT_TRUE(run.report.stopped);
    EXPECT_EQ(run.written.size(), 1U);
    // Looked at every slice, not after the whole period.
    EXPECT_LT(run.report.end - run.report.start, 10 * 50 * kMs);
}

TEST(EdgeSchedule, ALongRunKeepsASpreadOfIntervalsForItsMedian) {
    DrivenClock clock;
    Plan plan;
    plan.intervals = {kMs};
    plan.edges = 1000;
    lpt::edges::Options options;
    options.keep = 16;
    // The first quarter's periods are 0.9 and 1.1 ms: a median of only the
    // first values kept would show that.
    clock.oversleep.assign(250, 0);
    for (std::size_t i = 0; i < 250; i += 2)
        clock.oversleep[i] = 300 * kUs; // past the spin: written 100 us late
    const Report report = lpt::edges::Run(
        clock, plan, [](std::uint64_t) {}, Never, options);
    EXPECT_EQ(report.edges, 1000U);
    EXPECT_NEAR(double(report.medians[0]), double(kMs), double(clock.tick));
}

TEST(EdgeSchedule, RefusesAnIntervalOfZero) {
    DrivenClock clock;
    Plan plan;
    plan.intervals = {kMs, 0};
    EXPECT_THROW(lpt::edges::Run(
                     clock, plan, [](std::uint64_t) {}, Never),
                 std::invalid_argument);
}

} // namespace
