// A shared virtual port between lptport processes: each test has a runtime
// directory of its own, and its ports their own names.

#include "RunLptport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

using lpt::test::runLptport;
using lpt::test::Running;
using namespace std::chrono_literals;

class SharedVirtualPort : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "lptport-shared-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        runtime_ = pattern;
        // The children find their ports here.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(runtime_); }

    std::string runtime_;
};

// The limit switch of the README: one terminal waits for pin 13 to go low,
// the other closes the switch.
TEST_F(SharedVirtualPort, AWaitSeesAnInputSetByAnotherProcess) {
    Running waiting(
        {"--virtual", "--shared=rig", "pin", "$378", "13", "wait", "$378", "13", "low"});
    // Its first line: it holds the port and has read the switch open.
    ASSERT_TRUE(waiting.readUntil([](const std::string& out) { return out == "high\n"; }, 60s))
        << waiting.out();
    const auto closing = runLptport({"--virtual", "--shared=rig", "input", "$378", "13", "low"});
    EXPECT_EQ(closing.exitCode, 0) << closing.err;
    const auto result = waiting.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\t13\tSelect\tlow"), std::string::npos) << result.out;
    // The switch stays closed for the next program.
    EXPECT_EQ(runLptport({"--virtual", "--shared=rig", "pin", "$378", "13"}).out, "low\n");
}

TEST_F(SharedVirtualPort, AHeldPortIsRefusedNamingTheHolder) {
    Running holder({"--virtual", "--shared=rig", "pin", "$378", "13", "wait", "$378", "13", "low"});
    ASSERT_TRUE(holder.readUntil([](const std::string& out) { return out == "high\n"; }, 60s));
    const auto refused = runLptport({"--virtual", "--shared=rig", "drive", "$378", "2", "high"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("The shared virtual port 'rig' ($0378) is held by another program "
                               "(lptport (pid "),
              std::string::npos)
        << refused.err;
    runLptport({"--virtual", "--shared=rig", "input", "$378", "13", "low"});
    EXPECT_EQ(holder.finish().exitCode, 0);
    // Let go of, it is had.
    EXPECT_EQ(runLptport({"--virtual", "--shared=rig", "drive", "$378", "2", "high"}).exitCode, 0);
    EXPECT_EQ(runLptport({"--virtual", "--shared=rig", "pin", "$378", "2"}).out, "high\n");
}

TEST_F(SharedVirtualPort, TwoNamesDoNotMeet) {
    EXPECT_EQ(runLptport({"--virtual", "--shared=a", "input", "$378", "13", "low"}).exitCode, 0);
    EXPECT_EQ(runLptport({"--virtual", "--shared=b", "pin", "$378", "13"}).out, "high\n");
    EXPECT_EQ(runLptport({"--virtual", "pin", "$378", "13"}).out, "high\n");
    EXPECT_EQ(runLptport({"--virtual", "--shared=a", "pin", "$378", "13"}).out, "low\n");
}

struct Refused {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

class SharedVirtualRefused : public SharedVirtualPort,
                             public testing::WithParamInterface<Refused> {};

TEST_P(SharedVirtualRefused, SaysWhy) {
    const auto result = runLptport(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVirtualRefused,
    testing::Values(
        Refused{"WiredByTheLoopbackPlug",
                {"--virtual=loopback", "--shared=rig", "input", "$378", "13", "low"},
                1,
                "lptport: Pin 13 (Select) is wired by the loopback plug to pin 3 (D1), which "
                "drives it"},
        Refused{"AnOutput",
                {"--virtual", "--shared=rig", "input", "$378", "1", "low"},
                1,
                "Pin 1 (nStrobe) is an output"},
        Refused{"Toggle",
                {"--virtual", "input", "$378", "13", "toggle"},
                2,
                "'input' takes the level high or low, not 'toggle'"},
        Refused{"WithoutVirtual",
                {"--shared=rig", "pin", "$378", "13"},
                2,
                "'--shared=rig' names a shared virtual port: give --virtual"},
        Refused{"ANameThatIsAPath",
                {"--virtual", "--shared=a/b", "pin", "$378", "13"},
                2,
                "'--shared': a shared virtual port's NAME is letters"},
        Refused{"AHiddenName",
                {"--virtual", "--shared=..", "pin", "$378", "13"},
                2,
                "NAME does not start with '.'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual port of one run takes inputs too, for a script's rehearsal.
TEST_F(SharedVirtualPort, AnUnsharedPortTakesInputsWithinItsRun) {
    const auto result =
        runLptport({"--virtual", "input", "$378", "13", "low", "wait", "$378", "13", "low", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(runLptport({"--virtual", "pin", "$378", "13"}).out, "high\n");
}

// The bash completion asks lptport --complete at every Tab: it reads the
// command table only. A port held by another program is not waited for, and
// a shared port no program has made is not made.
TEST_F(SharedVirtualPort, CompletionOpensNoPort) {
    Running holder({"--virtual", "--shared=rig", "pin", "$378", "13", "wait", "$378", "13", "low"});
    ASSERT_TRUE(holder.readUntil([](const std::string& out) { return out == "high\n"; }, 60s));
    for (const char* name : {"--shared=rig", "--shared=unmade"}) {
        const auto offered = runLptport({"--complete", "--virtual", name, "drive", "0x378", "1"});
        EXPECT_EQ(offered.exitCode, 0) << offered.err;
        EXPECT_EQ(offered.out, "1\n14\n16\n17\n") << name;
        EXPECT_EQ(offered.err, "") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(runtime_ + "/lpttest/virtual-unmade"));
    runLptport({"--virtual", "--shared=rig", "input", "$378", "13", "low"});
    EXPECT_EQ(holder.finish().exitCode, 0);
}

} // namespace
