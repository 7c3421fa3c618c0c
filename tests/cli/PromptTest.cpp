// lptport's prompt on a pseudo-terminal, as a user types at it.

#include "Prompt.h"
#include "Pty.h"
#include "RegisterPortIo.h"
#include "RunLptport.h"
#include "SharingPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

using lpt::test::Pty;

constexpr const char* kPrompt = "lptport> ";

class Prompt : public testing::Test {
protected:
    void SetUp() override {
        state_ = std::filesystem::temp_directory_path() /
                 ("lptport-prompt-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(state_);
    }
    void TearDown() override { std::filesystem::remove_all(state_); }

    std::unique_ptr<Pty> start(std::vector<std::string> args = {"--virtual=loopback", "-i"}) {
        auto pty =
            std::make_unique<Pty>(LPTPORT, args,
                                  std::vector<std::pair<std::string, std::string>>{
                                      {"XDG_STATE_HOME", state_.string()}, {"TERM", "xterm"}});
        EXPECT_TRUE(pty->started());
        EXPECT_TRUE(pty->waitFor(kPrompt)) << pty->output();
        ready(*pty);
        return pty;
    }

    // The prompt is drawn before the editor takes the terminal, and taking
    // it drops what was typed meanwhile. A key that only the editor answers
    // (Ctrl-L clears the screen) shows it has; typed again if it was lost.
    static void ready(Pty& pty) {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const std::size_t from = pty.output().size();
            pty.type("\x0c");
            if (pty.waitFor("\x1b[2J", from, std::chrono::milliseconds(500))) {
                ASSERT_TRUE(pty.waitFor(kPrompt, from)) << pty.output();
                return;
            }
        }
        FAIL() << "the editor never took the terminal: " << pty.output();
    }

    // Types a line and waits for `answer` and the prompt after it.
    static void line(Pty& pty, const std::string& keys, const std::string& answer) {
        const std::size_t from = pty.output().size();
        pty.type(keys + "\r");
        ASSERT_TRUE(pty.waitFor(answer, from)) << pty.output();
        const std::size_t after = pty.output().find(answer, from) + answer.size();
        ASSERT_TRUE(pty.waitFor(kPrompt, after)) << pty.output();
        ready(pty);
    }

    std::filesystem::path state_;
};

TEST_F(Prompt, RunsACommandAndKeepsThePortBetweenLines) {
    auto pty = start();
    line(*pty, "out $378 01011010", "");
    line(*pty, "in $378", "90 01011010");
    line(*pty, "drive $378 2 low pin $378 15", "low");
    pty->type("\x04"); // Ctrl-D
    EXPECT_EQ(pty->wait(), 0) << pty->output();
}

TEST_F(Prompt, StartsWithoutACommandOnATerminal) {
    auto pty = start({"--virtual"});
    pty->type("quit\r");
    EXPECT_EQ(pty->wait(), 0) << pty->output();
}

TEST_F(Prompt, SaysAnErrorAndComesBack) {
    auto pty = start();
    line(*pty, "set $378 9", "Bit number 9 does not exist");
    line(*pty, "bogus", "unknown command 'bogus'");
    line(*pty, "ot $378 1", "did you mean 'out'");
    line(*pty, "in $378", "0 00000000");
}

TEST_F(Prompt, HelpListsAndExplainsFromTheTable) {
    auto pty = start();
    line(*pty, "help", "selftest");
    line(*pty, "help drive", "usage: lptport drive ADDR N LEVEL");
}

TEST_F(Prompt, TabCompletesACommand) {
    auto pty = start();
    line(*pty, "selft\t$378", "pin 2 (D0) -> pin 15");
}

TEST_F(Prompt, TabListsPinsWithTheirSignals) {
    auto pty = start();
    std::size_t from = pty->output().size();
    pty->type("pin $378 1\t");
    ASSERT_TRUE(pty->waitFor("15 (nError)", from)) << pty->output();
    EXPECT_NE(pty->output().find("10 (nAck)", from), std::string::npos) << pty->output();
    // The list leaves the line as it was: "5" makes it pin 15, which the
    // plug ties to D0, low on a fresh port.
    ASSERT_TRUE(pty->waitFor("lptport> pin $378 1", pty->output().find("17 (nSelectIn)", from)))
        << pty->output();
    line(*pty, "5", "\nlow\r\n");
}

