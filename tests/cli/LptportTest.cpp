// lptport as a script sees it: its output, its messages and its exit code.

#include "RunLptport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using lpt::test::Into;
using lpt::test::kFreshPins;
using lpt::test::Result;
using lpt::test::runLptport;

// Starts the named program with both output streams going into pipes and waits for its end, so
// that the whole text and the exit code can be compared. The runLptport calls in these tests never
// name a program; the version cases do, and therefore go through this function.
Result run(const char* program, const std::vector<std::string>& args) {
    return lpt::test::Running(args, Into::Pipe, Into::Pipe, program).finish();
}

// One command line and what must come of it. Two fixtures read the same struct differently:
// Lptport puts --virtual in front of args, while LptportOptions passes args as they stand. A row
// moved from one table to the other needs its --virtual option taken out or put in, and its err is
// then compared by another rule.
struct Case {
    // Becomes the last part of the test's name, through the lambda that closes each table.
    // GoogleTest accepts only letters, digits and underscores there, and no name twice in one
    // table. The same name in two tables is fine, because each INSTANTIATE_TEST_SUITE_P adds its
    // own prefix or fixture.
    const char* name;
    std::vector<std::string> args; // after --virtual
    // Also chooses how err is compared. In these tables 2 is a command line refused before any
    // command runs, whose message is followed by the usage, so only its beginning is compared. 0
    // and 1 are a run that went well and one that failed, and there the text must match in full.
    int exitCode;
    // Compared in full whatever the exit code, so an empty string claims that nothing was printed.
    // The rows with exit code 2 depend on this: in UnknownCommand a good 'in $378' stands before
    // the unknown 'read', and the empty out proves that it did not run.
    std::string out;
    std::string err; // exactly, or the start of it for a wrong command line
};

