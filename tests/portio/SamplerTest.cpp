/*
 * Runs the sampler on simulated ports and clocks and compares what it hands to its sink, and the
 * totals it returns, with values worked out by hand. The first tests play a script of timed
 * readings and cover changes, the end of a run, stop requests and interrupts. The next ones let
 * the sampler release the port between bursts, with its claims and the sink's calls in one log so
 * that their order is checked too. The last ones read once a period on a clock that the test
 * moves. Times are in nanoseconds, and simulated time makes exact comparison possible.
 */
#include "Sampler.h"
#include "DrivenClock.h"
#include "FakePorts.h"
#include "ScriptedPort.h"
#include "SharingPort.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using lpt::test::Reading;
using lpt::test::ScriptedPort;

using lpt::test::Never;

namespace {

// A flat copy of one sample. The defaulted equality lets a test compare the whole list of samples
// in one expectation.
struct Seen {
    std::int64_t time;
    std::uint8_t status;
    std::uint8_t data;
    std::uint8_t control;
    bool operator==(const Seen&) const = default;
};
// The casts are needed because a stream would print a uint8_t as a character.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.time << " ns, status " << int(s.status) << ", data " << int(s.data)
        << ", control " << int(s.control) << "}";
}

// Puts the first sample and the later changes in one list, so entry 0 is the starting state and
// the rest are changes in the order they were reported.
class Collect final : public lpt::SampleSink {
public:
    std::vector<Seen> seen; // the first sample, then every change
    void begin(const lpt::Sample& s) override { add(s); }
    void change(const lpt::Sample& s) override { add(s); }

private:
    void add(const lpt::Sample& s) {
        seen.push_back({s.time, s.registers.status, s.registers.data, s.registers.control});
    }
};

struct Case {
    const char* name;
    // Bit 5 decides what the run follows: with 0x0C the data lines are outputs and data is read
    // once, with 0x2C they are inputs and data is read along with status.
    std::uint8_t control;
    std::vector<Reading> script;
    std::int64_t duration;
    std::vector<Seen> expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Status $7F is the idle port; $3F has nAck low, $FF has Busy low.
const std::vector<Reading> kScript = {
    {0, 0x7F, 0x11},   {100, 0x7F, 0x11}, {250, 0x3F, 0x11}, {300, 0x3F, 0x22},  {420, 0x3F, 0x22},
    {900, 0x7F, 0x22}, {901, 0xFF, 0x33}, {902, 0x7F, 0x33}, {2000, 0x7F, 0x33},
};

// Pairs each script with each check interval. The expected samples don't depend on the interval,
// which only sets how many readings may pass between looks at the clock.
class SamplerCase : public testing::TestWithParam<std::tuple<Case, unsigned>> {};

TEST_P(SamplerCase, PassesOnEveryChangeWithTheTimeOfItsReading) {
    const auto& [c, checkEvery] = GetParam();
    ScriptedPort port(c.script, c.control);
    Collect sink;
    // The scripted port is passed twice, as the port to read and as the clock, so time advances
    // with the script rather than with the machine running the test.
    lpt::Sampler sampler(port, 0, port, {checkEvery});
    const lpt::SampleRun run = sampler.run(sink, c.duration, Never);

    // Times must be exact even at an interval of 64: the change scripted at 250 is expected at
    // 250, not at the next regular look at the clock.
    EXPECT_EQ(sink.seen, c.expected);
    // Every reading counted, the end at the time of the last one, and that
    // one no later than the clock needed looking at.
    EXPECT_EQ(run.samples, port.statusReads);
    EXPECT_EQ(run.duration, port.timeOf(port.statusReads));
    EXPECT_GE(run.duration, c.duration);
    // The reading one interval before the last. A run shorter than one interval has no such
    // reading, so the first one is used, which also keeps the unsigned subtraction from wrapping.
    const std::size_t aCheckEarlier =
        port.statusReads > checkEvery ? port.statusReads - checkEvery : 1;
    // If that reading were already at or past the duration, the run would have gone on for a whole
    // interval after its time was up.
    EXPECT_LT(port.timeOf(aCheckEarlier), c.duration);
    // The data register is followed only while its lines are inputs.
    if ((c.control & 0x20) == 0)
        EXPECT_EQ(port.dataReads, 1u);
    else
        EXPECT_EQ(port.dataReads, port.statusReads);
}

// With outputs, the data change at 300 yields no sample and 0x11 stays to the end; with inputs,
// the same reading is a change to 0x22. With a duration of 260 the status change at 900 must not
// be passed on at any of the three intervals.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SamplerCase,
    testing::Combine(
        testing::Values(Case{"StatusWhileDataLinesAreOutputs",
                             0x0C,
                             kScript,
                             5000,
                             {{0, 0x7F, 0x11, 0x0C},
                              {250, 0x3F, 0x11, 0x0C},
                              {900, 0x7F, 0x11, 0x0C},
                              {901, 0xFF, 0x11, 0x0C},
                              {902, 0x7F, 0x11, 0x0C}}},
                        Case{"StatusAndDataWhileDataLinesAreInputs",
                             0x2C,
                             kScript,
                             5000,
                             {{0, 0x7F, 0x11, 0x2C},
                              {250, 0x3F, 0x11, 0x2C},
                              {300, 0x3F, 0x22, 0x2C},
                              {900, 0x7F, 0x22, 0x2C},
                              {901, 0xFF, 0x33, 0x2C},
                              {902, 0x7F, 0x33, 0x2C}}},
                        Case{"EndsAtItsTimeWithoutSeeingLaterChanges",
                             0x0C,
                             kScript,
                             260,
                             {{0, 0x7F, 0x11, 0x0C}, {250, 0x3F, 0x11, 0x0C}}},
                        Case{"NoChange", 0x0C, {{0, 0x7F, 0}}, 3000, {{0, 0x7F, 0, 0x0C}}}),
        testing::Values(1u, 3u, 64u)),
    [](const auto& info) {
        // Joins script and interval, as in NoChange_every64, because a name made from the script
        // alone would occur three times in the suite.
        return std::string(std::get<0>(info.param).name) + "_every" +
               std::to_string(std::get<1>(info.param));
    });