TEST_F(Prompt, KeepsTheHistoryAcrossSessions) {
    {
        auto pty = start();
        line(*pty, "out $378 111", "");
        pty->type("\x04");
        ASSERT_EQ(pty->wait(), 0) << pty->output();
    }
    EXPECT_TRUE(std::filesystem::exists(state_ / "lpttest" / "history"));
    auto pty = start();
    // Up brings back the line of the last session; run on this fresh
    // virtual port it writes again what `in` then reads.
    line(*pty, "\x1b[A", "");
    line(*pty, "in $378", "7 00000111");
}

// As shells do, the dropped line stays shown with ^C after it, and the
// prompt comes on a new line.
TEST_F(Prompt, CtrlCAtThePromptClearsTheLine) {
    auto pty = start();
    const std::size_t from = pty->output().size();
    pty->type("out $378 1111");
    ASSERT_TRUE(pty->waitFor("1111", from));
    pty->type("\x03");
    ASSERT_TRUE(pty->waitFor("^C", from)) << pty->output();
    const std::size_t mark = pty->output().find("^C", from);
    ASSERT_TRUE(pty->waitFor(kPrompt, mark)) << pty->output();
    const std::string between =
        pty->output().substr(mark, pty->output().find(kPrompt, mark) - mark);
    EXPECT_NE(between.find('\n'), std::string::npos) << pty->output();
    ready(*pty);
    line(*pty, "in $378", "0 00000000");
}

TEST_F(Prompt, CtrlCStopsTheCommandNotTheSession) {
    auto pty = start();
    std::size_t from = pty->output().size();
    pty->type("watch $378\r");
    ASSERT_TRUE(pty->waitFor("nSelectIn", from)) << pty->output();
    from = pty->output().size();
    pty->type("\x03");
    ASSERT_TRUE(pty->waitFor(kPrompt, from)) << pty->output();
    // The stop was this command's: the next line runs.
    line(*pty, "out $378 11 in $378", "3 00000011");
    pty->type("quit\r");
    EXPECT_EQ(pty->wait(), 0) << pty->output();
}

