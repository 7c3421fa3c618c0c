#include "LiveReader.h"
#include "FakePorts.h"

#include "PortError.h"
#include "RegisterPortIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lpt;
using connector::PinSet;
using Outcome = LiveReader::Reading::Outcome;

namespace {

// Two ports shared with other programs, as ppdev shares them: a claim can be
// refused, reads can fail, and the kernel counts interrupts.
class SharedPorts final : public test::FakePorts {
public:
    SharedPorts() : FakePorts({0x378, 0x278}) {}
    std::string holder;                 // non-empty: another program holds the ports
    std::optional<std::uint64_t> total; // the kernel's count for either port
    Channel irq = Channel::Of(7);
    std::vector<std::string> log; // claims, releases, devices kept open
    bool claimedNow = false;

    // A read failing with `error`, as ppdev's would.
    void failReads(int error) {
        readError = PortError("parport0 ($0378): reading failed.", SystemErrorCode(error));
    }

    PortFacts facts(std::size_t) const override {
        PortFacts f;
        f.irq = irq;
        return f;
    }
    std::optional<std::uint64_t> interruptTotal(std::size_t) const override { return total; }
    bool shares() const override { return true; }
    bool claimed(std::size_t) const override { return claimedNow; }
    void claim(std::size_t port, Wait wait) override {
        log.push_back("claim " + std::to_string(port) +
                      (wait == Wait::Never ? " at once" : " waiting"));
        if (!holder.empty())
            throw PortBusy("parport0 ($0378) is held by another program (" + holder + ").", holder);
        claimedNow = true;
    }
    void release(std::size_t port) override {
        log.push_back("release " + std::to_string(port));
        claimedNow = false;
    }
    void keepOpenOnly(std::optional<std::size_t> port) override {
        log.push_back(port ? "keep " + std::to_string(*port) : "keep none");
    }
};

class Reader : public testing::Test {
protected:
    SharedPorts* ports = nullptr;
    std::unique_ptr<RegisterPortIo> io = [this] {
        auto backend = std::make_unique<SharedPorts>();
        ports = backend.get();
        return std::make_unique<RegisterPortIo>(std::move(backend));
    }();
};

PinSet AllSignalPins() {
    PinSet all;
    for (int n = 1; n <= connector::kSignalPins; ++n)
        all.insert(n);
    return all;
}

} // namespace

// Each reading claims the port without waiting and lets it go: between
// readings another program can have it. While live, the device of the port
// read stays open, and leaving live or the reader lets go of it.
TEST_F(Reader, ClaimsForEachReadingAndKeepsTheDeviceOpenOnlyWhileLive) {
    {
        LiveReader reader(*io);
        reader.choose(0x278);
        reader.setLive(true);
        ASSERT_EQ(reader.read().outcome, Outcome::Read);
        ASSERT_EQ(reader.read().outcome, Outcome::Read);
        EXPECT_FALSE(ports->claimedNow);
        EXPECT_EQ(ports->log, (std::vector<std::string>{"keep 1", "claim 1 at once", "release 1",
                                                        "keep 1", "claim 1 at once", "release 1"}));
        ports->log.clear();
        reader.setLive(false);
        EXPECT_EQ(ports->log, std::vector<std::string>{"keep none"});
        ports->log.clear();
        ASSERT_EQ(reader.read().outcome, Outcome::Read);
        EXPECT_EQ(ports->log, (std::vector<std::string>{"claim 1 at once", "release 1"}))
            << "not live: nothing kept open";
        reader.setLive(true);
        ports->log.clear();
    }
    EXPECT_EQ(ports->log, std::vector<std::string>{"keep none"}) << "the reader let go at its end";
}

// A held port is a skipped reading, not a failure: it names the holder when
// one is known, reads nothing, and the pins keep the last reading.
struct HeldCase {
    const char* name;
    std::string holder; // another program's, as the kernel names it
    bool ownWork;       // this program's own command has the port
    std::string shown;  // the holder the reading names
};

class HeldPort : public Reader, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldPort, IsASkippedReadingThatNamesTheHolder) {
    bool ownWork = false;
    LiveReader reader(*io, [&] { return ownWork; });
    reader.choose(0x378);
    ASSERT_EQ(reader.read().outcome, Outcome::Read);
    const connector::Registers before = *reader.pins().registers();

    ports->holder = GetParam().holder;
    ownWork = GetParam().ownWork;
    ports->regs[0].status = 0x00; // what a reading would see now
    const LiveReader::Reading reading = reader.read();
    EXPECT_EQ(reading.outcome, Outcome::Held);
    EXPECT_EQ(reading.holder, GetParam().shown);
    EXPECT_TRUE(reading.changed.empty());
    EXPECT_EQ(reader.pins().registers()->status, before.status);
    EXPECT_FALSE(ports->claimedNow);