// The stop request is a flag a signal handler sets; here it is set after a
// number of readings.
const ScriptedPort* stoppingPort = nullptr;
// StopAfterReadings takes no arguments, so its port and limit reach it through these globals. Both
// must be set before the run starts, as the pointer is followed without a check.
std::size_t stopAfter = 0;
// Once true it stays true, since the reading count only grows during a run. The sampler may
// therefore ask rarely without missing the request.
bool StopAfterReadings() {
    return stoppingPort->statusReads >= stopAfter;
}

class SamplerStop : public testing::TestWithParam<unsigned> {};

TEST_P(SamplerStop, EndsSoonAfterAStopRequest) {
    const unsigned checkEvery = GetParam();
    ScriptedPort port({{0, 0x7F, 0}, {10, 0x3F, 0}});
    stoppingPort = &port;
    stopAfter = 500;
    Collect sink;
    // No duration is given, so the stop request is all that can end this run.
    const lpt::SampleRun run =
        lpt::Sampler(port, 0, port, {checkEvery}).run(sink, std::nullopt, StopAfterReadings);
    EXPECT_GE(run.samples, stopAfter);
    // The request may come just after a check and is then noticed at the next one. With an
    // interval of 64 the run may end after 500 to 563 readings.
    EXPECT_LT(run.samples, stopAfter + checkEvery);
    EXPECT_EQ(run.duration, port.timeOf(port.statusReads));
    EXPECT_EQ(sink.seen.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(CheckIntervals, SamplerStop, testing::Values(1u, 3u, 64u));

} // namespace

namespace {

// --- Interrupts among the changes ---------------------------------------------

struct IrqSeen {
    std::int64_t time;
    std::uint32_t count;
    bool operator==(const IrqSeen&) const = default;
};
void PrintTo(const IrqSeen& s, std::ostream* os) {
    *os << "{" << s.time << " ns, " << s.count << "}";
}

// Ignores the samples and keeps only the interrupt reports, so the expected lists needn't repeat
// the status changes.
class CollectInterrupts final : public lpt::SampleSink {
public:
    std::vector<IrqSeen> seen;
    void begin(const lpt::Sample&) override {}
    void change(const lpt::Sample&) override {}
    void interrupts(std::int64_t time, std::uint32_t count) override {
        seen.push_back({time, count});
    }
};

struct IrqCase {
    const char* name;
    std::vector<Reading> script;
    // Must appear neither in the reports nor in the run's total.
    std::uint32_t earlier; // arrived before the run
    unsigned checkEvery;
    std::int64_t duration;
    std::vector<IrqSeen> expected;
};
void PrintTo(const IrqCase& c, std::ostream* os) {
    *os << c.name;
}

class SamplerInterrupts : public testing::TestWithParam<IrqCase> {};

// A look comes with a change or after checkEvery readings. In WithTheEdge the status change at 300
// brings the look, so the interrupt is reported at 300 despite an interval of 64. In
// BetweenChangesAtTheNextClockLook two arrive at 200 with no change; four readings after the
// first, at 400, both are reported together.
TEST_P(SamplerInterrupts, AreReportedAtTheFirstLookAfterTheyArrive) {
    const IrqCase& c = GetParam();
    ScriptedPort port(c.script);
    port.earlierInterrupts = c.earlier;
    CollectInterrupts sink;
    // The second option, true here, turns on the looking for interrupts.
    lpt::Sampler sampler(port, 0, port, {c.checkEvery, true});
    const lpt::SampleRun run = sampler.run(sink, c.duration, Never);
    EXPECT_EQ(sink.seen, c.expected);
    // Summed from the expected reports, so interrupts from before the run or after its end would
    // make the returned total too high.
    std::uint64_t total = 0;
    for (const IrqSeen& s : c.expected)
        total += s.count;
    EXPECT_EQ(run.interrupts, total);
}

// nAck pulses low at 250 and back at 300; the port's interrupt comes with
// the rising edge, or some readings later.
INSTANTIATE_TEST_SUITE_P(
    Table, SamplerInterrupts,
    testing::Values(IrqCase{"WithTheEdge",
                            {{0, 0x7F}, {100, 0x7F}, {250, 0x3F}, {300, 0x7F, 0, 1}, {400, 0x7F}},
                            0,
                            64,
                            1000,
                            {{300, 1}}},
                    IrqCase{"BetweenChangesAtTheNextClockLook",
                            {{0, 0x7F}, {100, 0x7F}, {200, 0x7F, 0, 2}, {300, 0x7F}, {400, 0x7F}},
                            0,
                            4,
                            10000,
                            {{400, 2}}},
                    IrqCase{
                        "SeveralLooks",
                        {{0, 0x7F}, {100, 0x3F}, {200, 0x7F, 0, 1}, {300, 0x3F}, {400, 0x7F, 0, 1}},
                        0,
                        64,
                        1000,
                        {{200, 1}, {400, 1}}},
                    IrqCase{"EarlierOnesAreNotTheRuns", {{0, 0x7F}, {100, 0x7F}}, 3, 4, 2000, {}},
                    IrqCase{"AfterTheEndNotReported",
                            {{0, 0x7F}, {100, 0x7F}, {200, 0x7F}, {300, 0x7F}, {5000, 0x7F, 0, 1}},
                            0,
                            4,
                            1000,
                            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest registers the parameterised suite above as Table/SamplerInterrupts, so this plain
// test can use the same name without mixing two fixtures in one suite.
TEST(SamplerInterrupts, AreNotLookedForUnlessAsked) {
    ScriptedPort port({{0, 0x7F}, {100, 0x3F, 0, 1}, {200, 0x7F}});
    CollectInterrupts sink;
    lpt::Sampler sampler(port, 0, port, {4});
    const lpt::SampleRun run = sampler.run(sink, 2000, Never);
    // The script does deliver an interrupt, at 100. The count of looks shows that the port wasn't
    // even asked, not merely that the result was dropped.
    EXPECT_EQ(port.interruptLooks, 0u);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_EQ(run.interrupts, 0u);
}

} // namespace

// --- Sharing the port: bursts and gaps ----------------------------------------

namespace {

using lpt::test::SharingPort;

// The sink's calls go into the port's log, between its claims and releases.
class LogTo final : public lpt::SampleSink {
public:
    // Keeps a reference to the port's own log, so the port has to outlive the sink.
    explicit LogTo(std::vector<std::string>& log) : log_(log) {}
    void begin(const lpt::Sample& s) override { add("begin", s); }
    void change(const lpt::Sample& s) override { add("change", s); }
    void gap(std::int64_t from, std::int64_t to) override {
        log_.push_back("gap " + std::to_string(from) + " " + std::to_string(to));
    }

private:
    void add(const char* what, const lpt::Sample& s) {
        // Long enough for the word, a 64-bit time and three two-digit values; snprintf would cut
        // longer text rather than overrun. A line reads "change 101000 3F 00 0C": time, status,
        // data, control.
        char text[64];
        std::snprintf(text, sizeof text, "%s %lld %02X %02X %02X", what,
                      static_cast<long long>(s.time), s.registers.status, s.registers.data,
                      s.registers.control);
        log_.emplace_back(text);
    }
    std::vector<std::string>& log_;
};

// Shared by the table's hook, which sets it, and StopAsked, which the sampler polls. It outlives a
// case, so each run has to start by clearing it.
bool stopInGap = false;
bool StopAsked() {
    return stopInGap;
}

struct ShareCase {
    const char* name;
    // Pairs of a start time and the status level from then on.
    std::vector<std::pair<std::int64_t, std::uint8_t>> status;
    // What another program does to the port during a gap. It gets the port itself, so it can
    // change registers or put another hook in its own place.
    std::function<void(SharingPort&)> whileLetGo;
    // How many claims fail before one succeeds.
    int busyClaims;
    bool claimedAtStart;
    std::int64_t duration;
    std::vector<std::string> log;
};
void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.name;
}

class SamplerSharing : public testing::TestWithParam<ShareCase> {};

// Bursts of 90 µs and gaps of 10 µs, a reading every microsecond.
TEST_P(SamplerSharing, LetsGoBetweenBurstsAndSaysWhatItMissed) {
    const ShareCase& c = GetParam();
    SharingPort port;
    port.status = c.status;
    port.whileLetGo = c.whileLetGo;
    port.busyClaims = c.busyClaims;
    port.held = c.claimedAtStart;
    // A previous case may have left this set, which would stop the present run at its first check.
    stopInGap = false;
    LogTo sink(port.log);
    // An interval of 1 has the clock looked at with every reading, which makes the logged times
    // exact to the microsecond.
    lpt::Sampler sampler(port, 0, port, {1, false, lpt::Sampler::Sharing{90'000, 10'000}});
    sampler.run(sink, c.duration, StopAsked);
    // In BurstsAndGaps the port is released at 90000 and claimed at 100000, and the first reading
    // at 101000 closes the gap. The next burst counts from that reading, so the release follows at
    // 191000, not at 190000.
    EXPECT_EQ(port.log, c.log);
    // As found, unless a stop ended a gap.
    EXPECT_EQ(port.held, c.claimedAtStart && !stopInGap);
}

// A change during a gap is reported with the time of the first reading after it, following the gap
// entry, and a pulse that begins and ends within one leaves no change at all. Two refused claims
// move the claim from 100000 to 2100000 and stretch the gap to match. A duration of 95000 cuts the
// gap short: the port is claimed at 95000 and read once more.
INSTANTIATE_TEST_SUITE_P(
    Table, SamplerSharing,
    testing::Values(ShareCase{"BurstsAndGaps",
                              {{0, 0x7F}},
                              nullptr,
                              0,
                              true,
                              250'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 100000",
                               "gap 90000 101000", "release 191000", "claim 201000",
                               "gap 191000 202000"}},
                    ShareCase{"AChangeInAGapIsSeenAfterIt",
                              {{0, 0x7F}, {95'000, 0x3F}},
                              nullptr,
                              0,
                              true,
                              150'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 100000",
                               "gap 90000 101000", "change 101000 3F 00 0C"}},
                    ShareCase{"AChangeInABurstAsWithoutSharing",
                              {{0, 0x7F}, {40'500, 0x3F}},
                              nullptr,
                              0,
                              true,
                              60'000,
                              {"keep 0", "begin 0 7F 00 0C", "change 41000 3F 00 0C"}},
                    ShareCase{"APulseWithinAGapIsMissed",
                              {{0, 0x7F}, {93'000, 0x3F}, {97'000, 0x7F}},
                              nullptr,
                              0,
                              true,
                              150'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 100000",
                               "gap 90000 101000"}},
                    ShareCase{"OutputsAnotherProgramWrote",
                              {{0, 0x7F}},
                              [](SharingPort& p) {
                                  // Both registers are altered in the same gap, and the log shows
                                  // one change carrying both new values.
                                  p.data = 0x55;
                                  p.control = 0x0E;
                              },
                              0,
                              true,
                              150'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 100000",
                               "gap 90000 101000", "change 101000 7F 55 0E"}},
                    // The data lines turned to inputs: followed from then on.
                    ShareCase{"DataLinesTurnedInputsInAGap",
                              {{0, 0x7F}},
                              [](SharingPort& p) {
                                  // Bit 5 is now set, so data is followed after this gap.
                                  p.control = 0x2C;
                                  // Replaces the hook for the second gap. Data becomes 0xA0 only
                                  // then, and the change at 202000 shows that the sampler took up
                                  // the new direction.
                                  p.whileLetGo = [](SharingPort& q) { q.data = 0xA0; };
                              },
                              0,
                              true,
                              250'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 100000",
                               "gap 90000 101000", "change 101000 7F 00 2C", "release 191000",
                               "claim 201000", "gap 191000 202000", "change 202000 7F A0 2C"}},
                    ShareCase{"APortHeldIsWaitedFor",
                              {{0, 0x7F}},
                              nullptr,
                              2,
                              true,
                              150'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "busy", "busy",
                               "claim 2100000", "gap 90000 2101000"}},
                    ShareCase{"EndsInAGap",
                              {{0, 0x7F}},
                              nullptr,
                              0,
                              true,
                              95'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "claim 95000",
                               "gap 90000 96000"}},
                    ShareCase{"NotClaimedAtStartNotClaimedAtTheEnd",
                              {{0, 0x7F}},
                              nullptr,
                              0,
                              false,
                              50'000,
                              {"keep 0", "claim 0", "begin 0 7F 00 0C", "release 50000"}},
                    ShareCase{"AStopInAGapLeavesThePortLetGo",
                              {{0, 0x7F}},
                              [](SharingPort&) { stopInGap = true; },
                              0,
                              true,
                              500'000,
                              {"keep 0", "begin 0 7F 00 0C", "release 90000", "gap 90000 100000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sink that has what it waited for in the first sample, as a wait whose
// condition already holds.
class SatisfiedAtOnce final : public lpt::SampleSink {
public:
    void begin(const lpt::Sample&) override {}
    void change(const lpt::Sample&) override {}
    bool done() const override { return true; }
};

class SamplerSharingDoneAtOnce : public testing::TestWithParam<bool> {};

// This early end has to restore the claim as well: a port claimed beforehand stays claimed, and
// one that the run claimed itself is released.
TEST_P(SamplerSharingDoneAtOnce, LeavesThePortAsFound) {
    const bool claimedAtStart = GetParam();
    SharingPort port;
    port.held = claimedAtStart;
    SatisfiedAtOnce sink;
    lpt::Sampler sampler(port, 0, port, {1, false, lpt::Sampler::Sharing{90'000, 10'000}});
    EXPECT_EQ(sampler.run(sink, 250'000, Never).samples, 1u);
    EXPECT_EQ(port.held, claimedAtStart) << testing::PrintToString(port.log);
}

INSTANTIATE_TEST_SUITE_P(ClaimedAtStart, SamplerSharingDoneAtOnce, testing::Bool());

// Gaps and interrupts go into one list, so their order is compared as well as their values.
class CollectBoth final : public lpt::SampleSink {
public:
    std::vector<std::string> seen;
    void begin(const lpt::Sample&) override {}
    void change(const lpt::Sample&) override {}
    void interrupts(std::int64_t time, std::uint32_t count) override {
        seen.push_back(std::to_string(time) + " IRQ " + std::to_string(count));
    }
    void gap(std::int64_t from, std::int64_t to) override {
        seen.push_back(std::to_string(from) + " GAP " + std::to_string(to));
    }
};

// Each claim brings interrupts of its own, as QEMU's port does; only the
// one that arrives in a burst is the run's.
TEST(SamplerSharingInterrupts, OnlyThoseOfTheBurstsAreTheRuns) {
    SharingPort port;
    // The claim that ends the gap brings three interrupts, and one more arrives at 120000 within
    // the burst.
    port.claimInterrupts = 3;
    port.interruptsFrom = 120'000;
    CollectBoth sink;
    lpt::Sampler sampler(port, 0, port, {1, true, lpt::Sampler::Sharing{90'000, 10'000}});
    const lpt::SampleRun run = sampler.run(sink, 150'000, Never);
    // The report says 1, not 4: those that came with the claim at 100000 are left out of both the
    // reports and the total.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"90000 GAP 101000", "120000 IRQ 1"}));
    EXPECT_EQ(run.interrupts, 1u);
}

} // namespace

// --- A reading once a period, on a clock the test drives --------------------

namespace {

using lpt::test::DrivenClock;

constexpr std::int64_t kMs = 1'000'000;

// Status lines that follow a timeline on the clock; every reading is logged
// with its time since the first. A wake-up can be made late: the clock
// moves on before the reading that a test names.
class PacedPort final : public lpt::test::FakePorts {
public:
    // Times count from construction, which can be slightly before the first reading. Tests that
    // need times from that reading subtract readTimes[0].
    explicit PacedPort(DrivenClock& clock) : clock_(clock), start_(clock.time) {}

    std::vector<std::pair<std::int64_t, std::uint8_t>> status{{0, 0x7F}}; // from, level
    std::map<std::size_t, std::int64_t> lateBy; // reading number (0: first) -> ns
    std::vector<std::int64_t> readTimes;        // since the first

    std::uint8_t readStatus(std::size_t) override {
        // The size of the list before the push is the number of this reading. The clock moves
        // first, so the logged time and the level returned both belong to the late moment.
        if (const auto late = lateBy.find(readTimes.size()); late != lateBy.end())
            clock_.time += late->second;
        const std::int64_t time = clock_.time - start_;
        readTimes.push_back(time);
        // The last entry that has started wins, so the entries must be in ascending order of time.
        // With {0, 0x7F} and {3 ms, 0x3F}, a reading at 3.2 ms gives 0x3F.
        std::uint8_t value = status.front().second;
        for (const auto& [from, level] : status)
            if (from <= time)
                value = level;
        return value;
    }

private:
    DrivenClock& clock_;
    std::int64_t start_;
};

// Sets the period alone; the other options keep their defaults.
lpt::Sampler::Options Every(std::int64_t period) {
    lpt::Sampler::Options options;
    options.period = period;
    return options;
}

TEST(SamplerPeriod, ReadingsAreDueAtFixedTimesFromTheFirst) {
    DrivenClock clock;
    PacedPort port(clock);
    Collect sink;
    const lpt::SampleRun run = lpt::Sampler(port, 0, clock, Every(kMs)).run(sink, 50 * kMs, Never);
    // The first reading, then one a millisecond: each looks at the clock a
    // few times, and none of that adds up over the readings.
    ASSERT_EQ(port.readTimes.size(), 51u);
    const std::int64_t first = port.readTimes[0];
    for (std::size_t k = 1; k < port.readTimes.size(); ++k) {
        // The leeway of 10 µs is the same for reading 50 as for reading 1. A schedule counted from
        // the previous reading would add up its small delays and drift out of it.
        EXPECT_GE(port.readTimes[k] - first, static_cast<std::int64_t>(k) * kMs) << k;
        EXPECT_LT(port.readTimes[k] - first, static_cast<std::int64_t>(k) * kMs + 10'000) << k;
    }
    EXPECT_EQ(run.samples, 51u);
    EXPECT_GE(run.longestGap, kMs);
    EXPECT_LT(run.longestGap, kMs + 10'000);
}

TEST(SamplerPeriod, ALateWakeUpIsTheLongestGapAndTheNextReadingIsBackOnTime) {
    DrivenClock clock;
    PacedPort port(clock);
    port.lateBy[4] = 2'500'000; // due at 4 ms, read at 6.5 ms
    Collect sink;
    const lpt::SampleRun run = lpt::Sampler(port, 0, clock, Every(kMs)).run(sink, 10 * kMs, Never);
    // Stops the test here if there are too few readings, because the lines below index up to
    // number 5.
    ASSERT_GE(port.readTimes.size(), 6u);
    const std::int64_t first = port.readTimes[0];
    EXPECT_GE(port.readTimes[4] - first, 6'500'000);
    // Due at 7 ms, as if nothing had been late: no drift, no burst.
    EXPECT_GE(port.readTimes[5] - first, 7 * kMs);
    EXPECT_LT(port.readTimes[5] - first, 7 * kMs + 10'000);
    // Reading 3 was at about 3 ms and reading 4 at 6.5 ms, which makes a gap of 3.5 ms plus the
    // leeway.
    EXPECT_GE(run.longestGap, 3'500'000);
    EXPECT_LT(run.longestGap, 3'510'000);
}

class SamplerPulse : public testing::TestWithParam<std::int64_t> {};

// nAck low for just over a period, starting at any moment between two
// readings: always seen, both edges, at readings a period apart.
TEST_P(SamplerPulse, LongerThanThePeriodIsAlwaysSeen) {
    // The parameter is the pulse's offset in nanoseconds after the 5 ms mark.
    const std::int64_t from = 5 * kMs + GetParam();
    DrivenClock clock;
    PacedPort port(clock);
    // The pulse lasts 1.02 ms, longer than a period plus the 10 µs a reading may lag, so one
    // reading must fall inside it. At offset 1'000 it is low from 5.001 to 6.021 ms, and the
    // reading due at 6 ms finds it.
    port.status = {{0, 0x7F}, {from, 0x3F}, {from + kMs + 20'000, 0x7F}};
    Collect sink;
    lpt::Sampler(port, 0, clock, Every(kMs)).run(sink, 20 * kMs, Never);
    // The starting state, the fall and the rise.
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[1].status, 0x3F);
    EXPECT_EQ(sink.seen[2].status, 0x7F);
    // The timeline counts from the port's construction and the sample times from the first
    // reading, so the difference is taken off before comparing.
    EXPECT_GE(sink.seen[1].time, from - port.readTimes[0]);
    EXPECT_LE(sink.seen[1].time, from - port.readTimes[0] + kMs + 10'000);
}

// Offsets just after one reading, midway, and just before the next, where a schedule with gaps
// wider than the period would be likeliest to miss an edge.
INSTANTIATE_TEST_SUITE_P(Phases, SamplerPulse,
                         testing::Values(0, 1'000, 250'000, 500'000, 990'000, 999'000));

TEST(SamplerPeriod, AReadingThatSawAChangeIsFollowedAtOnce) {
    DrivenClock clock;
    PacedPort port(clock);
    // The change falls on a due time, so reading 3 is the one that finds it.
    port.status = {{0, 0x7F}, {3 * kMs, 0x3F}};
    Collect sink;
    lpt::Sampler(port, 0, clock, Every(kMs)).run(sink, 6 * kMs, Never);
    ASSERT_GE(port.readTimes.size(), 6u);
    const std::int64_t first = port.readTimes[0];
    // Read at 3 ms (the change) and again at once, then at 4 ms.
    EXPECT_LT(port.readTimes[4] - port.readTimes[3], 10'000);
    // The extra reading is number 4 and doesn't shift the schedule: number 5 is still due at 4 ms,
    // not a full period after the extra one.
    EXPECT_GE(port.readTimes[5] - first, 4 * kMs);
}

} // namespace
