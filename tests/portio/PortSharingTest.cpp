// Sharing the port with other programs: claims per piece of work, a device
// kept open between them, and watch --share letting a second program in.

#include "DrivenClock.h"
#include "FakeMachine.h"
#include "MessageOf.h"
#include "PortError.h"
#include "RegisterPortIo.h"
#include "Sampler.h"
#include "StateRecord.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;
using lpt::test::CodeOf;
using lpt::test::FakeCalls;
using lpt::test::FakeMachine;
using lpt::test::FixtureSystem;
using lpt::test::MessageOf;
using lpt::test::Never;
using lpt::test::ReadFile;
using lpt::test::Record;
using lpt::test::Records;
namespace fs = std::filesystem;

// --- Sharing the port with other programs --------------------------------------

TEST_F(Records, SharingClaimsOncePerPieceOfWorkAndNeverWaitsForAHolder) {
    auto o = options();
    o.share = true;
    RegisterPortIo io(std::make_unique<PpdevBackend>(o));
    EXPECT_EQ(fake.requests(), (std::vector<unsigned long>{PPCLAIM, PPRELEASE}));
    std::size_t before = fake.calls.size();
    {
        const PortWork work(io, false);
        io.PortIn(0x378);
        io.PortIn(0x379);
        io.SetPortBit(0x37A, 1);
    }
    EXPECT_EQ(since(before).front().request, static_cast<unsigned long>(PPCLAIM));
    EXPECT_EQ(since(before).back().request, static_cast<unsigned long>(PPRELEASE));
    const std::vector<unsigned long> requests = fake.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), PPCLAIM), 2);

    write(proc / "parport0" / "devices" / "active", "ppdev1.0\n");
    fake.held = true;
    before = fake.calls.size();
    // A wait for the holder would look again and again, telling the
    // program each time through this hook.
    int waits = 0;
    io.WhileWaiting([&] { ++waits; });
    const PortWork work(io, false);
    const std::string message = MessageOf<PortError>([&] { io.PortIn(0x379); });
    EXPECT_EQ(waits, 0) << "waited for the holder";
    EXPECT_NE(message.find("held by another program (ppdev1.0)"), std::string::npos) << message;
    EXPECT_EQ(CodeOf([&] { io.PortIn(0x379); }), std::errc::device_or_resource_busy);
    EXPECT_EQ(since(before).size(), 0u) << "the port was touched";
    EXPECT_FALSE(fake.stuck);
}

// Reading live, the window keeps the device open between its claims, so the
// kernel's claim puts back the lines as the window left them, not its initial
// value; what another program recorded in between still wins.
struct KeptCase {
    const char* name;
    std::uint8_t recorded;              // before the window's first reading
    std::optional<std::int32_t> other;  // another program's control write between
    std::vector<FakeCalls::Call> after; // the second reading's claim, up to its read
    std::vector<int> lines;             // the lines from that claim on
};
void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}
class KeptOpen : public Records, public testing::WithParamInterface<KeptCase> {};

