// wait, pulse, toggle and expect's comparisons on the virtual port, on one
// clock that the test drives: the printer answers on it, the sampler and the
// edge schedule read it, so nothing depends on the machine's speed.

#include "TimedCommands.h"
#include "DrivenClock.h"
#include "FakePorts.h"
#include "Seconds.h"
#include "TextSinks.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using lpt::test::Never;

namespace {

using lpt::Condition;
using lpt::VirtualBackend;
using lpt::VirtualPrinter;

using lpt::test::DrivenClock;

// Times in these tests are whole nanoseconds, so 5 * kUs is 5'000 and a bare 1 passed as a period
// means one nanosecond.
constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;

// Dereferences the lookup's result unchecked, so n has to be a pin number that FindPin knows.
const lpt::connector::Pin& PinNumber(int n) {
    return *lpt::connector::FindPin(n);
}

TEST(TimedOnTheVirtualPrinter, WaitSeesTheAnswerToAPulsedStrobe) {
    // The printer keeps a share of this clock while the train and the wait use it by reference. It
    // must be the same clock, or the printer's answer would not fall due as the wait lets time
    // pass.
    const auto shared = std::make_shared<DrivenClock>();
    DrivenClock& clock = *shared;
    VirtualBackend port{VirtualPrinter(shared)};
    // The byte has to be on the data lines before the strobe, since the strobe is what makes the
    // printer take it; received() below shows that it was taken once.
    port.writeData(0, 0x41);
    lpt::PinTrain strobe(port, 0, PinNumber(1)); // nStrobe
    const lpt::edges::Report pulse = strobe.pulses(clock, 5 * kUs, 1, 10 * kUs, Never);
    EXPECT_EQ(pulse.edges, 2U);
    // Read after the train has returned, so the 2 ms bound below covers the wait alone and not the
    // 5 µs pulse before it.
    const std::int64_t released = clock.time;
    // Waits for the edge and not for the level: nAck is still high here, so Condition::High would
    // be met at once, before the printer has answered.
    const lpt::WaitResult answer =
        lpt::WaitForPin(port, 0, PinNumber(10), Condition::Rising, clock, 100 * kMs, Never);
    ASSERT_TRUE(answer.met);
    EXPECT_TRUE(answer.high);
    // nAck falls 1 ms after nStrobe rises and rises 0.5 ms later.
    EXPECT_GE(answer.time, VirtualPrinter::kAckDelay + VirtualPrinter::kAckLength - 20 * kUs);
    EXPECT_LE(clock.time - released, 2 * kMs);
    EXPECT_EQ(port.printer()->received(), std::vector<std::uint8_t>{0x41});
    // nStrobe is back high: control bit 0 clear.
    EXPECT_EQ(port.readControl(0) & 0x01, 0);
}

TEST(TimedOnTheVirtualPort, WaitWithNothingAttachedEndsAtItsTimeout) {
    // With no printer there is nothing to move nAck, so only the timeout can end the wait. The 10
    // ms pass on the driven clock, not in real time.
    DrivenClock clock;
    VirtualBackend port;
    const lpt::WaitResult result =
        lpt::WaitForPin(port, 0, PinNumber(10), Condition::Rising, clock, 10 * kMs, Never);
    EXPECT_FALSE(result.met);
    EXPECT_GE(result.run.duration, 10 * kMs);
    // The message is built from the pin, the condition and the timeout alone, so it needs no wait
    // of 5 s: 5'000 * kMs is shown as 5 s.
    EXPECT_EQ(lpt::cli::NotMetMessage(PinNumber(13), Condition::Low, 5'000 * kMs),
              "pin 13 (Select) did not go low within 5 s");
}

struct LevelCase {
    const char* name;
    Condition condition;
    bool met; // by the idle port: every status line high
};
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitAtTheStart : public testing::TestWithParam<LevelCase> {};

TEST_P(WaitAtTheStart, ALevelMetReturnsAtOnceAnEdgeMustCome) {
    DrivenClock clock;
    VirtualBackend port;
    // Pin 13 already reads high and stays so. High is therefore met by the first reading, at time
    // 0, while Rising and Change need a transition that never comes and, like Low, run to the 10
    // ms timeout.
    const lpt::WaitResult result =
        lpt::WaitForPin(port, 0, PinNumber(13), GetParam().condition, clock, 10 * kMs, Never);
    EXPECT_EQ(result.met, GetParam().met);
    if (result.met) {
        EXPECT_EQ(result.time, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, WaitAtTheStart,
                         testing::Values(LevelCase{"High", Condition::High, true},
                                         LevelCase{"Low", Condition::Low, false},
                                         LevelCase{"RisingWhileHigh", Condition::Rising, false},
                                         LevelCase{"Change", Condition::Change, false}));

// StopLater is handed over as a plain function without arguments, so its state lives in these two
// globals. StoppedTrain sets both before each train; otherwise the count of one case would carry
// over into the next in the same process.
int gLooks = 0;
int gStopAt = 0;
// Answers no for the first gStopAt looks and yes from then on: with gStopAt 4, looks 1 to 4 say no
// and the fifth says yes. It never goes back to no, so a train that looks again still finds the
// stop.
bool StopLater() {
    return ++gLooks > gStopAt;
}

struct StopCase {
    const char* name;
    int pin;
    bool toggle;
    // Looks at the stop request before it says yes: one before each edge,
    // one more after each sleep; chosen to stop with the pin inverted.
    int stopAt;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StoppedTrain : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedTrain, PutsThePinBackToItsLevel) {
    DrivenClock clock;
    VirtualBackend port;
    // Both levels of the registers: D0 high, nStrobe low (control bit 0 set).
    port.writeData(0, 0x5B);
    port.writeControl(0, 0x0D);
    // The levels to return to are read back from the port, not taken from the bytes written, so
    // the checks at the end compare one reading with another.
    const std::uint8_t data = port.readData(0);
    const std::uint8_t control = port.readControl(0);
    lpt::PinTrain train(port, 0, PinNumber(GetParam().pin));
    gLooks = 0;
    gStopAt = GetParam().stopAt;
    // The pulse train asks for 1000 pulses, or 2000 edges, so a stop at its fifth or eighth look
    // falls well before its own end.
    const lpt::edges::Report report =
        GetParam().toggle ? train.toggle(clock, {kMs, 3 * kMs}, std::nullopt, StopLater)
                          : train.pulses(clock, 100 * kUs, 1000, kMs, StopLater);
    EXPECT_TRUE(report.stopped);
    EXPECT_GT(report.edges, 0U);
    // Each edge inverts the pin, so an odd count means it was away from its first level at the
    // stop. The write that puts it back is not counted as an edge; otherwise the count would be
    // even here.
    EXPECT_EQ(report.edges % 2, 1U) << "stopped with the pin inverted, as the case means";
    // Whole registers are compared, so a train that restored its own pin but disturbed a
    // neighbouring bit would fail too.
    EXPECT_EQ(port.readData(0), data);
    EXPECT_EQ(port.readControl(0), control);
}

INSTANTIATE_TEST_SUITE_P(Trains, StoppedTrain,
                         testing::Values(StopCase{"PulseOnDataPin", 2, false, 4},
                                         StopCase{"PulseOnInvertedControlPin", 1, false, 7},
                                         StopCase{"ToggleOnDataPin", 2, true, 2},
                                         StopCase{"ToggleOnControlPin", 17, true, 2}));

TEST(PulseTrain, EndsAtTheLevelItHadAndSaysWhatItAchieved) {
    DrivenClock clock;
    VirtualBackend port;
    lpt::PinTrain train(port, 0, PinNumber(2));
    const lpt::edges::Report report = train.pulses(clock, 500 * kUs, 200, kMs, Never);
    EXPECT_EQ(report.edges, 400U);
    EXPECT_EQ(port.readData(0), 0);
    // Each look costs 1 us on this clock and a sleep lands where asked, so
    // every edge is on time to the look; a write costs the look after it,
    // which each interval includes, as it would at the wire.
    EXPECT_EQ(lpt::cli::PulseSummary(report, 500 * kUs, 200, kMs, false),
              "200 pulses of 500 \u00b5s every 1 ms; narrowest pulse 501.000 \u00b5s, "
              "gap 501.000 \u00b5s, mean period 1.002 ms; latest edge " +
                  lpt::FormatDuration(report.latest) + " late");
    // The summary above takes the lateness from the report itself, so that text would match
    // whatever the value; this bound is what really limits it.
    EXPECT_LE(report.latest, 2 * kUs);
}

// Builds a report by hand, with one interval for each entry of `narrowest`, in the order of the
// periods asked for; for a pulse these are the width, then the gap. The lateness is fixed at 3 µs,
// which is why the summaries below end with it.
lpt::edges::Report Measured(std::uint64_t edges, std::vector<std::int64_t> narrowest) {
    lpt::edges::Report report;
    report.edges = edges;
    report.latest = 3 * kUs;
    for (const std::int64_t n : narrowest) {
        lpt::edges::Measured m;
        // A zero stands for an interval not measured yet. Its empty entry is still pushed, so the
        // later ones keep their places: {200 * kMs, 0} reads "200.000 ms, none yet". A single add
        // also makes the narrowest and the mean equal, so 2 ms and 3 ms give a mean period of
        // 5.000 ms.
        if (n > 0)
            m.add(n);
        report.intervals.push_back(m);
    }
    return report;
}

// Works on its own copy. The latest edge (62 ms) and the distance behind the timetable (62.1 ms)
// differ on purpose, so a summary that mixed them up would fail.
lpt::edges::Report Late(lpt::edges::Report report) {
    report.late = 3;
    report.latest = 62 * kMs;
    report.behind = 62 * kMs + 100 * kUs;
    return report;
}

struct SummaryCase {
    const char* name;
    lpt::edges::Report report;
    std::vector<std::int64_t> asked; // pulse: width, count, period; toggle: the periods
    bool pulse;
    bool realtime;
    const char* summary;
};
void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class Summary : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysWhatTheTrainDid) {
    const SummaryCase& c = GetParam();
    // For a pulse, asked[1] is a count and not a time, though it shares the vector with the
    // durations; hence the cast. A pulse case must therefore give three entries, while a toggle
    // passes its whole list on.
    EXPECT_EQ(c.pulse ? lpt::cli::PulseSummary(c.report, c.asked[0], std::uint64_t(c.asked[1]),
                                               c.asked[2], c.realtime)
                      : lpt::cli::ToggleSummary(c.report, c.asked, c.realtime),
              c.summary);
}

// Two edges make a pulse: 800 edges are 400 pulses, while 9 are 4 pulses and one cut short by the
// stop. Measured values choose their own unit, so 998.000 µs is shown against a period of 1 ms. In
// the long list only the period nearest to what was asked is named: 4.0001 ms for 4 ms is 100 ns
// over, the others 50 µs.
INSTANTIATE_TEST_SUITE_P(
    Trains, Summary,
    testing::Values(
        SummaryCase{"OnePulse",
                    Measured(2, {5 * kUs + 700, 0}),
                    {5 * kUs, 1, 10 * kUs},
                    true,
                    false,
                    "1 pulse of 5 \u00b5s (measured 5.700 \u00b5s); latest edge 3 "
                    "\u00b5s late"},
        SummaryCase{"StoppedInTheOnlyPulse",
                    Measured(1, {0, 0}),
                    {2'000 * kMs, 1, 4'000 * kMs},
                    true,
                    false,
                    "0 of 1 pulse of 2 s; the stop cut the pulse under way short; "
                    "latest edge 3 \u00b5s late"},
        SummaryCase{"LateWithoutRealtime",
                    Late(Measured(800, {2 * kMs, 3 * kMs})),
                    {2 * kMs, 400, 5 * kMs},
                    true,
                    false,
                    "400 pulses of 2 ms every 5 ms; narrowest pulse 2.000 ms, gap 3.000 "
                    "ms, mean period 5.000 ms; latest edge 62 ms late, 3 more than 50 \u00b5s "
                    "late; the last edge came 62.1 ms behind the timetable, as a late edge moves "
                    "those after it (--realtime helps)"},
        SummaryCase{"LateWithRealtime",
                    Late(Measured(9, {2 * kMs, 3 * kMs})),
                    {2 * kMs, 400, 5 * kMs},
                    true,
                    true,
                    "4 of 400 pulses of 2 ms every 5 ms; the stop cut the pulse under "
                    "way short; narrowest pulse 2.000 ms, gap 3.000 ms, mean period 5.000 ms; "
                    "latest edge 62 ms late, 3 more than 50 \u00b5s late; the last edge came "
                    "62.1 ms behind the timetable, as a late edge moves those after it"},
        // Three hours in microseconds overflowed a 64-bit count of nanoseconds.
        SummaryCase{"HoursAgainstMicroseconds",
                    Measured(3, {3 * 3'600'000 * kMs, 20 * kUs}),
                    {50 * kUs, 2, 70 * kUs},
                    true,
                    false,
                    "1 of 2 pulses of 50 \u00b5s every 70 \u00b5s; the stop cut the pulse "
                    "under way short; narrowest pulse 10800.000 s, gap 20.000 \u00b5s, mean "
                    "period 10800.000 s; latest edge 3 \u00b5s late"},
        SummaryCase{"ToggleList",
                    Measured(7, {200 * kMs + 3 * kUs, 800 * kMs}),
                    {200 * kMs, 800 * kMs},
                    false,
                    false,
                    "7 edges, periods 200 ms, 800 ms (narrowest 200.003 ms, 800.000 "
                    "ms); latest edge 3 \u00b5s late"},
        SummaryCase{"ToggleNarrowerInAFinerUnit",
                    Measured(7, {kMs - 2 * kUs}),
                    {kMs},
                    false,
                    false,
                    "7 edges, period 1 ms (narrowest 998.000 \u00b5s); latest edge 3 "
                    "\u00b5s late"},
        SummaryCase{"ToggleNotAllMeasured",
                    Measured(2, {200 * kMs, 0}),
                    {200 * kMs, 800 * kMs},
                    false,
                    false,
                    "2 edges, periods 200 ms, 800 ms (narrowest 200.000 ms, none yet); "
                    "latest edge 3 \u00b5s late"},
        SummaryCase{"ToggleNoneMeasured",
                    Late(Measured(1, {0})),
                    {5 * kMs},
                    false,
                    false,
                    "1 edge, period 5 ms; latest edge 62 ms late, 3 more than 50 "
                    "\u00b5s late; the last edge came 62.1 ms behind the timetable, as a late "
                    "edge moves those after it (--realtime helps)"},
        SummaryCase{"ToggleNoEdge", Measured(0, {0}), {kMs}, false, false, "0 edges, period 1 ms"},
        SummaryCase{
            "ToggleLongList",
            Measured(40, {5'050 * kUs, 5'050 * kUs, 5'050 * kUs, 5'050 * kUs, 5'050 * kUs,
                          5'050 * kUs, 5'050 * kUs, 5'050 * kUs, 4 * kMs + 100, 5'050 * kUs}),
            {5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs, 4 * kMs,
             5 * kMs},
            false,
            false,
            "40 edges, 10 periods (closest to its period: 4.000 ms for 4 ms); "
            "latest edge 3 \u00b5s late"}),
    [](const auto& info) { return std::string(info.param.name); });

// A period shorter than a write of the port cannot be kept; the summary says
// so rather than claim it.
TEST(Summary, SaysWhenAPeriodIsShorterThanAWrite) {
    lpt::edges::Report report = Measured(1000, {1'200});
    // The cost of one write, in nanoseconds. At 1'200 it exceeds the period of 1 ns, which brings
    // in the clause about edges one write apart.
    report.write = 1'200;
    EXPECT_EQ(lpt::cli::ToggleSummary(report, {1}, false),
              "1000 edges, period 1 ns (narrowest 1200 ns); latest edge 3 \u00b5s "
              "late; 1 ns is shorter than one write of the port (1.2 \u00b5s here), so such "
              "edges came one write apart");
    // Now equal to the period: the clause must go, as a period exactly as long as a write is not
    // shorter than it.
    report.write = 1;
    EXPECT_EQ(lpt::cli::ToggleSummary(report, {1}, false).find("shorter"), std::string::npos);
}

// An empty mismatch means that the value fits the pattern.
struct BitsCase {
    std::uint8_t value;
    const char* pattern;
    const char* mismatch;
};
void PrintTo(const BitsCase& c, std::ostream* os) {
    *os << c.pattern << " " << int(c.value);
}

class ExpectBits : public testing::TestWithParam<BitsCase> {};

TEST_P(ExpectBits, NamesTheBitsThatDiffer) {
    EXPECT_EQ(lpt::cli::BitMismatch(0x379, GetParam().value, GetParam().pattern),
              GetParam().mismatch);
}

// The leftmost character is bit 7, and x or X accepts either level. 0x07 is 00000111: against
// 00000X00 bit 2 is skipped, so only bits 1 and 0 are named.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ExpectBits,
    testing::Values(
        BitsCase{0xB7, "1x1xx111", ""}, BitsCase{0x00, "xxxxxxxx", ""},
        BitsCase{0xB7, "1x0xx111", "$0379 reads 10110111, expected 1x0xx111 (bit 5 differs)"},
        BitsCase{0x07, "1x0xx110", "$0379 reads 00000111, expected 1x0xx110 (bits 7 and 0 differ)"},
        BitsCase{0x07, "00000X00", "$0379 reads 00000111, expected 00000X00 (bits 1 and 0 differ)"},
        BitsCase{0xFF, "00000000",
                 "$0379 reads 11111111, expected 00000000 (bits 7, 6, 5, 4, 3, 2, 1 "
                 "and 0 differ)"}));

TEST(ParsePeriods, TakesAListOfDurations) {
    EXPECT_EQ(lpt::cli::ParsePeriods("200ms,800ms"),
              (std::vector<std::int64_t>{200 * kMs, 800 * kMs}));
    // A number without a unit is in seconds, so 0.25 is 250 ms.
    EXPECT_EQ(lpt::cli::ParsePeriods("0.25"), (std::vector<std::int64_t>{250 * kMs}));
    // One bad item refuses the whole list: an empty item at either end or in the middle, a wrong
    // separator, a zero duration, or a space inside an item.
    for (const char* wrong : {"", ",", "1ms,", ",1ms", "1ms,,2ms", "1ms;2ms", "0ms", "1 ms"})
        EXPECT_FALSE(lpt::cli::ParsePeriods(wrong)) << wrong;
}

// --- wait on nAck by the port's interrupt ------------------------------------

// A port whose interrupt wait is a sleep on the test's clock; at the wake-up
// the test names, an interrupt comes early in the sleep, and the status
// lines may read otherwise from then on.
class IrqPort final : public lpt::test::FakePorts {
public:
    // Keeps a reference, so the clock must outlive the port; the test below declares the clock
    // first for that reason.
    explicit IrqPort(DrivenClock& clock) : clock_(clock) {}
    int interruptAt = 0; // the sleep it comes in (1: the first); 0: none
    // nAck is bit 6 of the status register: set in 0x7F, where it reads high, and clear in 0x3F,
    // where it reads low.
    std::uint8_t statusAfter = 0x7F;
    int sleeps = 0;

    // Returns how many interrupts came during the sleep, 0 or 1. An undisturbed sleep moves the
    // clock by all of ns, an interrupted one by half: with sleeps of 1 ms and interruptAt 3, the
    // wake-up is at 1 + 1 + 0.5 = 2.5 ms.
    std::optional<std::uint32_t> sleepOnInterrupts(std::size_t p, std::int64_t ns) override {
        // Counts before comparing, so the first sleep is 1 and an interruptAt of 0 never matches.
        // The count only grows, so the interrupt comes once at most.
        if (++sleeps != interruptAt) {
            clock_.time += ns;
            return 0;
        }
        clock_.time += ns / 2;
        // Set before returning, so the reading that follows the wake-up already sees the new
        // level, and it stays for the rest of the wait.
        regs.at(p).status = statusAfter;
        return 1;
    }

private:
    DrivenClock& clock_;
};

// `high` is compared only when `met` is true; in a case that times out its value plays no part.
struct IrqWaitCase {
    const char* name;
    Condition condition;
    std::uint8_t statusAfter; // read at the interrupt's wake-up
    bool met;
    bool high;
    bool byInterrupt;
    const char* note; // before the period and the gap
};
void PrintTo(const IrqWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitOnTheInterrupt : public testing::TestWithParam<IrqWaitCase> {};

// nAck is high (idle) throughout, or reads low at the interrupt's wake-up as
// QEMU's printer has it; the interrupt comes in the third sleep, at 2.5 ms.
TEST_P(WaitOnTheInterrupt, APulseSeenOnlyByItsCountMeetsAnEdgeAndSaysSo) {
    const IrqWaitCase& c = GetParam();
    DrivenClock clock;
    IrqPort port(clock);
    port.interruptAt = 3;
    port.statusAfter = c.statusAfter;
    const lpt::WaitResult result =
        lpt::WaitForPin(port, 0, PinNumber(10), c.condition, clock, 10 * kMs, Never, kMs, true);
    EXPECT_EQ(result.met, c.met);
    EXPECT_EQ(result.byInterrupt, c.byInterrupt);
    if (c.met) {
        EXPECT_EQ(result.high, c.high);
        // The interrupt wakes the wait at 2.5 ms; the 20 µs above that leave room for the time
        // that looks at the clock cost. Waiting for the next full reading period would overshoot
        // the window.
        EXPECT_GE(result.time, 2'500 * kUs);
        EXPECT_LT(result.time, 2'520 * kUs);
    }
    const std::string note = lpt::cli::WaitNote(result, c.condition, kMs);
    EXPECT_TRUE(note.starts_with(c.note)) << note;
    // Only the first digit of the gap is checked, as the rest depends on how many looks at the
    // clock fell between two readings.
    EXPECT_NE(note.find("a reading every 1 ms, longest gap between two readings 1"),
              std::string::npos)
        << note;
}

// With 0x7F the line reads high before and after, so only the count reveals the pulse; `high` is
// then the level its edge led to, low for Falling and for Change, whose first edge is the fall.
// With 0x3F the reading itself shows the fall. Rising is not met there despite the interrupt,
// because nAck still reads low and stays low until the timeout.
INSTANTIATE_TEST_SUITE_P(
    Conditions, WaitOnTheInterrupt,
    testing::Values(IrqWaitCase{"Rising", Condition::Rising, 0x7F, true, true, true,
                                "a pulse seen by its interrupt, "},
                    IrqWaitCase{"FallingKnownAtThePulsesEnd", Condition::Falling, 0x7F, true, false,
                                true, "a pulse seen by its interrupt at its end, "},
                    IrqWaitCase{"ChangeKnownAtThePulsesEnd", Condition::Change, 0x7F, true, false,
                                true, "a pulse seen by its interrupt at its end, "},
                    // The level read changed: the reading tells it, not the count.
                    IrqWaitCase{"FallingReadAtTheWakeUp", Condition::Falling, 0x3F, true, false,
                                false, "a reading every"},
                    IrqWaitCase{"RisingNotYetWhileReadLow", Condition::Rising, 0x3F, false, false,
                                false, "a reading every"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
