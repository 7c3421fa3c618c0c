// What Tab offers for each command at each place, at the prompt and through
// lptport --complete (a shell's command line with --virtual), both read from
// the command table.

#include "Completion.h"
#include "CommandTable.h"
#include "Prompt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using lpt::cli::Completing;

// Each list written as words separated by blanks.
const std::string kAllPins = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17";
const std::string kInputs = "2 3 4 5 6 7 8 9 10 11 12 13 15";
const std::string kOutputs = "1 2 3 4 5 6 7 8 9 14 16 17";
const std::string kBits = "0 1 2 3 4 5 6 7";
const std::string kDurations = "10us 100us 500us 1ms 2ms 10ms 100ms 250ms 500ms 1s 5s";
// After another command: not doctor nor monitor, which go alone.
const std::string kCommands = "status ports info out in set clr not get shr shl pins pin drive "
                              "input watch record selftest sleep wait pulse toggle expect";

struct Place {
    const char* name;
    std::string line;   // at the prompt, up to the cursor; "$378" is 0x378 in a shell
    std::string prompt; // offered at the prompt
    std::string shell;  // offered by lptport --complete --virtual
};

void PrintTo(const Place& p, std::ostream* out) {
    *out << p.name;
}

std::vector<std::string> Split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::vector<std::string> Words(const std::vector<lpt::cli::Completion>& list) {
    std::vector<std::string> words;
    for (const auto& c : list)
        words.push_back(c.word);
    return words;
}

class TabOffers : public testing::TestWithParam<Place> {};

TEST_P(TabOffers, AtThePrompt) {
    const std::vector<lpt::PortInfo> ports{{"parport0", 0x378, "/dev/parport0", true, {}, 0}};
    EXPECT_EQ(Words(lpt::cli::Complete(GetParam().line, ports)), Split(GetParam().prompt));
}

TEST_P(TabOffers, InAShell) {
    // The shell's words: the typed one last, even when empty.
    std::string line = GetParam().line;
    for (std::size_t at; (at = line.find('$')) != std::string::npos;)
        line.replace(at, 1, "0x");
    std::vector<std::string> words = Split("--virtual " + line);
    if (line.empty() || line.back() == ' ')
        words.emplace_back();
    const lpt::cli::Arguments arguments(words.begin(), words.end());
    EXPECT_EQ(Split(lpt::cli::CompleteCommandLine(arguments)), Split(GetParam().shell));
}

