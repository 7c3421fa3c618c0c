#include "Sampler.h"
#include "ScriptedPort.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using lpt::test::Reading;
using lpt::test::ScriptedPort;

using lpt::test::Never;

namespace {

struct Seen {
    std::int64_t time;
    std::uint8_t status;
    std::uint8_t data;
    std::uint8_t control;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.time << " ns, status " << int(s.status) << ", data " << int(s.data)
        << ", control " << int(s.control) << "}";
}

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

class SamplerCase : public testing::TestWithParam<std::tuple<Case, unsigned>> {};

TEST_P(SamplerCase, PassesOnEveryChangeWithTheTimeOfItsReading) {
    const auto& [c, checkEvery] = GetParam();
    ScriptedPort port(c.script, c.control);
    Collect sink;
    lpt::Sampler sampler(port, 0, port, {checkEvery});
    const lpt::SampleRun run = sampler.run(sink, c.duration, Never);

    EXPECT_EQ(sink.seen, c.expected);
    // Every reading counted, the end at the time of the last one, and that
    // one no later than the clock needed looking at.
    EXPECT_EQ(run.samples, port.statusReads);
    EXPECT_EQ(run.duration, port.timeOf(port.statusReads));
    EXPECT_GE(run.duration, c.duration);
    const std::size_t aCheckEarlier =
        port.statusReads > checkEvery ? port.statusReads - checkEvery : 1;
    EXPECT_LT(port.timeOf(aCheckEarlier), c.duration);
    // The data register is followed only while its lines are inputs.
    if ((c.control & 0x20) == 0)
        EXPECT_EQ(port.dataReads, 1u);
    else
        EXPECT_EQ(port.dataReads, port.statusReads);
}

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
        return std::string(std::get<0>(info.param).name) + "_every" +
               std::to_string(std::get<1>(info.param));
    });

// The stop request is a flag a signal handler sets; here it is set after a
// number of readings.
const ScriptedPort* stoppingPort = nullptr;
std::size_t stopAfter = 0;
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
    const lpt::SampleRun run =
        lpt::Sampler(port, 0, port, {checkEvery}).run(sink, std::nullopt, StopAfterReadings);
    EXPECT_GE(run.samples, stopAfter);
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
    std::uint32_t earlier; // arrived before the run
    unsigned checkEvery;
    std::int64_t duration;
    std::vector<IrqSeen> expected;
};
void PrintTo(const IrqCase& c, std::ostream* os) {
    *os << c.name;
}

class SamplerInterrupts : public testing::TestWithParam<IrqCase> {};

TEST_P(SamplerInterrupts, AreReportedAtTheFirstLookAfterTheyArrive) {
    const IrqCase& c = GetParam();
    ScriptedPort port(c.script);
    port.earlierInterrupts = c.earlier;
    CollectInterrupts sink;
    lpt::Sampler sampler(port, 0, port, {c.checkEvery, true});
    const lpt::SampleRun run = sampler.run(sink, c.duration, Never);
    EXPECT_EQ(sink.seen, c.expected);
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

TEST(SamplerInterrupts, AreNotLookedForUnlessAsked) {
    ScriptedPort port({{0, 0x7F}, {100, 0x3F, 0, 1}, {200, 0x7F}});
    CollectInterrupts sink;
    lpt::Sampler sampler(port, 0, port, {4});
    const lpt::SampleRun run = sampler.run(sink, 2000, Never);
    EXPECT_EQ(port.interruptLooks, 0u);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_EQ(run.interrupts, 0u);
}

} // namespace