// Each row starts its own lptport with a virtual port and no --shared, and the expected values
// count from that port's fresh state: data register 0, control register 204. A row that needs
// another state sets it up in its own words, as 'set $37A 5' does to turn the data lines to
// inputs.
class Lptport : public testing::TestWithParam<Case> {};
// GoogleTest finds this overload through the type of its argument, so it has to stay in the same
// namespace as the struct. Without it a failure would show the parameter as raw bytes instead of
// the row's name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Runs one row as a separate process and compares all that a script can see of it. The exit code
// is compared first and the row's own code, not the one received, selects the rule for standard
// error, so a run that ends with the wrong code is still measured against the text the row
// expects.
TEST_P(Lptport, PrintsAndExitsAsDocumented) {
    // The option goes before the row's words because options of the whole run have to come before
    // the first command; ARunsOptionAfterACommand shows '--rate' refused after one. It also keeps
    // these rows on the built-in port, so they need no hardware and touch none.
    std::vector<std::string> args{"--virtual"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Result r = runLptport(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out, GetParam().out);
    if (GetParam().exitCode == 2) {
        // Only as much of standard error is compared as the row gives. EveryTakesZeroOrADuration
        // uses this and stops at 'a duration above 0', leaving the rest open. substr stops at the
        // end of a shorter text instead of throwing, so a message that is too short fails as an
        // ordinary mismatch, with the real text printed.
        EXPECT_EQ(r.err.substr(0, GetParam().err.size()), GetParam().err) << r.err;
        // The usage has to begin on a new line after the message and end with a line break of its
        // own. The synopsis is written out here and again in the help test further down, so a new
        // option of the whole run has to be added in both places. The closing hint in brackets
        // belongs to refusals only.
        EXPECT_NE(r.err.find("\nusage: lptport [--virtual[=loopback|=printer] [--shared=NAME]] "
                             "[--timescale=UNIT] [--rate=HZ] [--realtime] COMMAND ARGS "
                             "[COMMAND ARGS]...  (lptport --help explains)\n"),
                  std::string::npos)
            << r.err;
    } else {
        // Standard error goes through WithoutWatchedLine before it is compared, and the rows that
        // run watch successfully expect an empty err on that basis. LptportOptions compares the
        // raw text, so a watch row moved there would be held to a different text.
        EXPECT_EQ(lpt::test::WithoutWatchedLine(r.err), GetParam().err);
    }
}

// What 'in $378' prints for a fresh virtual port: the value in decimal, a blank, and the same
// value as eight binary digits. In BadAddress it stands for the one reading made before the
// failing command; a second one would mean that the run went on after the failure.
const std::string kIdle = "0 00000000\n";
// The middle of every 'is not binary' refusal. What follows it depends on the word: nothing for
// 'abc' or an empty word, which are no numbers; '; 90 is 01011010 or 0x5A' for a number that fits
// eight bits; and '; 300 does not fit the 8-bit register' for one above 255.
const std::string kBitsAre = "BITS are the digits 0 and 1, bit 0 last, or hexadecimal written 0x5A";
// Follows the message about an address that was typed as plain digits and names no port. It begins
// with a blank because it is joined to one of two sentences. 378 is $017A as decimal, but $378 is
// a register, so that one is suggested; 400 names no port either way, so the message says only
// that it was read as decimal.
const std::string kShellHint =
    " A shell takes an unquoted $ and the digit after it ($378 arrives as 78): quote the "
    "address, as '$378', or write 0x378.";

// Values can be checked by hand: 01011010 is 64+16+8+2 = 90, and 888 is $378. shr turns 0 into
// 10000000, 128; shl then drops that top bit and brings in a 1 below, giving 1. A value too large
// fails at different times: 100000000 is well-formed binary and is refused only when 'out' runs,
// with exit code 1, while 0x100 is refused with the command line, exit code 2.
INSTANTIATE_TEST_SUITE_P(
    Commands, Lptport,
    testing::Values(
        Case{"Status",
             {"status"},
             0,
             "Driver Running\nPort in use: virtual port at $0378 (built in, no hardware).\n",
             ""},
        Case{"Ports", {"ports"}, 0, "virtual port\t$0378\tbuilt in, no hardware\taccessible\n", ""},
        Case{"InfoByAnyRegister",
             {"info", "$37A"},
             0,
             "name: virtual port\nbase: $0378\ndevice: built in, no hardware\naccess: accessible\n"
             "irq: 7\ndma: none\nmodes: PCSPP (standard port), TRISTATE (data lines can be "
             "inputs)\nheld by: none\nmanufacturer: none reported\nmodel: none reported\nclass: "
             "none reported\ndescription: none reported\n",
             ""},
        Case{"InfoOfNoPort",
             {"info", "$278"},
             1,
             "",
             "lptport: There is no parallel port register at $0278. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A).\n"},
        Case{"InfoNeedsAnAddress", {"info"}, 2, "", "lptport: 'info' needs ADDR\n"},
        Case{"OutThenIn", {"out", "$378", "01011010", "in", "888"}, 0, "90 01011010\n", ""},
        Case{"OutTakesLeadingZeros",
             {"out", "0x378", "000001011010", "in", "$378"},
             0,
             "90 01011010\n",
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
             "lptport: 'x' is not a valid integer value.\n"},
        Case{"BitTextBeforeAddress",
             {"set", "y", "z"},
             1,
             "",
             "lptport: 'z' is not a valid integer value.\n"},
        Case{
            "EmptyAddress", {"out", "", "1"}, 1, "", "lptport: '' is not a valid integer value.\n"},
        Case{"Bit8",
             {"get", "$378", "8"},
             1,
             "",
             "lptport: Bit number 8 does not exist; a port register has bits 0 to 7.\n"},
        Case{"Value256",
             {"out", "$378", "100000000"},
             1,
             "",
             "lptport: The value 256 does not fit the 8-bit register at $0378; use a value from 0 "
             "to "
             "255.\n"},
        Case{"StatusIsReadOnly",
             {"out", "$379", "1"},
             1,
             "",
             "lptport: The status register at $0379 is read-only: write to the data (base) or "
             "control (base+2) register instead.\n"},
        // Digits that name a port only as hexadecimal get a hint.
        Case{"DecimalAddress",
             {"in", "378"},
             1,
             "",
             "lptport: There is no parallel port register at $017A. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A). 378 is read as decimal; did you "
             "mean $378?" +
                 kShellHint + "\n"},
        Case{"DecimalAddressOfPins",
             {"pins", "379"},
             1,
             "",
             "lptport: There is no parallel port register at $017B. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A). 379 is read as decimal; did you "
             "mean $379?" +
                 kShellHint + "\n"},
        Case{"DecimalAddressOfNoPortEitherWay",
             {"in", "400"},
             1,
             "",
             "lptport: There is no parallel port register at $0190. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A). 400 is read as a decimal number." +
                 kShellHint + "\n"},
        // bash turns an unquoted $378 into 78.
        Case{"DollarTakenByTheShell",
             {"set", "78", "1"},
             1,
             "",
             "lptport: There is no parallel port register at $004E. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A). 78 is read as a decimal number." +
                 kShellHint + "\n"},
        // SECONDS that happen to have the address's value are no address.
        Case{"DecimalSecondsAreNoAddress",
             {"watch", "$4E", "78"},
             1,
             "",
             "lptport: There is no parallel port register at $004E. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A).\n"},
        Case{"UnknownAddress",
             {"in", "$400"},
             1,
             "",
             "lptport: There is no parallel port register at $0400. Known ports: virtual port at "
             "$0378 "
             "(data $0378, status $0379, control $037A).\n"},
        // A wrong command line runs nothing, not even the commands before the fault.
        Case{"UnknownCommand",
             {"in", "$378", "read", "$378"},
             2,
             "",
             "lptport: unknown command 'read'; did you mean 'in'?\n"},
        // The words of other tools get ours.
        Case{"OtherToolsWrite",
             {"write", "$378", "1"},
             2,
             "",
             "lptport: unknown command 'write'; did you mean 'out'?\n"},
        Case{"OtherToolsStat",
             {"Stat"},
             2,
             "",
             "lptport: unknown command 'Stat'; did you mean 'status'?\n"},
        Case{"NearestCommand",
             {"inn", "$378"},
             2,
             "",
             "lptport: unknown command 'inn'; did you mean 'in'?\n"},
        Case{"NearestCommands",
             {"pis", "$378"},
             2,
             "",
             "lptport: unknown command 'pis'; did you mean 'pins' or 'pin'?\n"},
        Case{"NearestCommandSwapped",
             {"in", "$378", "recrod", "$378", "1", "-"},
             2,
             "",
             "lptport: unknown command 'recrod'; did you mean 'record'?\n"},
        Case{"NearestCommandInCapitals",
             {"STATUS"},
             2,
             "",
             "lptport: unknown command 'STATUS'; did you mean 'status'?\n"},
        // BITS are binary digits, or hexadecimal written 0x; a number in
        // another form gets both, and nothing runs.
        Case{"BitsInHexadecimal", {"out", "$378", "0x5A", "in", "$378"}, 0, "90 01011010\n", ""},
        Case{"BitsInHexadecimalCapitals",
             {"out", "$378", "0XfF", "in", "$378"},
             0,
             "255 11111111\n",
             ""},
        Case{"BitsInHexadecimalTooBig",
             {"in", "$378", "out", "$378", "0x100"},
             2,
             "",
             "lptport: '0x100' does not fit the 8-bit register: give 0x00 to 0xFF, or eight "
             "binary digits\n"},
        Case{"BitsInHexadecimalWithoutDigits",
             {"out", "$378", "0x"},
             2,
             "",
             "lptport: '0x' is not binary: " + kBitsAre + "\n"},
        Case{"BitsInHexadecimalOfTheShell",
             {"in", "$378", "out", "$378", "$5A"},
             2,
             "",
             "lptport: '$5A' is not binary: " + kBitsAre + "; $5A is 01011010 or 0x5A\n"},
        Case{"BitsInDecimal",
             {"out", "$378", "90"},
             2,
             "",
             "lptport: '90' is not binary: " + kBitsAre + "; 90 is 01011010 or 0x5A\n"},
        Case{"BitsOfNoNumber",
             {"out", "$378", "abc"},
             2,
             "",
             "lptport: 'abc' is not binary: " + kBitsAre + "\n"},
        Case{"BitsWithAStrayLetter",
             {"out", "$378", "1a1"},
             2,
             "",
             "lptport: '1a1' is not binary: " + kBitsAre + "\n"},
        Case{"BitsEmpty",
             {"out", "$378", ""},
             2,
             "",
             "lptport: '' is not binary: " + kBitsAre + "\n"},
        Case{"BitsTooBigInDecimal",
             {"out", "$378", "300"},
             2,
             "",
             "lptport: '300' is not binary: " + kBitsAre +
                 "; 300 does not fit the 8-bit register\n"},
        // Binary digits that read as a decimal number too are written as
        // binary, and said so.
        Case{"BitsThatReadAsDecimal",
             {"out", "$378", "10", "in", "$378"},
             0,
             "2 00000010\n",
             "lptport: note: BITS '10' is read as binary: 00000010, the value 2; for the decimal "
             "number 10, give 00001010 or 0x0A\n"},
        Case{"BitsThatReadAsDecimalWithZeros",
             {"out", "$378", "0110", "in", "$378"},
             0,
             "6 00000110\n",
             "lptport: note: BITS '0110' is read as binary: 00000110, the value 6; for the decimal "
             "number 110, give 01101110 or 0x6E\n"},
        Case{"BitsThatReadAsTooBigADecimal",
             {"out", "$378", "1111111", "in", "$378"},
             0,
             "127 01111111\n",
             "lptport: note: BITS '1111111' is read as binary: 01111111, the value 127; as a "
             "decimal number it would not fit the register\n"},
        Case{"BitsOfEightDigitsNeedNoNote",
             {"out", "$378", "00000010", "in", "$378"},
             0,
             "2 00000010\n",
             ""},
        Case{"BitsThatReadTheSameEitherWay",
             {"out", "$378", "01", "in", "$378"},
             0,
             "1 00000001\n",
             ""},
        Case{"MissingArgument",
             {"in", "$378", "set", "$378"},
             2,
             "",
             "lptport: 'set' needs ADDR BIT\n"},
        Case{"MissingBits", {"out", "$378"}, 2, "", "lptport: 'out' needs ADDR BITS\n"},
        Case{"NoCommand", {}, 2, "", "lptport: no command given\n"},
        Case{"UnknownOption", {"--real", "status"}, 2, "", "lptport: unknown option '--real'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins 2 to 9 are data bits 0 to 7, so pin 2 high and pin 9 toggled from low give 1+128 = 129;
// $379 serves there because any register's address names the port. For the inverted control pins
// the fresh 204 gains bit 0 when pin 1 goes low, 205, and loses bit 3 when pin 17 ($11) goes high,
// 197. In the row on levels pin 4 is driven high and then 0, which leaves only pins 2 and 3: 3.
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
             "lptport: Pin 13 (Select) is an input: the port reads it in the status register and "
             "cannot "
             "drive it.\n"},
        Case{"DriveDataWhileInputs",
             {"set", "$37A", "5", "drive", "$378", "4", "high"},
             1,
             "",
             "lptport: Pin 4 (D2) is an input now: the data lines are inputs while bit 5 of the "
             "control "
             "register $037A is 1. Clear that bit to drive them.\n"},
        Case{"PinOfGround",
             {"pin", "$378", "20"},
             1,
             "",
             "lptport: Pin 20 is a ground (GND) pin: it has no level to read or drive.\n"},
        Case{"PinOutside",
             {"pin", "$378", "26"},
             1,
             "",
             "lptport: There is no pin 26: the port's connector has pins 1 to 25.\n"},
        Case{"PinOfNoPort",
             {"pins", "$400"},
             1,
             "",
             "lptport: There is no parallel port register at $0400. Known ports: virtual port at "
             "$0378 "
             "(data $0378, status $0379, control $037A).\n"},
        Case{"LevelsInAnyCaseAndAsDigits",
             {"drive", "$378", "2", "HIGH", "drive", "$378", "3", "1", "drive", "$378", "4", "High",
              "drive", "$378", "4", "0", "in", "$378"},
             0,
             "3 00000011\n",
             ""},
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

// A command's own option, wherever among its words; the commands after it
// still run.
INSTANTIATE_TEST_SUITE_P(
    CommandOptions, Lptport,
    testing::Values(Case{"WatchShareFirst",
                         {"watch", "--share", "--every", "0", "$378", "1ms", "in", "$378"},
                         0,
                         kFreshPins + "0 00000000\n",
                         ""},
                    Case{"WatchShareLast",
                         {"watch", "$378", "1ms", "--share", "--every=0", "in", "$378"},
                         0,
                         kFreshPins + "0 00000000\n",
                         ""},
                    Case{"WatchShareMisspelt",
                         {"in", "$378", "watch", "--sharing", "$378"},
                         2,
                         "",
                         "lptport: 'watch' has no option '--sharing'; it takes --share "
                         "--every=DURATION\n"},
                    Case{"EveryNeedsItsDuration",
                         {"watch", "$378", "--every"},
                         2,
                         "",
                         "lptport: '--every' of 'watch' needs DURATION\n"},
                    Case{"EveryTakesZeroOrADuration",
                         {"wait", "--every", "fast", "$379", "13", "low"},
                         2,
                         "",
                         "lptport: 'wait' takes --every DURATION as 0 (as fast as the port "
                         "answers) or a duration above 0"},
                    Case{"ARunsOptionAfterACommand",
                         {"in", "$378", "--rate", "1k"},
                         2,
                         "",
                         "lptport: '--rate' is an option of the whole run: it goes before the "
                         "first command\n"},
                    Case{"ATimescaleCoarserThanTheRate",
                         {"--rate", "1k", "--timescale", "10ms", "in", "$378"},
                         2,
                         "",
                         "lptport: '--timescale' of 10 ms is coarser than the time between "
                         "readings at '--rate' (1 ms); leave it out, or give 1 ms or finer\n"},
                    // A command without options reads none: the word is its
                    // argument, refused as the window refuses it.
                    Case{"NotAnotherCommandsOption",
                         {"in", "--share"},
                         1,
                         "",
                         "lptport: '--share' is not a valid integer value.\n"},
                    Case{"DashesAreAnAddress",
                         {"in", "--888"},
                         1,
                         "",
                         "lptport: '--888' is not a valid integer value.\n"},
                    Case{"DoubleDashIsAnAddress",
                         {"in", "--"},
                         1,
                         "",
                         "lptport: '--' is not a valid integer value.\n"},
                    Case{"DoubleDashEndsTheOptions",
                         {"watch", "--share", "--", "$378", "1ms", "in", "$378"},
                         0,
                         kFreshPins + "0 00000000\n",
                         ""},
                    Case{"AfterDoubleDashAnArgument",
                         {"watch", "--", "--shared"},
                         1,
                         "",
                         "lptport: '--shared' is not a valid integer value.\n"},
                    Case{"OptionAfterDoubleDash",
                         {"watch", "--", "--share", "$378"},
                         2,
                         "",
                         "lptport: '--share' comes after '--', which ends 'watch''s options, and "
                         "is none of its arguments\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Output that never arrived is a failure a script must see.
struct LostCase {
    const char* name;
    std::vector<std::string> args;
    // Where the program's standard output leads. Pipe is read by the test; with Full a write fails
    // with 'No space left on device', and with Closed it fails with 'Bad file descriptor'. The two
    // failing kinds give different messages but the same exit code.
    Into out;
    // With Full here the test can read no message, so such rows leave message empty and the exit
    // code carries the whole result.
    Into err;
    // 1 as soon as some output was lost, even when the commands themselves did their work.
    // NothingToLose stays at 0 with a full output because 'out' prints nothing, so no text went
    // missing.
    int exitCode;
    std::string message; // on standard error, when it works
};
void PrintTo(const LostCase& c, std::ostream* out) {
    *out << c.name;
}

// Rows here hold the complete command line, --virtual included, because one of them asks for
// --help without any port. The commands are ordinary ones; only the places their two output
// streams lead to are unusual.
class LostOutput : public testing::TestWithParam<LostCase> {};

// The run's standard output is not compared: where it leads to Full or Closed nothing can be read
// back from it. What remains to a script is the exit code and the message, and those are what the
// rows fix.
TEST_P(LostOutput, FailsTheRunAndSaysWhy) {
    const LostCase& c = GetParam();
    const Result r = runLptport(c.args, c.out, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // Compared in full, so the loss has to be reported once and with nothing after it. In
    // StopsTheRun the command 'in x' would add a message about an invalid integer if the run went
    // on past the failed write.
    EXPECT_EQ(r.err, c.message);
}

// The part after the second colon is the system's own text for the error, in its untranslated
// English form, and not wording of lptport. The row with the closed stream has the text of a
// different system error in the same place.
const std::string kNoSpace = "lptport: cannot write the output: No space left on device\n";

// Reading and NothingToLose belong together: both have a full output, but only the one that prints
// something fails. NoWhereToSayIt and ErrorAlsoLost cover a failure that cannot be explained
// anywhere, once for lost output and once for a bad address; both still give 1, so a script that
// looks only at the exit status misses neither.
INSTANTIATE_TEST_SUITE_P(
    Table, LostOutput,
    testing::Values(
        LostCase{"Reading", {"--virtual", "in", "$378"}, Into::Full, Into::Pipe, 1, kNoSpace},
        LostCase{"Help", {"--help"}, Into::Full, Into::Pipe, 1, kNoSpace},
        LostCase{"PortList", {"--virtual", "ports"}, Into::Full, Into::Pipe, 1, kNoSpace},
        // The bad address after it is never looked at.
        LostCase{"StopsTheRun",
                 {"--virtual", "in", "$378", "in", "x"},
                 Into::Full,
                 Into::Pipe,
                 1,
                 kNoSpace},
        LostCase{"NoStandardOutput",
                 {"--virtual", "status"},
                 Into::Closed,
                 Into::Pipe,
                 1,
                 "lptport: cannot write the output: Bad file descriptor\n"},
        LostCase{"NothingToLose", {"--virtual", "out", "$378", "1"}, Into::Full, Into::Pipe, 0, ""},
        LostCase{"NoWhereToSayIt", {"--virtual", "in", "$378"}, Into::Full, Into::Full, 1, ""},
        LostCase{"ErrorAlsoLost", {"--virtual", "in", "x"}, Into::Pipe, Into::Full, 1, ""},
        // Nothing goes to standard error when all is well.
        LostCase{"QuietSuccess", {"--virtual", "in", "$378"}, Into::Pipe, Into::Full, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Command lines as given, options included.
class LptportOptions : public testing::TestWithParam<Case> {};

TEST_P(LptportOptions, PrintsAndExitsAsDocumented) {
    // The words go in unchanged because these rows choose for themselves what is attached to the
    // virtual port, with --virtual=loopback or --virtual=printer, or use no port at all, as '-v'
    // does.
    const Result r = runLptport(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out, GetParam().out);
    // For a refusal the first line has to match in full, its line break included; the usage after
    // it is left to the Lptport fixture. find gives the position of the break and the 1 keeps it
    // in. With no break at all, npos + 1 wraps to 0, which leaves an empty text that matches no
    // expected message. For other exit codes the raw text has to match, including the line on what
    // the printer received.
    if (GetParam().exitCode == 2)
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), GetParam().err);
    else
        EXPECT_EQ(r.err, GetParam().err);
}

// The full report for the standard plug, one line for each of its five wires in the order of the
// output pins. The interrupt line appears because this wiring includes pin 10 (nAck);
// PartOfThePlug leaves that pin out and has no such line. When no plug is found the report has
// none either, although pin 10 was asked for.
const std::string kStandardOk = "pin 2 (D0) -> pin 15 (nError): ok\n"
                                "pin 3 (D1) -> pin 13 (Select): ok\n"
                                "pin 4 (D2) -> pin 12 (PError): ok\n"
                                "pin 5 (D3) -> pin 10 (nAck): ok\n"
                                "pin 6 (D4) -> pin 11 (Busy): ok\n"
                                "interrupt (IRQ 7): ok\n"
                                "selftest passed: all 5 pairs ok\n";

// The wiring ' 11-6, 2-15' shows that blanks are allowed, that a pair may name its input first,
// and that the report keeps the order given. PutsTheRegistersBack expects the control register at
// 204 plus bit 4, 220, after the test. In the printer row each change of control bit 0 to 1 hands
// over the data byte, first by 'set', then by 'not': 01001000 and 01101001 are 48 and 69, 'Hi'.
// PrinterAfterAFailure never clears the bit again, and its byte still counts.
INSTANTIATE_TEST_SUITE_P(
    Selftest, LptportOptions,
    testing::Values(
        Case{"StandardPlug", {"--virtual=loopback", "selftest", "$378"}, 0, kStandardOk, ""},
        Case{"StandardByName",
             {"--virtual=loopback", "selftest", "890", "standard"},
             0,
             kStandardOk,
             ""},
        Case{"PartOfThePlug",
             {"--virtual=loopback", "selftest", "$378", " 11-6, 2-15"},
             0,
             "pin 6 (D4) -> pin 11 (Busy): ok\n"
             "pin 2 (D0) -> pin 15 (nError): ok\n"
             "selftest passed: all 2 pairs ok\n",
             ""},
        // Registers as they were, and the next command runs.
        Case{"PutsTheRegistersBack",
             {"--virtual=loopback", "out", "$378", "10100101", "set", "$37A", "4", "selftest",
              "$378", "in", "$378", "in", "$37A"},
             0,
             kStandardOk + "165 10100101\n220 11011100\n",
             ""},
        Case{"NothingFitted",
             {"--virtual", "selftest", "$378", "in", "$378"},
             1,
             "pin 2 (D0) -> pin 15 (nError): no connection\n"
             "pin 3 (D1) -> pin 13 (Select): no connection\n"
             "pin 4 (D2) -> pin 12 (PError): no connection\n"
             "pin 5 (D3) -> pin 10 (nAck): no connection\n"
             "pin 6 (D4) -> pin 11 (Busy): no connection\n"
             "selftest failed: no plug seems to be fitted, no input followed any output\n",
             ""},
        Case{"PlugWiredOtherwise",
             {"--virtual=loopback", "selftest", "$378", "2-13,3-15,4-12"},
             1,
             "pin 2 (D0) -> pin 13 (Select): follows pin 3 (D1) instead\n"
             "pin 3 (D1) -> pin 15 (nError): follows pin 2 (D0) instead\n"
             "pin 4 (D2) -> pin 12 (PError): ok\n"
             "selftest failed: 2 of 3 pairs faulty\n",
             ""},
        // nAck is wired to D3 on the standard plug, not to nStrobe.
        Case{"ControlPinNotOnThePlug",
             {"--virtual=loopback", "selftest", "$378", "1-10"},
             1,
             "pin 1 (nStrobe) -> pin 10 (nAck): follows pin 5 (D3) instead\n"
             "interrupt (IRQ 7): not tested: pin 10 (nAck) does not follow its wire\n"
             "selftest failed: 1 of 1 pairs faulty\n",
             ""},
        // The plug has no wire to any data pin: they float high as inputs.
        Case{"DataPinsSenseNothing",
             {"--virtual=loopback", "selftest", "$378", "14-3,16-9"},
             1,
             "pin 14 (nAutoFd) -> pin 3 (D1): no connection\n"
             "pin 16 (nInit) -> pin 9 (D7): no connection\n"
             "selftest failed: no plug seems to be fitted, no input followed any output\n",
             ""},
        Case{"AddressOfNoPort",
             {"--virtual=loopback", "selftest", "$400"},
             1,
             "",
             "lptport: There is no parallel port register at $0400. Known ports: virtual port at "
             "$0378 "
             "(data $0378, status $0379, control $037A).\n"},
        Case{"BadAddress",
             {"--virtual=loopback", "selftest", "x"},
             1,
             "",
             "lptport: 'x' is not a valid integer value.\n"},
        // A refused wiring runs nothing, not even the commands before it.
        Case{"RefusedWiring",
             {"--virtual=loopback", "out", "$378", "1", "selftest", "$378", "2-15,2-13"},
             2,
             "",
             "lptport: The wiring uses pin 2 (D0) twice, in 2-15 and 2-13: each pin takes one "
             "wire.\n"},
        Case{"GroundInWiring",
             {"--virtual", "selftest", "$378", "2-15,3-20"},
             2,
             "",
             "lptport: Pin 20 in the wiring is a ground (GND) pin: it can neither drive nor "
             "sense a level.\n"},
        Case{"EmptyWiring",
             {"--virtual", "selftest", "$378", ""},
             2,
             "",
             "lptport: The wiring is empty: give pairs such as 2-15,3-13, or \"standard\".\n"},
        Case{"NeedsAnAddress",
             {"--virtual", "selftest"},
             2,
             "",
             "lptport: 'selftest' needs ADDR [WIRING]\n"},
        Case{"StatusWithThePlug",
             {"--virtual=loopback", "status"},
             0,
             "Driver Running\nPort in use: virtual port at $0378 (built in, loopback plug "
             "fitted).\n",
             ""},
        Case{"TimescaleOfNoUnit",
             {"--virtual", "--timescale=2us", "record", "$378", "1", "-"},
             2,
             "",
             "lptport: '--timescale' takes 1, 10 or 100 of s, ms, us or ns, such as 1us or 10ns, "
             "not '2us'\n"},
        Case{"TimescaleWithoutUnit",
             {"--virtual", "--timescale"},
             2,
             "",
             "lptport: '--timescale' needs a UNIT such as 1us or 10ns\n"},
        Case{"ShortVersion", {"-v"}, 0, "lptport " LPT_PROJECT_VERSION "\n", ""},
        Case{"OtherVirtualValue",
             {"--virtual=plotter", "status"},
             2,
             "",
             "lptport: '--virtual' takes no value, '=loopback' or '=printer', not 'plotter'\n"},
        // What the printer took is said at the end, also after a failure.
        Case{"PrinterSaysWhatItReceived",
             {"--virtual=printer",
              "status",
              "out",
              "$378",
              "01001000",
              "set",
              "$37A",
              "0",
              "clr",
              "$37A",
              "0",
              "out",
              "$378",
              "01101001",
              "not",
              "$37A",
              "0",
              "not",
              "$37A",
              "0"},
             0,
             "Driver Running\nPort in use: virtual port at $0378 (built in, printer attached).\n",
             "lptport: the virtual printer received 2 bytes: 48 69 (\"Hi\")\n"},
        Case{"PrinterAfterAFailure",
             {"--virtual=printer", "out", "$378", "1", "set", "$37A", "0", "in", "$400"},
             1,
             "",
             "lptport: There is no parallel port register at $0400. Known ports: virtual port at "
             "$0378 (data $0378, status $0379, control $037A).\nlptport: the virtual printer "
             "received 1 byte: 01 (\"\\x01\")\n"},
        Case{"PrinterIdle",
             {"--virtual=printer", "in", "$379"},
             0,
             "223 11011111\n",
             "lptport: the virtual printer received no bytes\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual port with its data lines turned to inputs: nothing drives
// them, so they read high.
std::string DataLinesAsInputs() {
    // Starts from a copy of the fresh listing, so the lines of all pins other than the data pins
    // stay as kFreshPins has them, and a change made there reaches this expectation as well.
    std::string pins = kFreshPins;
    for (int bit = 0; bit < 8; ++bit) {
        // The end of one pin's line, its fields separated by tabs: register, bit, direction and
        // level. The address is part of the search because a bit number alone could also stand in
        // the line of a status or control pin.
        const std::string from = "\t$0378\t" + std::to_string(bit) + "\tout\tlow\n";
        // For bit 0 the ending '$0378, 0, out, low' becomes '$0378, 0, in, high'. The search has
        // to succeed: with no match find gives npos and replace throws std::out_of_range. The
        // function is called while the Signals table is built, not inside a test, so a changed
        // layout of the pin listing has to be followed here too.
        pins.replace(pins.find(from), from.size(),
                     "\t$0378\t" + std::to_string(bit) + "\tin\thigh\n");
    }
    return pins;
}

// Begins with the quote that closes the command's name and ends with the one that opens the
// refused word, so a row writes \"lptport: 'watch\" before it and \"0'\" after it. The same rule
// has to stand in the help, which StatesSecondsAsTheyAreRead checks.
const std::string kBadSeconds = "' takes SECONDS as a duration above 0 such as 500us, 2ms, 0.25 "
                                "or 1s (a bare number is seconds; units s, ms, us, ns), not '";

// watch runs in real time, so the rows keep to durations such as 0.01 s. On an idle port no level
// changes, and the output is the one listing of the pins from the start. Pin 17 then reads low
// because the fresh control register has bit 3 set and that line is inverted. A bad file name
// gives 1 and not 2, though it too stops the run before its first command; the empty out shows
// that 'pins' and 'in' did not run. The line break in a name is printed as \\n, which keeps the
// message on one line.
INSTANTIATE_TEST_SUITE_P(
    Signals, Lptport,
    testing::Values(Case{"WatchForAMoment", {"watch", "$378", "0.05"}, 0, kFreshPins, ""},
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
                         "lptport: There is no parallel port register at $0400. Known ports: "
                         "virtual port at $0378 "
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
                         {"record", "$378", "2min", "-"},
                         2,
                         "",
                         "lptport: 'record" + kBadSeconds + "2min'\n"},
                    Case{"WatchTakesAUnit", {"watch", "$378", "20ms"}, 0, kFreshPins, ""},
                    // The file is refused before any command runs, pins included.
                    Case{"RecordIntoAMissingFolderRunsNothing",
                         {"pins", "$378", "record", "$378", "1",
                          "/no-such-folder-for-lptport/x.vcd"},
                         1,
                         "",
                         "lptport: Cannot write the recording to "
                         "'/no-such-folder-for-lptport/x.vcd': the folder "
                         "'/no-such-folder-for-lptport' does not exist.\n"},
                    // GTKWave's save file could not name it: refused before
                    // anything runs, and nothing is left behind.
                    Case{"RecordIntoANameWithALineBreak",
                         {"in", "$378", "record", "$378", "1", "/tmp/lptport-test\nx.vcd"},
                         1,
                         "",
                         "lptport: Cannot write the recording to '/tmp/lptport-test\\nx.vcd': its "
                         "path holds a line break, which GTKWave's save file cannot name (a line "
                         "of it ends there); choose a name without one.\n"},
                    Case{"RecordIntoAFolder",
                         {"record", "$378", "1", "/"},
                         1,
                         "",
                         "lptport: Cannot write the recording to '/': it is a folder.\n"},
                    Case{"RecordOfNoPort",
                         {"record", "$400", "1", "-"},
                         1,
                         "",
                         "lptport: There is no parallel port register at $0400. Known ports: "
                         "virtual port at $0378 "
                         "(data $0378, status $0379, control $037A).\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts learn from the exit status that there is no port; standard
// output of ports holds port lines only.
TEST(WithoutAPort, StatusAndPortsExitOne) {
    // With an error code passed in, a folder that does not exist gives an empty range instead of
    // an exception. A machine without it therefore skips the loop and goes on to the test, which
    // is the case wanted here.
    std::error_code error;
    // Only names that begin with 'parport' count as ports; the folder can also hold other entries,
    // such as 'default'. The test has to be skipped when there is a real port: the expected
    // failures would not come, and 'in $378' below could read actual hardware.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/sys/dev/parport", error))
        if (entry.path().filename().string().starts_with("parport"))
            GTEST_SKIP() << "this machine has a parallel port";

    // No --virtual here, so lptport looks for the ports of the machine. The second command is
    // there to show whether the run goes on after a status that reports failure.
    const Result status = runLptport({"status", "in", "$378"});
    EXPECT_EQ(status.exitCode, 1);
    // rfind with position 0 tries only the start of the text, so the result is 0 exactly when the
    // output begins with these words.
    EXPECT_EQ(status.out.rfind("Driver Error (not Running)\n", 0), 0u) << status.out;
    // Two line breaks mean the heading and one more line. The wording of that second line is left
    // open, and only its presence is required.
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 2) << status.out;
    // status gives its bad news on standard output, as its answer. An empty standard error also
    // shows that 'in $378' did not run, since without a port it would have left a message here.
    EXPECT_EQ(status.err, "");

    const Result ports = runLptport({"ports"});
    EXPECT_EQ(ports.exitCode, 1);
    EXPECT_EQ(ports.out, "");
    EXPECT_EQ(ports.err.rfind("lptport: ", 0), 0u) << ports.err;
    // The prefix takes 9 characters, so more than 20 asks for at least 12 after it, the line break
    // included.
    EXPECT_GT(ports.err.size(), 20u) << ports.err; // the reason, not only the prefix
    // Exactly one line break: the reason fits on one line, and no usage follows, because the
    // command line itself was right.
    EXPECT_EQ(std::count(ports.err.begin(), ports.err.end(), '\n'), 1) << ports.err;
}

// The doctor takes any address a port may have, also above $FFFF, as the
// records of the port's state keep them.
struct DoctorAddressCase {
    const char* name;
    std::string address;
    // 2 for a number that can be no address, 1 both for a word that is no number and for a report
    // that names a problem. A word that is no number thus gets the same code here as with 'in x'.
    int exitCode;
    // Written without line breaks, because the test adds them on both sides to match a whole line.
    // Empty means that the doctor has to print no report at all.
    std::string out; // a line of it
    // Compared only as far as it goes, so an empty string leaves standard error open, whereas an
    // empty out is a strict claim.
    std::string err; // the start of it
};
void PrintTo(const DoctorAddressCase& c, std::ostream* out) {
    *out << c.name;
}

// The doctor runs here without --virtual, on the machine itself. Its report depends on that
// machine, so a row names a single line of it rather than the whole text.
class DoctorAddress : public testing::TestWithParam<DoctorAddressCase> {};

TEST_P(DoctorAddress, IsTakenOrRefused) {
    const DoctorAddressCase& c = GetParam();
    const Result r = runLptport({"doctor", c.address});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    // Ties the two together in both directions: a refused address must give no report, and a row
    // that expects a line must get one.
    EXPECT_EQ(r.out.empty(), c.out.empty()) << r.out;
    if (!c.out.empty()) {
        // The line break searched for in front means that this line cannot be the first of the
        // report; something has to stand before it. The one behind it rules out a longer line that
        // only begins the same way.
        EXPECT_NE(r.out.find("\n" + c.out + "\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
}

// $1D010 is 118800, above the 65535 that four hexadecimal digits can hold, and the message has to
// show all five digits; an address cut to 16 bits would appear as $D010. -1 is a valid integer but
// no address, so it is refused as a wrong command line, while 'x' fails already as a number.
INSTANTIATE_TEST_SUITE_P(
    Table, DoctorAddress,
    testing::Values(DoctorAddressCase{"AboveFFFF", "$1D010", 1,
                                      "problem: there is no parallel port at $1D010", ""},
                    DoctorAddressCase{"Negative", "-1", 2, "",
                                      "lptport: ADDR -1 is no I/O address (0 or more)\n"},
                    DoctorAddressCase{"NoNumber", "x", 1, "",
                                      "lptport: 'x' is not a valid integer value.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Asks for the help in several ways and holds each answer to the same checks. Because the usage
// has to be the very first line, 'status' in front of --help must not have printed anything. In
// the last form 1ms is the value of --every, so --help still stands where wait's options may
// stand.
TEST(LptportHelp, ExplainsEveryCommandAndExitsZero) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"},
          {"-h"},
          {"--virtual", "status", "--help"},
          // Where a command's options may stand, not as its ADDR.
          {"--virtual", "watch", "--help"},
          {"--virtual", "wait", "--every", "1ms", "--help"}}) {
        const Result r = runLptport(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Here the usage is the answer and goes to standard output with exit code 0; after a wrong
        // command line it goes to standard error. The comparison stops before the first line
        // break, so the rest of the help can change without touching it, and the line must end
        // without the hint that a refusal adds.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "usage: lptport [--virtual[=loopback|=printer] [--shared=NAME]] "
                  "[--timescale=UNIT] [--rate=HZ] [--realtime] COMMAND ARGS [COMMAND ARGS]...");
        // Each text may stand anywhere in the help; order and layout are not checked here. A new
        // command or option needs its line in this list, written as the help writes it, and a
        // failure names the one that was not found.
        for (const char* word : {"status",
                                 "ports",
                                 "out ADDR BITS",
                                 "in ADDR",
                                 "set ADDR BIT",
                                 "clr ADDR BIT",
                                 "not ADDR BIT",
                                 "get ADDR BIT",
                                 "shr ADDR",
                                 "shl ADDR",
                                 "pins ADDR",
                                 "pin ADDR N",
                                 "drive ADDR N LEVEL",
                                 "watch [--share] [--every=DURATION] ADDR [SECONDS]",
                                 "record ADDR SECONDS FILE",
                                 "selftest ADDR [WIRING]",
                                 "sleep SECONDS",
                                 "wait [--every=DURATION] ADDR PIN CONDITION [TIMEOUT]",
                                 "pulse ADDR PIN WIDTH [COUNT [PERIOD]]",
                                 "toggle ADDR PIN PERIOD[,PERIOD]... [SECONDS]",
                                 "expect ADDR PIN LEVEL | ADDR BITS",
                                 "--realtime",
                                 "--virtual=loopback",
                                 "--virtual=printer",
                                 "--timescale=UNIT",
                                 "--rate=HZ",
                                 "-v",
                                 "--virtual",
                                 "--version",
                                 "group lp",
                                 "Exit status"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// Each run option's entry, its spellings in the first column and its text
// beside them from column 18, or below them when they are wider.
TEST(LptportHelp, NamesEachOptionInItsEntry) {
    const std::string help = runLptport({"--help"}).out;
    // Text goes on the next line when the spellings leave no room before column 18. '--virtual'
    // takes 2+9 characters and is filled up with 7 blanks, but '--virtual=loopback' takes 20 and
    // '-i, --interactive' takes 19, so their text starts below, behind 18 blanks.
    const std::string below = "\n" + std::string(18, ' ');
    // Every entry begins with a line break, so it has to start a line of the help and cannot match
    // in the middle of a sentence. An entry gives only the beginning of its text. The last one
    // joins --help, --version and the heading after the blank line, which fixes those two as the
    // end of the list.
    for (const std::string& entry : std::vector<std::string>{
             "\n  --virtual       use a built-in port at $378 with nothing attached",
             "\n  --virtual=loopback" + below + "the same port with the standard loopback plug",
             "\n  --virtual=printer" + below + "the same port with a printer attached",
             "\n  --shared=NAME, --shared NAME" + below + "with --virtual: the virtual port",
             "\n  --timescale=UNIT, --timescale UNIT" + below + "the unit of record's times",
             "\n  --rate=HZ, --rate HZ" + below + "readings a second",
             "\n  --realtime      run the whole run at real-time priority",
             "\n  --record=FILE, --record FILE" + below + "record the whole run into FILE",
             "\n  --watch         print the whole run as watch prints its lines",
             "\n  -f FILE, --file FILE" + below + "run the script FILE",
             "\n  -i, --interactive" + below + "read commands at a prompt",
             "\n  --help, -h      show this text\n  --version, -v   show the version\n\nReal "
             "ports"})
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
}

// The help states SECONDS as watch reads it: the rule its refusal names,
// the help's lines joined.
TEST(LptportHelp, StatesSecondsAsTheyAreRead) {
    // '2 s' is refused because of the blank between number and unit, and the refusal states the
    // whole rule. Taking the rule from the program's own message lets this test compare it with
    // the help without a third copy of the wording.
    const Result refused = runLptport({"--virtual", "watch", "$378", "2 s"});
    const std::string lead = "'watch' takes SECONDS as ";
    const std::size_t from = refused.err.find(lead);
    // ASSERT and not EXPECT, because this position is used to cut the text below: going on with
    // npos would cut at a meaningless place or throw. The same holds for the end.
    ASSERT_NE(from, std::string::npos) << refused.err;
    const std::size_t end = refused.err.find(", not '2 s'");
    ASSERT_NE(end, std::string::npos) << refused.err;
    // Keeps what stands between the lead and ', not', that is 'a duration above 0 such as 500us'
    // up to the list of units and its closing bracket. The lead's length is added to the start and
    // taken off the length, so neither piece around the rule is included.
    const std::string rule = refused.err.substr(from + lead.size(), end - from - lead.size());
    std::string help = runLptport({"--help"}).out;
    // The help breaks the sentence over several lines and the message does not. Each break becomes
    // one blank, so the two match only while the help breaks between words and does not indent the
    // lines that follow.
    std::replace(help.begin(), help.end(), '\n', ' ');
    // The full stop is part of the search: the help has to end the sentence where the rule ends
    // and may not add a condition that the refusal does not mention.
    EXPECT_NE(help.find("SECONDS is " + rule + "."), std::string::npos) << rule << "\n" << help;
}

// Both programs report the project's version, the one CMake was given.
struct VersionCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    // The whole of standard output, line break included. The version is a string literal that the
    // compiler joins to the texts around it, so a new project version needs no change in the rows.
    std::string out;
};

class Version : public testing::TestWithParam<VersionCase> {};
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(Version, IsTheProjectVersion) {
    const Result r = run(GetParam().program, GetParam().args);
    // Shows standard error on failure, since a program that refuses its command line says there
    // why.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
}

// An array rather than a list inside the macro call, because of the #ifdef: a preprocessor
// directive among a macro's arguments has no defined behaviour. The row for LPTTEST exists only
// when the build defines that name. The second row shows that choosing the virtual port first does
// not change the answer.
const VersionCase kVersionCases[] = {
    {"Lptport", LPTPORT, {"--version"}, "lptport " LPT_PROJECT_VERSION "\n"},
    {"LptportVirtual", LPTPORT, {"--virtual", "--version"}, "lptport " LPT_PROJECT_VERSION "\n"},
#ifdef LPTTEST
    {"Lpttest", LPTTEST, {"--version"}, "Lpttest " LPT_PROJECT_VERSION "\n"},
#endif
};

// ValuesIn takes as many cases as the array holds, two without LPTTEST and three with it, so
// nothing here changes when a row is added.
INSTANTIATE_TEST_SUITE_P(Programs, Version, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