const std::string kRegisters = "$378 $379 $37A";
const std::string kShellRegisters = "0x378 0x379 0x37a";

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, TabOffers,
    testing::Values(
        Place{"Status", "status ", kCommands, kCommands},
        Place{"Ports", "ports ", kCommands, kCommands},
        Place{"InfoPort", "info ", kRegisters, "0x378"},
        Place{"OutRegister", "out ", kRegisters, kShellRegisters},
        Place{"OutBitsTyped", "out $378 ", "", ""},
        Place{"InRegister", "in ", kRegisters, kShellRegisters},
        Place{"SetBit", "set $378 ", kBits, kBits}, Place{"ClrBit", "clr $37a ", kBits, kBits},
        Place{"NotBit", "not $378 ", kBits, kBits}, Place{"GetBit", "get $379 ", kBits, kBits},
        Place{"ShrThenCommand", "shr $378 ", kCommands, kCommands},
        Place{"ShlRegister", "shl ", kRegisters, kShellRegisters},
        Place{"PinsPort", "pins ", kRegisters, "0x378"},
        Place{"PinAnyPin", "pin $378 ", kAllPins, kAllPins},
        // Only the pins it can drive.
        Place{"DriveOutputs", "drive $378 ", kOutputs, kOutputs},
        Place{"DriveLevel", "drive $378 2 ", "high low toggle", "high low toggle"},
        Place{"InputInputs", "input $378 ", kInputs, kInputs},
        Place{"InputLevelNoToggle", "input $378 13 ", "high low", "high low"},
        Place{"WatchSecondsOrCommand", "watch $378 ", kDurations + " " + kCommands,
              kDurations + " " + kCommands},
        Place{"WatchEvery", "watch --every ", "0 100us 1ms 10ms 100ms", "0 100us 1ms 10ms 100ms"},
        Place{"WatchEveryJoined", "watch --every=1", "100us 1ms 10ms 100ms",
              "100us 1ms 10ms 100ms"},
        Place{"RecordSeconds", "record $378 ", kDurations, kDurations},
        Place{"RecordFile", "record $378 1s ", "-", "- @file"},
        Place{"SelftestWiringOrCommand", "selftest $378 ", "standard " + kCommands,
              "standard " + kCommands},
        Place{"SleepDuration", "sleep ", kDurations, kDurations},
        // Nothing was offered after "wait $378 " and "pulse $378 ".
        Place{"WaitInputs", "wait $378 ", kInputs, kInputs},
        Place{"WaitCondition", "wait $378 13 ", "high low rising falling change",
              "high low rising falling change"},
        Place{"WaitTimeoutOrCommand", "wait $378 13 low ", kDurations + " " + kCommands,
              kDurations + " " + kCommands},
        Place{"PulseOutputs", "pulse $378 ", kOutputs, kOutputs},
        Place{"PulseWidth", "pulse $378 2 ", kDurations, kDurations},
        Place{"PulseCountOrCommand", "pulse $378 2 1ms ", "1 10 100 1000 " + kCommands,
              "1 10 100 1000 " + kCommands},
        Place{"PulsePeriodOrCommand", "pulse $378 2 1ms 10 ", kDurations + " " + kCommands,
              kDurations + " " + kCommands},
        Place{"ToggleOutputs", "toggle $378 ", kOutputs, kOutputs},
        Place{"TogglePeriods", "toggle $378 2 ", kDurations, kDurations},
        Place{"ExpectAnyPin", "expect $378 ", kAllPins, kAllPins},
        // expect refuses toggle, and needs the level after a pin.
        Place{"ExpectLevel", "expect $378 13 ", "high low", "high low"},
        Place{"ExpectBitsEndIt", "expect $378 1x0xx111 ", kCommands, kCommands},
        Place{"ExpectThenCommand", "expect $378 13 low ", kCommands, kCommands},
        // The monitor and the doctor go alone: nothing after them.
        Place{"MonitorPort", "monitor ", kRegisters, "0x378"},
        Place{"NothingAfterTheMonitor", "monitor $378 ", "", ""},
        Place{"NothingAfterTheDoctor", "doctor $378 ", "", ""},
        Place{"HelpTopic", "help sel", "selftest", "selftest"},
        Place{"NothingAfterHelpsTopic", "help pins ", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The run's options and their values: a shell's command line only.
struct Shell {
    const char* name;
    std::vector<std::string> words; // the last is the word typed
    std::string offered;
};
void PrintTo(const Shell& s, std::ostream* out) {
    *out << s.name;
}

class ShellOffers : public testing::TestWithParam<Shell> {};

TEST_P(ShellOffers, FromTheOptionsTable) {
    const std::vector<std::string>& words = GetParam().words;
    EXPECT_EQ(Split(lpt::cli::CompleteCommandLine(lpt::cli::Arguments(words.begin(), words.end()))),
              Split(GetParam().offered));
}

INSTANTIATE_TEST_SUITE_P(
    RunOptions, ShellOffers,
    testing::Values(
        Shell{"FirstCommandOnTheMachine", {"mon"}, "monitor"},
        Shell{"DoctorOnTheMachineOnly", {"do"}, "doctor"},
        Shell{"NoDoctorOnTheVirtualPort", {"--virtual", "do"}, ""},
        Shell{"NoMonitorInARecordedRun", {"--watch", "--virtual", "mo"}, ""},
        Shell{"MachinesRegistersFromTheShell", {"in", ""}, "@register"},
        Shell{"MachinesBasesFromTheShell", {"pins", ""}, "@base"},
        Shell{"Options", {"--v"}, "--version --virtual --virtual=loopback --virtual=printer"},
        Shell{"ShortOptions",
              {"-"},
              "--help -h --version -v --virtual --virtual=loopback --virtual=printer --shared "
              "--timescale --rate --realtime --record --watch --file -f --interactive -i"},
        Shell{"FittedAfterEquals", {"--virtual=p"}, "printer"},
        Shell{"UnitNextWord", {"--timescale", "10"}, "10ns 100ns 10us 100us 10ms 100ms"},
        Shell{"RateAfterEquals", {"--rate=1"}, "100 1k 10k 100k 1M"},
        Shell{"SharedNamesFromTheShell", {"--virtual", "--shared", ""}, "@shared"},
        Shell{"RecordingNoStandardOutput", {"--record", ""}, "@file"},
        Shell{"ScriptOrStandardInput", {"-f", ""}, "- @file"},
        Shell{"NoValueAfterEqualsForAFlag", {"--watch="}, ""},
        Shell{"NothingAfterAnUnknownOption", {"--bogus", ""}, ""},
        Shell{"CommandAfterTheOptionsValue", {"--rate", "10k", "--virtual", "sl"}, "sleep"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every word Tab offers for an argument is one its command takes: in a line
// of the first word offered at each place, each word offered at a place, put
// there in turn, parses. BITS, offered nothing, is typed.
TEST(TabOffers, EveryWordOfferedIsTaken) {
    const std::vector<lpt::PortInfo> ports{{"parport0", 0x378, "/dev/parport0", true, {}, 0}};
    // Beside an optional argument the next command's names are offered.
    const auto offered = [&](const std::vector<std::string>& line, bool optional) {
        std::vector<std::string> words;
        for (const std::string& w :
             Words(lpt::cli::Candidates(Completing::Prompt, {line.begin(), line.end()}, "", ports)))
            if (!optional || lpt::cli::FindCommand(w) == nullptr)
                words.push_back(w);
        return words.empty() ? std::vector<std::string>{"00000001"} : words;
    };
    for (const lpt::cli::CommandGroup& group : lpt::cli::CommandGroups())
        for (const lpt::cli::CommandShape& command : group.commands) {
            std::vector<std::string> line{std::string(command.name)};
            std::vector<std::vector<std::string>> places;
            for (int n = 0; n < command.takes.count + command.takes.optional; ++n) {
                places.push_back(offered(line, n >= command.takes.count));
                line.push_back(places.back().front());
            }
            for (std::size_t place = 0; place < places.size(); ++place)
                for (const std::string& word : places[place]) {
                    std::vector<std::string> tried = line;
                    tried[1 + place] = word;
                    try {
                        lpt::cli::Parse({tried.begin(), tried.end()});
                    } catch (const lpt::cli::UsageError& e) {
                        // A rule between two words (pulse's PERIOD longer
                        // than its WIDTH) is no fault of either.
                        EXPECT_NE(e.message.find("longer than"), std::string::npos)
                            << testing::PrintToString(tried) << ": " << e.message;
                    }
                }
        }
}

} // namespace
