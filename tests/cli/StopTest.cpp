// Stopping a run of several commands with a real signal: the command in
// progress ends cleanly, no later one runs, the exit status says whether
// anything was left undone, output nobody reads cannot hold the program, and
// no hidden file outlives it.

#include "RunLptport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using lpt::test::Into;
using lpt::test::kFreshPins;
using lpt::test::Listing;
using lpt::test::Result;
using lpt::test::Running;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Folder = lpt::test::TempFolder;

// --- One stop ends the run ---------------------------------------------------

struct RunCase {
    const char* name;
    std::vector<std::string> args; // after --virtual; the first is an hour's watch of $378
    int signal;
    int exitCode;
    std::string err; // exactly
};
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class StopEndsTheRun : public testing::TestWithParam<RunCase> {};

TEST_P(StopEndsTheRun, NoLaterCommandRuns) {
    const RunCase& c = GetParam();
    std::vector<std::string> args{"--virtual"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Running child(args);
    // The watch's levels shown: the watch runs, for longer than any test.
    ASSERT_TRUE(child.readUntil(
        [](const std::string& out) { return out.size() >= kFreshPins.size(); }, 30s));
    child.signal(c.signal);
    const Result r = child.finish(30s);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The watch's levels, and nothing from a later command.
    EXPECT_EQ(r.out, kFreshPins);
    EXPECT_EQ(lpt::test::WithoutWatchedLine(r.err), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StopEndsTheRun,
    testing::Values(
        RunCase{"WatchThenWatch",
                {"watch", "$378", "3600", "watch", "$378", "3"},
                SIGINT,
                1,
                "lptport: stopped by SIGINT; 'watch' did not run\n"},
        RunCase{"WatchThenSelftest",
                {"watch", "$378", "3600", "selftest", "$378"},
                SIGINT,
                1,
                "lptport: stopped by SIGINT; 'selftest' did not run\n"},
        RunCase{"WatchThenOutThenIn",
                {"watch", "$378", "3600", "out", "$378", "1", "in", "$378"},
                SIGTERM,
                1,
                "lptport: stopped by SIGTERM; 'out' did not run, nor did the commands after "
                "it\n"},
        // Nothing was left undone.
        RunCase{"WatchLast", {"watch", "$378", "3600"}, SIGTERM, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Output nobody reads -----------------------------------------------------

struct Blocked {
    const char* name;
    bool fifo; // record into a full FIFO; else watch into a full pipe
    int signal;
};
void PrintTo(const Blocked& c, std::ostream* os) {
    *os << c.name;
}

bool Eventually(const std::function<bool()>& holds);

class BlockedOutput : public Folder, public testing::WithParamInterface<Blocked> {};

TEST_P(BlockedOutput, GivesUpWhenStopped) {
    const Blocked& c = GetParam();
    int reader = -1;
    std::vector<std::string> args{"--virtual"};
    if (c.fifo) {
        const std::string fifo = folder + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A reader that never reads, and the FIFO full before lptport writes.
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_GE(filler, 0);
        static char block[4096];
        while (write(filler, block, sizeof block) > 0) {
        }
        close(filler);
        args.insert(args.end(), {"record", "$378", "1000", fifo});
    } else {
        args.insert(args.end(), {"watch", "$378"});
    }
    Running child(args, c.fifo ? Into::Pipe : Into::Stalled);
    // Stopped once it waits to write: a stop before that finds nothing held.
    ASSERT_TRUE(Eventually([&] { return child.waitingToWrite(); })) << "never waited to write";
    child.signal(c.signal);
    const Result r = child.finish(5s);
    if (reader >= 0)
        close(reader);
    // -1: still running after 5 s, and killed.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("was given up when the run was stopped"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutput,
                         testing::Values(Blocked{"RecordToAFifo_SIGINT", true, SIGINT},
                                         Blocked{"RecordToAFifo_SIGTERM", true, SIGTERM},
                                         Blocked{"WatchToAPipe_SIGINT", false, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Output waiting for its reader at the stop --------------------------------

// Waits for `holds` to hold, looking every 10 ms for up to 30 s.
bool Eventually(const std::function<bool()>& holds) {
    for (int i = 0; i < 3000; ++i) {
        if (holds())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::string Repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

constexpr int kRuns = 400;

std::vector<std::string> ManyPins() {
    std::vector<std::string> args{"--virtual"};
    for (int i = 0; i < kRuns; ++i)
        args.insert(args.end(), {"pins", "$378"});
    return args;
}

// The stop comes while lptport waits for room in a full pipe. A reader that
// reads after the stop gets everything the finished commands printed, and
// the message names the stop and what did not run.
TEST(OutputAtTheStop, ReachesAReaderThatReadsAfterIt) {
    Running child(ManyPins());
    // Asleep with output in the pipe: waiting for room, as nothing else
    // in this run waits.
    ASSERT_TRUE(Eventually([&] { return child.unread() > 0 && child.asleep(); }));
    child.signal(SIGINT);
    const Result r = child.finish(30s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "lptport: stopped by SIGINT; 'pins' did not run, nor did the commands after "
                     "it\n");
    const std::size_t tables = r.out.size() / kFreshPins.size();
    EXPECT_LT(tables, static_cast<std::size_t>(kRuns));
    EXPECT_EQ(r.out, Repeated(kFreshPins, tables));
}

// A reader that does not read for the second allowed after a stop: the run
// ends all the same, and says why.
TEST(OutputAtTheStop, IsGivenUpWhenNothingReadsIt) {
    Running child(ManyPins(), Into::Stalled);
    ASSERT_TRUE(Eventually([&] { return child.asleep(); }));
    child.signal(SIGINT);
    const Result r = child.finish(10s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "lptport: Writing to standard output was given up when the run was "
                     "stopped: nothing read it\nlptport: stopped by SIGINT; 'pins' did not "
                     "finish, and the commands after it did not run\n");
}

// --- No hidden file left -----------------------------------------------------

class HiddenFile : public Folder, public testing::WithParamInterface<int> {};

// The first recording's hidden files (the recording's and its GTKWave save
// file's) are made while the second waits for a reader of its FIFO; the
// signal comes during that wait.
TEST_P(HiddenFile, GoesWithTheProgram) {
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Running child(
        {"--virtual", "record", "$378", "1", folder + "/a.vcd", "record", "$378", "1", fifo});
    bool waiting = false;
    for (int i = 0; i < 3000 && !waiting; ++i) {
        waiting = Listing(folder).size() == 3;
        if (!waiting)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(waiting) << "no hidden file was made";
    child.signal(GetParam());
    const Result r = child.finish(10s);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(Listing(folder), std::set<std::string>{"fifo"});
}

INSTANTIATE_TEST_SUITE_P(Signals, HiddenFile, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

class ManyHiddenFiles : public Folder, public testing::WithParamInterface<int> {};

// Every recording's hidden files (its own and its GTKWave save file's) are
// made before the first one runs; however many there are, none outlives the
// program.
TEST_P(ManyHiddenFiles, GoWithTheProgram) {
    constexpr std::size_t kRecordings = 70;
    std::vector<std::string> args{"--virtual"};
    for (std::size_t i = 0; i < kRecordings; ++i)
        args.insert(args.end(),
                    {"record", "$378", "1000", folder + "/f" + std::to_string(i) + ".vcd"});
    Running child(args);
    ASSERT_TRUE(Eventually([&] { return Listing(folder).size() == 2 * kRecordings; }))
        << Listing(folder).size();
    child.signal(GetParam());
    const Result r = child.finish(10s);
    EXPECT_NE(r.exitCode, 0);
    // A stop lets a recording that began finish; SIGHUP then ends the
    // program as it would; SIGABRT ends it at once.
    std::set<std::string> left = Listing(folder);
    if (GetParam() != SIGABRT) {
        left.erase("f0.vcd");
        left.erase("f0.vcd.gtkw");
    }
    EXPECT_EQ(left, std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ManyHiddenFiles, testing::Values(SIGINT, SIGHUP, SIGABRT),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

} // namespace
