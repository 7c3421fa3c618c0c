// --record=FILE and --watch: a run's writes and the port's answers on one
// time axis. In process on one clock the test drives (the printer answers on
// it, the recording stamps by it), so that times can be checked whatever the
// machine's speed; through lptport for what a shell sees, checked by order
// only. Recordings are read back with sigrok-cli.

#include "RunRecording.h"
#include "DrivenClock.h"
#include "PinOutput.h"
#include "RunLptport.h"
#include "Sigrok.h"
#include "TempFolder.h"
#include "TextSinks.h"
#include "TimedCommands.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lpt::test::Listing;
using lpt::test::Never;
using lpt::test::Result;
using lpt::test::runLptport;
using lpt::test::StringSink;

using lpt::test::DrivenClock;

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;

const lpt::connector::Pin& PinNumber(int n) {
    return *lpt::connector::FindPin(n);
}

class Folder : public lpt::test::TempFolder {
protected:
    // sigrok-cli's reading of `text`: the changes after time 0, each as
    // "TIME WIRE VALUE", and the end.
    lpt::test::SigrokReading Read(const std::string& text) {
        const std::string path = folder + "/read.vcd";
        std::ofstream(path) << text;
        return lpt::test::ReadWithSigrok(path);
    }
};

// Times of the events after time 0, by "WIRE VALUE".
struct Changes {
    std::vector<std::string> order;
    std::vector<std::int64_t> times;
    std::int64_t at(const std::string& what) const {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == what)
                return times[i];
        return -1;
    }
};
Changes After0(const lpt::test::SigrokReading& read) {
    Changes c;
    for (const std::string& e : read.events) {
        const std::size_t space = e.find(' ');
        const std::int64_t time = std::stoll(e.substr(0, space));
        // The train of the PulsesAnotherPin case is not the handshake's.
        if (time == 0 || e.ends_with(" end") || e.find("nAutoFd") != std::string::npos)
            continue;
        c.order.push_back(e.substr(space + 1));
        c.times.push_back(time);
    }
    return c;
}

// The printer's answer to a strobe, in the order the recording must show
// it: the byte, the strobe, then, from the first read after it (the
// recording adds none between a write and the next command), Busy high and
// nAck's pulse, Busy falling as nAck rises.
const std::vector<std::string> kHandshake = {"pin2_D0 1",      "pin8_D6 1",    "pin1_nStrobe 0",
                                             "pin1_nStrobe 1", "pin11_Busy 1", "pin10_nAck 0",
                                             "pin10_nAck 1",   "pin11_Busy 0"};

// Changes seen at one time are put in the handshake's order: a late first
// read sees Busy high and nAck low at once, and either may come first.
std::vector<std::string> InHandshakeOrder(const Changes& c) {
    std::vector<std::size_t> index(c.order.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    const auto rank = [](const std::string& what) {
        return std::find(kHandshake.begin(), kHandshake.end(), what) - kHandshake.begin();
    };
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        return c.times[a] != c.times[b] ? c.times[a] < c.times[b]
                                        : rank(c.order[a]) < rank(c.order[b]);
    });
    std::vector<std::string> order;
    for (std::size_t i : index)
        order.push_back(c.order[i]);
    return order;
}

// What the run does after the strobe, while the printer answers: the
// recording must see the answer whichever it is.
struct Meanwhile {
    const char* name;
    std::function<void(lpt::RegisterBackend&, lpt::RunRecorder&, DrivenClock&)> run;
};
void PrintTo(const Meanwhile& m, std::ostream* os) {
    *os << m.name;
}

class AnswerSeen : public Folder, public testing::WithParamInterface<Meanwhile> {};

