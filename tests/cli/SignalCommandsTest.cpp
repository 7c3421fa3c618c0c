// watch and record on a port whose lines follow a script, on a scripted
// clock: exact lines, and a recording sigrok-cli reads back with the times
// of the script.

#include "SignalCommands.h"
#include "ScriptedPort.h"
#include "SharingPort.h"
#include "Sigrok.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using lpt::test::Reading;
using lpt::test::ScriptedPort;

using lpt::test::Never;
using lpt::test::StringSink;

namespace {

// Status $7F: every status line high. $3F: nAck low. $FF: nAck high, Busy
// low (the port inverts Busy). $7E: a bit that is no pin.
const std::vector<Reading> kHandshake = {
    {0, 0x7F, 0xA5},
    {1'500, 0x7F, 0xA5},
    {2'000'123'456, 0x3F, 0xA5},
    {2'000'200'999, 0xFF, 0x5A},
    {3'000'000'000, 0x7F, 0x5A},
    {3'500'000'000, 0x7E, 0x5A},
};

// One run of kHandshake: the control register it is played under, and the complete text Watch must
// print for it.
struct WatchCase {
    const char* name;
    // Bit 5 makes the data lines inputs. Bits 0, 1 and 3 reach pins 1, 14 and 17 inverted, bit 2
    // reaches pin 16 as it is: $0C gives high, high, low and high in that order.
    std::uint8_t control;
    std::string expected;
};

// Lets googletest print a failing case by its name instead of the struct's bytes.
void PrintTo(const WatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Watch : public testing::TestWithParam<WatchCase> {};

// The whole output is compared, so a line too many fails as surely as a missing one. That is how
// the last reading counts: $7E differs from $7F only in a bit that is no pin, and must add
// nothing.
TEST_P(Watch, PrintsTheLevelsThenEveryChangeWithItsTime) {
    ScriptedPort port(kHandshake, GetParam().control, 1'000'000);
    StringSink out;
    // The five seconds, in nanoseconds, outlast the last reading at 3.5 s, so the whole script is
    // played.
    lpt::cli::Watch({port, 0, port, Never}, 5'000'000'000, out);
    EXPECT_EQ(out.text, GetParam().expected);
}

// Data $A5 sets D0, D2, D5 and D7 high. The change to $5A flips all eight lines, yet gives lines
// only in the second case, where they are inputs. Times are cut to microseconds, not rounded:
// 2'000'200'999 ns is printed as 2.000200. Changes seen in the same reading share a time and come
// in pin order.
INSTANTIATE_TEST_SUITE_P(Scripts, Watch,
                         testing::Values(WatchCase{"DataLinesOutputs", 0x0C,
                                                   "1\tnStrobe\t$037A\t0\tout\thigh\n"
                                                   "2\tD0\t$0378\t0\tout\thigh\n"
                                                   "3\tD1\t$0378\t1\tout\tlow\n"
                                                   "4\tD2\t$0378\t2\tout\thigh\n"
                                                   "5\tD3\t$0378\t3\tout\tlow\n"
                                                   "6\tD4\t$0378\t4\tout\tlow\n"
                                                   "7\tD5\t$0378\t5\tout\thigh\n"
                                                   "8\tD6\t$0378\t6\tout\tlow\n"
                                                   "9\tD7\t$0378\t7\tout\thigh\n"
                                                   "10\tnAck\t$0379\t6\tin\thigh\n"
                                                   "11\tBusy\t$0379\t7\tin\thigh\n"
                                                   "12\tPError\t$0379\t5\tin\thigh\n"
                                                   "13\tSelect\t$0379\t4\tin\thigh\n"
                                                   "14\tnAutoFd\t$037A\t1\tout\thigh\n"
                                                   "15\tnError\t$0379\t3\tin\thigh\n"
                                                   "16\tnInit\t$037A\t2\tout\thigh\n"
                                                   "17\tnSelectIn\t$037A\t3\tout\tlow\n"
                                                   "2.000123\t10\tnAck\tlow\n"
                                                   "2.000200\t10\tnAck\thigh\n"
                                                   "2.000200\t11\tBusy\tlow\n"
                                                   "3.000000\t11\tBusy\thigh\n"},
                                         // Control $2B: data lines inputs, nStrobe and nAutoFd low,
                                         // nInit low, nSelectIn low.
                                         WatchCase{"DataLinesInputs", 0x2B,
                                                   "1\tnStrobe\t$037A\t0\tout\tlow\n"
                                                   "2\tD0\t$0378\t0\tin\thigh\n"
                                                   "3\tD1\t$0378\t1\tin\tlow\n"
                                                   "4\tD2\t$0378\t2\tin\thigh\n"
                                                   "5\tD3\t$0378\t3\tin\tlow\n"
                                                   "6\tD4\t$0378\t4\tin\tlow\n"
                                                   "7\tD5\t$0378\t5\tin\thigh\n"
                                                   "8\tD6\t$0378\t6\tin\tlow\n"
                                                   "9\tD7\t$0378\t7\tin\thigh\n"
                                                   "10\tnAck\t$0379\t6\tin\thigh\n"
                                                   "11\tBusy\t$0379\t7\tin\thigh\n"
                                                   "12\tPError\t$0379\t5\tin\thigh\n"
                                                   "13\tSelect\t$0379\t4\tin\thigh\n"
                                                   "14\tnAutoFd\t$037A\t1\tout\tlow\n"
                                                   "15\tnError\t$0379\t3\tin\thigh\n"
                                                   "16\tnInit\t$037A\t2\tout\tlow\n"
                                                   "17\tnSelectIn\t$037A\t3\tout\tlow\n"
                                                   "2.000123\t10\tnAck\tlow\n"
                                                   "2.000200\t2\tD0\tlow\n"
                                                   "2.000200\t3\tD1\thigh\n"
                                                   "2.000200\t4\tD2\tlow\n"
                                                   "2.000200\t5\tD3\thigh\n"
                                                   "2.000200\t6\tD4\thigh\n"
                                                   "2.000200\t7\tD5\tlow\n"
                                                   "2.000200\t8\tD6\thigh\n"
                                                   "2.000200\t9\tD7\tlow\n"
                                                   "2.000200\t10\tnAck\thigh\n"
                                                   "2.000200\t11\tBusy\tlow\n"
                                                   "3.000000\t11\tBusy\thigh\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Record, SigrokReadsTheScriptedLevelsAndTimes) {
    // An array and not a pointer to a literal, since mkdtemp writes the folder's real name over
    // the X's.
    char pattern[] = "/tmp/record-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // nAck's rise comes within the microsecond of its fall: the pulse is
    // hidden, counted, and no time is put later than it came.
    ScriptedPort port({{0, 0x7F, 0xA5}, {1'000, 0x3F, 0}, {1'700, 0xFF, 0}, {5'000, 0x7F, 0}}, 0x0C,
                      1'000);
    StringSink out;
    const lpt::Recording recording =
        lpt::cli::Record({port, 0, port, Never}, 10'000, {"", "lptport", ""}, out);
    // The unnamed stream is closed at the end of this statement, so sigrok-cli finds the complete
    // file.
    std::ofstream(folder + "/r.vcd") << out.text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(folder + "/r.vcd");
    // Removed before the assertion below, which leaves the test when sigrok-cli fails; the reading
    // is already in memory.
    std::system(("rm -rf '" + folder + "'").c_str());

    ASSERT_EQ(read.exitCode, 0) << "is sigrok-cli installed? (scripts/deps.sh test)";
    // The run may last a little longer than asked, so the end expected below is computed from the
    // measured duration.
    EXPECT_GE(recording.run.duration, 10'000);
    // Times are in microseconds. nAck falls at 1'000 ns and rises at 1'700 ns, both in microsecond
    // 1, so pin 10 has no event after its first level. Busy falls with that rise and comes back at
    // 5'000 ns, giving 1 and 5. The end is rounded up: a duration of 10'001 ns ends at 11.
    const std::vector<std::string> expected = {
        "0 pin1_nStrobe 1",    "0 pin2_D0 1",
        "0 pin3_D1 0",         "0 pin4_D2 1",
        "0 pin5_D3 0",         "0 pin6_D4 0",
        "0 pin7_D5 1",         "0 pin8_D6 0",
        "0 pin9_D7 1",         "0 pin10_nAck 1",
        "0 pin11_Busy 1",      "0 pin12_PError 1",
        "0 pin13_Select 1",    "0 pin14_nAutoFd 1",
        "0 pin15_nError 1",    "0 pin16_nInit 1",
        "0 pin17_nSelectIn 0", "1 pin11_Busy 0",
        "5 pin11_Busy 1",      std::to_string((recording.run.duration + 999) / 1000) + " end"};
    EXPECT_EQ(read.events, expected) << out.text;
    // Each sample takes exactly one read of the status register.
    EXPECT_EQ(recording.run.samples, port.statusReads);
    // The index is the pin number less one, so 10 is Busy, with its fall and its rise. nAck's
    // entry stays 0, because its two changes are counted as hidden instead.
    std::array<std::uint64_t, 17> changes{};
    changes[10] = 2;
    EXPECT_EQ(recording.changes, changes);
    // Counts changes and not pulses: nAck's fall and its rise.
    EXPECT_EQ(recording.hidden, 2U);
    EXPECT_EQ(recording.showingAll, lpt::vcd::Timescale{100}); // 700 ns apart
}

// The recording is filled by hand, so no port is needed. 2000 samples in 500'000'000 ns, half a
// second, make 4000 per second, and pins that never changed still get their line with 0.
TEST(RecordSummary, GivesSamplesDurationRateAndChangesPerPin) {
    lpt::Recording recording;
    recording.run = {2'000, 500'000'000, 3};
    recording.irq = lpt::Channel::Of(7);
    // The index is the pin number less one: 9 is pin 10, nAck, and the 10 below is pin 11, Busy.
    recording.changes[9] = 2;
    recording.changes[10] = 12345;
    EXPECT_EQ(lpt::cli::RecordSummary(recording),
              "2000 samples in 0.500000 s, 4000 samples per second\n"
              "changes per pin:\n"
              "   1 nStrobe   0\n"
              "   2 D0        0\n"
              "   3 D1        0\n"
              "   4 D2        0\n"
              "   5 D3        0\n"
              "   6 D4        0\n"
              "   7 D5        0\n"
              "   8 D6        0\n"
              "   9 D7        0\n"
              "  10 nAck      2\n"
              "  11 Busy      12345\n"
              "  12 PError    0\n"
              "  13 Select    0\n"
              "  14 nAutoFd   0\n"
              "  15 nError    0\n"
              "  16 nInit     0\n"
              "  17 nSelectIn 0\n"
              "interrupts (IRQ 7): 3\n");
}

// One state of the port's IRQ with a number of interrupts, and the last line the summary must give
// for them.
struct IrqLineCase {
    const char* name;
    // Has three states: a number, known to have none, and, when default-constructed, not known.
    lpt::Channel irq;
    std::uint64_t interrupts;
    std::string line;
};
void PrintTo(const IrqLineCase& c, std::ostream* os) {
    *os << c.name;
}
class RecordSummaryIrq : public testing::TestWithParam<IrqLineCase> {};

// The expected end includes the line of pin 17, which proves that the interrupt line follows the
// pin table directly and that nothing comes after it.
TEST_P(RecordSummaryIrq, EndsWithTheInterrupts) {
    lpt::Recording recording;
    recording.run = {10, 1'000'000'000, GetParam().interrupts};
    recording.irq = GetParam().irq;
    const std::string summary = lpt::cli::RecordSummary(recording);
    EXPECT_TRUE(summary.ends_with("\n  17 nSelectIn 0\n" + GetParam().line)) << summary;
}

// A count of 0 reads differently by state: with an IRQ it says that none arrived, without one that
// none could be seen. When the IRQ is not known, the count is given without a number for it.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordSummaryIrq,
    testing::Values(IrqLineCase{"Irq7", lpt::Channel::Of(7), 12, "interrupts (IRQ 7): 12\n"},
                    IrqLineCase{"NoneArrived", lpt::Channel::Of(17), 0, "interrupts (IRQ 17): 0\n"},
                    IrqLineCase{"NoIrq", lpt::Channel::NoChannel(), 0,
                                "interrupts: not seen, the port has no IRQ\n"},
                    IrqLineCase{"IrqNotKnown", lpt::Channel{}, 2, "interrupts: 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// nAck's pulse ends at 2.000200 s with the port's interrupt; one more comes
// at 3 s with Busy.
TEST(WatchInterrupts, GetALineOfTheirOwnAfterTheChangesTheyCameWith) {
    std::vector<Reading> script = kHandshake;
    // Works on a copy, as kHandshake is shared by the other tests. The two times pick the readings
    // where nAck rises and where Busy goes high again.
    for (Reading& r : script)
        if (r.time == 2'000'200'999 || r.time == 3'000'000'000)
            r.interrupts = 1;
    ScriptedPort port(script, 0x0C, 1'000'000);
    StringSink out;
    // The sampling stands before the IRQ in the source, so it has to be given here to reach the
    // IRQ.
    lpt::cli::Watch({port, 0, port, Never, lpt::cli::kSampling, lpt::Channel::Of(7)}, 5'000'000'000,
                    out);
    // Skips the 17 lines of starting levels. Should the first change be missing, substr throws and
    // the test fails.
    const std::string changes = out.text.substr(out.text.find("2.000123"));
    // Each IRQ line gives the interrupts that came with that reading and not a running total, so
    // the second one says 1 again.
    EXPECT_EQ(changes, "2.000123\t10\tnAck\tlow\n"
                       "2.000200\t10\tnAck\thigh\n"
                       "2.000200\t11\tBusy\tlow\n"
                       "2.000200\tIRQ\t1\n"
                       "3.000000\t11\tBusy\thigh\n"
                       "3.000000\tIRQ\t1\n");
}

TEST(WatchInterrupts, AreNotLookedForOnAPortWithoutIrq) {
    std::vector<Reading> script = kHandshake;
    // An interrupt is waiting in the script, so a Watch that looked for it would print an IRQ
    // line.
    script[1].interrupts = 1;
    ScriptedPort port(script, 0x0C, 1'000'000);
    StringSink out;
    lpt::cli::Watch({port, 0, port, Never, lpt::cli::kSampling, lpt::Channel::NoChannel()},
                    5'000'000'000, out);
    // Counts the looks themselves, as a missing IRQ line alone would not show that none was made.
    EXPECT_EQ(port.interruptLooks, 0u);
    EXPECT_EQ(out.text.find("IRQ"), std::string::npos);
}

// The port's address must appear in two spellings, as $D010 in the explanation and as 0xd010 in
// the module options. Only the parts that matter are compared, so the wording between them may
// change.
TEST(NoIrqNotice, SaysWhyAndHowToGiveThePortAnIrq) {
    const std::string notice =
        lpt::cli::NoIrqNotice(lpt::PortInfo{"parport1", 0xD010, "/dev/parport1", true, {}});
    for (const char* part : {"parport1 ($D010) has no IRQ", "cannot be seen", "BIOS",
                             "irq= option counts only beside io=", "parport_pc io=0xd010 irq=7"})
        EXPECT_NE(notice.find(part), std::string::npos) << notice << "\nlacks: " << part;
    // Two lines, each said with the program's prefix.
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
}

// Sharing: the gap is a line of its own, in time order, and nAck's fall
// during it is a change at the gap's end.
TEST(WatchSharing, ShowsEachGapAndAChangeInItAfterIt) {
    lpt::test::SharingPort port;
    // nAck falls at 95 µs, inside the gap that begins at 90 µs, so the fall can be seen only once
    // the gap is over.
    port.status = {{0, 0x7F}, {95'000, 0x3F}};
    lpt::cli::SignalSource source{port, 0, port, Never};
    // The port is held for 90 µs and let go for 10 µs. In a run of 150 µs this leaves room for one
    // gap only, as the next would begin after 190 µs.
    source.sampling = {1, false, lpt::Sampler::Sharing{90'000, 10'000}};
    StringSink out;
    lpt::cli::Watch(source, 150'000, out);
    // Pin 17 is the last of the starting levels; what follows its line is what happened during the
    // run.
    const std::size_t changes = out.text.find("17\tnSelectIn");
    ASSERT_NE(changes, std::string::npos) << out.text;
    // The value after GAP is the time the gap ended and not its length, so nAck's change carries
    // the same time.
    EXPECT_EQ(out.text.substr(out.text.find('\n', changes) + 1), "0.000090\tGAP\t0.000101\n"
                                                                 "0.000101\t10\tnAck\tlow\n");
}

} // namespace
