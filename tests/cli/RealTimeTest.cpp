// --realtime is entered once for the run, before the port is opened,
// whatever the number of commands and lines: the scheduler and the memory
// lock are asked through a seam that counts the calls.

#include "RealTime.h"
#include "CommandTable.h"
#include "RunLine.h"
#include "StopSignal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace lpt::cli;

int gSchedulerCalls = 0;
int gLockCalls = 0;
int gRefusal = 0; // errno the scheduler answers with; 0: granted

int CountScheduler(pid_t, int policy, const sched_param*) {
    ++gSchedulerCalls;
    EXPECT_EQ(policy, SCHED_FIFO);
    if (gRefusal != 0) {
        errno = gRefusal;
        return -1;
    }
    return 0;
}
int CountLock(int) {
    ++gLockCalls;
    return 0;
}

class RealTimeOnce : public testing::Test {
protected:
    void SetUp() override {
        gSchedulerCalls = gLockCalls = gRefusal = 0;
        context_.realTime = RealTime({&CountScheduler, &CountLock});
    }

    // Runs `words` as lptport's command line on the virtual port; the exit
    // status. `opened` tells whether the port was asked for.
    int run(std::vector<std::string> words, bool* opened = nullptr) {
        words.insert(words.begin(), {"--virtual", "--realtime"});
        CommandLine line = Parse(Arguments(words.begin(), words.end()));
        std::unique_ptr<lpt::RegisterPortIo> io;
        const StopSignal stop;
        return RunLine(
            line,
            [&]() -> lpt::RegisterPortIo& {
                if (opened != nullptr)
                    *opened = true;
                if (!io)
                    io = OpenPort(line, false, nullptr);
                return *io;
            },
            context_);
    }

private:
    // One run's, across its lines.
    RunContext context_;
};

std::vector<std::string> Repeated(std::vector<std::string> command, int times) {
    std::vector<std::string> words;
    for (int i = 0; i < times; ++i)
        words.insert(words.end(), command.begin(), command.end());
    return words;
}

TEST_F(RealTimeOnce, AskedOnceHoweverManyCommands) {
    std::vector<std::string> words = Repeated({"sleep", "1ns"}, 200);
    const std::vector<std::string> more = Repeated(
        {"pulse", "$378", "2", "1ns", "expect", "$378", "2", "low", "wait", "$378", "11", "high"},
        50);
    words.insert(words.end(), more.begin(), more.end());
    ASSERT_EQ(run(words), 0);
    EXPECT_EQ(gSchedulerCalls, 1);
    EXPECT_EQ(gLockCalls, 1);
    // A script's next line, or the prompt's: the run is still at it.
    ASSERT_EQ(run(Repeated({"sleep", "1ns"}, 20)), 0);
    EXPECT_EQ(gSchedulerCalls, 1);
    EXPECT_EQ(gLockCalls, 1);
}

// A command line without a timed command runs at it too: the whole run does.
TEST_F(RealTimeOnce, WholeRunWhateverItsCommands) {
    ASSERT_EQ(run({"out", "$378", "1"}), 0);
    EXPECT_EQ(gSchedulerCalls, 1);
}

TEST_F(RealTimeOnce, RefusedBeforeThePortIsOpened) {
    gRefusal = EPERM;
    bool opened = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"sleep", "1ns"}, &opened), kFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_EQ(gLockCalls, 0);
    EXPECT_NE(err.find("--realtime needs RLIMIT_RTPRIO"), std::string::npos) << err;
}

} // namespace
