// The edge schedule on a clock the test drives: sleeps that overshoot and
// writes that take time, by amounts the test chooses, and what the run makes
// of them.

#include "EdgeSchedule.h"
#include "DrivenClock.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using lpt::test::DrivenClock;
using lpt::test::Never;

namespace {

using lpt::edges::Plan;
using lpt::edges::Report;

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;

// Off any round number, as a real clock is; each look costs a tick.
constexpr std::int64_t kStart = 5'000'000'017;
constexpr std::int64_t kTick = 100;

struct Driven {
    Report report;
    std::vector<std::int64_t> called;   // the clock when each write began
    std::vector<std::int64_t> returned; // and when it ended
};

// Writes cost `cost(k)` on the clock.
template <typename Cost>
Driven Drive(DrivenClock& clock, const Plan& plan, Cost cost, bool (*stop)() = Never) {
    Driven run;
    run.report = lpt::edges::Run(
        clock, plan,
        [&](std::uint64_t k) {
            EXPECT_EQ(k, run.called.size());
            run.called.push_back(clock.time);
            clock.time += cost(k);
            run.returned.push_back(clock.time);
        },
        stop);
    return run;
}

// The interval of the plan that ends at edge k.
std::int64_t Asked(const Plan& plan, std::size_t k) {
    return plan.intervals[(k - 1 + (plan.waitFirst ? 1 : 0)) % plan.intervals.size()];
}

struct Delay {
    std::uint64_t edge;
    std::int64_t before; // the sleep before the edge overshoots by this
    std::int64_t inside; // the edge's write is held up by this
};

struct ShapeCase {
    const char* name;
    std::vector<std::int64_t> intervals;
    bool waitFirst;
    std::vector<Delay> delays;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Shape : public testing::TestWithParam<ShapeCase> {};

// A delay anywhere makes no interval short, wherever inside its write an
// edge went out: each write begins at least the interval after the end of
// the one before.
TEST_P(Shape, NoIntervalShorterThanAskedWhateverIsLate) {
    const ShapeCase& c = GetParam();
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = c.intervals;
    plan.waitFirst = c.waitFirst;
    plan.edges = 60;
    constexpr std::int64_t kWrite = 2 * kUs;
    // Each edge sleeps once before it, except edge 0 of a run that does not
    // wait first.
    // A sleep ends `spin` before the edge is due: only an overshoot past
    // that makes the edge late.
    std::int64_t delayed = 0;
    std::uint64_t lateDelays = 0;
    Delay lastDelay{};
    for (const Delay& d : c.delays) {
        const std::size_t sleep = d.edge - (c.waitFirst ? 0 : 1);
        if (clock.oversleep.size() <= sleep)
            clock.oversleep.resize(sleep + 1, 0);
        clock.oversleep[sleep] = d.before;
        const std::int64_t late = std::max<std::int64_t>(d.before - plan.spin, 0) + d.inside;
        delayed += late;
        lateDelays += late > 50 * kUs ? 1 : 0;
        if (d.edge >= lastDelay.edge)
            lastDelay = d;
    }
    const Driven run = Drive(clock, plan, [&](std::uint64_t k) {
        for (const Delay& d : c.delays)
            if (d.edge == k)
                return kWrite + d.inside;
        return kWrite;
    });
    ASSERT_EQ(run.called.size(), 60U);

    for (std::size_t k = 1; k < run.called.size(); ++k) {
        const std::int64_t asked = Asked(plan, k);
        EXPECT_GE(run.called[k] - run.returned[k - 1], asked) << "edge " << k;
    }
    // The summary's figures: each narrowest is one asked and a write, kept
    // by an edge on time (a look or two after it was due), and each delay
    // one late edge.
    for (std::size_t i = 0; i < c.intervals.size(); ++i) {
        EXPECT_GE(run.report.intervals[i].narrowest, c.intervals[i]) << i;
        EXPECT_LE(run.report.intervals[i].narrowest, c.intervals[i] + kWrite + 2 * clock.tick) << i;
    }
    EXPECT_EQ(run.report.late, lateDelays);
    EXPECT_GE(run.report.latest, 60 * kUs);
    // The delays are not made up: the train ends late by them ...
    EXPECT_GE(run.report.behind, delayed);
    EXPECT_LE(run.report.behind, delayed + 60 * 2 * clock.tick);
    // ... and after the last, each edge follows the one before by its
    // interval and that write: a look or two more at most, nothing made up.
    const std::size_t last = run.called.size() - 1;
    std::int64_t planned = lastDelay.inside;
    for (std::size_t k = lastDelay.edge + 1; k <= last; ++k)
        planned += Asked(plan, k) + kWrite;
    const std::int64_t took = run.called[last] - run.called[lastDelay.edge];
    EXPECT_GE(took, planned);
    EXPECT_LE(took, planned + std::int64_t(last - lastDelay.edge) * 2 * clock.tick);
    EXPECT_FALSE(run.report.stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, Shape,
    testing::Values(
        // A pulse of 300 us every 1 ms: edge 2k leads, 2k + 1 trails.
        ShapeCase{"PulseLeadingEdgeLate", {300 * kUs, 700 * kUs}, false, {{6, 400 * kUs, 0}}},
        ShapeCase{"PulseTrailingEdgeLate", {300 * kUs, 700 * kUs}, false, {{7, 900 * kUs, 0}}},
        ShapeCase{"PulseLongStall", {300 * kUs, 700 * kUs}, false, {{10, 60 * kMs, 0}}},
        ShapeCase{"PulseWriteHeldUp",
                  {300 * kUs, 700 * kUs},
                  false,
                  {{4, 0, 250 * kUs}, {9, 30 * kUs, 20 * kUs}}},
        ShapeCase{"PulseSeveral",
                  {300 * kUs, 700 * kUs},
                  false,
                  {{3, 40 * kUs, 0}, {8, 3 * kMs, 0}, {9, 180 * kUs, 0}, {20, 0, 90 * kUs}}},
        ShapeCase{"ToggleListLate",
                  {kMs, 3 * kMs, 500 * kUs},
                  true,
                  {{2, 700 * kUs, 0}, {5, 2 * kMs, 0}}},
        ShapeCase{"ToggleListLongStall", {kMs, 3 * kMs, 500 * kUs}, true, {{7, 1'000 * kMs, 0}}},
        ShapeCase{"ToggleListHeldUp", {kMs, 3 * kMs, 500 * kUs}, true, {{4, 0, 4 * kMs}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A write whose edge went out at its very end, however slow (the first of a
// run, a cold one, one held up before its edge): the next edge still comes
// the interval after it. A single trigger pulse is the commonest train.
class SlowWrite : public testing::TestWithParam<std::uint64_t> {};

TEST_P(SlowWrite, TheNextEdgeIsTimedFromItsEnd) {
    const std::uint64_t slow = GetParam();
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = {5 * kUs, 995 * kUs};
    plan.edges = 8;
    const Driven run =
        Drive(clock, plan, [&](std::uint64_t k) { return k == slow ? 40 * kUs : kUs; });
    ASSERT_EQ(run.called.size(), 8U);
    EXPECT_GE(run.called[slow + 1] - run.returned[slow], Asked(plan, slow + 1));
}

INSTANTIATE_TEST_SUITE_P(Edges, SlowWrite, testing::Values(0U, 1U, 2U, 5U));

TEST(EdgeSchedule, AWaitFirstRunOfSetTimeHoldsTheLastLevelToTheEnd) {
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = {250 * kMs};
    plan.waitFirst = true;
    plan.duration = 1'100 * kMs;
    const Driven run = Drive(clock, plan, [](std::uint64_t) { return std::int64_t{0}; });
    // Edges at 250, 500, 750 and 1000 ms; none at or after 1.1 s.
    ASSERT_EQ(run.called.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_LE(run.called[k] - (run.report.start + std::int64_t(k + 1) * 250 * kMs),
                  std::int64_t(k + 1) * 2 * clock.tick);
    EXPECT_GE(run.report.end - run.report.start, 1'100 * kMs);
    EXPECT_EQ(run.report.intervals[0].count, 3U);
    EXPECT_NEAR(double(run.report.intervals[0].mean()), double(250 * kMs), double(2 * clock.tick));
}

struct EndCase {
    const char* name;
    std::vector<std::int64_t> periods;
    std::int64_t write; // what each write costs on the clock
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndsOnTheClock : public testing::TestWithParam<EndCase> {};

// However long a write takes and however short a period, a run of a set
// time ends at that time on the clock, not when the timetable says.
TEST_P(EndsOnTheClock, WhateverAWriteCosts) {
    const EndCase& c = GetParam();
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = c.periods;
    plan.waitFirst = true;
    plan.duration = 20 * kMs;
    const Driven run = Drive(clock, plan, [&](std::uint64_t) { return c.write; });
    const std::int64_t end = run.report.start + *plan.duration;
    ASSERT_FALSE(run.called.empty());
    EXPECT_LT(run.called.back(), end);
    EXPECT_GE(run.report.end, end);
    // A write under way finishes; nothing more.
    EXPECT_LE(run.report.end, end + c.write + 4 * clock.tick);
    // The edges came no faster than one write each, the last one begun
    // before the end.
    EXPECT_LE(run.report.edges, std::uint64_t(*plan.duration / (c.write + clock.tick)) + 1);
    EXPECT_EQ(run.report.write, c.write + clock.tick);
}

INSTANTIATE_TEST_SUITE_P(Writes, EndsOnTheClock,
                         testing::Values(EndCase{"CheapWrites", {kMs}, 100},
                                         EndCase{"WritesLongerThanThePeriod", {kMs}, 3 * kMs},
                                         EndCase{"NanosecondPeriods", {1, 1, 2}, kUs},
                                         EndCase{"AWriteLongerThanTheRun", {kMs}, 50 * kMs}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the report keeps is the same for a run ten times as long: nothing per
// edge, only per period of the list.
TEST(EdgeSchedule, KeepsTheSameForAnyNumberOfEdges) {
    Plan plan;
    plan.intervals.assign(1000, 1);
    plan.waitFirst = true;
    std::size_t kept[2] = {};
    std::uint64_t edges[2] = {};
    for (int i = 0; i < 2; ++i) {
        DrivenClock clock(kStart, kTick);
        plan.duration = (i == 0 ? 5 : 50) * kMs;
        const Report report = lpt::edges::Run(
            clock, plan, [](std::uint64_t) {}, Never);
        kept[i] = report.bytes();
        edges[i] = report.edges;
    }
    EXPECT_GT(edges[1], 9 * edges[0]);
    EXPECT_GT(edges[0], 2000U);
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_LE(kept[1], sizeof(Report) + 1000 * sizeof(lpt::edges::Measured));
}

int gLooks = 0;
bool StopAfterFiveLooks() {
    return ++gLooks > 5;
}

TEST(EdgeSchedule, AStopEndsItBeforeTheNextEdgeEvenInALongSleep) {
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = {10'000 * kMs}; // ten seconds
    plan.slice = 50 * kMs;
    gLooks = 0;
    const Driven run = Drive(
        clock, plan, [](std::uint64_t) { return std::int64_t{0}; }, &StopAfterFiveLooks);
    EXPECT_TRUE(run.report.stopped);
    EXPECT_EQ(run.called.size(), 1U);
    // Looked at every slice, not after the whole period.
    EXPECT_LT(run.report.end - run.report.start, 10 * 50 * kMs);
}

TEST(EdgeSchedule, RefusesAnIntervalOfZero) {
    DrivenClock clock(kStart, kTick);
    Plan plan;
    plan.intervals = {kMs, 0};
    EXPECT_THROW(lpt::edges::Run(
                     clock, plan, [](std::uint64_t) {}, Never),
                 std::invalid_argument);
}

} // namespace