    ports->holder.clear();
    ownWork = false;
    const LiveReader::Reading after = reader.read();
    EXPECT_EQ(after.outcome, Outcome::Read);
    EXPECT_FALSE(after.changed.empty()) << "the next reading shows what changed meanwhile";
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldPort,
                         testing::Values(HeldCase{"AnotherProgram", "ppdev3.0", false, "ppdev3.0"},
                                         HeldCase{"UnnamedHolder", "?", false, "?"},
                                         HeldCase{"OwnCommand", "", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed read passes on; the port is let go all the same, the pins keep the
// last reading, and the error tells whether the port itself is gone.
struct FailureCase {
    const char* name;
    int error;
    bool gone;
};

class FailedRead : public Reader, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRead, PassesOnAndLetsGoOfThePort) {
    LiveReader reader(*io);
    reader.choose(0x378);
    reader.setLive(true);
    ASSERT_EQ(reader.read().outcome, Outcome::Read);
    ports->failReads(GetParam().error);
    try {
        reader.read();
        FAIL() << "the failed read was not passed on";
    } catch (const std::exception& e) {
        EXPECT_EQ(PortGone(e), GetParam().gone) << e.what();
    }
    EXPECT_FALSE(ports->claimedNow);
    EXPECT_EQ(ports->log.back(), "release 0");
    EXPECT_TRUE(reader.pins().registers().has_value());
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedRead,
                         testing::Values(FailureCase{"Io", EIO, false},
                                         FailureCase{"DriverRemoved", ENODEV, true},
                                         FailureCase{"NoDevice", ENXIO, true},
                                         FailureCase{"DeviceFileGone", ENOENT, true},
                                         FailureCase{"Interrupted", EINTR, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortGone, OnlyForTheSystemsReasons) {
    EXPECT_FALSE(PortGone(std::runtime_error("no")));
    EXPECT_FALSE(PortGone(PortError("no errno")));
    EXPECT_FALSE(PortGone(PortError("generic", std::error_code(ENODEV, std::generic_category()))))
        << "an errno only counts as the system's";
}

// The interrupts since the view chose the port, counted from the kernel's
// total then; nothing where they cannot be known.
TEST_F(Reader, CountsInterruptsFromWhenThePortWasChosen) {
    LiveReader reader(*io);
    ports->total = 100;
    reader.choose(0x378);
    EXPECT_EQ(reader.irq(), Channel::Of(7));
    EXPECT_EQ(reader.interruptsSinceStart(), 0u);
    ports->total = 103;
    EXPECT_EQ(reader.interruptsSinceStart(), 3u);
    ports->holder = "ppdev3.0";
    EXPECT_EQ(reader.read().outcome, Outcome::Held);
    ports->total = 105;
    EXPECT_EQ(reader.interruptsSinceStart(), 5u) << "the kernel counts them whoever holds the port";

    reader.choose(0x278);
    EXPECT_EQ(reader.interruptsSinceStart(), 0u) << "another port counts from its choice";
    ports->total = 2;
    EXPECT_EQ(reader.interruptsSinceStart(), std::nullopt) << "a count that went back";
    ports->total.reset();
    EXPECT_EQ(reader.interruptsSinceStart(), std::nullopt) << "a total the kernel did not give";
}

TEST_F(Reader, CountsNoInterruptsWithoutAnIrq) {
    ports->total = 50;
    ports->irq = Channel::NoChannel();
    LiveReader reader(*io);
    reader.choose(0x378);
    ports->total = 60;
    EXPECT_EQ(reader.irq().state, Channel::State::None);
    EXPECT_EQ(reader.interruptsSinceStart(), std::nullopt);
    reader.choose(std::nullopt);
    EXPECT_EQ(reader.irq().state, Channel::State::Unknown);
    EXPECT_EQ(reader.read().outcome, Outcome::NoPort);
}

// Which pins a reading changed: the first reading all of them, then only
// those whose level or direction moved.
struct ChangeCase {
    const char* name;
    connector::Registers after;
    PinSet changed;
};

class ChangedPins : public Reader, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedPins, AreTheOnesWhoseLevelOrDirectionMoved) {
    LiveReader reader(*io);
    reader.choose(0x378);
    const LiveReader::Reading first = reader.read();
    EXPECT_EQ(first.changed, AllSignalPins());
    ports->regs[0] = {GetParam().after.data, GetParam().after.status, GetParam().after.control};
    EXPECT_EQ(reader.read().changed, GetParam().changed);
    EXPECT_TRUE(reader.read().changed.empty()) << "nothing moved since";
    EXPECT_EQ(reader.choose(0x378), AllSignalPins()) << "choosing forgets every known pin";
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ChangedPins,
    testing::Values(ChangeCase{"Nothing", {0x00, 0x7F, 0x0C}, {}},
                    ChangeCase{"D0", {0x01, 0x7F, 0x0C}, {2}},
                    ChangeCase{"NErrorPin15", {0x00, 0x77, 0x0C}, {15}},
                    ChangeCase{"BusyPin11", {0x00, 0xFF, 0x0C}, {11}},
                    // nStrobe is driven inverted: control bit 0 set is pin 1 low.
                    ChangeCase{"NStrobePin1", {0x00, 0x7F, 0x0D}, {1}},
                    // The data lines turn to inputs: their direction moves even
                    // where the level stays.
                    ChangeCase{"DataDirection", {0x00, 0x7F, 0x2C}, {2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& info) { return std::string(info.param.name); });
