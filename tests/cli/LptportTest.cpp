// lptport as a script sees it: its output, its messages and its exit code.

#include "RunLptport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lpt::test::Result;
using lpt::test::runLptport;

struct Case {
    const char* name;
    std::vector<std::string> args; // after --virtual
    int exitCode;
    std::string out;
    std::string err; // exactly, or the start of it for a wrong command line
};

class Lptport : public testing::TestWithParam<Case> {};
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(Lptport, PrintsAndExitsAsDocumented) {
    std::vector<std::string> args{"--virtual"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Result r = runLptport(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out, GetParam().out);
    if (GetParam().exitCode == 2) {
        EXPECT_EQ(r.err.substr(0, GetParam().err.size()), GetParam().err) << r.err;
        EXPECT_NE(r.err.find("\nusage: lptport [--virtual] COMMAND ARGS"), std::string::npos)
            << r.err;
    } else {
        EXPECT_EQ(r.err, GetParam().err);
    }
}

const std::string kIdle = "0 00000000\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, Lptport,
    testing::Values(
        Case{"Status",
             {"status"},
             0,
             "Driver Running\nPort in use: virtual port at $0378 (built in, no hardware).\n",
             ""},
        Case{"Ports", {"ports"}, 0, "virtual port\t$0378\tbuilt in, no hardware\taccessible\n", ""},
        Case{"OutThenIn", {"out", "$378", "01011010", "in", "888"}, 0, "90 01011010\n", ""},
        Case{"OutReadsBitsAsTheDataField",
             {"out", "0x378", "1a1", "in", "$378"},
             0,
             "5 00000101\n",
             ""},
        Case{"SetGetClrGet",
             {"set", "$378", "3", "get", "$378", "3", "in", "$378", "clr", "$378", "3", "get",
              "$378", "3"},
             0,
             "1\n8 00001000\n0\n",
             ""},
        Case{"NotTwice",
             {"not", "$378", "7", "in", "$378", "not", "$378", "7", "in", "$378"},
             0,
             "128 10000000\n" + kIdle,
             ""},
        Case{"ShiftsBringInAOne",
             {"shr", "$378", "in", "$378", "shl", "$378", "in", "$378"},
             0,
             "128 10000000\n1 00000001\n",
             ""},
        Case{"StatusAndControlRegisters",
             {"in", "$379", "in", "$37A", "set", "$37A", "5", "in", "$378"},
             0,
             "127 01111111\n204 11001100\n255 11111111\n",
             ""},
        // Failures: the window's error box text, and nothing after them runs.
        Case{"BadAddress",
             {"in", "$378", "in", "x", "in", "$378"},
             1,
             kIdle,
             "'x' is not a valid integer value.\n"},
        Case{"BitTextBeforeAddress",
             {"set", "y", "z"},
             1,
             "",
             "'z' is not a valid integer value.\n"},
        Case{
            "DataTextBeforeAddress", {"out", "", "2"}, 1, "", "'' is not a valid integer value.\n"},
        Case{"Bit8",
             {"get", "$378", "8"},
             1,
             "",
             "Bit number 8 does not exist; a port register has bits 0 to 7.\n"},
        Case{"Value256",
             {"out", "$378", "100000000"},
             1,
             "",
             "The value 256 does not fit the 8-bit register at $0378; use a value from 0 to "
             "255.\n"},
        Case{"StatusIsReadOnly",
             {"out", "$379", "1"},
             1,
             "",
             "PortOut cannot change the status register at $0379: it is read-only. Write to the "
             "data (base) or control (base+2) register instead.\n"},
        Case{"UnknownAddress",
             {"in", "$400"},
             1,
             "",
             "There is no parallel port register at $0400. Known ports: virtual port at $0378 "
             "(data $0378, status $0379, control $037A).\n"},
        // A wrong command line runs nothing, not even the commands before the fault.
        Case{"UnknownCommand",
             {"in", "$378", "read", "$378"},
             2,
             "",
             "lptport: unknown command 'read'\n"},
        Case{"MissingArgument",
             {"in", "$378", "set", "$378"},
             2,
             "",
             "lptport: 'set' needs ADDR BIT\n"},
        Case{"MissingBits", {"out", "$378"}, 2, "", "lptport: 'out' needs ADDR BITS\n"},
        Case{"NoCommand", {}, 2, "", "lptport: no command given\n"},
        Case{"UnknownOption", {"--real", "status"}, 2, "", "lptport: unknown option '--real'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual port as it starts: data 0, status $7F, control $0C.
const std::string kFreshPins = "1\tnStrobe\t$037A\t0\tout\thigh\n"
                               "2\tD0\t$0378\t0\tout\tlow\n"
                               "3\tD1\t$0378\t1\tout\tlow\n"
                               "4\tD2\t$0378\t2\tout\tlow\n"
                               "5\tD3\t$0378\t3\tout\tlow\n"
                               "6\tD4\t$0378\t4\tout\tlow\n"
                               "7\tD5\t$0378\t5\tout\tlow\n"
                               "8\tD6\t$0378\t6\tout\tlow\n"
                               "9\tD7\t$0378\t7\tout\tlow\n"
                               "10\tnAck\t$0379\t6\tin\thigh\n"
                               "11\tBusy\t$0379\t7\tin\thigh\n"
                               "12\tPError\t$0379\t5\tin\thigh\n"
                               "13\tSelect\t$0379\t4\tin\thigh\n"
                               "14\tnAutoFd\t$037A\t1\tout\thigh\n"
                               "15\tnError\t$0379\t3\tin\thigh\n"
                               "16\tnInit\t$037A\t2\tout\thigh\n"
                               "17\tnSelectIn\t$037A\t3\tout\tlow\n";

INSTANTIATE_TEST_SUITE_P(
    Pins, Lptport,
    testing::Values(
        Case{"PinsOfAFreshPort", {"pins", "$37A"}, 0, kFreshPins, ""},
        Case{"DriveDataPinsThenRead",
             {"drive", "$378", "2", "high", "drive", "$379", "9", "toggle", "in", "$378", "pin",
              "$378", "9"},
             0,
             "129 10000001\nhigh\n",
             ""},
        // nStrobe low at the connector is control bit 0 set; nSelectIn high is bit 3 clear.
        Case{"DriveInvertedControlPins",
             {"drive", "$378", "1", "low", "drive", "$378", "$11", "high", "in", "$37A", "pin",
              "$378", "1", "pin", "$378", "17"},
             0,
             "197 11000101\nlow\nhigh\n",
             ""},
        Case{"DataPinsReadAsInputs", {"set", "$37A", "5", "pin", "$378", "2"}, 0, "high\n", ""},
        Case{"DriveAnInput",
             {"drive", "$378", "13", "low", "in", "$378"},
             1,
             "",
             "Pin 13 (Select) is an input: the port reads it in the status register and cannot "
             "drive it.\n"},
        Case{"DriveDataWhileInputs",
             {"set", "$37A", "5", "drive", "$378", "4", "high"},
             1,
             "",
             "Pin 4 (D2) is an input now: the data lines are inputs while bit 5 of the control "
             "register $037A is 1. Clear that bit to drive them.\n"},
        Case{"PinOfGround",
             {"pin", "$378", "20"},
             1,
             "",
             "Pin 20 is a ground (GND) pin: it has no level to read or drive.\n"},
        Case{"PinOutside",
             {"pin", "$378", "26"},
             1,
             "",
             "There is no pin 26: the port's connector has pins 1 to 25.\n"},
        Case{"PinOfNoPort",
             {"pins", "$400"},
             1,
             "",
             "There is no parallel port register at $0400. Known ports: virtual port at $0378 "
             "(data $0378, status $0379, control $037A).\n"},
        Case{"BadLevelRunsNothing",
             {"pins", "$378", "drive", "$378", "2", "up"},
             2,
             "",
             "lptport: 'drive' takes the level high, low or toggle, not 'up'\n"},
        Case{"DriveNeedsALevel",
             {"drive", "$378", "2"},
             2,
             "",
             "lptport: 'drive' needs ADDR N LEVEL\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual port with its data lines turned to inputs: nothing drives
// them, so they read high.
std::string DataLinesAsInputs() {
    std::string pins = kFreshPins;
    for (int bit = 0; bit < 8; ++bit) {
        const std::string from = "\t$0378\t" + std::to_string(bit) + "\tout\tlow\n";
        pins.replace(pins.find(from), from.size(),
                     "\t$0378\t" + std::to_string(bit) + "\tin\thigh\n");
    }
    return pins;
}

const std::string kBadSeconds = "' takes SECONDS as a number above 0 such as 2 or 0.5 (at most "
                                "nine decimals), not '";

INSTANTIATE_TEST_SUITE_P(
    Signals, Lptport,
    testing::Values(
        Case{"WatchForAMoment", {"watch", "$378", "0.05"}, 0, kFreshPins, ""},
        Case{"WatchThenTheNextCommand",
             {"watch", "$37A", "0.01", "pin", "$378", "17"},
             0,
             kFreshPins + "low\n",
             ""},
        Case{"WatchDataLinesAsInputs",
             {"set", "$37A", "5", "watch", "$378", "0.01"},
             0,
             DataLinesAsInputs(),
             ""},
        Case{"WatchOfNoPort",
             {"watch", "$400", "1"},
             1,
             "",
             "There is no parallel port register at $0400. Known ports: virtual port at $0378 "
             "(data $0378, status $0379, control $037A).\n"},
        Case{"WatchBadSecondsRunsNothing",
             {"in", "$378", "watch", "$378", "1,5"},
             2,
             "",
             "lptport: 'watch" + kBadSeconds + "1,5'\n"},
        Case{"WatchZeroSeconds",
             {"watch", "$378", "0"},
             2,
             "",
             "lptport: 'watch" + kBadSeconds + "0'\n"},
        Case{"RecordNeedsAFile",
             {"record", "$378", "1"},
             2,
             "",
             "lptport: 'record' needs ADDR SECONDS FILE\n"},
        Case{"RecordBadSeconds",
             {"record", "$378", "2s", "-"},
             2,
             "",
             "lptport: 'record" + kBadSeconds + "2s'\n"},
        // The file is refused before any command runs, pins included.
        Case{"RecordIntoAMissingFolderRunsNothing",
             {"pins", "$378", "record", "$378", "1", "/no-such-folder-for-lptport/x.vcd"},
             1,
             "",
             "Cannot write the recording to '/no-such-folder-for-lptport/x.vcd': the folder "
             "'/no-such-folder-for-lptport' does not exist.\n"},
        Case{"RecordIntoAFolder",
             {"record", "$378", "1", "/"},
             1,
             "",
             "Cannot write the recording to '/': it is a folder.\n"},
        Case{"RecordOfNoPort",
             {"record", "$400", "1", "-"},
             1,
             "",
             "There is no parallel port register at $0400. Known ports: virtual port at $0378 "
             "(data $0378, status $0379, control $037A).\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LptportHelp, ExplainsEveryCommandAndExitsZero) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--virtual", "status", "--help"}}) {
        const Result r = runLptport(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: lptport [--virtual] COMMAND ARGS", 0), 0u) << r.out;
        for (const char* word :
             {"status", "ports", "out ADDR BITS", "in ADDR", "set ADDR BIT", "clr ADDR BIT",
              "not ADDR BIT", "get ADDR BIT", "shr ADDR", "shl ADDR", "pins ADDR", "pin ADDR N",
              "drive ADDR N LEVEL", "watch ADDR [SECONDS]", "record ADDR SECONDS FILE", "--virtual",
              "group lp", "Exit status"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

} // namespace
