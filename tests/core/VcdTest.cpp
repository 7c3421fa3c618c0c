// The recording format, read back by sigrok-cli.

#include "Vcd.h"
#include "Sigrok.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using lpt::connector::PinSet;

using lpt::test::StringSink;

namespace {

// Levels are held as the set of pins that are high, so a pin left out is low. The tables build on
// this: `kIdle - High({10})` pulls pin 10 low, `kIdle | High({2})` raises pin 2, and `^` flips the
// pins listed whichever way they stood.
PinSet High(std::initializer_list<int> pins) {
    return PinSet(pins);
}

// The port at rest: nStrobe, nAutoFd and nInit high, nSelectIn low, the
// data lines low and every status line high.
const PinSet kIdle = High({1, 10, 11, 12, 13, 14, 15, 16});

// Builds the events expected for the starting levels, one per pin that is not ground, in the order
// of Pins(). The order matters because the result is compared as a whole list with what was read
// back.
std::vector<std::string> AtZero(PinSet levels) {
    std::vector<std::string> events;
    for (const lpt::connector::Pin& pin : lpt::connector::Pins())
        if (!pin.ground())
            events.push_back("0 " + lpt::vcd::WireName(pin) + " " +
                             (levels.contains(pin.number) ? "1" : "0"));
    return events;
}

constexpr lpt::vcd::Timescale kNs{1};

// One recording and what must be read back from it. Inputs are in nanoseconds whatever the
// timescale, while the times in `expected` are already divided by it, so 2500 ns at the
// microsecond unit appears as 2. Within one time the events stand in pin order, not in the order
// the pins changed.
struct Case {
    const char* name;
    lpt::vcd::Timescale timescale;
    PinSet initial;
    std::vector<std::pair<std::int64_t, PinSet>> changes; // at nanoseconds
    std::int64_t end;
    std::vector<std::string> expected; // after the levels at time 0, in units
    // Counted per wire and change: a pin that goes low, high and low again within one unit is
    // written once and adds 2 here.
    std::uint64_t hidden = 0;          // changes not written
};

// Gives each case its own temporary folder, so recordings of tests running side by side cannot
// overwrite each other.
class VcdFile : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place; the folder name is taken
        // from it only once the call has succeeded.
        char pattern[] = "/tmp/vcd-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

TEST_P(VcdFile, SigrokReadsTheLevelsAndTimesWritten) {
    const Case& c = GetParam();
    StringSink out;
    lpt::vcd::Writer writer(out, {"2025-01-02 03:04:05 +0000", "lptport", "a test", c.timescale},
                            c.initial);
    for (const auto& [time, levels] : c.changes)
        writer.change(time, levels);
    // The end is passed in nanoseconds like the changes. It has to come before the text and the
    // counters are looked at, since it closes the recording that both describe.
    writer.finish(c.end);

    const std::string path = folder + "/recording.vcd";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // sigrok-cli opens the file.
    std::ofstream(path) << out.text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    // Stops here when the reader failed, as its events would then say nothing about the writer.
    ASSERT_EQ(read.exitCode, 0) << "is sigrok-cli installed? (scripts/deps.sh test)\n" << out.text;
    EXPECT_EQ(writer.hidden(), c.hidden);
    std::vector<std::string> expected = AtZero(c.initial);
    // The tables leave out the levels at time 0; they are put in front here, so a wrong starting
    // level fails a case too.
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(read.events, expected) << out.text;

    // As the reader is given it, without options.
    EXPECT_EQ(read.timescale, lpt::vcd::TimescaleText(c.timescale));
    // Only changes after the levels at time 0: one value line for each.
    std::uint64_t counted = 0;
    // Summed over the signal pins, to be compared below with the value lines in the text and with
    // the events of the table. All three must agree.
    for (int pin = 1; pin <= lpt::connector::kSignalPins; ++pin)
        counted += writer.changesOf(pin);
    // Starts at the `$end` that closes the `$dumpvars` block, keeping its line break so that the
    // first line after it is found like the others. Were either word absent, substr would throw
    // and the test would fail.
    const std::string afterStart =
        out.text.substr(out.text.find("$end\n", out.text.find("$dumpvars")));
    std::uint64_t valueLines = 0;
    // Looks at the character after each line break: a 0 or 1 there opens a value line, which
    // leaves out the time lines. The size check covers the break that ends the text, with nothing
    // behind it.
    for (std::size_t at = 0; (at = afterStart.find('\n', at)) != std::string::npos; ++at)
        if (at + 1 < afterStart.size() && (afterStart[at + 1] == '0' || afterStart[at + 1] == '1'))
            ++valueLines;
    EXPECT_EQ(valueLines, counted);
    EXPECT_EQ(counted, static_cast<std::uint64_t>(std::count_if(
                           c.expected.begin(), c.expected.end(),
                           [](const std::string& e) { return !e.ends_with(" end"); })));
}

// Changes are rounded down to the unit and the end is rounded up: 5200 ns gives 5 and an end at
// 5900 ns gives 6. A change that falls in unit 0 moves to 1, so it stays apart from the starting
// levels. In the one-second case the pulse from 0.2 s to 0.4 s and the one from 1.3 s to 1.6 s
// each cancel out, which makes 4 hidden changes, and only the rise at 2.1 s is written.
INSTANTIATE_TEST_SUITE_P(
    Recordings, VcdFile,
    testing::Values(
        Case{"NoChanges", kNs, kIdle, {}, 1000, {"1000 end"}},
        Case{"AllLow", kNs, {}, {}, 10, {"10 end"}},
        Case{"OnePinPulses",
             kNs,
             kIdle,
             {{250, kIdle - High({10})}, {400, kIdle}},
             1000,
             {"250 pin10_nAck 0", "400 pin10_nAck 1", "1000 end"}},
        Case{"SeveralPinsAtOnce",
             kNs,
             kIdle,
             {{300, kIdle ^ High({2, 9, 11})}},
             700,
             {"300 pin2_D0 1", "300 pin9_D7 1", "300 pin11_Busy 0", "700 end"}},
        Case{"NanosecondsApart",
             kNs,
             {},
             {{1, High({2})}, {2, {}}, {3, High({2})}},
             4,
             {"1 pin2_D0 1", "2 pin2_D0 0", "3 pin2_D0 1", "4 end"}},
        Case{"EveryPinAtOnce",
             kNs,
             kIdle,
             {{5, High({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) - kIdle}},
             9,
             {"5 pin1_nStrobe 0", "5 pin2_D0 1", "5 pin3_D1 1", "5 pin4_D2 1", "5 pin5_D3 1",
              "5 pin6_D4 1", "5 pin7_D5 1", "5 pin8_D6 1", "5 pin9_D7 1", "5 pin10_nAck 0",
              "5 pin11_Busy 0", "5 pin12_PError 0", "5 pin13_Select 0", "5 pin14_nAutoFd 0",
              "5 pin15_nError 0", "5 pin16_nInit 0", "5 pin17_nSelectIn 1", "9 end"}},
        Case{"UnchangedLevelsWriteNothing",
             kNs,
             kIdle,
             {{100, kIdle}, {200, kIdle | PinSet{21}}, {300, kIdle - High({13})}},
             400,
             {"300 pin13_Select 0", "400 end"}},
        Case{"TimeGoingBackCountsInTheLastUnit",
             kNs,
             {},
             {{500, High({2})}, {400, High({2, 3})}},
             600,
             {"500 pin2_D0 1", "500 pin3_D1 1", "600 end"}},
        // The default unit: times rounded down to whole microseconds.
        Case{"MicrosecondsByDefault",
             lpt::vcd::kDefaultTimescale,
             kIdle,
             {{2500, kIdle - High({11})}, {7999, kIdle}},
             10'000,
             {"2 pin11_Busy 0", "7 pin11_Busy 1", "10 end"}},
        Case{"AChangeInTheFirstUnitIsNotTakenForTheStart",
             lpt::vcd::kDefaultTimescale,
             kIdle,
             {{300, kIdle - High({10})}},
             5000,
             {"1 pin10_nAck 0", "5 end"}},
        Case{"OnlyTheLastChangeOfAWireInAUnitIsWritten",
             lpt::vcd::kDefaultTimescale,
             kIdle,
             {{3100, kIdle - High({10})},
              {3400, kIdle | High({2})},
              {3600, (kIdle | High({2})) - High({10})},
              {4100, (kIdle | High({2})) - High({10, 11})}},
             9000,
             {"3 pin2_D0 1", "3 pin10_nAck 0", "4 pin11_Busy 0", "9 end"},
             2},
        Case{"APulseWithinAUnitLeavesNoChange",
             lpt::vcd::Timescale{1'000'000'000},
             {},
             {{200'000'000, High({2})},
              {400'000'000, {}},
              {1'300'000'000, High({2})},
              {1'600'000'000, {}},
              {2'100'000'000, High({2})}},
             2'400'000'000,
             {"2 pin2_D0 1", "3 end"},
             4},
        Case{"TheEndComesAfterTheLastChange",
             lpt::vcd::kDefaultTimescale,
             kIdle,
             {{5200, kIdle - High({12})}},
             5900,
             {"5 pin12_PError 0", "6 end"}},
        Case{"TensOfNanoseconds",
             lpt::vcd::Timescale{10},
             {},
             {{25, High({2})}, {90, {}}},
             200,
             {"2 pin2_D0 1", "9 pin2_D0 0", "20 end"}},
        Case{"Milliseconds",
             lpt::vcd::Timescale{1'000'000},
             kIdle,
             {{1'500'000, kIdle - High({15})}},
             3'000'000,
             {"1 pin15_nError 0", "3 end"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct TimescaleCase {
    const char* text;
    std::optional<std::int64_t> nanoseconds; // none: refused
};

class TimescaleText : public testing::TestWithParam<TimescaleCase> {};

TEST_P(TimescaleText, IsReadAsTheUnitItNames) {
    const TimescaleCase& c = GetParam();
    const std::optional<lpt::vcd::Timescale> read = lpt::vcd::ParseTimescale(c.text);
    // Both sides must agree on whether there is a value before either is dereferenced below.
    ASSERT_EQ(read.has_value(), c.nanoseconds.has_value()) << c.text;
    if (read) {
        EXPECT_EQ(read->nanoseconds, *c.nanoseconds) << c.text;
        // What the header says reads back as the same unit.
        EXPECT_EQ(lpt::vcd::ParseTimescale(lpt::vcd::TimescaleText(*read)), read);
    }
}

// Accepted are 1, 10 or 100 with at most one blank before a lower-case unit, or the unit alone,
// which counts as 1. Other numbers, a number without a unit, and blanks at either end are refused.
// Tests are named by row, since the texts hold characters a test name cannot; a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimescaleText,
    testing::Values(TimescaleCase{"1ns", 1}, TimescaleCase{"10ns", 10}, TimescaleCase{"100ns", 100},
                    TimescaleCase{"1us", 1000}, TimescaleCase{"1 us", 1000},
                    TimescaleCase{"\u00b5s", 1000}, TimescaleCase{"us", 1000},
                    TimescaleCase{"10us", 10'000}, TimescaleCase{"100ms", 100'000'000},
                    TimescaleCase{"1s", 1'000'000'000}, TimescaleCase{"100s", 100'000'000'000},
                    TimescaleCase{"1ps", std::nullopt}, TimescaleCase{"2us", std::nullopt},
                    TimescaleCase{"1000ns", std::nullopt}, TimescaleCase{"1  us", std::nullopt},
                    TimescaleCase{"1US", std::nullopt}, TimescaleCase{"", std::nullopt},
                    TimescaleCase{"1", std::nullopt}, TimescaleCase{" 1us", std::nullopt},
                    TimescaleCase{"1us ", std::nullopt}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

} // namespace

namespace {

// GTKWave reads `[dumpfile]`, then one facility per line: every wire is
// listed, in pin order. Whether its zoom shows the whole recording is checked
// in GTKWave itself (tests/cli/gtkwave-test.sh).
TEST(GtkwaveSave, ListsEveryWireInPinOrder) {
    const std::string save =
        lpt::vcd::GtkwaveSave("/tmp/r.vcd", 10'000'000, lpt::vcd::kDefaultTimescale);
    EXPECT_NE(save.find("[dumpfile] \"/tmp/r.vcd\"\n"), std::string::npos) << save;
    std::string wires;
    for (const lpt::connector::Pin& pin : lpt::connector::Pins())
        if (!pin.ground())
            wires += "lpt." + lpt::vcd::WireName(pin) + "\n";
    // Compares the very end of the save file, so an extra, missing or misplaced wire fails, and so
    // does anything written after the last one.
    EXPECT_TRUE(save.ends_with("@28\n" + wires)) << save;
}

// GTKWave takes the name between the line's first and last '"', with no
// escape: a '"' inside is read back as written, while a line break or
// carriage return would end the line, so such a name is refused.
struct DumpfileCase {
    const char* name;
    // A std::string rather than a C string, so that a name can carry a NUL byte.
    std::string dumpfile;
    std::string line; // empty: refused
};

class Dumpfile : public testing::TestWithParam<DumpfileCase> {};

TEST_P(Dumpfile, IsWrittenAsGtkwaveReadsItOrRefused) {
    const DumpfileCase& c = GetParam();
    // The refusal text is empty exactly for names that are accepted. The checks below hold
    // GtkwaveSave to the same verdict, so asking first and simply calling cannot disagree.
    EXPECT_EQ(lpt::vcd::DumpfileRefusal(c.dumpfile).empty(), !c.line.empty());
    if (c.line.empty()) {
        EXPECT_THROW(lpt::vcd::GtkwaveSave(c.dumpfile, 1000, lpt::vcd::kDefaultTimescale),
                     std::invalid_argument);
        return;
    }
    const std::string save = lpt::vcd::GtkwaveSave(c.dumpfile, 1000, lpt::vcd::kDefaultTimescale);
    // The line breaks on both sides make this match a whole line, not a part of a longer one.
    EXPECT_NE(save.find("\n" + c.line + "\n"), std::string::npos) << save;
}

// The NUL row passes its length, 12, explicitly; without it the string would stop at the NUL and
// become the acceptable name `/tmp/a`.
INSTANTIATE_TEST_SUITE_P(
    Table, Dumpfile,
    testing::Values(DumpfileCase{"Plain", "/tmp/r.vcd", "[dumpfile] \"/tmp/r.vcd\""},
                    DumpfileCase{"Quote", "/tmp/a\"b.vcd", "[dumpfile] \"/tmp/a\"b.vcd\""},
                    DumpfileCase{"BlanksAndBackslash", "/tmp/a b\\c.vcd",
                                 "[dumpfile] \"/tmp/a b\\c.vcd\""},
                    DumpfileCase{"LineFeed", "/tmp/a\nb.vcd", ""},
                    DumpfileCase{"CarriageReturn", "/tmp/a\rb.vcd", ""},
                    DumpfileCase{"Nul", std::string("/tmp/a\0b.vcd", 12), ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One run written at a coarse and a fine unit: 30 pulses of 20 us on D0,
// one every 50 us from 7 us, ending at 1.512345 ms.
constexpr std::int64_t kRunEnd = 1'512'345;
// Gives 60 changes, each a real flip of D0 from a low start. The last pulse runs from 1,457,000 to
// 1,477,000 ns, so the run ends low and after its last change.
std::vector<std::pair<std::int64_t, PinSet>> PulseRun() {
    std::vector<std::pair<std::int64_t, PinSet>> changes;
    for (std::int64_t i = 0; i < 30; ++i) {
        changes.push_back({7'000 + 50'000 * i, High({2})});
        changes.push_back({27'000 + 50'000 * i, {}});
    }
    return changes;
}

class VcdUnit : public testing::TestWithParam<std::int64_t> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vcd-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

// However coarse the unit, the file is as long as the run: its last time is
// the run's end rounded up to the unit, no change is written later than it
// came, and what a unit hides is counted, with a unit that would show it.
TEST_P(VcdUnit, TheFileIsAsLongAsTheRun) {
    const lpt::vcd::Timescale timescale{GetParam()};
    StringSink out;
    lpt::vcd::Writer writer(out, {"", "lptport", "", timescale}, {});
    const auto changes = PulseRun();
    for (const auto& [time, levels] : changes)
        writer.change(time, levels);
    writer.finish(kRunEnd);

    const std::int64_t unit = timescale.nanoseconds;
    // Integer division rounded up: 2 at 1 ms, 1513 at 1 us, and 1,512,345 at 1 ns, where nothing
    // is rounded.
    const std::int64_t last = (kRunEnd + unit - 1) / unit;
    EXPECT_EQ(writer.lastTime(), last * unit);
    EXPECT_LE(writer.lastTime() - kRunEnd, unit);
    // Each change is either written or counted as hidden. At 1 ms no pulse straddles a
    // millisecond, so every rise is undone within its unit and all 60 are hidden; at 1 us all 60
    // are written.
    EXPECT_EQ(writer.changesOf(2) + writer.hidden(), changes.size());
    if (writer.hidden() > 0) {
        ASSERT_TRUE(writer.showingAll());
        // At 10 us the first pulse rises in unit 0, moved to 1, and falls at 27 us in unit 2, so
        // both edges show. At 100 us the two would share a unit.
        EXPECT_EQ(writer.showingAll()->nanoseconds, 10'000); // the pulses are 20 us
    }

    const std::string path = folder + "/run.vcd";
    std::ofstream(path) << out.text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    ASSERT_EQ(read.exitCode, 0) << out.text;
    ASSERT_FALSE(read.events.empty());
    EXPECT_EQ(read.events.back(), std::to_string(last) + " end") << out.text;
    // Each change read back at the unit it came in (the first unit's at 1):
    // never later than the real time rounded up.
    for (const std::string& event : read.events) {
        // Skips the end, the other wires and the starting levels, which are not changes of the
        // run.
        if (event.find(" pin2_D0 ") == std::string::npos || event.starts_with("0 "))
            continue;
        // stoll reads the leading number and stops at the blank before the wire's name.
        const std::int64_t at = std::stoll(event);
        // Only the time is matched, not the level. At 1 us the fall at 27,000 ns must be read back
        // at 27.
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
            return std::max<std::int64_t>(c.first / unit, 1) == at;
        })) << event;
    }
    // Edges are at least 20 us apart, so at 1 us or finer no two can share a unit.
    if (unit <= 1'000) {
        EXPECT_EQ(writer.hidden(), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Units, VcdUnit, testing::Values(1'000'000'000, 1'000'000, 1'000, 1),
                         [](const auto& info) {
                             // Drops the one-digit number and the blank after it, leaving names
                             // such as `us`. A unit of 10 or 100 would leave a blank in the name,
                             // which a test name cannot hold.
                             return lpt::vcd::TimescaleText({info.param}).substr(2);
                         });

} // namespace
