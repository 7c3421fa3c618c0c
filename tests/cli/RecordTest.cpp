// lptport record and watch as a shell sees them: where the recording goes,
// what is refused before the port is opened, and Ctrl-C or SIGTERM ending a
// run cleanly. Recordings are read back with sigrok-cli.

#include "ManualClock.h"
#include "RegisterPortIo.h"
#include "RunLptport.h"
#include "SignalCommands.h"
#include "Sigrok.h"
#include "TempFolder.h"
#include "TextSinks.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using lpt::test::kFreshPins;
using lpt::test::Listing;
using lpt::test::Result;
using lpt::test::runLptport;
using lpt::test::Running;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using lpt::test::Never;
using lpt::test::StringSink;

namespace {

// The virtual port's levels at time 0, as sigrok-cli reports them.
const std::vector<std::string> kFreshAtZero = {
    "0 pin1_nStrobe 1",   "0 pin2_D0 0",       "0 pin3_D1 0",      "0 pin4_D2 0",
    "0 pin5_D3 0",        "0 pin6_D4 0",       "0 pin7_D5 0",      "0 pin8_D6 0",
    "0 pin9_D7 0",        "0 pin10_nAck 1",    "0 pin11_Busy 1",   "0 pin12_PError 1",
    "0 pin13_Select 1",   "0 pin14_nAutoFd 1", "0 pin15_nError 1", "0 pin16_nInit 1",
    "0 pin17_nSelectIn 0"};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What sigrok-cli reads in `text`, opened without options: the virtual
// port's levels, nothing changing, and the end no earlier than `atLeast`
// microseconds. Empty when so, else what is wrong.
std::string CheckRecording(const std::string& text, const std::string& folder,
                           std::int64_t atLeast) {
    const std::string path = folder + "/../read-back.vcd";
    std::ofstream(path) << text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    fs::remove(path);
    if (read.exitCode != 0)
        return "sigrok-cli failed (is it installed? scripts/deps.sh test)";
    std::vector<std::string> events = read.events;
    if (events.size() != kFreshAtZero.size() + 1 || !events.back().ends_with(" end"))
        return "not the levels and an end: " + ::testing::PrintToString(events);
    const std::int64_t end = std::stoll(events.back());
    events.pop_back();
    if (events != kFreshAtZero)
        return "other levels: " + ::testing::PrintToString(events);
    if (end < atLeast)
        return "ends at " + std::to_string(end) + ", before " + std::to_string(atLeast);
    return {};
}

// record's closing words on standard error, nothing changing on the
// virtual port.
bool IsSummary(const std::string& err) {
    static const std::regex summary(
        "[0-9]+ samples in [0-9]+\\.[0-9]{6} s, [0-9]+ samples per "
        "second\nchanges per pin:\n(  ( |[0-9])[0-9] [A-Za-z0-9]+ +0\n){17}"
        "interrupts \\(IRQ 7\\): 0\n");
    return std::regex_match(err, summary);
}

// The recordings go into a folder of their own, beside sigrok's copies.
class TempFolder : public lpt::test::TempFolder {
protected:
    void SetUp() override {
        lpt::test::TempFolder::SetUp();
        base = root;
        folder = base + "/files";
        fs::create_directory(folder);
        previousMask = umask(027);
    }
    void TearDown() override {
        umask(previousMask);
        lpt::test::TempFolder::TearDown();
    }
    std::string base; // holds `folder` and sigrok's copies
    mode_t previousMask = 0;
};

struct Target {
    const char* name;
    // Makes what the test needs in the folder; returns FILE.
    std::function<std::string(const std::string& folder)> prepare;
    // Checks the folder afterwards; the recording is checked by the test.
    std::function<void(const std::string& folder)> after;
    // Where the recording can be read; empty for FILE itself, "-" for
    // standard output, "fifo" for what the FIFO's reader got.
    std::string readFrom = "";
};
void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

class RecordInto : public TempFolder, public testing::WithParamInterface<Target> {};

TEST_P(RecordInto, WritesAWholeRecordingThere) {
    const Target& t = GetParam();
    const std::string file = t.prepare(folder);
    std::string fromFifo;
    std::thread reader;
    if (t.readFrom == "fifo")
        reader = std::thread([&] { fromFifo = ReadAll(file); });
    const Result r = runLptport({"--virtual", "record", "$378", "0.001", file});
    if (reader.joinable())
        reader.join();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(IsSummary(r.err)) << r.err;
    const std::string text = t.readFrom == "-"      ? r.out
                             : t.readFrom == "fifo" ? fromFifo
                             : t.readFrom.empty()   ? ReadAll(file)
                                                    : ReadAll(folder + "/" + t.readFrom);
    if (t.readFrom != "-") {
        EXPECT_EQ(r.out, "");
    }
    if (file != "/dev/null") {
        EXPECT_EQ(CheckRecording(text, folder, 1'000), "");
    }
    t.after(folder);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Inode of the file a row replaces, kept between its prepare and after.
ino_t replacedInode = 0;

INSTANTIATE_TEST_SUITE_P(
    Files, RecordInto,
    testing::Values(
        Target{"StandardOutput", [](const std::string&) { return std::string("-"); },
               [](const std::string& folder) { EXPECT_TRUE(Listing(folder).empty()); }, "-"},
        // Made as any new file: 0666 less the umask (027 here).
        Target{"NewFile", [](const std::string& folder) { return folder + "/new.vcd"; },
               [](const std::string& folder) {
                   EXPECT_EQ(Listing(folder), (std::set<std::string>{"new.vcd", "new.vcd.gtkw"}));
                   EXPECT_EQ(ModeOf(folder + "/new.vcd"), S_IFREG | 0640);
               }},
        // Renamed over the old file: a new inode, the old mode.
        Target{"ReplacesARegularFile",
               [](const std::string& folder) {
                   const std::string file = folder + "/old.vcd";
                   std::ofstream(file) << "old contents\n";
                   fs::permissions(file, fs::perms(0604));
                   replacedInode = InodeOf(file);
                   return file;
               },
               [](const std::string& folder) {
                   EXPECT_EQ(Listing(folder), (std::set<std::string>{"old.vcd", "old.vcd.gtkw"}));
                   EXPECT_NE(InodeOf(folder + "/old.vcd"), replacedInode);
                   EXPECT_EQ(ModeOf(folder + "/old.vcd"), S_IFREG | 0604);
               }},
        // A link stays a link; the file it names gets the recording.
        Target{"ThroughASymbolicLink",
               [](const std::string& folder) {
                   fs::create_directory(folder + "/sub");
                   std::ofstream(folder + "/sub/target.vcd") << "old contents\n";
                   fs::create_symlink("sub/target.vcd", folder + "/link.vcd");
                   return folder + "/link.vcd";
               },
               [](const std::string& folder) {
                   EXPECT_EQ(Listing(folder),
                             (std::set<std::string>{"link.vcd", "link.vcd.gtkw", "sub"}));
                   EXPECT_EQ(Listing(folder + "/sub"), std::set<std::string>{"target.vcd"});
                   EXPECT_EQ(fs::read_symlink(folder + "/link.vcd"), "sub/target.vcd");
               },
               "sub/target.vcd"},
        Target{
            "ThroughTwoLinksToANewFile",
            [](const std::string& folder) {
                fs::create_directory(folder + "/sub");
                fs::create_symlink(folder + "/sub/second", folder + "/first");
                fs::create_symlink("new.vcd", folder + "/sub/second");
                return folder + "/first";
            },
            [](const std::string& folder) {
                EXPECT_EQ(Listing(folder + "/sub"), (std::set<std::string>{"new.vcd", "second"}));
                EXPECT_EQ(fs::read_symlink(folder + "/first"), folder + "/sub/second");
            },
            "sub/new.vcd"},
        Target{"DevNull", [](const std::string&) { return std::string("/dev/null"); },
               [](const std::string& folder) {
                   EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
                   EXPECT_TRUE(Listing(folder).empty());
               }},
        Target{"Fifo",
               [](const std::string& folder) {
                   const std::string file = folder + "/pipe";
                   EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
                   return file;
               },
               [](const std::string& folder) {
                   EXPECT_EQ(Listing(folder), std::set<std::string>{"pipe"});
                   EXPECT_TRUE(S_ISFIFO(ModeOf(folder + "/pipe")));
               },
               "fifo"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that stand for a descriptor the shell handed over: written through
// it, as the shell's own redirection would, whatever the file behind it.
struct Handed {
    const char* name;
    std::string script;      // run by bash in the folder; LPTPORT is the program
    std::string file;        // where the recording ends up
    std::string before = ""; // what that file held before, kept in front
};
void PrintTo(const Handed& h, std::ostream* os) {
    *os << h.name;
}

class RecordHanded : public TempFolder, public testing::WithParamInterface<Handed> {};

TEST_P(RecordHanded, WritesThroughTheDescriptor) {
    const Handed& h = GetParam();
    if (!h.before.empty())
        std::ofstream(folder + "/" + h.file) << h.before;
    const ino_t inode = h.before.empty() ? 0 : InodeOf(folder + "/" + h.file);
    const std::string script = "cd '" + folder + "' && LPTPORT='" + LPTPORT + "' && " + h.script;
    const Result r = lpt::test::Running({"-c", script}, lpt::test::Into::Pipe,
                                        lpt::test::Into::Pipe, "/bin/bash")
                         .finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Listing(folder), std::set<std::string>{h.file});
    const std::string text = ReadAll(folder + "/" + h.file);
    ASSERT_EQ(text.substr(0, h.before.size()), h.before);
    EXPECT_EQ(CheckRecording(text.substr(h.before.size()), folder, 100'000), "");
    if (inode != 0) {
        EXPECT_EQ(InodeOf(folder + "/" + h.file), inode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, RecordHanded,
    testing::Values(
        // Appended to the log, never renamed over it.
        Handed{"StandardOutputAppendingToALog",
               "\"$LPTPORT\" --virtual record '$378' 0.1 /dev/stdout >> app.log 2>/dev/null",
               "app.log", "what the log held\n"},
        Handed{"ADescriptorOnAPipe",
               "\"$LPTPORT\" --virtual record '$378' 0.1 /dev/fd/3 3>&1 2>/dev/null | cat > r.vcd",
               "r.vcd"},
        Handed{"AProcessSubstitution",
               "\"$LPTPORT\" --virtual record '$378' 0.1 >(cat > r.vcd) 2>/dev/null; wait $!",
               "r.vcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// A standard stream closed when lptport starts: the recording's file never
// takes its place, and a command with output for a closed stream fails (1),
// as coreutils' do, while one with nothing to say there succeeds.
struct Closed {
    const char* name;
    std::string redirection;       // the shell's, closing the stream
    std::vector<std::string> args; // after --virtual; "REC" records into out.vcd
    int exitCode;
    std::string out;
    std::string errStart; // the start of standard error
    bool recorded = true; // out.vcd was made
};
void PrintTo(const Closed& c, std::ostream* os) {
    *os << c.name;
}

class StreamClosed : public TempFolder, public testing::WithParamInterface<Closed> {};

TEST_P(StreamClosed, KeepsTheRecordingClean) {
    const Closed& c = GetParam();
    std::string commands;
    for (const std::string& word : c.args)
        commands += word == "REC" ? " record '$378' 0.01 out.vcd" : " '" + word + "'";
    const std::string script =
        "cd '" + folder + "' && '" + LPTPORT + "' --virtual" + commands + " " + c.redirection;
    const Result r = lpt::test::Running({"-c", script}, lpt::test::Into::Pipe,
                                        lpt::test::Into::Pipe, "/bin/bash")
                         .finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err;
    if (!c.recorded) {
        EXPECT_EQ(Listing(folder), std::set<std::string>{});
        return;
    }
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"out.vcd", "out.vcd.gtkw"}));
    EXPECT_EQ(CheckRecording(ReadAll(folder + "/out.vcd"), folder, 10'000), "");
}

const std::string kBadOutput = "lptport: cannot write the output: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamClosed,
    testing::Values(
        // The lost text stops the run before the recording.
        Closed{"OutputWithTextBeforeTheRecording",
               ">&-",
               {"pins", "$378", "REC"},
               1,
               "",
               kBadOutput,
               false},
        Closed{"OutputWithTextAfterTheRecording", ">&-", {"REC", "pins", "$378"}, 1, "", ""},
        Closed{"OutputWithNothingForIt", ">&-", {"REC"}, 0, "", ""},
        // The summary has nowhere to go.
        Closed{"Error", "2>&-", {"pins", "$378", "REC"}, 1, kFreshPins, ""},
        Closed{"Input", "<&-", {"pins", "$378", "REC"}, 0, kFreshPins, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    std::function<std::string(const std::string& folder)> prepare; // FILE
    std::string address;
    std::string message; // the start of standard error
};
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class RecordRefused : public TempFolder, public testing::WithParamInterface<Refusal> {};

TEST_P(RecordRefused, SaysWhyAndLeavesNothingBehind) {
    const Refusal& c = GetParam();
    const std::string file = c.prepare(folder);
    const std::set<std::string> before = Listing(folder);
    const Result r = runLptport({"--virtual", "record", c.address, "1", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.message.size() + 9), "lptport: " + c.message) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(Listing(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordRefused,
    testing::Values(
        // Tests may run as root, who may write anywhere but here.
        Refusal{"AFileInProc", [](const std::string&) { return std::string("/proc/version"); },
                "$378", "Cannot write the recording to '/proc/version': "},
        Refusal{"ALinkLoop",
                [](const std::string& folder) {
                    fs::create_symlink("b", folder + "/a");
                    fs::create_symlink("a", folder + "/b");
                    return folder + "/a";
                },
                "$378", "Cannot write the recording to '"},
        Refusal{"UnderAFile",
                [](const std::string& folder) {
                    std::ofstream(folder + "/plain") << "x";
                    return folder + "/plain/x.vcd";
                },
                "$378", "Cannot write the recording to '"},
        // The file was made ready, then the port refused: it goes again.
        Refusal{"NoPortThere", [](const std::string& folder) { return folder + "/r.vcd"; }, "$400",
                "There is no parallel port register at $0400."}),
    [](const auto& info) { return std::string(info.param.name); });

// The unit a user asks for is the one the reader gets, without options.
struct UnitCase {
    const char* name;
    std::vector<std::string> options;
    std::string timescale; // as sigrok-cli reports it
    std::int64_t perSecond;
};
void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordTimescale : public TempFolder, public testing::WithParamInterface<UnitCase> {};

TEST_P(RecordTimescale, IsTheUnitSigrokReads) {
    const UnitCase& c = GetParam();
    std::vector<std::string> args{"--virtual"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"record", "$378", "0.02", "-"});
    const Result r = runLptport(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string path = folder + "/r.vcd";
    std::ofstream(path) << r.out;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    ASSERT_EQ(read.exitCode, 0) << ::testing::PrintToString(read.events);
    EXPECT_EQ(read.timescale, c.timescale);
    ASSERT_FALSE(read.events.empty());
    EXPECT_TRUE(read.events.back().ends_with(" end")) << read.events.back();
    // 20 ms at least, in the unit asked for.
    EXPECT_GE(std::stoll(read.events.back()), c.perSecond / 50) << read.events.back();
}

INSTANTIATE_TEST_SUITE_P(
    Units, RecordTimescale,
    testing::Values(UnitCase{"Microseconds", {}, "1 us", 1'000'000},
                    UnitCase{"Nanoseconds", {"--timescale=1ns"}, "1 ns", 1'000'000'000},
                    UnitCase{"TensOfMicroseconds", {"--timescale", "10us"}, "10 us", 100'000},
                    UnitCase{"Milliseconds", {"--timescale=1 ms"}, "1 ms", 1'000}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual printer's answer to a strobe, recorded and opened by sigrok-cli
// without options: Busy high from the strobe, then nAck pulsed low and Busy
// low as it rises. The printer and the recording run on one clock that the
// test moves, a microsecond at each look, so the times are the printer's
// whatever the machine's speed: the recording starts 300 us after nStrobe
// rose, so nAck falls 700 us in and rises 500 us later.
TEST_F(TempFolder, PrinterHandshakeOpensInSigrok) {
    const auto clock = std::make_shared<lpt::test::ManualClock>(0, 1'000);
    auto owned = std::make_unique<lpt::VirtualBackend>(lpt::VirtualPrinter(clock));
    lpt::VirtualBackend& backend = *owned;
    lpt::RegisterPortIo io(std::move(owned));
    io.PortOut(0x378, 0x41);
    io.PortOut(0x37A, 0x0D); // nStrobe low
    io.PortOut(0x37A, 0x0C); // and high again
    clock->advance(300'000);

    StringSink out;
    const lpt::Recording recording = lpt::cli::Record(
        {backend, 0, *clock, Never, lpt::cli::kSampling, lpt::Channel::Of(7)}, 2'000'000,
        lpt::vcd::Header{"", "test", "", lpt::vcd::kDefaultTimescale}, out);
    EXPECT_EQ(recording.changes[9], 2u);  // nAck
    EXPECT_EQ(recording.changes[10], 1u); // Busy
    EXPECT_EQ(recording.run.interrupts, 1u);
    EXPECT_EQ(backend.printer()->received(), std::vector<std::uint8_t>{0x41});

    const std::string path = folder + "/r.vcd";
    std::ofstream(path) << out.text;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    ASSERT_EQ(read.exitCode, 0) << ::testing::PrintToString(read.events);
    ASSERT_EQ(read.events.size(), 17u + 4u) << ::testing::PrintToString(read.events);
    EXPECT_EQ(read.events[9], "0 pin10_nAck 1");
    EXPECT_EQ(read.events[10], "0 pin11_Busy 1");
    EXPECT_EQ(read.events[11], "0 pin12_PError 0");
    const auto time = [&](std::size_t i) { return std::stoll(read.events[i]); };
    EXPECT_TRUE(read.events[17].ends_with(" pin10_nAck 0")) << read.events[17];
    EXPECT_TRUE(read.events[18].ends_with(" pin10_nAck 1")) << read.events[18];
    EXPECT_TRUE(read.events[19].ends_with(" pin11_Busy 0")) << read.events[19];
    EXPECT_TRUE(read.events[20].ends_with(" end")) << read.events[20];
    // To within the few looks at the clock a reading takes.
    EXPECT_NEAR(time(17), 700, 5);
    EXPECT_NEAR(time(18) - time(17), 500, 5);
    EXPECT_EQ(time(18), time(19));
    EXPECT_GE(time(20), 2'000);
}

// The same through lptport, on the machine's clock, which the test cannot
// hold: however late the recording starts after the strobe, and however
// little of its time a loaded machine gives it, what it shows is the
// handshake from where it was, in order, and sigrok-cli opens it.
TEST_F(TempFolder, PrinterHandshakeThroughLptport) {
    const Result r = runLptport({"--virtual=printer", "out", "$378", "01000001", "set", "$37A", "0",
                                 "clr", "$37A", "0", "record", "$378", "0.01", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("lptport: the virtual printer received 1 byte: 41 (\"A\")\n"))
        << r.err;
    const std::string path = folder + "/r.vcd";
    std::ofstream(path) << r.out;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(path);
    ASSERT_EQ(read.exitCode, 0) << ::testing::PrintToString(read.events);
    std::vector<std::string> e = read.events;
    ASSERT_GE(e.size(), 18u) << ::testing::PrintToString(e);
    ASSERT_TRUE(e.back().ends_with(" end")) << e.back();
    EXPECT_GE(std::stoll(e.back()), 10'000);
    e.pop_back();
    EXPECT_EQ(e[10], "0 pin11_Busy 1");
    // The pulse may have begun before the recording did.
    const bool fromTheStart = e[9] == "0 pin10_nAck 1";
    if (!fromTheStart) {
        EXPECT_EQ(e[9], "0 pin10_nAck 0");
    }
    std::vector<std::string> rest;
    std::vector<std::int64_t> times;
    for (std::size_t i = 17; i < e.size(); ++i) {
        const std::size_t space = e[i].find(' ');
        times.push_back(std::stoll(e[i]));
        rest.push_back(e[i].substr(space + 1));
    }
    std::vector<std::string> handshake = {"pin10_nAck 0", "pin10_nAck 1", "pin11_Busy 0"};
    if (!fromTheStart)
        handshake.erase(handshake.begin());
    ASSERT_LE(rest.size(), handshake.size()) << ::testing::PrintToString(e);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), handshake.begin()))
        << ::testing::PrintToString(e);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_LT(0, times[i]);
        if (i > 0 && rest[i] == "pin11_Busy 0") {
            EXPECT_EQ(times[i], times[i - 1]); // as nAck rises
        } else if (i > 0) {
            EXPECT_LT(times[i - 1], times[i]);
        }
    }
}

// Every file is made ready before the port is made and before any command
// runs: the printer, which says at the end what it took whenever it was
// attached, says nothing, so it never was, and the refused file is the only
// message.
TEST(Record, RefusesTheFileBeforeThePortIsMade) {
    const Result r =
        runLptport({"--virtual=printer", "out", "$378", "01000001", "set", "$37A", "0", "clr",
                    "$37A", "0", "record", "$378", "1", "/no-such-folder-for-lptport/x.vcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "lptport: Cannot write the recording to '/no-such-folder-for-lptport/x.vcd': the "
              "folder '/no-such-folder-for-lptport' does not exist.\n");
}

// --- Ctrl-C and SIGTERM -------------------------------------------------------

enum class Run { Watch, RecordToStandardOutput, RecordToFile };

struct Stop {
    Run run;
    int signal;
};
std::string NameOf(const Stop& s) {
    const std::string signal = s.signal == SIGINT ? "_SIGINT" : "_SIGTERM";
    switch (s.run) {
    case Run::Watch:
        return "Watch" + signal;
    case Run::RecordToStandardOutput:
        return "RecordToStandardOutput" + signal;
    case Run::RecordToFile:
        break;
    }
    return "RecordToFile" + signal;
}
void PrintTo(const Stop& s, std::ostream* os) {
    *os << NameOf(s);
}

class StoppedBySignal : public TempFolder, public testing::WithParamInterface<Stop> {};

// The hidden file record writes into, once its header is there.
bool HeaderWritten(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".r.vcd.") && entry.file_size() > 0)
            return true;
    return false;
}

TEST_P(StoppedBySignal, EndsCleanlyWithEverythingOut) {
    const Stop& s = GetParam();
    const std::string file = folder + "/r.vcd";
    std::vector<std::string> args{"--virtual"};
    if (s.run == Run::Watch)
        args.insert(args.end(), {"watch", "$378"});
    else
        args.insert(args.end(),
                    {"record", "$378", "1000", s.run == Run::RecordToFile ? file : "-"});
    Running child(args);

    // The signal goes once the command runs: it is caught from before its
    // first output on.
    bool started = false;
    if (s.run == Run::Watch) {
        started = child.readUntil(
            [](const std::string& out) { return out.size() >= kFreshPins.size(); }, 30s);
    } else if (s.run == Run::RecordToStandardOutput) {
        started = child.readUntil(
            [](const std::string& out) {
                const std::size_t dumpvars = out.find("$dumpvars");
                return dumpvars != std::string::npos &&
                       out.find("$end\n", dumpvars) != std::string::npos;
            },
            30s);
    } else {
        for (int i = 0; i < 3000 && !started; ++i) {
            started = HeaderWritten(folder);
            if (!started)
                std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(started) << child.out();
    std::this_thread::sleep_for(20ms);
    child.signal(s.signal);
    const Result r = child.finish(30s);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (s.run == Run::Watch) {
        EXPECT_EQ(r.out, kFreshPins);
        EXPECT_EQ(lpt::test::WithoutWatchedLine(r.err), "");
        return;
    }
    EXPECT_TRUE(IsSummary(r.err)) << r.err;
    // Stopped after 20 ms at least, read in microseconds.
    if (s.run == Run::RecordToStandardOutput) {
        EXPECT_EQ(CheckRecording(r.out, folder, 20'000), "");
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"r.vcd", "r.vcd.gtkw"}));
        EXPECT_EQ(CheckRecording(ReadAll(file), folder, 20'000), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         testing::Values(Stop{Run::Watch, SIGINT}, Stop{Run::Watch, SIGTERM},
                                         Stop{Run::RecordToStandardOutput, SIGINT},
                                         Stop{Run::RecordToStandardOutput, SIGTERM},
                                         Stop{Run::RecordToFile, SIGINT},
                                         Stop{Run::RecordToFile, SIGTERM}),
                         [](const auto& info) { return NameOf(info.param); });

} // namespace
