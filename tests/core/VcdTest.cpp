// The recording format, read back by sigrok-cli.

#include "Vcd.h"
#include "Sigrok.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using lpt::connector::PinSet;

namespace {

class StringSink final : public lpt::TextSink {
public:
    std::string text;
    void write(std::string_view t) override { text += t; }
};

PinSet High(std::initializer_list<int> pins) {
    return PinSet(pins);
}

// The port at rest: nStrobe, nAutoFd and nInit high, nSelectIn low, the
// data lines low and every status line high.
const PinSet kIdle = High({1, 10, 11, 12, 13, 14, 15, 16});

std::vector<std::string> AtZero(PinSet levels) {
    std::vector<std::string> events;
    for (const lpt::connector::Pin& pin : lpt::connector::Pins())
        if (!pin.ground())
            events.push_back("0 " + lpt::vcd::WireName(pin) + " " +
                             (levels.contains(pin.number) ? "1" : "0"));
    return events;
}

struct Case {
    const char* name;
    PinSet initial;
    std::vector<std::pair<std::int64_t, PinSet>> changes;
    std::int64_t end;
    std::vector<std::string> expected; // after the levels at time 0
};

class VcdFile : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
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
    lpt::vcd::Writer writer(out, {"2025-01-02 03:04:05 +0000", "lptport", "a test"}, c.initial);
    for (const auto& [time, levels] : c.changes)
        writer.change(time, levels);
    writer.finish(c.end);

    const std::string path = folder + "/recording.vcd";
    std::ofstream(path) << out.text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    ASSERT_EQ(read.exitCode, 0) << "is sigrok-cli installed? (scripts/deps.sh test)\n" << out.text;
    EXPECT_EQ(read.timescale, "1 ns");
    std::vector<std::string> expected = AtZero(c.initial);
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(read.events, expected) << out.text;

    // Only changes after the levels at time 0: one value line for each.
    std::uint64_t counted = 0;
    for (int pin = 1; pin <= lpt::connector::kSignalPins; ++pin)
        counted += writer.changesOf(pin);
    const std::string afterStart =
        out.text.substr(out.text.find("$end\n", out.text.find("$dumpvars")));
    std::uint64_t valueLines = 0;
    for (std::size_t at = 0; (at = afterStart.find('\n', at)) != std::string::npos; ++at)
        if (at + 1 < afterStart.size() && (afterStart[at + 1] == '0' || afterStart[at + 1] == '1'))
            ++valueLines;
    EXPECT_EQ(valueLines, counted);
    EXPECT_EQ(counted, static_cast<std::uint64_t>(std::count_if(
                           c.expected.begin(), c.expected.end(),
                           [](const std::string& e) { return !e.ends_with(" end"); })));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, VcdFile,
    testing::Values(
        Case{"NoChanges", kIdle, {}, 1000, {"1000 end"}}, Case{"AllLow", {}, {}, 10, {"10 end"}},
        Case{"OnePinPulses",
             kIdle,
             {{250, kIdle - High({10})}, {400, kIdle}},
             1000,
             {"250 pin10_nAck 0", "400 pin10_nAck 1", "1000 end"}},
        Case{"SeveralPinsAtOnce",
             kIdle,
             {{300, kIdle ^ High({2, 9, 11})}},
             700,
             {"300 pin2_D0 1", "300 pin9_D7 1", "300 pin11_Busy 0", "700 end"}},
        Case{"NanosecondsApart",
             {},
             {{1, High({2})}, {2, {}}, {3, High({2})}},
             4,
             {"1 pin2_D0 1", "2 pin2_D0 0", "3 pin2_D0 1", "4 end"}},
        Case{"EveryPinAtOnce",
             kIdle,
             {{5, High({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) - kIdle}},
             9,
             {"5 pin1_nStrobe 0", "5 pin2_D0 1", "5 pin3_D1 1", "5 pin4_D2 1", "5 pin5_D3 1",
              "5 pin6_D4 1", "5 pin7_D5 1", "5 pin8_D6 1", "5 pin9_D7 1", "5 pin10_nAck 0",
              "5 pin11_Busy 0", "5 pin12_PError 0", "5 pin13_Select 0", "5 pin14_nAutoFd 0",
              "5 pin15_nError 0", "5 pin16_nInit 0", "5 pin17_nSelectIn 1", "9 end"}},
        Case{"UnchangedLevelsWriteNothing",
             kIdle,
             {{100, kIdle}, {200, kIdle | PinSet{21}}, {300, kIdle - High({13})}},
             400,
             {"300 pin13_Select 0", "400 end"}},
        Case{"TimeGoingBackIsHeldAtTheLastTime",
             {},
             {{500, High({2})}, {400, High({2, 3})}},
             600,
             {"500 pin2_D0 1", "500 pin3_D1 1", "600 end"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