TEST_P(KeptOpen, EachClaimFindsTheLinesAsLeftAndThenAsRecorded) {
    const KeptCase& c = GetParam();
    std::ofstream(record()) << Record(0x378, c.recorded);
    auto o = options();
    o.share = true;
    RegisterPortIo window(std::make_unique<PpdevBackend>(o));
    window.KeepOpenOnly(0x378);
    window.PortIn(0x379);
    const std::size_t opens = fake.opened.size();
    if (c.other) {
        RegisterPortIo other = open();
        other.PortOut(0x37A, *c.other);
    }
    const std::size_t before = fake.calls.size();
    const std::size_t linesBefore = fake.lines.size();
    window.PortIn(0x379);
    std::vector<FakeCalls::Call> expected = c.after;
    expected.insert(expected.begin(), {"parport0", PPCLAIM, -1});
    expected.push_back({"parport0", PPRSTATUS, -1});
    expected.push_back({"parport0", PPRELEASE, -1});
    EXPECT_EQ(since(before), expected);
    EXPECT_EQ(
        std::vector<int>(fake.lines.begin() + static_cast<long>(linesBefore), fake.lines.end()),
        c.lines);
    EXPECT_EQ(fake.opened.size() - opens, c.other ? 1u : 0u)
        << "the window opened the device again";
    EXPECT_EQ(FakeCalls::openOn(dev / "parport0"), 1);

    window.KeepOpenOnly(std::nullopt);
    EXPECT_EQ(FakeCalls::openOn(dev / "parport0"), 0);
    window.PortIn(0x379);
    EXPECT_EQ(fake.opened.size() - opens, c.other ? 2u : 1u);
    EXPECT_EQ(FakeCalls::openOn(dev / "parport0"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptOpen,
    testing::Values(
        KeptCase{
            "NothingBetween", 0x0E, std::nullopt, {{"parport0", PPWCONTROL, 0x0E}}, {0x0E, 0x0E}},
        KeptCase{"InputsBetween",
                 0x0E,
                 0x2A,
                 {{"parport0", PPDATADIR, 1}, {"parport0", PPWCONTROL, 0x0A}},
                 {0x0E, 0x0A}},
        // The kept device puts back its inputs; the record says outputs.
        KeptCase{"OutputsBetween",
                 0x2E,
                 0x0A,
                 {{"parport0", PPDATADIR, 0}, {"parport0", PPWCONTROL, 0x0A}},
                 {0x0E, 0x0A}}),
    [](const auto& info) { return std::string(info.param.name); });

// A claim cut short leaves a descriptor that must not claim again.
TEST_F(Records, AKeptDeviceWhoseClaimWasInterruptedIsClosed) {
    auto o = options();
    o.share = true;
    RegisterPortIo window(std::make_unique<PpdevBackend>(o));
    window.KeepOpenOnly(0x378);
    window.PortIn(0x379);
    ASSERT_EQ(FakeCalls::openOn(dev / "parport0"), 1);
    fake.held = true; // taken between the look and the claim
    {
        const PortWork work(window, false);
        EXPECT_EQ(CodeOf([&] { window.PortIn(0x379); }), std::errc::device_or_resource_busy);
    }
    EXPECT_EQ(FakeCalls::openOn(dev / "parport0"), 0);
    fake.held = false;
    const std::size_t opens = fake.opened.size();
    window.PortIn(0x379);
    EXPECT_EQ(fake.opened.size(), opens + 1);
    EXPECT_EQ(FakeCalls::openOn(dev / "parport0"), 1);
}

// --- watch --share: a second program between bursts -----------------------------

namespace {

// Ticks at every look; a gap runs what another program does meanwhile.
class GapClock final : public Clock {
public:
    std::function<void()> inGap;
    std::int64_t now() override { return time_ += 1000; }
    void sleepFor(std::int64_t nanoseconds) override {
        time_ += nanoseconds;
        if (inGap)
            inGap();
    }
    void sleepUntil(std::int64_t time) override {
        if (time > time_)
            sleepFor(time - time_);
    }

private:
    std::int64_t time_ = 0;
};

class Controls final : public SampleSink {
public:
    std::vector<int> seen; // the control register at the start and at each change
    int gaps = 0;
    void begin(const Sample& s) override { seen.push_back(s.registers.control); }
    void change(const Sample& s) override { seen.push_back(s.registers.control); }
    void gap(std::int64_t, std::int64_t) override { ++gaps; }
};

bool NoStop() {
    return false;
}

// lptport holds its ports; sharing, its watch lets go of the one it watches
// between bursts without closing its device, a second lptport claims it in
// the gap and writes, and the watch finds what it wrote.
TEST_F(Records, ASharingWatchLetsASecondProgramInBetweenBursts) {
    PpdevBackend watcher(options());
    ASSERT_TRUE(watcher.claimed(0));
    GapClock clock;
    std::size_t released = 0; // the watcher's release, in fake.calls
    std::size_t secondFrom = 0;
    int openDuringGap = -1;
    clock.inGap = [&] {
        if (secondFrom != 0)
            return;
        released = fake.calls.size() - 1;
        openDuringGap = FakeCalls::openOn(dev / "parport0");
        secondFrom = fake.calls.size();
        RegisterPortIo second = open();
        second.PortOut(0x37A, 0x0E);
    };
    Controls sink;
    Sampler sampler(watcher, 0, clock, {1, false, Sampler::Sharing{90'000, 10'000}});
    sampler.run(sink, 150'000, NoStop);

    ASSERT_NE(secondFrom, 0u) << "no gap";
    EXPECT_EQ(fake.calls[released].request, static_cast<unsigned long>(PPRELEASE));
    EXPECT_EQ(openDuringGap, 1) << "the watcher's device was closed in the gap";
    EXPECT_EQ(fake.opened.size(), 2u) << "the watcher opened its device again";
    // The second program's whole work, then the watcher's claim and the
    // record put back.
    const std::vector<FakeCalls::Call> expected = {{"parport0", PPCLAIM, -1},
                                                   {"parport0", PPWCONTROL, 0x0E},
                                                   {"parport0", PPRELEASE, -1},
                                                   {"parport0", PPCLAIM, -1},
                                                   {"parport0", PPWCONTROL, 0x0E}};
    const std::vector<FakeCalls::Call> after = since(secondFrom);
    ASSERT_GE(after.size(), expected.size());
    EXPECT_EQ(std::vector<FakeCalls::Call>(after.begin(), after.begin() + 5), expected);
    EXPECT_EQ(sink.gaps, 1);
    EXPECT_EQ(sink.seen, (std::vector<int>{0x0C, 0x0E})); // no reset in between
    EXPECT_TRUE(watcher.claimed(0)) << "the watch left the port let go";
}

} // namespace
