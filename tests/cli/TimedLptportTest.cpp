// sleep, wait, pulse, toggle and expect through lptport itself: every
// refusal of the command line (status 2) and of the port (status 1), and
// runs whose outcome holds however slow the machine is.

#include "RunLptport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using lpt::test::Result;
using lpt::test::runLptport;

// One command line and its whole expected outcome. For status 2 only the first line of standard
// error counts, so whatever follows it is left open here.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err; // exactly; for status 2, the first line
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Timed : public testing::TestWithParam<Case> {};

// Runs lptport once per case and compares all three results. The error text is attached to the
// status check, so an unexpected refusal shows its reason at once.
TEST_P(Timed, ExitsAndSaysAsDocumented) {
    const Result r = runLptport(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    // The +1 keeps the newline in the compared text. If the output holds no newline at all, find
    // gives npos, npos + 1 wraps to 0 and the substring is empty, so the comparison with a
    // non-empty expected line still fails.
    if (GetParam().exitCode == 2)
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), GetParam().err);
    else
        EXPECT_EQ(r.err, GetParam().err);
}

// The middle of every refused-duration message. It ends with the opening quote, so a case appends
// the refused text, the closing quote and the newline, as in kDuration + "0ms'\n".
const std::string kDuration =
    "as a duration above 0 such as 500us, 2ms, 0.25 or 1s (a bare number is seconds; units s, "
    "ms, us, ns), not '";

