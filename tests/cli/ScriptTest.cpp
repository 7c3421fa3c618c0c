// Script files: the words of a line as a shell splits them, the whole
// script checked before anything runs, and lptport -f running it.

#include "Script.h"
#include "RunLptport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using lpt::test::Into;
using lpt::test::Result;

// Checks how a script becomes words, numbered lines and finally a run of lptport. Table cases call
// SplitWords and compare its words, and one test has ParseScript turn a whole text into lines that
// keep their numbers and options. The rest start the real program: RunCase scripts go through
// WriteScript to a temporary file, run on the virtual loopback port, and are compared by exit
// code, output and error text. Further tests feed a script by standard input or by its #! line, or
// give a command line that must be refused.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// The fixture has the name of the function under test, so the function is called by its full name,
// lpt::cli::SplitWords.
class SplitWords : public testing::TestWithParam<SplitCase> {};
// googletest finds this by argument lookup and prints a failing case by its name; without it the
// struct would be shown as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(SplitWords, AsAShellSplitsThemWithNothingExpanded) {
    EXPECT_EQ(lpt::cli::SplitWords(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitWords,
    testing::Values(SplitCase{"Plain", "out $378 01011010", {"out", "$378", "01011010"}},
                    SplitCase{"Blanks", " \tin\t\t$379  \r", {"in", "$379"}},
                    SplitCase{"Empty", "", {}}, SplitCase{"Comment", "# a whole line", {}},
                    SplitCase{"CommentAfter", "in $378 # and why", {"in", "$378"}},
                    SplitCase{"HashInsideAWord", "in a#b", {"in", "a#b"}},
                    SplitCase{"SingleQuotesKeepAll", R"(in '$37"8 \')", {"in", R"($37"8 \)"}},
                    SplitCase{"DoubleQuotesKeepDollar", R"(in "$378")", {"in", "$378"}},
                    SplitCase{"DoubleQuoteEscapes", R"("a\"b\\c\$d\e")", {R"(a"b\c$d\e)"}},
                    SplitCase{"Backslash", R"(a\ b\#c)", {"a b#c"}},
                    SplitCase{"QuotesJoinAWord", R"(a'b'"c"d)", {"abcd"}},
                    SplitCase{"EmptyQuotedWord", "record '' \"\"", {"record", "", ""}},
                    SplitCase{"QuotedHashIsNoComment", "'#' x", {"#", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitWords, RefusesAnOpenQuote) {
    EXPECT_THROW(lpt::cli::SplitWords("in '$378"), lpt::cli::UsageError);
    EXPECT_THROW(lpt::cli::SplitWords("in \"$378"), lpt::cli::UsageError);
}

// The #! line, the empty line and the note give no entry but are counted, so the first entry is
// number 4. Its text holds two steps, "out $378 1" and "in $378".
TEST(ParseScript, KeepsTheOptionsAndNumbersTheLines) {
    lpt::cli::CommandLine options;
    options.ports = lpt::PortChoice::Loopback;
    const lpt::cli::Script script = lpt::cli::ParseScript(
        "s", "#!/usr/bin/lptport -f\n\n  # note\nout $378 1 in $378\ndrive $378 2 high\n", options);
    // Asserted, since the lines below index both entries.
    ASSERT_EQ(script.lines.size(), 2u);
    EXPECT_EQ(script.lines[0].number, 4);
    EXPECT_EQ(script.lines[0].line.steps.size(), 2u);
    EXPECT_EQ(script.lines[0].line.steps[1].arguments[0], "$378");
    // The options passed in reach each parsed line, here the second.
    EXPECT_EQ(script.lines[1].line.ports, lpt::PortChoice::Loopback);
    EXPECT_EQ(script.lines[1].number, 5);
}

// A script run by lptport on the virtual loopback port.
struct RunCase {
    const char* name;
    std::string script;
    // 0 after a full run, 2 when the check refuses the script before any line runs, 1 when a line
    // fails while running.
    int exitCode;
    std::string out;
    std::string err; // exactly; with "NAME" for the script's path
};

class Script : public testing::TestWithParam<RunCase> {};
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

// The tag and the process id keep the files of different tests and of parallel runs apart. The
// caller removes the file.
std::string WriteScript(const std::string& text, const std::string& tag) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lptport-script-" + tag + "-" + std::to_string(getpid()) + ".lpt"))
                                 .string();
    // The unnamed stream is closed at the end of this statement, so the text is on file before
    // lptport opens it.
    std::ofstream(path) << text;
    return path;
}

TEST_P(Script, RunsAsTheCommandLineWould) {
    const std::string path = WriteScript(GetParam().script, GetParam().name);
    const Result r = lpt::test::runLptport({"--virtual=loopback", "-f", path});
    std::filesystem::remove(path);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, Replace(GetParam().err, "NAME", path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, Script,
    testing::Values(
        RunCase{"CommentsQuotesAndDollar",
                "#!/usr/bin/lptport -f\n"
                "# the data lines, and one back through the plug\n"
                "\n"
                "out '$378' \"01011010\"   # D1 D3 D4 D6\n"
                "in $378\n"
                "drive $378 2 high pin $378 15\n",
                0, "90 01011010\nhigh\n", ""},
        RunCase{"AWrongLineStopsAllBeforeAnythingRuns", "in $378\n\n  bogus $378\nin $378\n", 2, "",
                "lptport: NAME:3: unknown command 'bogus'\n"},
        RunCase{"AWrongCountIsFoundOnItsLine", "in $378\nout $378\n", 2, "",
                "lptport: NAME:2: 'out' needs ADDR BITS\n"},
        RunCase{"AnOpenQuote", "in '$378\n", 2, "", "lptport: NAME:1: a quote (') is not closed\n"},
        RunCase{"AnOptionInAScript", "--virtual in $378\n", 2, "",
                "lptport: NAME:1: '--virtual': options go on lptport's command line, not in a "
                "script\n"},
        RunCase{"AnErrorWhileRunningNamesItsLineAndStops",
                "out $378 11\nin $378\nset $378 9\nin $378\n", 1, "3 00000011\n",
                "lptport: NAME:3: Bit number 9 does not exist; a port register has bits 0 to 7.\n"},
        // Refused in the check: run after earlier lines, it would find the
        // script's own claim on the port.
        RunCase{"DoctorIsRefusedBeforeAnythingRuns",
                "out $378 00000001\nin $378\ndoctor\nin $378\n", 2, "",
                "lptport: NAME:3: 'doctor' runs on its own on lptport's command line, before any "
                "port is opened; not in a script\n"},
        RunCase{"NothingButComments", "# only\n\n", 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Script, FromStandardInput) {
    // The shell takes the argument after its command text as $0, which puts lptport at the end of
    // the pipe, and the pipe's exit code is lptport's.
    const Result r = lpt::test::Running({"-c",
                                         "printf 'out $378 101\\nin $378\\nin x\\n' | \"$0\" "
                                         "--virtual -f -",
                                         LPTPORT},
                                        Into::Pipe, Into::Pipe, "/bin/sh")
                         .finish();
    EXPECT_EQ(r.exitCode, 1);
    // The first two lines ran, so the bad address x passes the check and fails only when its own
    // line runs.
    EXPECT_EQ(r.out, "5 00000101\n");
    EXPECT_EQ(r.err.rfind("lptport: (standard input):3: ", 0), 0u) << r.err;
}

TEST(Script, UnreadableFileIsAWrongCommandLine) {
    const Result r = lpt::test::runLptport({"--virtual", "-f", "/nonexistent/script"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "lptport: cannot read '/nonexistent/script': No such file or directory\n");
}

// The kernel runs "lptport -f FILE" for a script that starts with #!.
TEST(Script, RunsByItsHashBangLine) {
    const std::string path = WriteScript(std::string("#!") + LPTPORT + " -f\nstatus\n", "hashbang");
    // The kernel starts only a file with execute permission, which a newly written one lacks.
    chmod(path.c_str(), 0700);
    const Result r = lpt::test::Running({}, Into::Pipe, Into::Pipe, path.c_str()).finish();
    std::filesystem::remove(path);
    // Whether or not this machine has a port, status says so.
    EXPECT_EQ(r.out.rfind("Driver ", 0), 0u) << r.out << r.err;
}

// The message is about the command and not about the file x, so the refusal comes before the file
// is read.
TEST(Script, CommandsAfterTheFileAreRefused) {
    const Result r = lpt::test::runLptport({"--virtual", "-f", "x", "in", "$378"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(
        r.err.rfind("lptport: 'in': the commands go in the script, not on the command line\n", 0),
        0u)
        << r.err;
}

} // namespace