// `pin` answers just before toggle starts; a Ctrl-C that still comes before
// it stops the line with toggle not run, and is tried again.
TEST_F(Prompt, CtrlCStopsAToggleWithThePinPutBack) {
    auto pty = start();
    line(*pty, "drive $378 2 high", "");
    bool stoppedWhileRunning = false;
    for (int attempt = 0; attempt < 20 && !stoppedWhileRunning; ++attempt) {
        const std::size_t from = pty->output().size();
        pty->type("pin $378 2 toggle $378 2 1ms\r");
        ASSERT_TRUE(pty->waitFor("high", from)) << pty->output();
        pty->type("\x03");
        ASSERT_TRUE(pty->waitFor(kPrompt, pty->output().find("high", from))) << pty->output();
        ready(*pty);
        // toggle's own line on standard error: "lptport: 12 edges, period 1 ms ..."
        stoppedWhileRunning = pty->output().find(" edges, period", from) != std::string::npos ||
                              pty->output().find(" edge, period", from) != std::string::npos;
    }
    ASSERT_TRUE(stoppedWhileRunning) << pty->output();
    line(*pty, "pin $378 2", "high");
    pty->type("quit\r");
    EXPECT_EQ(pty->wait(), 0) << pty->output();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each saves what the other wrote as well as its own line.
TEST_F(Prompt, TwoPromptsAtOnceKeepBothLines) {
    auto first = start();
    auto second = start();
    line(*first, "out $378 00000001", "");
    line(*second, "out $378 00000010", "");
    line(*first, "out $378 00000011", "");
    first->type("quit\r");
    second->type("quit\r");
    EXPECT_EQ(first->wait(), 0) << first->output();
    EXPECT_EQ(second->wait(), 0) << second->output();
    const std::string saved = ReadFile(state_ / "lpttest" / "history");
    for (const char* bits : {"00000001", "00000010", "00000011"})
        EXPECT_NE(saved.find(bits), std::string::npos) << bits << " not in:\n" << saved;
}

// A history that cannot be written is said once, and the file is left as
// it was, never cut.
struct HistoryFault {
    const char* name;
    // Makes the fault in the state directory; returns the file that must
    // stay as it is.
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    const char* shell; // run before lptport
};
void PrintTo(const HistoryFault& c, std::ostream* out) {
    *out << c.name;
}
class HistoryNotSaved : public Prompt, public testing::WithParamInterface<HistoryFault> {};

TEST_P(HistoryNotSaved, SaysSoOnceAndKeepsTheFile) {
    const std::filesystem::path kept = GetParam().make(state_);
    const std::string before = ReadFile(kept);
    ASSERT_FALSE(before.empty());
    Pty pty("/bin/sh", {"-c", std::string(GetParam().shell) + " exec \"$0\" --virtual -i", LPTPORT},
            {{"XDG_STATE_HOME", state_.string()}, {"TERM", "xterm"}});
    ASSERT_TRUE(pty.waitFor(kPrompt)) << pty.output();
    ready(pty);
    line(pty, "out $378 00000001", "");
    line(pty, "in $378", "1 00000001");
    pty.type("quit\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_EQ(ReadFile(kept), before);
    const std::string& out = pty.output();
    const std::string message = "lptport: the history is not saved: ";
    const std::size_t said = out.find(message);
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_EQ(out.find(message, said + message.size()), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Faults, HistoryNotSaved,
                         testing::Values(
                             // A file larger than may be written (as on a full disk): rewritten
                             // in place, it was cut off.
                             HistoryFault{"FileSizeLimit",
                                          [](const std::filesystem::path& state) {
                                              std::filesystem::create_directories(state /
                                                                                  "lpttest");
                                              const std::filesystem::path file =
                                                  state / "lpttest" / "history";
                                              std::ofstream out(file);
                                              out << "_HiStOrY_V2_\n";
                                              for (int i = 0; i < 300; ++i)
                                                  out << "in\\040$378\\040#" << i << "\n";
                                              return file;
                                          },
                                          "trap '' XFSZ; ulimit -f 2;"},
                             // Where the directory should be, a file: nothing can be made there.
                             HistoryFault{"NoDirectory",
                                          [](const std::filesystem::path& state) {
                                              std::filesystem::create_directories(state);
                                              const std::filesystem::path file = state / "lpttest";
                                              std::ofstream(file) << "not a directory\n";
                                              return file;
                                          },
                                          ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// lptport -i with standard input a pipe, as a program feeds it: it goes on
// after a failed line, prints nothing of its own, and ends with status 1
// when any line failed. `input`'s write end is this process's.
class Fed {
public:
    explicit Fed(const std::vector<std::string>& options) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        fcntl(ends[0], F_SETFD, 0); // the child's standard input
        std::string command = "exec \"$0\"";
        for (const std::string& o : options)
            command += " " + o;
        command += " -i <&" + std::to_string(ends[0]);
        running_ = std::make_unique<lpt::test::Running>(
            std::vector<std::string>{"-c", command, LPTPORT}, lpt::test::Into::Pipe,
            lpt::test::Into::Pipe, "/bin/sh");
        close(ends[0]);
        input_ = ends[1];
    }
    ~Fed() { end(); }
    Fed(const Fed&) = delete;
    Fed& operator=(const Fed&) = delete;

    void send(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void end() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    lpt::test::Running& running() { return *running_; }

private:
    std::unique_ptr<lpt::test::Running> running_;
    int input_ = -1;
};

struct FedCase {
    const char* name;
    std::string input;
    int exitCode;
    std::string out; // exactly
    std::string err; // found in it
};
void PrintTo(const FedCase& c, std::ostream* out) {
    *out << c.name;
}
class FedPrompt : public testing::TestWithParam<FedCase> {};

TEST_P(FedPrompt, GoesOnAndEndsWithTheStatus) {
    Fed fed({"--virtual=loopback"});
    fed.send(GetParam().input);
    fed.end();
    const lpt::test::Result r = fed.running().finish();
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FedPrompt,
    testing::Values(
        FedCase{"AllGood", "out $378 00000101\nin $378\n", 0, "5 00000101\n", ""},
        FedCase{"AFailedCommand", "set $378 9\nin $378\n", 1, "0 00000000\n",
                "lptport: Bit number 9 does not exist"},
        FedCase{"AWrongLine", "bogus\nin $378\n", 1, "0 00000000\n",
                "lptport: unknown command 'bogus'"},
        FedCase{"AnOpenQuote", "in '$378\nin $378\n", 1, "0 00000000\n", "is not closed"},
        FedCase{"QuitAfterAFailure", "set $378 9\nquit\nin $378\n", 1, "", "Bit number 9"},
        // Refused with the command line's words; the prompt goes on.
        FedCase{"DoctorOnTheVirtualPort", "doctor\nin $378\n", 1, "0 00000000\n",
                "lptport: doctor looks at the machine's real ports; it takes no --virtual\n"},
        FedCase{"DoctorBesideACommand", "doctor in $378\nin $378\n", 1, "0 00000000\n",
                "lptport: doctor runs on its own"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line runs as it comes: the answer to one arrives before the next is
// sent.
TEST(FedPrompt, AnswersEachLineAsItComes) {
    Fed fed({"--virtual=loopback"});
    fed.send("out $378 00000101\nin $378\n");
    ASSERT_TRUE(fed.running().readUntil(
        [](const std::string& out) { return out.find("5 00000101\n") != std::string::npos; },
        std::chrono::seconds(30)))
        << fed.running().out();
    fed.send("bogus\nout $378 00000110 in $378\n");
    ASSERT_TRUE(fed.running().readUntil(
        [](const std::string& out) { return out.find("6 00000110\n") != std::string::npos; },
        std::chrono::seconds(30)))
        << fed.running().out();
    fed.end();
    const lpt::test::Result r = fed.running().finish();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "5 00000101\n6 00000110\n");
    EXPECT_EQ(r.err, "lptport: unknown command 'bogus'\n");
}

// Without --virtual the doctor runs at the prompt as on the command line:
// it opens no port for long and claims none.
TEST(FedPrompt, RunsTheDoctorAsTheCommandLineDoes) {
    const lpt::test::Result alone = lpt::test::runLptport({"doctor"});
    Fed fed({});
    fed.send("doctor\n");
    fed.end();
    const lpt::test::Result r = fed.running().finish();
    EXPECT_EQ(r.out, alone.out);
    EXPECT_EQ(r.exitCode, alone.exitCode) << r.err;
}

// The modes a terminal has before any program changes them.
termios FreshModes() {
    Pty fresh("/bin/sleep", {"30"});
    return fresh.modes();
}

void ExpectSameModes(const termios& found, const termios& left) {
    EXPECT_EQ(left.c_iflag, found.c_iflag);
    EXPECT_EQ(left.c_oflag, found.c_oflag);
    EXPECT_EQ(left.c_lflag, found.c_lflag)
        << "ICANON " << ((left.c_lflag & ICANON) != 0) << ", ECHO " << ((left.c_lflag & ECHO) != 0)
        << ", ISIG " << ((left.c_lflag & ISIG) != 0);
    EXPECT_EQ(left.c_cc[VMIN], found.c_cc[VMIN]);
    EXPECT_EQ(left.c_cc[VTIME], found.c_cc[VTIME]);
}

struct EndCase {
    const char* name;
    std::function<void(Pty&)> end;
    int exitCode; // -1: ended by its signal
};
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}
class PromptEnd : public Prompt, public testing::WithParamInterface<EndCase> {};

TEST_P(PromptEnd, LeavesTheTerminalAsItFoundIt) {
    const termios found = FreshModes();
    auto pty = start();
    GetParam().end(*pty);
    EXPECT_EQ(pty->wait(), GetParam().exitCode) << pty->output();
    ExpectSameModes(found, pty->modes());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PromptEnd,
    testing::Values(EndCase{"Quit", [](Pty& p) { p.type("quit\r"); }, 0},
                    EndCase{"SigtermAtThePrompt", [](Pty& p) { p.signal(SIGTERM); }, -1},
                    EndCase{"SighupAtThePrompt", [](Pty& p) { p.signal(SIGHUP); }, -1},
                    // The command stops as it would in a run, then the session ends.
                    EndCase{"SigtermWhileACommandRuns",
                            [](Pty& p) {
                                const std::size_t from = p.output().size();
                                p.type("watch $378\r");
                                ASSERT_TRUE(p.waitFor("nSelectIn", from)) << p.output();
                                p.signal(SIGTERM);
                            },
                            1}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output that cannot be written (here a full disk) loses every
// answer: the prompt ends with status 1 and says why, the terminal put back.
TEST_F(Prompt, EndsWhenItsOutputIsLost) {
    const termios found = FreshModes();
    Pty pty("/bin/sh", {"-c", "exec \"$0\" --virtual -i >/dev/full", LPTPORT},
            {{"XDG_STATE_HOME", state_.string()}, {"TERM", "xterm"}});
    ASSERT_TRUE(pty.started());
    // Only standard error shows: a wrong line says when the editor reads.
    bool reading = false;
    for (int attempt = 0; attempt < 60 && !reading; ++attempt) {
        const std::size_t from = pty.output().size();
        pty.type("bogus\r");
        reading = pty.waitFor("unknown command 'bogus'", from, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(reading) << pty.output();
    pty.type("in $378\r");
    EXPECT_EQ(pty.wait(), 1) << pty.output();
    EXPECT_NE(
        pty.output().find("lptport: cannot write the output: " + std::string(strerror(ENOSPC))),
        std::string::npos)
        << pty.output();
    ExpectSameModes(found, pty.modes());
}

// The prompt's help from a shell: the same text, from the same table.
TEST(LptportHelpCommand, ExplainsOneCommandOrSuggestsOne) {
    const lpt::test::Result drive = lpt::test::runLptport({"help", "drive"});
    EXPECT_EQ(drive.exitCode, 0);
    EXPECT_EQ(drive.out.rfind("usage: lptport drive ADDR N LEVEL\n  drive ADDR N LEVEL", 0), 0u)
        << drive.out;
    const lpt::test::Result typo = lpt::test::runLptport({"help", "drve"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.err, "lptport: unknown command 'drve'; did you mean 'drive'?\n");
}

struct CompletionCase {
    const char* name;
    std::string before;
    std::vector<std::string> words;
};

class Completion : public testing::TestWithParam<CompletionCase> {};
void PrintTo(const CompletionCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(Completion, OffersWhatTheUsageNamesThere) {
    const std::vector<lpt::PortInfo> ports{{"parport0", 0x378, "/dev/parport0", true, {}, 0}};
    std::vector<std::string> words;
    for (const lpt::cli::Completion& c : lpt::cli::Complete(GetParam().before, ports))
        words.push_back(c.word);
    EXPECT_EQ(words, GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Completion,
    testing::Values(
        CompletionCase{"Command", "sh", {"shr", "shl"}},
        CompletionCase{"PromptWords", "q", {"quit"}},
        CompletionCase{"HelpTakesACommand", "help dr", {"drive"}},
        CompletionCase{"Address", "in ", {"$378", "$379", "$37A"}},
        CompletionCase{"AddressInAnyCase", "in $37a", {"$37A"}},
        CompletionCase{"Pin", "pin $378 1", {"1", "10", "11", "12", "13", "14", "15", "16", "17"}},
        CompletionCase{"Bit", "set $378 ", {"0", "1", "2", "3", "4", "5", "6", "7"}},
        CompletionCase{"Level", "drive $378 2 ", {"high", "low", "toggle"}},
        CompletionCase{"NextCommandAfterAllArguments", "in $378 o", {"out"}},
        CompletionCase{
            "OptionalArgumentOrCommand", "watch $378 p", {"ports", "pins", "pin", "pulse"}},
        CompletionCase{"CommandOption", "watch --", {"--share", "--every"}},
        CompletionCase{"AfterTheOption", "watch --share $37", {"$378", "$379", "$37A"}},
        CompletionCase{"OptionAfterTheArguments", "watch $378 1 -", {"--share", "--every"}},
        CompletionCase{"NoOptionsOfAnother", "in -", {}},
        CompletionCase{"NothingForAnUnknownCommand", "bogus ", {}},
        CompletionCase{"NothingInsideAQuote", "in '$3", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The claims of a typed line, on a port that logs them.
class Claims : public testing::Test {
protected:
    Claims() {
        auto backend = std::make_unique<lpt::test::SharingPort>();
        port = backend.get();
        port->held = false;
        io = std::make_unique<lpt::RegisterPortIo>(std::move(backend));
    }
    lpt::cli::CommandLine parse(const std::vector<std::string_view>& words) {
        return lpt::cli::Parse(words);
    }
    lpt::test::SharingPort* port;
    std::unique_ptr<lpt::RegisterPortIo> io;
};

// The monitor claims for each reading, as from the command line: a claim
// for the line would keep the port from others until q.
TEST_F(Claims, NoneForTheMonitor) {
    const lpt::cli::CommandLine line = parse({"monitor", "$378"});
    { const lpt::cli::LineClaims claims(*io, line); }
    EXPECT_EQ(port->log, std::vector<std::string>{}) << ::testing::PrintToString(port->log);
    // A reading outside the line is a piece of work of its own.
    io->PortIn(0x379);
    EXPECT_FALSE(port->held);
}

TEST_F(Claims, TheLinesPortForTheLine) {
    const lpt::cli::CommandLine line = parse({"in", "$378", "watch", "$379", "1"});
    {
        const lpt::cli::LineClaims claims(*io, line);
        EXPECT_TRUE(port->held);
        io->PortIn(0x379);
        EXPECT_TRUE(port->held);
    }
    EXPECT_FALSE(port->held);
}

// A port that another program holds: the claim throws, and nothing is left
// claimed or begun; the next reading claims and lets go.
TEST_F(Claims, AFailedClaimLeavesNothingBehind) {
    port->busyClaims = 1;
    const lpt::cli::CommandLine line = parse({"in", "$378"});
    EXPECT_THROW({ const lpt::cli::LineClaims claims(*io, line); }, lpt::PortBusy);
    EXPECT_FALSE(port->held);
    io->PortIn(0x379);
    EXPECT_FALSE(port->held) << ::testing::PrintToString(port->log);
}

} // namespace