// Several cases place an "in" beside the failing command: its line would show in the output, so an
// empty output proves it did not print. In SleepWrongUnit it stands before the bad sleep, so the
// whole line is checked before anything runs. On the loopback, data 00000001 makes nError high (8)
// and leaves the inverted Busy bit at 1 (128); with the low three bits reading 7 that gives 143.
// Raising D4 as well clears bit 7, which leaves 15. The lambda turns each name into a test name,
// so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Timed,
    testing::Values(
        Case{"SleepWithoutUnitOrWithOne",
             {"--virtual", "sleep", "0.001", "sleep", "2ms", "sleep", "500us", "in", "$378"},
             0,
             "0 00000000\n",
             ""},
        Case{"SleepWrongUnit",
             {"--virtual", "in", "$378", "sleep", "1min"},
             2,
             "",
             "lptport: 'sleep' takes SECONDS " + kDuration + "1min'\n"},
        Case{"SleepZero",
             {"--virtual", "sleep", "0ms"},
             2,
             "",
             "lptport: 'sleep' takes SECONDS " + kDuration + "0ms'\n"},
        Case{"SleepFinerThanANanosecond",
             {"--virtual", "sleep", "1.5ns"},
             2,
             "",
             "lptport: 'sleep' takes SECONDS " + kDuration + "1.5ns'\n"},
        Case{"WaitWrongCondition",
             {"--virtual", "wait", "$379", "13", "up"},
             2,
             "",
             "lptport: 'wait' takes the condition high, low, rising, falling or change, not "
             "'up'\n"},
        Case{"WaitWrongTimeout",
             {"--virtual", "wait", "$379", "13", "low", "5x"},
             2,
             "",
             "lptport: 'wait' takes TIMEOUT " + kDuration + "5x'\n"},
        Case{"WaitNeedsACondition",
             {"--virtual", "wait", "$379", "13"},
             2,
             "",
             "lptport: 'wait' needs ADDR PIN CONDITION [TIMEOUT]\n"},
        Case{"WaitLevelAlreadyMet",
             {"--virtual", "wait", "$379", "13", "HIGH", "20ms", "pin", "$379", "13"},
             0,
             "0.000000\t13\tSelect\thigh\nhigh\n",
             ""},
        Case{"WaitTimesOutAndNothingAfterRuns",
             {"--virtual", "wait", "--every", "0", "$37A", "13", "low", "20ms", "in", "$378"},
             1,
             "",
             "lptport: pin 13 (Select) did not go low within 20 ms\n"},
        Case{"WaitOnADataOutput",
             {"--virtual", "wait", "$378", "2", "high", "1"},
             1,
             "",
             "lptport: Pin 2 (D0) is an output now: the data lines are inputs only while bit 5 "
             "of the control register $037A is 1. Set that bit to read them.\n"},
        Case{"WaitOnAControlPin",
             {"--virtual", "wait", "$378", "1", "low", "1"},
             1,
             "",
             "lptport: Pin 1 (nStrobe) is an output: the kernel reports the control lines as "
             "last written, so it changes only when this program drives it.\n"},
        Case{"WaitOnGround",
             {"--virtual", "wait", "$378", "20", "low", "1"},
             1,
             "",
             "lptport: Pin 20 is a ground (GND) pin: it has no level to read or drive.\n"},
        Case{"PulseWrongWidth",
             {"--virtual", "pulse", "$378", "2", "2kHz"},
             2,
             "",
             "lptport: 'pulse' takes WIDTH " + kDuration + "2kHz'\n"},
        Case{"PulseCountZero",
             {"--virtual", "pulse", "$378", "2", "1ms", "0"},
             2,
             "",
             "lptport: 'pulse' takes COUNT as a whole number from 1 to 999999999, not '0'\n"},
        Case{"PulsePeriodNotLonger",
             {"--virtual", "pulse", "$378", "2", "1ms", "3", "1000us"},
             2,
             "",
             "lptport: 'pulse' needs a PERIOD longer than WIDTH, not 1 ms for 1 ms\n"},
        Case{"PulseOnAnInput",
             {"--virtual", "pulse", "$378", "10", "1ms"},
             1,
             "",
             "lptport: Pin 10 (nAck) is an input: the port reads it in the status register and "
             "cannot drive it.\n"},
        Case{"ToggleWrongList",
             {"--virtual", "toggle", "$378", "2", "1ms,,2ms"},
             2,
             "",
             "lptport: 'toggle' takes PERIOD[,PERIOD]... as durations separated by commas, each "
             "a duration above 0 such as 500us, 2ms, 0.25 or 1s (a bare number is seconds; units "
             "s, ms, us, ns), not '1ms,,2ms'\n"},
        Case{"ToggleOnADataInput",
             {"--virtual", "set", "$37A", "5", "toggle", "$378", "2", "1ms", "10ms"},
             1,
             "",
             "lptport: Pin 2 (D0) is an input now: the data lines are inputs while bit 5 of the "
             "control register $037A is 1. Clear that bit to drive them.\n"},
        Case{"ExpectPatternTooShort",
             {"--virtual", "expect", "$379", "1x0xx11"},
             2,
             "",
             "lptport: 'expect' takes BITS as exactly eight of 0, 1 and x, bit 7 first (such as "
             "1x0xx111), or a PIN and LEVEL, not '1x0xx11'\n"},
        Case{"ExpectWrongLevel",
             {"--virtual", "expect", "$379", "13", "up"},
             2,
             "",
             "lptport: 'expect' takes the level high or low, not 'up'\n"},
        Case{"ExpectBitsWithALevel",
             {"--virtual", "expect", "$379", "1x0xx111", "high"},
             2,
             "",
             "lptport: 'expect' with eight characters compares BITS and takes no LEVEL; for a "
             "pin, give its number\n"},
        // The loopback plug: D0 drives nError (pin 15), D4 drives Busy.
        Case{"ExpectPinPassesOnTheLoopback",
             {"--virtual=loopback", "out", "$378", "00000001", "expect", "$378", "15", "high",
              "expect", "$379", "11", "0", "in", "$379"},
             0,
             "143 10001111\n",
             ""},
        Case{"ExpectPinFailsAndNothingAfterRuns",
             {"--virtual=loopback", "out", "$378", "00000001", "expect", "$378", "12", "high", "in",
              "$379"},
             1,
             "",
             "lptport: pin 12 (PError) is low, expected high\n"},
        Case{"ExpectBitsPassesOnTheLoopback",
             {"--virtual=loopback", "out", "$378", "00010001", "expect", "$379", "0xx01xxx", "in",
              "$379"},
             0,
             "15 00001111\n",
             ""},
        Case{"ExpectBitsFailsNamingTheBit",
             {"--virtual=loopback", "out", "$378", "00000001", "expect", "$379", "1x01x111"},
             1,
             "",
             "lptport: $0379 reads 10001111, expected 1x01x111 (bit 4 differs)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a run's trains leave: the pin as it was, and a summary on standard
// error whose figures a slow machine changes but whose form it does not.
TEST(TimedRun, PulseAndToggleLeaveThePinAsItWasAndSayWhatTheyAchieved) {
    // Pin 3 is driven high first because the virtual port's data register starts at 0: a train
    // that merely left the line low would otherwise look like one that restored it. The final
    // "pin" reads the level after both trains.
    const Result r =
        runLptport({"--virtual", "drive", "$378", "3", "high", "pulse", "$378", "3", "50us", "20",
                    "200us", "toggle", "$378", "3", "1ms,2ms", "10ms", "pin", "$378", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the closing "pin" may write to standard output; both summaries belong on standard
    // error, where they cannot mix with a reading.
    EXPECT_EQ(r.out, "high\n");
    // A loaded machine makes edges late, which moves the toggle's later
    // edges past its 10 ms: how many it wrote is not fixed.
    const std::string measured = "[0-9]+\\.[0-9]{3} (ns|\u00b5s|ms|s)";
    // The measured figures match by form alone, while the requested ones (20 pulses, 50 and 200
    // µs, 1 and 2 ms) are fixed. The units are alternatives in a group, not a bracket set, because
    // µ takes two bytes in UTF-8 and the expression works on single chars. The pulse line must
    // name its latest edge; the toggle line may leave that out, as well as the note in
    // parentheses.
    const std::regex summary(
        "lptport: 20 pulses of 50 \u00b5s every 200 \u00b5s; narrowest pulse " + measured +
        ", gap " + measured + ", mean period " + measured + "; latest edge [^;\n]* late[^\n]*\n" +
        "lptport: [0-9]+ edges?, periods 1 ms, 2 ms( \\(narrowest [^)]*\\))?(; latest edge [^;\n]* "
        "late[^\n]*)?\n");
    // regex_match has to cover the whole text, so an extra line on standard error fails the test
    // too.
    EXPECT_TRUE(std::regex_match(r.err, summary)) << r.err;
}

// At the default period, what could have been missed is said: the timeout's
// message and watch's closing line give the period and the longest gap.
TEST(TimedRun, WaitAndWatchSayTheLongestGapBetweenReadings) {
    // The virtual port's pin 13 reads high, so waiting for low can only time out, which gives
    // status 1. Watch is given no period and must report its default of 1 ms, while wait must
    // report the 2 ms it was given.
    const Result r = runLptport({"--virtual", "watch", "$378", "20ms", "wait", "--every", "2ms",
                                 "$379", "13", "low", "20ms"});
    EXPECT_EQ(r.exitCode, 1);
    // Watch's line comes first because the commands run in the order given. Gaps are matched by
    // form only, since they depend on the machine's load.
    const std::regex said(
        "lptport: watched [0-9.]+ ms, a reading every 1 ms, longest gap between two readings "
        "[0-9.]+ (\u00b5s|ms|s)\n"
        "lptport: pin 13 \\(Select\\) did not go low within 20 ms, a reading every 2 ms, longest "
        "gap between two readings [0-9.]+ (\u00b5s|ms|s)\n");
    EXPECT_TRUE(std::regex_match(r.err, said)) << r.err;
}

// A pipe whose reader has gone ends watch and wait with nothing to print.
TEST(TimedRun, WatchAndWaitEndWhenTheirReaderHasGone) {
    // Neither command has a time limit and pin 13 stays high, so only the loss of the reader can
    // end them. The first list spells out its type because the bare braces of the second give the
    // compiler nothing to deduce from. Both lists start with "--virtual", which makes args[1] the
    // command's name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--virtual", "watch", "$378"},
          {"--virtual", "wait", "$379", "13", "low"}}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        if (child == 0) {
            // The child's standard output becomes the pipe. Its own copy of the read end must be
            // closed as well: while that stays open the pipe still has a reader, and the child
            // would never see it gone.
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            // execv takes pointers to non-const char but does not change the strings, which is why
            // the casts are allowed. The pointers lead into args, which outlives the call.
            std::vector<char*> argv{const_cast<char*>(LPTPORT)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(LPTPORT, argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
            // from the test process, which would otherwise run or be written twice. Status 127 is
            // a normal exit, so it cannot pass for the expected signal.
            _exit(127);
        }
        // The parent must drop its write end before reading: if the child died without output, the
        // read would otherwise block for good instead of returning 0.
        close(ends[1]);
        // Watch prints readings, so one read proves that it has started. Wait prints nothing until
        // its condition is met, so there is nothing to read first and its reader may be gone
        // before it even starts.
        if (args[1] == "watch") {
            char first[64];
            ASSERT_GT(read(ends[0], first, sizeof first), 0); // it runs
        }
        // Closes the parent's read end, the event under test.
        close(ends[0]);
        // Not a window to hit: a bound so that a fault fails instead of hanging.
        int status = 0;
        pid_t done = 0;
        // At most 600 rounds of 50 ms, about 30 seconds. With WNOHANG waitpid returns 0 while the
        // child runs and its process id once it has ended; an error gives -1, which ends the loop
        // too.
        for (int i = 0; i < 600 && done == 0; ++i) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (done == 0) {
            // The blocking waitpid after the kill collects the child so that no zombie stays
            // behind. The status now shows SIGKILL, so the check below is skipped and the loop
            // goes on to the next command.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << args[1] << " did not end when its reader went";
            continue;
        }
        // As a write to the pipe would have ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << args[1];
    }
}

} // namespace
