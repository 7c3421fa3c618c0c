// The self-test against the virtual port's plug model, with faults put in
// on purpose, and against ports that fail or are stopped half-way.

#include "SelfTest.h"

#include "PortError.h"
#include "RegisterPortIo.h"
#include "VirtualBackend.h"
#include "VirtualPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace lpt;
using selftest::Verdict;

namespace {

// The control register is two above the data register; the status register between them is written
// as kData + 1 below.
constexpr std::int32_t kData = 0x378, kControl = 0x37A;

// Replaces the settling wait by nothing, so that the many runs below take no real time. The other
// hooks keep their defaults, and a test that needs one sets it on the returned object.
selftest::Hooks NoWait() {
    selftest::Hooks hooks;
    hooks.wait = [](std::chrono::microseconds) {};
    return hooks;
}

// There is no default label, so a compiler that warns about unhandled enumerators will point here
// when a Verdict is added. Erratic leaves the switch for the final return, which gives every path
// a value.
std::string Word(Verdict v) {
    switch (v) {
    case Verdict::Ok:
        return "ok";
    case Verdict::StuckHigh:
        return "stuck high";
    case Verdict::StuckLow:
        return "stuck low";
    case Verdict::Inverted:
        return "inverted";
    case Verdict::FollowsOther:
        return "follows";
    case Verdict::ShortedTo:
        return "shorted to";
    case Verdict::NoConnection:
        return "no connection";
    case Verdict::Erratic:
        break;
    }
    return "erratic";
}

// "2-15 shorted to 3": the pair, its verdict and the other line's pin.
std::vector<std::string> VerdictLines(const selftest::Result& result) {
    std::vector<std::string> lines;
    for (const selftest::PairResult& r : result.pairs) {
        std::string line = wiring::Format({r.pair}) + " " + Word(r.verdict);
        // A second line is named only when the verdict involves one, so a sound pair reads just
        // "2-15 ok".
        if (r.other != nullptr)
            line += " " + std::to_string(r.other->number);
        lines.push_back(line);
    }
    return lines;
}

// The wiring of the plug and the wiring tested are separate fields, so that a plug can be sound in
// itself and still be the wrong one for the test.
struct FaultCase {
    const char* name;
    std::string plug; // the plug's wiring; empty: nothing fitted
    std::vector<PlugFault> faults;
    std::string tested; // the wiring the test is run with
    std::vector<std::string> verdicts;
    bool noPlug = false;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfTestVerdicts : public testing::TestWithParam<FaultCase> {};

TEST_P(SelfTestVerdicts, NameTheFaultAndItsPins) {
    const FaultCase& c = GetParam();
    // With an empty wiring the port gets a default-constructed plug and the row's faults are not
    // used.
    auto io = OpenVirtualPort(c.plug.empty() ? VirtualPlug()
                                             : VirtualPlug(wiring::Parse(c.plug), c.faults));
    const selftest::Result result = selftest::Run(*io, kData, wiring::Parse(c.tested), NoWait());
    EXPECT_EQ(VerdictLines(result), c.verdicts);
    EXPECT_EQ(result.noPlug, c.noPlug);
    EXPECT_FALSE(result.stopped);
    // The overall result is derived from the expected lines instead of being a column of its own:
    // a run passes only if every pair is ok and a plug was found. The space in " ok" makes it
    // match as a whole word.
    const bool allOk =
        std::ranges::all_of(c.verdicts, [](const std::string& v) { return v.ends_with(" ok"); });
    EXPECT_EQ(result.passed(), allOk && !c.noPlug);
}

using F = PlugFault;
const std::string kStandard = "standard";
const std::string kMixed = "2-15,14-3,16-9,1-10"; // both phases, data and control drivers
// Builds the expected lines for the standard plug with one pair at fault. The index, 0 to 4, picks
// the pair. The first five characters, such as "4-12 ", are kept and the verdict replaces "ok":
// index 2 with "no connection" gives "4-12 no connection". This relies on every pair's text being
// four characters long.
std::vector<std::string> StandardWith(int index, const std::string& verdict) {
    std::vector<std::string> v{"2-15 ok", "3-13 ok", "4-12 ok", "5-10 ok", "6-11 ok"};
    v[static_cast<std::size_t>(index)] = v[static_cast<std::size_t>(index)].substr(0, 5) + verdict;
    return v;
}

// The expected lines follow the order of the wiring tested, not pin order, as "6-11,3-13" shows.
// For a short or a swap the number at the end is the other driving pin, even when the sensing ends
// are joined: with 10 and 11 shorted, pair 5-10 names 6. A wrong wiring shows up the same way: the
// standard plug joins 10 to 5, so testing 1-10 finds that 10 follows 5. Cutting every wire gives
// the same result as fitting no plug, including noPlug.
INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestVerdicts,
    testing::Values(
        FaultCase{"StandardPlug",
                  kStandard,
                  {},
                  kStandard,
                  {"2-15 ok", "3-13 ok", "4-12 ok", "5-10 ok", "6-11 ok"}},
        FaultCase{"NothingFitted",
                  "",
                  {},
                  kStandard,
                  {"2-15 no connection", "3-13 no connection", "4-12 no connection",
                   "5-10 no connection", "6-11 no connection"},
                  true},
        FaultCase{"EveryWireCut",
                  kStandard,
                  {F::Missing(2), F::Missing(3), F::Missing(4), F::Missing(5), F::Missing(6)},
                  kStandard,
                  {"2-15 no connection", "3-13 no connection", "4-12 no connection",
                   "5-10 no connection", "6-11 no connection"},
                  true},
        FaultCase{"MixedPlug", kMixed, {}, kMixed, {"2-15 ok", "14-3 ok", "16-9 ok", "1-10 ok"}},
        FaultCase{"PartOfThePlug", kStandard, {}, "6-11,3-13", {"6-11 ok", "3-13 ok"}},
        // The status pin's end held high: the data pin reads high too.
        FaultCase{"StuckHighAtSense",
                  kStandard,
                  {F::StuckHigh(15)},
                  kStandard,
                  StandardWith(0, "stuck high")},
        FaultCase{"StuckHighAtDrive",
                  kStandard,
                  {F::StuckHigh(5)},
                  kStandard,
                  StandardWith(3, "stuck high")},
        FaultCase{
            "StuckLow", kStandard, {F::StuckLow(13)}, kStandard, StandardWith(1, "stuck low")},
        FaultCase{
            "StuckLowBusy", kStandard, {F::StuckLow(11)}, kStandard, StandardWith(4, "stuck low")},
        FaultCase{"StuckLowDataSense",
                  kMixed,
                  {F::StuckLow(3)},
                  kMixed,
                  {"2-15 ok", "14-3 stuck low", "16-9 ok", "1-10 ok"}},
        FaultCase{"MissingWire",
                  kStandard,
                  {F::Missing(12)},
                  kStandard,
                  StandardWith(2, "no connection")},
        FaultCase{"MissingWireToData",
                  kMixed,
                  {F::Missing(9)},
                  kMixed,
                  {"2-15 ok", "14-3 ok", "16-9 no connection", "1-10 ok"}},
        // A control pin cannot be read back: high at the input, cause unknown.
        FaultCase{"StuckHighBehindControl",
                  kMixed,
                  {F::StuckHigh(10)},
                  kMixed,
                  {"2-15 ok", "14-3 ok", "16-9 ok", "1-10 no connection"}},
        FaultCase{"Inverted", kStandard, {F::Inverted(11)}, kStandard, StandardWith(4, "inverted")},
        FaultCase{"InvertedDataSense",
                  kMixed,
                  {F::Inverted(9)},
                  kMixed,
                  {"2-15 ok", "14-3 ok", "16-9 inverted", "1-10 ok"}},
        FaultCase{"DataLinesShorted",
                  kStandard,
                  {F::Shorted(2, 3)},
                  kStandard,
                  {"2-15 shorted to 3", "3-13 shorted to 2", "4-12 ok", "5-10 ok", "6-11 ok"}},
        // A short where high wins: the sensing pins follow the OR of the two.
        FaultCase{"DataLinesShortedHighWins",
                  kStandard,
                  {F::ShortedHighWins(2, 3)},
                  kStandard,
                  {"2-15 shorted to 3", "3-13 shorted to 2", "4-12 ok", "5-10 ok", "6-11 ok"}},
        FaultCase{"StatusPinsShorted",
                  kStandard,
                  {F::Shorted(10, 11)},
                  kStandard,
                  {"2-15 ok", "3-13 ok", "4-12 ok", "5-10 shorted to 6", "6-11 shorted to 5"}},
        // D5 is in no pair but walks too, so the short is found.
        FaultCase{"ShortToAFreeLine",
                  kStandard,
                  {F::Shorted(4, 7)},
                  kStandard,
                  StandardWith(2, "shorted to 7")},
        FaultCase{"ControlLinesShorted",
                  kMixed,
                  {F::Shorted(14, 16)},
                  kMixed,
                  {"2-15 ok", "14-3 shorted to 16", "16-9 shorted to 14", "1-10 ok"}},
        FaultCase{"DataShortedToControl",
                  kMixed,
                  {F::Shorted(2, 1)},
                  kMixed,
                  {"2-15 shorted to 1", "14-3 ok", "16-9 ok", "1-10 shorted to 2"}},
        // Two wires swapped in the plug.
        FaultCase{"SwappedWires",
                  "2-13,3-15,4-12,5-10,6-11",
                  {},
                  kStandard,
                  {"2-15 follows 3", "3-13 follows 2", "4-12 ok", "5-10 ok", "6-11 ok"}},
        FaultCase{"WireOnAFreeLine",
                  "9-15,3-13,4-12,5-10,6-11",
                  {},
                  kStandard,
                  StandardWith(0, "follows 9")},
        FaultCase{"SwappedControlWires",
                  "14-9,16-3",
                  {},
                  "14-3,16-9",
                  {"14-3 follows 16", "16-9 follows 14"}},
        // The standard plug tested as another wiring.
        FaultCase{"WrongWiringGiven", kStandard, {}, "2-15,1-10", {"2-15 ok", "1-10 follows 5"}},
        // Three lines bridged together follow no single line, nor any two.
        FaultCase{"ThreeLinesBridged",
                  kStandard,
                  {F::Shorted(2, 3), F::Shorted(3, 4)},
                  kStandard,
                  {"2-15 erratic", "3-13 erratic", "4-12 erratic", "5-10 ok", "6-11 ok"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads of inputs only after the patterns have stood for the settling time.
class Log : public PortIo {
public:
    // Keeps a reference only, so the wrapped port has to outlive this object.
    explicit Log(PortIo& inner) : inner_(inner) {}
    // Holds "write", "read" and, when a test's wait hook adds it, "wait", in the order they
    // happened.
    std::vector<std::string> events;

    std::int32_t IsDriverInstalled() override { return inner_.IsDriverInstalled(); }
    void PortOut(std::int32_t p, std::int32_t v) override {
        // Recorded before the call is passed on, so the entry is there even if the wrapped port
        // throws.
        events.push_back("write");
        inner_.PortOut(p, v);
    }
    std::int32_t PortIn(std::int32_t p) override {
        events.push_back("read");
        return inner_.PortIn(p);
    }
    // The bit and shift calls go straight to the wrapped port and leave no event; only PortOut and
    // PortIn are logged.
    void SetPortBit(std::int32_t p, std::int32_t b) override { inner_.SetPortBit(p, b); }
    void ClrPortBit(std::int32_t p, std::int32_t b) override { inner_.ClrPortBit(p, b); }
    void NotPortBit(std::int32_t p, std::int32_t b) override { inner_.NotPortBit(p, b); }
    std::int32_t GetPortBit(std::int32_t p, std::int32_t b) override {
        return inner_.GetPortBit(p, b);
    }
    void RightPortShift(std::int32_t p, std::int32_t f) override { inner_.RightPortShift(p, f); }
    void LeftPortShift(std::int32_t p, std::int32_t f) override { inner_.LeftPortShift(p, f); }
    std::string DriverDetail() override { return inner_.DriverDetail(); }
    std::int32_t PortBase(std::int32_t a) override { return inner_.PortBase(a); }
    const std::vector<PortInfo>& Ports() const override { return inner_.Ports(); }

private:
    PortIo& inner_;
};

TEST(SelfTest, ReadsOnlyAfterEachPatternHasSettled) {
    auto port = OpenVirtualPort(VirtualPlug::Loopback());
    Log io(*port);
    selftest::Hooks hooks;
    // The hook writes into the same list as the port, which puts the waits in sequence with the
    // reads and writes around them.
    hooks.wait = [&](std::chrono::microseconds d) {
        EXPECT_EQ(d, selftest::kSettle);
        io.events.push_back("wait");
    };
    EXPECT_TRUE(selftest::Run(io, kData, wiring::Standard(), hooks).passed());
    EXPECT_EQ(selftest::kSettle, std::chrono::microseconds(10));
    // True from a write until the next wait. A read in that state fails, whichever register it is
    // for, since the events do not tell registers apart. Reads before the first write are allowed,
    // and so are writes at the end that no read follows.
    bool written = false;
    int waits = 0;
    for (const std::string& e : io.events) {
        if (e == "write")
            written = true;
        else if (e == "wait")
            written = false, ++waits;
        else
            EXPECT_FALSE(written) << "an input read before the pattern settled";
    }
    // All low, all high, then each of the eight data lines alone high and alone low.
    EXPECT_EQ(waits, 2 + 2 * 8);
}

// Like the emulated port of the end-to-end test: nAck and Busy change from
// one status read to the next, whatever is driven.
class Handshaking : public Log {
public:
    using Log::Log;
    // Flips bits 6 and 7, nAck and Busy, on the first, third and every later odd read of the
    // status register. The counter is advanced only after the address has matched, so reads of
    // other registers do not disturb the alternation.
    std::int32_t PortIn(std::int32_t p) override {
        const std::int32_t value = Log::PortIn(p);
        return p == kData + 1 && (++reads_ % 2) != 0 ? value ^ 0xC0 : value;
    }

private:
    int reads_ = 0;
};

TEST(SelfTest, InputsThatChangeOnTheirOwnFollowNoOutput) {
    // No plug is fitted, so the three steady inputs show no connection. The two changing ones are
    // erratic, which must not be taken as a sign of a plug: noPlug stays true.
    auto port = OpenVirtualPort();
    Handshaking io(*port);
    const selftest::Result r = selftest::Run(io, kData, wiring::Standard(), NoWait());
    EXPECT_EQ(VerdictLines(r),
              (std::vector<std::string>{"2-15 no connection", "3-13 no connection",
                                        "4-12 no connection", "5-10 erratic", "6-11 erratic"}));
    EXPECT_TRUE(r.noPlug);
}

// A data pin wired to a control pin: while the data lines drive, the two
// ends of that wire must not be driven to opposite levels. Only learning the
// latch of data lines that were inputs may make them meet for a moment.
class Contention : public Log {
public:
    // The wiring is held by value, while the wrapped port is only referenced, as in Log.
    Contention(PortIo& inner, wiring::Wiring wires) : Log(inner), wires_(std::move(wires)) {}
    // Checks the wires after each write, not just at the end of a pattern, because a conflict
    // between two writes would be gone by then. The write goes through first and the registers are
    // then read back to see what the pins carry.
    void PortOut(std::int32_t p, std::int32_t v) override {
        Log::PortOut(p, v);
        // Checking starts with the first write to the data register. Until then the latch still
        // holds what the caller left there, which is the moment of conflict the test allows.
        dataWritten_ = dataWritten_ || p == kData;
        const connector::Registers r{.data = static_cast<std::uint8_t>(PortIn(kData)),
                                     .control = static_cast<std::uint8_t>(PortIn(kControl))};
        // With the direction bit set the data lines are inputs and drive nothing, so no wire has
        // two drivers.
        if (!dataWritten_ || (r.control & connector::kDataDirectionIn) != 0)
            return;
        // Only pairs that sense on a data pin have an output at both ends. For 14-3, control bit 1
        // set pulls pin 14 low, so D1 has to be 0 at that time.
        for (const wiring::Pair& pair : wires_)
            if (pair.sensesOnData() &&
                connector::IsHigh(*pair.drive, r) != connector::IsHigh(*pair.sense, r))
                ADD_FAILURE() << "outputs fight on " << wiring::Format({pair}) << " after write "
                              << events.size();
    }

private:
    wiring::Wiring wires_;
    bool dataWritten_ = false;
};

TEST(SelfTest, NeverDrivesAWireFromBothEnds) {
    const wiring::Wiring mixed = wiring::Parse("2-15,14-3,16-9,1-10");
    // nAutoFd and nInit high; D1 and D7 high as they are, or low in the
    // latch while the data lines are inputs.
    for (const auto& [data, control] : {std::pair{0x82, 0x0C}, {0x00, 0x2C}}) {
        auto port = OpenVirtualPort(VirtualPlug(mixed));
        // The starting state is written to the port directly, not through the checker, so it
        // counts neither as a data write nor as a conflict.
        port->PortOut(kData, data);
        port->PortOut(kControl, control);
        Contention io(*port, mixed);
        EXPECT_TRUE(selftest::Run(io, kData, mixed, NoWait()).passed());
    }
}

// A port that fails its Nth operation once, as a real one may on a
// disconnect, and works again afterwards.
class FailOnce : public Log {
public:
    // Operations are numbered from 1, so a failAt of 0 never fails and the object merely counts.
    FailOnce(PortIo& inner, int failAt) : Log(inner), failAt_(failAt) {}
    void PortOut(std::int32_t p, std::int32_t v) override {
        // Counting comes first: the operation that fails reaches neither the log nor the port, and
        // the registers stay as they were.
        count();
        Log::PortOut(p, v);
    }
    std::int32_t PortIn(std::int32_t p) override {
        count();
        return Log::PortIn(p);
    }
    // Counts PortOut and PortIn calls together, including the one that fails.
    int operations = 0;

private:
    void count() {
        // Tested for equality, not for "at least", so that the next operation succeeds and the
        // registers can be put back.
        if (++operations == failAt_)
            throw PortError("port gone for a moment");
    }
    int failAt_;
};

struct Before {
    const char* name;
    std::uint8_t data;
    std::uint8_t control; // bits 0-5
    std::string wiring;
};
void PrintTo(const Before& c, std::ostream* os) {
    *os << c.name;
}

class PutsBack : public testing::TestWithParam<Before> {
protected:
    // A plug wired as tested, so data pins that sense meet their control pins.
    VirtualBackend* backend = new VirtualBackend(VirtualPlug(wiring::Parse(GetParam().wiring)));
    // The port owns the backend; the raw pointer is kept to read the latch and is valid while the
    // port lives. Members are initialised in the order they are declared, so the backend must stay
    // above this one.
    std::unique_ptr<PortIo> port =
        std::make_unique<RegisterPortIo>(std::unique_ptr<RegisterBackend>(backend));

    // GoogleTest calls this before each test, and the tests call it again between runs so that
    // every run starts from the same registers.
    void SetUp() override {
        port->PortOut(kData, GetParam().data);
        port->PortOut(kControl, GetParam().control);
    }

    // Bits 6 and 7 of the control register read as 1 here, hence the 0xC0. The latch is taken from
    // the backend because the data register shows the pins, not the latch, while the lines are
    // inputs.
    void ExpectAsBefore() {
        EXPECT_EQ(port->PortIn(kControl), 0xC0 | GetParam().control);
        EXPECT_EQ(backend->latch(), GetParam().data);
    }

    // Counts the reads and writes of an undisturbed run, which gives the range of operations the
    // failure test has to go through.
    int OperationsOfAWholeRun() {
        FailOnce io(*port, 0);
        selftest::Run(io, kData, wiring::Parse(GetParam().wiring), NoWait());
        return io.operations;
    }
};

// Repeats the whole self-test once for each operation it makes, with that operation failing, and
// checks the registers after every run. It relies on each run making the same sequence of
// operations from the same start.
TEST_P(PutsBack, WhenAnyOperationFails) {
    const int total = OperationsOfAWholeRun();
    ExpectAsBefore();
    // Comes after the check, so that a counting run that left the registers changed is reported
    // and not covered up.
    SetUp();
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(total));
        FailOnce io(*port, n);
        bool threw = false;
        try {
            selftest::Run(io, kData, wiring::Parse(GetParam().wiring), NoWait());
        } catch (const PortError&) {
            threw = true;
        }
        // A failed write that puts a register back is tried again; any
        // other failure ends the test with the error.
        const bool restoring = n > total - 2;
        EXPECT_EQ(threw, !restoring);
        ExpectAsBefore();
        SetUp();
    }
}

// Stops at the first pattern, then at the second, and so on until a run finishes before its stop
// comes up. No pattern count has to be known: with 18 patterns, the run with stopAt 19 is the one
// that completes.
TEST_P(PutsBack, WhenStoppedBetweenAnyTwoPatterns) {
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stop at pattern " + std::to_string(stopAt));
        int asked = 0;
        selftest::Hooks hooks = NoWait();
        // True only on the question numbered stopAt, so one request has to be enough to end the
        // run.
        hooks.stopRequested = [&] { return ++asked == stopAt; };
        const selftest::Result r =
            selftest::Run(*port, kData, wiring::Parse(GetParam().wiring), hooks);
        // The registers must be back whether the run was stopped or went to its end.
        ExpectAsBefore();
        SetUp();
        if (!r.stopped) {
            // The very first request must already have stopped a run; otherwise the loop would end
            // at 1 without testing a stop.
            EXPECT_GT(stopAt, 1);
            EXPECT_EQ(asked, stopAt - 1); // asked before every pattern, then done
            break;
        }
        // A stopped run gives no verdicts at all, not partial ones, and an empty list must not
        // count as a pass.
        EXPECT_TRUE(r.pairs.empty());
        EXPECT_FALSE(r.passed());
    }
}

// Passes the status register's address, so the run has to find the port's base from it before it
// saves and restores the right registers.
TEST_P(PutsBack, AfterAWholeRun) {
    EXPECT_TRUE(
        selftest::Run(*port, kData + 1, wiring::Parse(GetParam().wiring), NoWait()).pairs.size() >
        0);
    ExpectAsBefore();
}

// Bit 5 of the control value decides whether the data lines start as inputs: it is set in 0x2E and
// 0x3A and clear in the others. 0x1A is 0x3A without it, so there nAutoFd and nInit are low
// against D1 and D7 that are driven high, and the registers must come back just so.
INSTANTIATE_TEST_SUITE_P(
    Table, PutsBack,
    testing::Values(Before{"IdlePort", 0x00, 0x0C, "standard"},
                    Before{"InterruptAndLinesSet", 0xA5, 0x1B, "standard"},
                    // The latch is not what the data register reads while the lines are inputs.
                    Before{"DataLinesInputs", 0x5A, 0x2E, "standard"},
                    Before{"BothPhases", 0x3C, 0x15, "2-15,14-3,16-9,1-10"},
                    // nAutoFd and nInit low against D1 and D7 high in the latch.
                    Before{"BothPhasesDataIn", 0x82, 0x3A, "2-15,14-3,16-9,1-10"},
                    Before{"ControlPullsDataLines", 0x82, 0x1A, "2-15,14-3,16-9,1-10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfTest, RefusesAnAddressOfNoPort) {
    auto io = OpenVirtualPort(VirtualPlug::Loopback());
    EXPECT_THROW(selftest::Run(*io, 0x400, wiring::Standard(), NoWait()), PortError);
}

} // namespace

namespace {

// --- The interrupt: each rising edge of nAck the test causes must raise one ----

using Outcome = selftest::InterruptCheck::Outcome;

// Describes the plug, whether the port has an interrupt, and what should be concluded. The outcome
// and the overall pass are separate, because an interrupt that cannot be checked is not a failure.
struct InterruptVerdictCase {
    const char* name;
    std::string wiring;
    std::vector<PlugFault> faults;
    bool withIrq;
    int lost; // interrupts the port loses on the way to the program
    Outcome outcome;
    bool passed;
};
void PrintTo(const InterruptVerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class InterruptVerdict : public testing::TestWithParam<InterruptVerdictCase> {};

TEST_P(InterruptVerdict, ComesFromTheEdgesAndTheInterruptsThatArrived) {
    const InterruptVerdictCase& c = GetParam();
    auto owned =
        std::make_unique<VirtualBackend>(VirtualPlug(wiring::Parse(c.wiring), c.faults), c.withIrq);
    // Needed after the move, because the interrupt hook takes its counts directly from the
    // backend.
    VirtualBackend& backend = *owned;
    RegisterPortIo io(std::move(owned));
    selftest::Hooks hooks = NoWait();
    // A copy, as the hook counts it down while the row's own value is needed again for the
    // expected total.
    int lost = c.lost;
    std::vector<std::chrono::milliseconds> waits;
    // Without an interrupt the hook stays unset.
    if (c.withIrq)
        hooks.interrupts = [&](std::chrono::milliseconds wait) -> std::uint64_t {
            waits.push_back(wait);
            // Takes what is pending with no real wait; the time asked for has only been noted
            // above.
            std::uint64_t n = backend.takeInterrupts(0);
            // Drops interrupts until the row's number is used up. With one to lose and one pending
            // the hook returns 0, and later calls return their full count. What cannot be dropped
            // now is carried over to the next call.
            for (; lost > 0 && n > 0; --lost)
                --n;
            return n;
        };
    const selftest::Result r = selftest::Run(io, kData, wiring::Parse(c.wiring), hooks);
    EXPECT_EQ(r.interrupt.outcome, c.outcome);
    EXPECT_EQ(r.passed(), c.passed);
    // The counts are checked only for outcomes in which edges were compared with interrupts.
    if (c.outcome == Outcome::Ok || c.outcome == Outcome::NoneArrived ||
        c.outcome == Outcome::SomeMissing) {
        EXPECT_GT(r.interrupt.edges, 0);
        // With 8 edges and 1 interrupt lost, 7 should have arrived. NoneArrived expects 0 instead,
        // since there the plug raises none and the row's lost count stays 0.
        const auto due = static_cast<std::uint64_t>(r.interrupt.edges - c.lost);
        EXPECT_EQ(r.interrupt.arrived, c.outcome == Outcome::NoneArrived ? 0 : due);
    }
    // A late interrupt is waited for only when one is missing.
    const bool waited = std::ranges::any_of(waits, [](auto w) { return w.count() > 0; });
    EXPECT_EQ(waited, c.outcome == Outcome::NoneArrived || c.outcome == Outcome::SomeMissing);
}

// NoIrq and NotWired pass, as the wires themselves are sound and nothing contradicts the
// interrupt. WireFaulty fails together with the pair at nAck, without putting the blame on the
// interrupt. The edge may come from a data pin (5-10) or a control pin (1-10).
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptVerdict,
    testing::Values(
        InterruptVerdictCase{"Ok", "standard", {}, true, 0, Outcome::Ok, true},
        InterruptVerdictCase{"ControlPinToNAck", "1-10", {}, true, 0, Outcome::Ok, true},
        InterruptVerdictCase{"NeverArrives",
                             "standard",
                             {PlugFault::NoInterrupt()},
                             true,
                             0,
                             Outcome::NoneArrived,
                             false},
        InterruptVerdictCase{"OneLost", "5-10", {}, true, 1, Outcome::SomeMissing, false},
        InterruptVerdictCase{
            "PortWithoutIrqIsNoFailure", "standard", {}, false, 0, Outcome::NoIrq, true},
        InterruptVerdictCase{"NAckNotWired", "2-15,3-13", {}, true, 0, Outcome::NotWired, true},
        InterruptVerdictCase{"NAckWireCut",
                             "standard",
                             {PlugFault::Missing(10)},
                             true,
                             0,
                             Outcome::WireFaulty,
                             false},
        InterruptVerdictCase{"NAckStuckLow",
                             "5-10",
                             {PlugFault::StuckLow(10)},
                             true,
                             0,
                             Outcome::WireFaulty,
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