TEST_P(AnswerSeen, StrobeAndAnswerOnOneAxisWithTheInterrupt) {
    const auto shared = std::make_shared<DrivenClock>();
    DrivenClock& clock = *shared;
    const std::int64_t start = clock.time;
    StringSink vcd;
    StringSink lines;
    lpt::cli::WatchPrinter watchLines(lines, 0x378);
    lpt::RunRecorder recorder(
        std::make_unique<lpt::VirtualBackend>(lpt::VirtualPrinter(shared)), 0, clock,
        {&vcd, lpt::vcd::Header{"", "test", "", lpt::vcd::kDefaultTimescale}, &watchLines});
    clock.time += 40 * kUs; // the run's first command comes a little after its start
    recorder.writeData(0, 0x41);
    lpt::PinTrain strobe(recorder, 0, PinNumber(1));
    const std::int64_t due = clock.time;
    strobe.pulses(recorder.samplingClock(), 5 * kUs, 1, 10 * kUs, Never);
    GetParam().run(recorder, recorder, clock);
    const lpt::Recording recording = recorder.finish();

    EXPECT_EQ(recording.run.interrupts, 1U);
    EXPECT_EQ(recording.changes[0], 2U);      // nStrobe
    EXPECT_EQ(recording.changes[9], 2U);      // nAck
    EXPECT_EQ(recording.changes[10], 2U);     // Busy
    EXPECT_EQ(recording.changes[13] % 2, 0U); // nAutoFd ends where it began
    const lpt::test::SigrokReading read = Read(vcd.text);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    const Changes c = After0(read);
    EXPECT_EQ(InHandshakeOrder(c), kHandshake) << testing::PrintToString(read.events);
    // On the run's axis: the strobe when it was written (to within the few
    // looks at the clock a write takes), its width as asked, the answer
    // when the printer gave it.
    const std::int64_t strobeAt = c.at("pin1_nStrobe 0");
    EXPECT_NEAR(strobeAt * kUs, due - (start + kUs), 10 * kUs);
    EXPECT_NEAR(c.at("pin1_nStrobe 1") - strobeAt, 5, 3);
    EXPECT_NEAR(c.at("pin10_nAck 0") - c.at("pin1_nStrobe 1"), lpt::VirtualPrinter::kAckDelay / kUs,
                5);
    EXPECT_NEAR(c.at("pin10_nAck 1") - c.at("pin10_nAck 0"), lpt::VirtualPrinter::kAckLength / kUs,
                5);
    EXPECT_EQ(c.at("pin11_Busy 0"), c.at("pin10_nAck 1"));

    // The same run as watch's lines: the levels, each change, the interrupt.
    std::istringstream text(lines.text);
    std::vector<std::string> rest;
    std::string line;
    for (int i = 0; i < 17 && std::getline(text, line); ++i) {
    }
    while (std::getline(text, line))
        if (line.find("nAutoFd") == std::string::npos)
            rest.push_back(std::regex_replace(line, std::regex("^[0-9]+\\.[0-9]{6}\t"), ""));
    EXPECT_EQ(rest, (std::vector<std::string>{"2\tD0\thigh", "8\tD6\thigh", "1\tnStrobe\tlow",
                                              "1\tnStrobe\thigh", "11\tBusy\thigh", "10\tnAck\tlow",
                                              "10\tnAck\thigh", "11\tBusy\tlow", "IRQ\t1"}))
        << lines.text;
}

INSTANTIATE_TEST_SUITE_P(
    Run, AnswerSeen,
    testing::Values(
        Meanwhile{"Waits",
                  [](lpt::RegisterBackend& port, lpt::RunRecorder&, DrivenClock& clock) {
                      ASSERT_TRUE(lpt::WaitForPin(port, 0, PinNumber(10), lpt::Condition::Rising,
                                                  clock, 100 * kMs, Never)
                                      .met);
                  }},
        // sleep's clock samples until the time is up.
        Meanwhile{"Sleeps",
                  [](lpt::RegisterBackend&, lpt::RunRecorder& recorder, DrivenClock&) {
                      lpt::Clock& clock = recorder.samplingClock();
                      clock.sleepUntil(clock.now() + 3 * kMs);
                  }},
        // Between the edges of a slow train on another pin.
        Meanwhile{"PulsesAnotherPin",
                  [](lpt::RegisterBackend& port, lpt::RunRecorder& recorder, DrivenClock&) {
                      lpt::PinTrain train(port, 0, PinNumber(14));
                      // nAutoFd's own changes are left out of the check.
                      train.pulses(recorder.samplingClock(), 2 * kMs, 1, 4 * kMs, Never);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

DrivenClock* gStalled = nullptr;
int gStopLooks = 0;
// Now and then the process is held up, as by SIGSTOP or a busy machine: at
// a look for a stop the clock jumps on.
bool StalledNowAndThen() {
    if (++gStopLooks % 37 == 0)
        gStalled->time += 3 * kMs + 7 * kUs;
    return false;
}

// The recording of a pulse train delayed now and then, as sigrok-cli reads
// it: not one pulse narrower than asked, not one gap shorter.
TEST_F(Folder, ARecordedTrainHeldUpKeepsItsShape) {
    const auto shared = std::make_shared<DrivenClock>();
    StringSink vcd;
    lpt::RunRecorder recorder(
        std::make_unique<lpt::VirtualBackend>(), 0, *shared,
        {&vcd, lpt::vcd::Header{"", "test", "", lpt::vcd::kDefaultTimescale}, nullptr});
    lpt::PinTrain train(recorder, 0, PinNumber(2));
    gStalled = shared.get();
    gStopLooks = 0;
    const lpt::edges::Report report =
        train.pulses(recorder.samplingClock(), 5 * kUs, 300, 100 * kUs, &StalledNowAndThen);
    recorder.finish();
    EXPECT_EQ(report.edges, 600U);
    // One look for a stop before each edge: each stall makes one edge late.
    EXPECT_EQ(report.late, 600U / 37);

    const lpt::test::SigrokReading read = Read(vcd.text);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    std::vector<std::int64_t> rises; // in microseconds, the timescale
    std::vector<std::int64_t> falls;
    for (const std::string& e : read.events) {
        std::istringstream fields(e);
        std::int64_t time = 0;
        std::string wire;
        int value = 0;
        if (fields >> time >> wire >> value && wire == "pin2_D0" && time > 0)
            (value == 1 ? rises : falls).push_back(time);
    }
    ASSERT_EQ(rises.size(), 300U);
    ASSERT_EQ(falls.size(), 300U);
    for (std::size_t i = 0; i < rises.size(); ++i) {
        EXPECT_GE(falls[i] - rises[i], 5) << "pulse " << i;
        if (i > 0) {
            EXPECT_GE(rises[i] - falls[i - 1], 95) << "gap before pulse " << i;
        }
    }
}

// --- Through lptport ----------------------------------------------------------

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The run's own writes first, then the answer: checked by order, since the
// machine's clock decides the times. wait's TIMEOUT is long, so that a slow
// machine only makes the run longer.
TEST_F(Folder, TheStrobeAndTheAnswerOfARunInOneFile) {
    const std::string file = folder + "/run.vcd";
    const Result r =
        runLptport({"--virtual=printer", "--record=" + file, "out", "$378", "01000001", "pulse",
                    "$378", "1", "5us", "wait", "$378", "10", "rising", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("\ninterrupts \\(IRQ 7\\): 1\nlptport: the virtual printer received 1 "
                          "byte: 41 \\(\"A\"\\)\n$")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\n  10 nAck +2\n  11 Busy +2\n"))) << r.err;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    // With nothing written before the port was opened, pin 1 is high at 0.
    EXPECT_EQ(read.events[0], "0 pin1_nStrobe 1");
    EXPECT_EQ(InHandshakeOrder(After0(read)), kHandshake) << testing::PrintToString(read.events);
    EXPECT_NE(ReadFile(file + ".gtkw").find("pin10_nAck"), std::string::npos);
}

// The same run as lines on standard output, with wait's own line among them
// and the interrupt counted.
TEST(WatchARun, PrintsTheWritesTheAnswerAndTheInterrupt) {
    const Result r = runLptport({"--virtual=printer", "--watch", "out", "$378", "01000001", "pulse",
                                 "$378", "1", "5us", "wait", "$378", "10", "rising", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream text(r.out);
    std::string line;
    // The levels as pins prints them, at the run's start.
    for (int pin = 1; pin <= 17 && std::getline(text, line); ++pin)
        EXPECT_TRUE(line.starts_with(std::to_string(pin) + "\t")) << line;
    Changes changes;
    std::vector<std::string> waited;
    while (std::getline(text, line)) {
        const std::size_t tab = line.find('\t');
        EXPECT_TRUE(std::regex_match(line.substr(0, tab), std::regex("[0-9]+\\.[0-9]{6}"))) << line;
        const std::string rest = line.substr(tab + 1);
        // wait's own line comes once nAck rose: the third of nAck's.
        if (rest == "10\tnAck\thigh" && changes.at("pin10_nAck 1") >= 0) {
            waited.push_back(rest);
            continue;
        }
        const std::size_t number = rest.find('\t');
        const std::size_t signal = rest.find('\t', number + 1);
        changes.order.push_back(rest == "IRQ\t1"
                                    ? rest
                                    : "pin" + rest.substr(0, number) + "_" +
                                          rest.substr(number + 1, signal - number - 1) +
                                          (rest.ends_with("high") ? " 1" : " 0"));
        changes.times.push_back(std::llround(std::stod(line.substr(0, tab)) * 1e6));
    }
    EXPECT_EQ(waited, std::vector<std::string>{"10\tnAck\thigh"}) << r.out;
    ASSERT_FALSE(changes.order.empty()) << r.out;
    EXPECT_EQ(changes.order.back(), "IRQ\t1") << r.out;
    changes.order.pop_back();
    changes.times.pop_back();
    EXPECT_EQ(InHandshakeOrder(changes), kHandshake) << r.out;
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err; // the first line
};
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class RecordRunRefused : public testing::TestWithParam<Refusal> {};

// Refused before the port is made: the printer, which says at the end what
// it took whenever it was attached, says nothing.
TEST_P(RecordRunRefused, BeforeThePortIsOpened) {
    const Result r = runLptport(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), GetParam().err);
    EXPECT_EQ(r.err.find("printer received"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, RecordRunRefused,
    testing::Values(
        Refusal{"FileCannotBeMade",
                {"--virtual=printer", "--record=/no-such-folder-for-lptport/x.vcd", "out", "$378",
                 "01000001", "pulse", "$378", "1", "5us"},
                1,
                "lptport: Cannot write the recording to '/no-such-folder-for-lptport/x.vcd': the "
                "folder '/no-such-folder-for-lptport' does not exist.\n"},
        Refusal{"NoFile",
                {"--virtual=printer", "--record=", "out", "$378", "01000001"},
                2,
                "lptport: '--record' needs a FILE\n"},
        Refusal{"NoFileAtTheEnd",
                {"--virtual=printer", "--record"},
                2,
                "lptport: '--record' needs a FILE\n"},
        Refusal{"StandardOutput",
                {"--virtual=printer", "--record", "-", "out", "$378", "01000001"},
                2,
                "lptport: '--record' takes a FILE, not standard output, which carries the "
                "commands' output; --watch prints the run there\n"},
        Refusal{"AtThePrompt",
                {"--virtual=printer", "--watch", "-i"},
                2,
                "lptport: '--watch' follows a run of commands or a script (-f), not the prompt; "
                "at the prompt, use record or watch\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A script's lines are one run: one recording from its first line to its
// last.
TEST_F(Folder, AScriptIsOneRun) {
    const std::string script = folder + "/strobe.lpt";
    std::ofstream(script) << "out $378 01000001\npulse $378 1 5us\nwait $378 10 rising 10\n";
    const std::string file = folder + "/script.vcd";
    const Result r = runLptport({"--virtual=printer", "--record", file, "-f", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    EXPECT_EQ(InHandshakeOrder(After0(read)), kHandshake) << testing::PrintToString(read.events);
}

// --- Stopped ------------------------------------------------------------------

struct StopCase {
    const char* name;
    const char* last; // the run's last command, which the signal stops
    std::vector<std::string> arguments;
    const char* started; // what --watch shows, after D0 high, once it runs
    int signal;
    int exitCode; // as the run without --record would end
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedRunStopped : public Folder, public testing::WithParamInterface<StopCase> {};

// However the run ends, the recording is complete up to its end and put in
// place, the pin as the run left it, and the run's status is its own.
TEST_P(RecordedRunStopped, KeepsTheRecordingWhole) {
    const StopCase& c = GetParam();
    const std::string file = folder + "/stopped.vcd";
    std::vector<std::string> args{"--virtual", "--watch", "--record=" + file, "out", "$378",
                                  "00000001",  c.last};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    lpt::test::Running child(args);
    // Once D0 was seen high by --watch, the last command runs or is about to;
    // once --watch shows what it does, it runs.
    ASSERT_TRUE(child.readUntil(
        [&](const std::string& out) {
            const std::size_t high = out.find("\t2\tD0\thigh\n");
            return high != std::string::npos && out.find(c.started, high + 1) != std::string::npos;
        },
        std::chrono::seconds(30)))
        << child.out();
    child.signal(c.signal);
    const Result r = child.finish(std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find("\ninterrupts (IRQ 7): 0\n"), std::string::npos) << r.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"stopped.vcd", "stopped.vcd.gtkw"}));
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    std::vector<std::string> d0;
    for (const std::string& e : read.events)
        if (e.find(" pin2_D0 ") != std::string::npos)
            d0.push_back(e.substr(e.find(' ') + 1));
    // Low at the start, then high, and high at the end: a toggle puts it back.
    ASSERT_GE(d0.size(), 2U) << testing::PrintToString(read.events);
    EXPECT_EQ(d0.front(), "pin2_D0 0");
    EXPECT_EQ(d0[1], "pin2_D0 1");
    EXPECT_EQ(d0.back(), "pin2_D0 1");
    EXPECT_TRUE(read.events.back().ends_with(" end")) << read.events.back();
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordedRunStopped,
                         testing::Values(StopCase{"ToggleAsTheLastCommandSigterm",
                                                  "toggle",
                                                  {"$378", "2", "1ms"},
                                                  "\t2\tD0\tlow\n",
                                                  SIGTERM,
                                                  0},
                                         StopCase{"ToggleAsTheLastCommandSigint",
                                                  "toggle",
                                                  {"$378", "2", "1ms"},
                                                  "\t2\tD0\tlow\n",
                                                  SIGINT,
                                                  0},
                                         // Stopped before or in the sleep, the run ends as stopped.
                                         StopCase{
                                             "SleepSigterm", "sleep", {"100"}, "", SIGTERM, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// --- Every ending puts the pin back ---------------------------------------------

struct Ending {
    const char* name;
    std::vector<std::string> command; // drives pin 2 (D0) until stopped
    int signal;                       // 0: the reader of standard output goes away
    int exitCode;                     // when it exits by itself
    int endedBy;                      // the signal it ends by instead, or 0
};
void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class DrivenPinAtTheEnd : public Folder, public testing::WithParamInterface<Ending> {};

// Stopped while it drives the pin: the pin goes back low before the end, the
// recording of the run is complete and in place, and the program ends as the
// stop rules say: SIGINT and SIGTERM as ever, the others as the signal would.
TEST_P(DrivenPinAtTheEnd, IsPutBackAndRecorded) {
    const Ending& e = GetParam();
    const std::string file = folder + "/ended.vcd";
    std::vector<std::string> args{"--virtual", "--watch", "--record=" + file};
    args.insert(args.end(), e.command.begin(), e.command.end());
    lpt::test::Running child(args);
    // The readiness line: the pin was driven.
    ASSERT_TRUE(child.readUntil(
        [](const std::string& out) { return out.find("\t2\tD0\thigh\n") != std::string::npos; },
        std::chrono::seconds(60)))
        << child.out();
    if (e.signal == 0)
        child.closeOutput();
    else
        child.signal(e.signal);
    const Result r = child.finish(std::chrono::seconds(60));
    if (e.endedBy != 0) {
        EXPECT_EQ(r.signal, e.endedBy) << r.err;
    } else {
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exitCode, e.exitCode) << r.err;
    }
    EXPECT_NE(r.err.find("\ninterrupts (IRQ 7): 0\n"), std::string::npos) << r.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ended.vcd", "ended.vcd.gtkw"}));
    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(read.exitCode, 0) << testing::PrintToString(read.events);
    std::vector<std::string> d0;
    for (const std::string& event : read.events)
        if (event.find(" pin2_D0 ") != std::string::npos)
            d0.push_back(event.substr(event.find(' ') + 1));
    ASSERT_GE(d0.size(), 3U) << testing::PrintToString(read.events);
    EXPECT_EQ(d0[1], "pin2_D0 1");
    EXPECT_EQ(d0.back(), "pin2_D0 0") << "the pin was left driven";
    EXPECT_TRUE(read.events.back().ends_with(" end")) << read.events.back();
    // Where the reader stayed, it was told the pin went back.
    if (e.signal != 0) {
        EXPECT_TRUE(r.out.ends_with("\t2\tD0\tlow\n"))
            << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 200));
    }
}

const std::vector<std::string> kPulses{"pulse", "$378", "2", "1ms", "999999", "2ms"};
const std::vector<std::string> kToggle{"toggle", "$378", "2", "1ms"};

INSTANTIATE_TEST_SUITE_P(
    Stops, DrivenPinAtTheEnd,
    testing::Values(
        // A stopped pulse leaves work undone; a toggle without SECONDS ends so.
        Ending{"PulseSigint", kPulses, SIGINT, 1, 0},
        Ending{"PulseSigterm", kPulses, SIGTERM, 1, 0},
        Ending{"PulseSighup", kPulses, SIGHUP, 0, SIGHUP},
        Ending{"PulseSigquit", kPulses, SIGQUIT, 0, SIGQUIT},
        Ending{"PulseReaderGone", kPulses, 0, 0, SIGPIPE},
        Ending{"ToggleSigint", kToggle, SIGINT, 0, 0},
        Ending{"ToggleSigterm", kToggle, SIGTERM, 0, 0},
        Ending{"ToggleSighup", kToggle, SIGHUP, 0, SIGHUP},
        Ending{"ToggleSigquit", kToggle, SIGQUIT, 0, SIGQUIT},
        Ending{"ToggleReaderGone", kToggle, 0, 0, SIGPIPE}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A watch command in a watched run ---------------------------------------------

// Its changes are the run's: each once, on the run's axis, in time order
// with the run's own lines (the printer's answer to a strobe: Busy, nAck and
// the interrupt).
TEST(WatchARun, AWatchCommandsChangesAreTheRuns) {
    const Result r = runLptport({"--virtual=printer", "--watch", "out", "$378", "01000001", "set",
                                 "$37A", "0", "clr", "$37A", "0", "watch", "$378", "0.01"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream text(r.out);
    std::string line;
    // Once, at the run's start; watch adds no table of its own.
    std::map<std::string, std::string> level; // by pin, as last said
    for (int pin = 1; pin <= 17 && std::getline(text, line); ++pin) {
        ASSERT_TRUE(line.starts_with(std::to_string(pin) + "\t")) << line;
        level[std::to_string(pin)] = line.substr(line.rfind('\t') + 1);
    }
    double before = 0;
    int busy = 0, interrupts = 0;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string time, pin, signal, now;
        std::getline(fields, time, '\t');
        std::getline(fields, pin, '\t');
        ASSERT_TRUE(std::regex_match(time, std::regex("[0-9]+\\.[0-9]{6}"))) << r.out;
        EXPECT_GE(std::stod(time), before) << "out of order:\n" << r.out;
        before = std::stod(time);
        if (pin == "IRQ") {
            ++interrupts;
            continue;
        }
        std::getline(fields, signal, '\t');
        std::getline(fields, now, '\t');
        // A change said twice is no change the second time.
        EXPECT_NE(level[pin], now) << "said twice:\n" << r.out;
        level[pin] = now;
        busy += pin == "11";
    }
    EXPECT_EQ(busy, 2) << r.out; // high at the strobe, low after the answer
    EXPECT_EQ(interrupts, 1) << r.out;
}

namespace {

// The issue's run at a unit coarser than the whole run: the file ends at the
// run's end rounded up to the unit, and the summary counts the changes the
// unit hid, with a unit that would show them.
TEST_F(Folder, ACoarseUnitHidesChangesAndSaysSo) {
    const std::string file = folder + "/coarse.vcd";
    const Result r = runLptport({"--virtual", "--timescale=1s", "--record=" + file, "pulse", "$378",
                                 "2", "1ms", "20", "2ms"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("samples in ([0-9.]+) s"))) << r.err;
    const double seconds = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("\n   2 D0 +([0-9]+)\n"))) << r.err;
    const int written = std::stoi(m[1]);
    ASSERT_TRUE(std::regex_search(
        r.err, m,
        std::regex("hidden: ([0-9]+) changes in a unit \\(1 s\\) with another of the same "
                   "pin; the file has each pin's last level of a unit, "
                   "--timescale=([0-9]+)(ns|us|ms) would show them all\n")))
        << r.err;
    EXPECT_EQ(written + std::stoi(m[1]), 40) << r.err;
    // No coarser than a pulse, 1 ms.
    EXPECT_TRUE(m[3] != "ms" || std::stoi(m[2]) == 1) << r.err;

    const lpt::test::SigrokReading read = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(read.exitCode, 0);
    ASSERT_FALSE(read.events.empty());
    const auto last = static_cast<long long>(std::ceil(seconds));
    EXPECT_EQ(read.events.back(), std::to_string(std::max(last, 1LL)) + " end");
    // The save file zooms to the file's end, not the run's.
    EXPECT_EQ(ReadFile(file + ".gtkw"),
              lpt::vcd::GtkwaveSave(fs::absolute(file).string(),
                                    std::max(last, 1LL) * 1'000'000'000, {1'000'000'000}));
}

} // namespace

// A sleep inside a recorded run reads the inputs where it would sleep: as
// fast as the port answers without --rate, once a period at the run's fixed
// times with it, so that a rate really thins the readings.
struct Pace {
    const char* name;
    std::int64_t period;
    std::uint64_t fewest;
    std::uint64_t most;
};
void PrintTo(const Pace& p, std::ostream* os) {
    *os << p.name;
}
class RecordedSleep : public testing::TestWithParam<Pace> {};

TEST_P(RecordedSleep, ReadsAtTheRunsRate) {
    const Pace& pace = GetParam();
    const auto shared = std::make_shared<DrivenClock>();
    DrivenClock& clock = *shared;
    StringSink vcd;
    lpt::RunRecorder recorder(
        std::make_unique<lpt::VirtualBackend>(lpt::VirtualPrinter(shared)), 0, clock,
        {&vcd, lpt::vcd::Header{"", "test", "", lpt::vcd::kDefaultTimescale}, nullptr},
        pace.period);
    // Off the run's fixed times, as a command's sleep begins.
    clock.time += 300 * kUs;
    recorder.samplingClock().sleepUntil(clock.time + 10'000 * kUs);
    const lpt::Recording recording = recorder.finish();
    EXPECT_GE(recording.run.samples, pace.fewest);
    EXPECT_LE(recording.run.samples, pace.most);
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordedSleep,
                         testing::Values(
                             // Each look at the driven clock costs 1 us: thousands of readings.
                             Pace{"FullSpeed", 0, 2'000, 20'000},
                             // 10 ms at 1 ms: the run's first reading, the sleep's first, one
                             // at each of the ten fixed times it spans, one at its end and the
                             // recording's last.
                             Pace{"OneMillisecond", 1'000 * kUs, 14, 14},
                             Pace{"TwoMilliseconds", 2'000 * kUs, 9, 9}),
                         [](const auto& info) { return std::string(info.param.name); });
