/*
 * Exercises PpdevBackend, and RegisterPortIo and Sampler on top of it, against a made-up proc and
 * dev tree and mostly faked system calls. A test lays out ports with addPort, plants faults or
 * hooks in `fake`, and then builds the backend, whose constructor already finds, opens and claims
 * the ports unless sharing is asked for. Faults meant for opening must therefore be in place
 * before that, and faults meant for later work after it. Results are checked from two sides: what
 * the caller sees (PortInfo, messages, error codes, values read back) and the log of requests in
 * fake.calls, usually cut from a remembered length. The sampler tests also move a driven clock
 * from within the faked poll, so no real time passes in them.
 */
#include "PpdevBackend.h"
#include "DrivenClock.h"
#include "FakeMachine.h"
#include "FakePpdev.h"
#include "FixtureSystem.h"
#include "MessageOf.h"
#include "PortError.h"
#include "RegisterPortIo.h"
#include "Sampler.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

using namespace lpt;
using lpt::test::CodeOf;
using lpt::test::FakeCalls;
using lpt::test::FakeMachine;
using lpt::test::FixtureSystem;
using lpt::test::MessageOf;
using lpt::test::Never;
namespace fs = std::filesystem;

namespace {

// --- Finding the ports -------------------------------------------------------

struct DiscoveryCase {
    const char* name;
    // The contents are those of the port's base address file: the base in decimal, a tab, and a
    // second number that is not the port's base.
    std::vector<std::pair<std::string, std::string>> baseAddr; // directory, contents
    // Name and base in the order the backend must list them, which need not be the order the ports
    // were added in.
    std::vector<std::pair<std::string, std::uint32_t>> found;
};

class Discovery : public FakeMachine, public testing::WithParamInterface<DiscoveryCase> {};
void PrintTo(const DiscoveryCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(Discovery, ListsEveryWellFormedPortInNumberOrder) {
    for (const auto& [name, contents] : GetParam().baseAddr)
        addPort(name, contents);
    const PpdevBackend backend(options());
    // Stops the test on a wrong count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(backend.ports().size(), GetParam().found.size());
    for (std::size_t i = 0; i < GetParam().found.size(); ++i) {
        const PortInfo& p = backend.ports()[i];
        EXPECT_EQ(p.name, GetParam().found[i].first);
        EXPECT_EQ(p.base, GetParam().found[i].second);
        EXPECT_EQ(p.device, (dev / p.name).string());
        EXPECT_TRUE(p.accessible) << p.problem;
    }
}

// The bases are decimal: 888 is $378, 632 is $278, 956 is $3BC and 53264 is $D010. "Several" tells
// number order from text order, in which parport10 would come before parport2. In
// "MalformedSkipped" a value with a sign, with a trailing letter or too large for 32 bits drops
// that port alone, and parport5 is still found.
INSTANTIATE_TEST_SUITE_P(
    Table, Discovery,
    testing::Values(
        DiscoveryCase{"Isa", {{"parport0", "888\t0\n"}}, {{"parport0", 0x378}}},
        DiscoveryCase{"PcieCard", {{"parport0", "53264\t0\n"}}, {{"parport0", 0xD010}}},
        DiscoveryCase{"WithEcpBase", {{"parport0", "888\t1912\n"}}, {{"parport0", 0x378}}},
        DiscoveryCase{
            "Several",
            {{"parport10", "632\t0\n"},
             {"parport1", "53264\t0\n"},
             {"parport2", "956\t0\n"},
             {"parport0", "888\t1912\n"}},
            {{"parport0", 0x378}, {"parport1", 0xD010}, {"parport2", 0x3BC}, {"parport10", 0x278}}},
        DiscoveryCase{"MalformedSkipped",
                      {{"parport0", "base\t0\n"},
                       {"parport1", "\n"},
                       {"parport2", "99999999999\t0\n"},
                       {"parport3", "-888\t0\n"},
                       {"parport4", "888x\t0\n"},
                       {"parport5", "956\t0\n"}},
                      {{"parport5", 0x3BC}}},
        DiscoveryCase{"OtherEntriesIgnored",
                      {{"default", "888\t0\n"}, {"parportX", "888\t0\n"}, {"parport", "888\t0\n"}},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeMachine, MissingBaseAddrFileSkipsThePort) {
    // Only the directory is made, so the entry looks like a port by its name but has no base
    // address to read. It must not keep parport1 from being listed.
    fs::create_directories(proc / "parport0");
    addPort("parport1", "888\t0\n");
    const PpdevBackend backend(options());
    ASSERT_EQ(backend.ports().size(), 1u);
    EXPECT_EQ(backend.ports()[0].name, "parport1");
}

// --- Why a port cannot be used -----------------------------------------------

struct ReasonCase {
    const char* name;
    std::vector<std::string> says; // parts of the problem
    int error;                     // the errno it keeps
    // False lets the real calls run on the files of the made-up tree, so that the errno comes from
    // the system itself.
    bool faked = true;             // through FakeCalls, or the real system calls
    // What the kernel would list as the port's current holder; "none" means that the port is free.
    const char* active = "none\n";
    bool deviceFile = true;
    // An errno for the faked open to fail with, or 0 to let it succeed; claimError does the same
    // for PPCLAIM.
    int openError = 0;
    int claimError = 0;
    bool opens = true; // whether the device file is opened at all
};
void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class Unusable : public FakeMachine, public testing::WithParamInterface<ReasonCase> {};

// One text has to reach the user by every route tried here: the port's entry, DriverDetail,
// unavailableReason and the exception of a register access. The errno is kept beside it, so that
// callers can tell the causes apart without reading the message.
TEST_P(Unusable, SaysWhyAndWhatToDoEverywhereTheUserLooks) {
    const ReasonCase& c = GetParam();
    addPort("parport0", "888\t0\n", c.active);
    // The port stays listed in proc, so this is a port the kernel knows but that has no device
    // file to open.
    if (!c.deviceFile)
        fs::remove(dev / "parport0");
    if (c.openError != 0)
        fake.openError["parport0"] = c.openError;
    if (c.claimError != 0)
        fake.ioctlError[PPCLAIM] = c.claimError;

    // The backend opens and claims while it is built, so the faults above had to be planted first.
    RegisterPortIo io = open(c.faked);
    ASSERT_EQ(io.backend().ports().size(), 1u);
    const PortInfo& p = io.backend().ports()[0];
    EXPECT_FALSE(p.accessible);
    for (const std::string& part : c.says)
        EXPECT_NE(p.problem.find(part), std::string::npos) << p.problem << "\nlacks: " << part;
    EXPECT_EQ(io.IsDriverInstalled(), 0);
    EXPECT_EQ(io.DriverDetail(), p.problem);
    EXPECT_EQ(io.backend().unavailableReason(), p.problem);
    EXPECT_EQ(MessageOf<PortError>([&] { io.PortIn(0x37A); }), p.problem);
    EXPECT_EQ(p.error, c.error) << std::strerror(p.error);
    EXPECT_EQ(CodeOf([&] { io.PortIn(0x37A); }), SystemErrorCode(c.error));
    // The fake logs only the opens that pass through it. The log must be empty for the cases with
    // real calls, and also when the kernel already names a holder: then the device file is not
    // opened at all.
    EXPECT_EQ(fake.opened.empty(), !(c.faked && c.opens));
}

// Two pairs are easily confused. Held as the kernel reports is seen before opening and can name
// the holder, while held when claiming is known only from EBUSY, so no name is expected. EINTR
// from a claim that did not run into its own time limit is reported as an interruption, not as a
// held port.
INSTANTIATE_TEST_SUITE_P(
    Table, Unusable,
    testing::Values(
        ReasonCase{.name = "DeviceFileMissing",
                   .says = {"parport0 does not exist", "$0378", "modprobe ppdev"},
                   .error = ENOENT,
                   .faked = false,
                   .deviceFile = false},
        ReasonCase{.name = "NoDriverBehindDeviceFile",
                   .says = {"parport0 has no driver", std::strerror(ENXIO), "modprobe ppdev"},
                   .error = ENXIO,
                   .openError = ENXIO},
        ReasonCase{
            .name = "NotInGroupLp",
            .says = {"parport0 is not accessible", "group lp", "usermod -aG lp", "log in again"},
            .error = EACCES,
            .openError = EACCES},
        ReasonCase{.name = "NotAPpdevDevice",
                   .says = {"parport0 ($0378) could not be claimed", std::strerror(ENOTTY),
                            "not the ppdev device"},
                   .error = ENOTTY,
                   .faked = false},
        ReasonCase{.name = "ClaimFails",
                   .says = {"parport0 ($0378) could not be claimed", std::strerror(ENXIO)},
                   .error = ENXIO,
                   .claimError = ENXIO},
        ReasonCase{.name = "HeldAsTheKernelReports",
                   .says = {"parport0 ($0378) is held by another program (ppdev0.0)", "end it"},
                   .error = EBUSY,
                   .active = "ppdev0.0\n",
                   .opens = false},
        ReasonCase{.name = "ClaimInterruptedBySomethingElse",
                   .says = {"parport0 ($0378) could not be claimed", "interrupted by a signal",
                            "start this tool again"},
                   .error = EINTR,
                   .claimError = EINTR},
        ReasonCase{.name = "HeldWhenClaiming",
                   .says = {"parport0 ($0378) is held by another program"},
                   .error = EBUSY,
                   .claimError = EBUSY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeMachine, NoPortListedTellsToLoadTheModules) {
    // An empty proc folder and one that does not exist must give the same advice.
    for (const fs::path& where : {proc, root / "absent"}) {
        auto o = options();
        o.procRoot = where.string();
        RegisterPortIo io(std::make_unique<PpdevBackend>(o));
        const std::string reason = io.backend().unavailableReason();
        EXPECT_NE(reason.find("modprobe -a parport_pc ppdev"), std::string::npos) << reason;
        EXPECT_EQ(io.backend().unavailableCause()->cause, doctor::Cause::NoDrivers);
        EXPECT_EQ(io.IsDriverInstalled(), 0);
        EXPECT_EQ(io.DriverDetail(), reason);
        // With no port listed, the error for an access need only contain the reason, where a
        // listed but unusable port gives its problem word for word.
        EXPECT_NE(MessageOf<PortError>([&] { io.PortIn(0x378); }).find(reason), std::string::npos);
    }
    EXPECT_TRUE(fake.opened.empty());
}

// lptport started while the window reads the port: the kernel lists the
// window as holder for the moment of its reading, and lptport waits for it.
TEST_F(FakeMachine, AHolderThatLetsGoWithinTheWaitIsWaitedFor) {
    addPort("parport0", "888\t0\n", "ppdev0\n");
    // Plays the holder: after 20 ms the kernel's list shows the port as free. The constructor
    // below is meanwhile waiting in this thread.
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write(proc / "parport0" / "devices" / "active", "none\n");
    });
    // A wait far longer than the holder's moment, however late this
    // thread runs: only a wait that does not look again reaches its end.
    auto o = options();
    o.claimTimeout = std::chrono::seconds(60);
    RegisterPortIo io(std::make_unique<PpdevBackend>(o));
    // Joined before anything is asserted: destroying a thread that is still joinable would end the
    // whole program.
    window.join();
    const PortInfo& p = io.backend().ports().at(0);
    EXPECT_TRUE(p.accessible) << p.problem;
    EXPECT_EQ(io.IsDriverInstalled(), 1);
}

// The proc file names no holder, so the backend goes on to the claim, which then blocks. Only its
// own time limit can end that, and the port must then be reported as held by another program.
TEST_F(FakeMachine, AClaimThatWouldWaitForeverGivesUpAsHeld) {
    addPort("parport0", "888\t0\n");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Blocks like PPCLAIM does while another program holds the port.
    fake.onClaim = [&] {
        char c;
        // Nothing is ever written to the pipe and its other end stays open, so the read returns
        // only when a signal interrupts it. The errno it leaves, EINTR, becomes the result of the
        // faked claim. A handler that had the system restart the read would leave this blocked for
        // good.
        if (read(pipeEnds[0], &c, 1) < 0)
            fake.ioctlError[PPCLAIM] = errno;
    };
    RegisterPortIo io = open();
    // Not before the backend is built: closing the writing end earlier would give the read an end
    // of file and end the wait without the timer.
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_NE(io.DriverDetail().find("held by another program"), std::string::npos)
        << io.DriverDetail();

    // The timer and its handler are gone: a stray SIGALRM would end the test.
    struct sigaction now {};
    sigaction(SIGALRM, nullptr, &now);
    // By default SIGALRM ends the process, so with the handler put back, a timer left running
    // would end the test during the sleep that follows.
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// --- A claim never waits without end -------------------------------------------

// What keeps the claim from setting up its timer.
enum class Refused { Nothing, Handler, Timer, SignalLimit };

struct GuardCase {
    const char* name;
    // Handler and Timer are refused by the fake; SignalLimit lowers a real resource limit instead.
    Refused refused;
    bool heldMeanwhile; // another program claims the port just after the first look
};
void PrintTo(const GuardCase& c, std::ostream* out) {
    *out << c.name;
}

// Does nothing: it serves as an address to recognise when the handler is compared before and after
// the claim.
void programHandler(int, siginfo_t*, void*) {}

// A sigset_t has no comparison of its own and its bytes may hold more than the signals, so
// membership is compared signal by signal, from 1 up to NSIG.
bool sameSignals(const sigset_t& a, const sigset_t& b) {
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&a, s) != sigismember(&b, s))
            return false;
    return true;
}

// Soft RLIMIT_SIGPENDING of 0 for its life: the kernel then refuses timer_create.
class NoQueuedSignals {
public:
    explicit NoQueuedSignals(bool active) : active_(active) {
        getrlimit(RLIMIT_SIGPENDING, &saved_);
        // Keeps the hard limit as it is: an unprivileged process that lowered it could not raise
        // it again, and the destructor could not restore the soft limit.
        rlimit none{0, saved_.rlim_max};
        if (active_)
            setrlimit(RLIMIT_SIGPENDING, &none);
    }
    // Does nothing unless the limit was lowered, so the object can stand in the test
    // unconditionally.
    ~NoQueuedSignals() {
        if (active_)
            setrlimit(RLIMIT_SIGPENDING, &saved_);
    }

private:
    bool active_;
    rlimit saved_{};
};

// The program has a SIGALRM handler of its own, with flags and a mask, and
// blocks SIGALRM and another signal in the thread that opens the ports; the
// claim leaves all of it as it found it.
class ClaimGuard : public FakeMachine, public testing::WithParamInterface<GuardCase> {
protected:
    struct sigaction saved_ {};
    sigset_t savedMask_{};

    void SetUp() override {
        FakeMachine::SetUp();
        struct sigaction program {};
        program.sa_sigaction = programHandler;
        program.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&program.sa_mask);
        sigaddset(&program.sa_mask, SIGUSR2);
        // The handler in force before the test goes into saved_ here, as the thread's mask goes
        // into savedMask_ below; TearDown needs both.
        sigaction(SIGALRM, &program, &saved_);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR2);
        sigaddset(&block, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &block, &savedMask_);
    }
    void TearDown() override {
        // The mask goes first, while the empty handler is still installed: a SIGALRM left pending
        // is then delivered to it. In the other order it would meet the earlier action, which by
        // default ends the process.
        pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
        FakeMachine::TearDown();
    }
};

// Compares handler, flags, signal masks and pending signals around the opening of one port. A free
// port must become usable even if the timer cannot be set up; a port taken in the meantime must be
// reported as held, whatever was refused.
TEST_P(ClaimGuard, EndsOrIsNotMadeAndLeavesSignalHandlingAsItWas) {
    const GuardCase& c = GetParam();
    addPort("parport0", "888\t0\n");
    fake.refuseHandler = c.refused == Refused::Handler;
    fake.refuseTimer = c.refused == Refused::Timer;
    if (c.heldMeanwhile)
        fake.onOpen = [&] {
            write(proc / "parport0" / "devices" / "active", "ppdev1.0\n");
            fake.held = true;
        };
    struct sigaction before {};
    // With a null pointer for the new action, sigaction only reports the current one;
    // pthread_sigmask below is used in the same way.
    sigaction(SIGALRM, nullptr, &before);
    sigset_t maskBefore;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);

    // Declared outside the block so that the backend outlives the lowered limit: the limit applies
    // while the ports are opened, and the checks run with it restored.
    std::optional<PpdevBackend> backend;
    {
        const NoQueuedSignals limit(c.refused == Refused::SignalLimit);
        backend.emplace(options());
    }
    const PortInfo& p = backend->ports().at(0);
    EXPECT_FALSE(fake.stuck);
    if (!c.heldMeanwhile) {
        EXPECT_TRUE(p.accessible) << p.problem;
    } else {
        EXPECT_FALSE(p.accessible);
        // The reason is the holder, not the refused handler or timer: EBUSY must come out of each
        // case with a holder.
        EXPECT_EQ(p.error, EBUSY) << std::strerror(p.error);
        EXPECT_NE(p.problem.find("held by another program (ppdev1.0)"), std::string::npos)
            << p.problem;
        // Taken between the first look and the claim, it is seen by the look
        // made in the claiming turn: the kernel's queue is never entered,
        // timer or none.
        const std::vector<unsigned long> requests = fake.requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), PPCLAIM), 0);
    }

    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
    EXPECT_TRUE(sameSignals(after.sa_mask, before.sa_mask));
    sigset_t maskAfter;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_TRUE(sameSignals(maskAfter, maskBefore));
    // The timer is gone: none of its signals waits for the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sigset_t pending;
    sigpending(&pending);
    // SIGALRM is blocked in this thread since SetUp, so a signal from a leftover timer would not
    // run the handler but stay pending, where it shows here. The sleep gives such a timer time to
    // expire.
    EXPECT_FALSE(sigismember(&pending, SIGALRM));
}

// Each way of being refused comes twice, once with the port free and once with it taken after the
// first look.
INSTANTIATE_TEST_SUITE_P(
    Table, ClaimGuard,
    testing::Values(GuardCase{"Timer", Refused::Nothing, false},
                    GuardCase{"TimerHeldMeanwhile", Refused::Nothing, true},
                    GuardCase{"NoHandler", Refused::Handler, false},
                    GuardCase{"NoHandlerHeldMeanwhile", Refused::Handler, true},
                    GuardCase{"NoTimer", Refused::Timer, false},
                    GuardCase{"NoTimerHeldMeanwhile", Refused::Timer, true},
                    GuardCase{"OverTheSignalLimit", Refused::SignalLimit, false},
                    GuardCase{"OverTheSignalLimitHeldMeanwhile", Refused::SignalLimit, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A program started without standard input, output or error must not get
// the port's device in their place: its output would be strobed out of the
// port (ppdev's write()).
TEST_F(FakeMachine, TheDeviceNeverTakesTheStandardDescriptors) {
    addPort("parport0", "888\t0\n");
    int saved[3];
    bool taken[3];
    std::optional<PpdevBackend> backend;
    // Empties the output buffers while their descriptors still work; text left in them could
    // otherwise be written while descriptors 1 and 2 are closed.
    std::fflush(nullptr);
    // The minimum of 3 puts the copies out of the way of the three descriptors about to be closed.
    for (int fd = 0; fd < 3; ++fd)
        saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The system gives a new file the lowest free number, so from here on the next plain open
    // would get descriptor 0.
    for (int fd = 0; fd < 3; ++fd)
        close(fd);
    backend.emplace(options());
    for (int fd = 0; fd < 3; ++fd) {
        // Asked before dup2 fills the slot again: F_GETFD fails on a closed descriptor, so success
        // means that the backend left a file there.
        taken[fd] = fcntl(fd, F_GETFD) != -1;
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    // Checked only now because the test framework reports to standard output, which was closed
    // until the loop above.
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_FALSE(taken[fd]) << "descriptor " << fd;
    const PortInfo& p = backend->ports().at(0);
    ASSERT_TRUE(p.accessible) << p.problem;
    // The claim being the last request shows that the device was really opened and claimed in this
    // state, and that nothing was written to it afterwards.
    EXPECT_EQ(fake.calls.back(), (FakeCalls::Call{"parport0", PPCLAIM, -1}));
}

// The first port is held by lp0 and the second is free. The driver then counts as installed and
// there is no reason for being unavailable, yet an access to the held port still fails with that
// port's own problem.
TEST_F(FakeMachine, OnePortUsableIsEnoughAndTheOtherKeepsItsProblem) {
    addPort("parport0", "888\t0\n", "lp0\n");
    addPort("parport1", "53264\t0\n");
    RegisterPortIo io = open();
    EXPECT_EQ(io.IsDriverInstalled(), 1);
    EXPECT_EQ(io.DriverDetail(),
              "Port in use: parport1 at $D010 (" + (dev / "parport1").string() + ").");
    EXPECT_EQ(io.backend().unavailableReason(), "");
    EXPECT_NE(MessageOf<PortError>([&] { io.PortIn(0x378); }).find("held by another program (lp0)"),
              std::string::npos);
    io.PortOut(0xD010, 1);
    // The address alone picks the port: $D010 belongs to parport1, so the write must not land on
    // the port listed first.
    EXPECT_EQ(fake.calls.back().device, "parport1");
}

// Every refusal for a held port names the program behind the kernel's
// device where it can be seen, as `lptport info` does.
TEST_F(FakeMachine, AHeldPortNamesTheProgramHoldingIt) {
    addPort("parport0", "888\t0\n", "ppdev0\n");
    // Maps the device's path to the programs that have it open, which turns the kernel's bare
    // "ppdev0" into "ppdev0: lptport (pid 150)".
    system->programs[(dev / "parport0").string()] = {"lptport (pid 150)"};
    // Without sharing, the refusal comes while the backend is built and is kept as the port's
    // problem. With sharing, it comes at the access, as a PortBusy that carries the holder
    // separately.
    for (const bool share : {false, true}) {
        auto o = options();
        o.share = share;
        RegisterPortIo io(std::make_unique<PpdevBackend>(o));
        const std::string held = "parport0 ($0378) is held by another program (ppdev0: lptport "
                                 "(pid 150))";
        if (!share) {
            EXPECT_NE(io.DriverDetail().find(held), std::string::npos) << io.DriverDetail();
            EXPECT_EQ(io.backend().unavailableCause(),
                      (doctor::Reason{doctor::Cause::Held,
                                      {"parport0 ($0378)", "ppdev0: lptport (pid 150)"},
                                      {}}));
            continue;
        }
        const PortWork work(io, false);
        try {
            io.PortIn(0x378);
            // Reached only if the access succeeds, which would otherwise let the sharing half pass
            // without checking anything.
            ADD_FAILURE() << "no PortBusy";
        } catch (const PortBusy& busy) {
            EXPECT_NE(std::string(busy.what()).find(held), std::string::npos) << busy.what();
            EXPECT_EQ(busy.holder(), "ppdev0: lptport (pid 150)");
        }
    }
}

// A member of group lp whose login began before joining it is told to log
// in again, not to join.
TEST_F(FakeMachine, NotInThisLoginIsToldToLogInAgain) {
    addPort("parport0", "888\t0\n");
    fake.openError["parport0"] = EACCES;
    system->user = 1000;
    // The user is listed as a member, yet the open is refused: together these mean that the group
    // was joined after the login began. With EACCES alone, as in the NotInGroupLp case, the advice
    // is usermod.
    system->lpMembers = {1000};
    RegisterPortIo io = open();
    const std::string detail = io.DriverDetail();
    EXPECT_NE(detail.find("your user is in group lp, but this login is not"), std::string::npos)
        << detail;
    EXPECT_EQ(detail.find("usermod"), std::string::npos) << detail;
    EXPECT_EQ(io.backend().unavailableCause()->cause, doctor::Cause::NotInLogin);
}

// --- The registers through ppdev ---------------------------------------------

class TwoPorts : public FakeMachine {
protected:
    // The port at $378 is deliberately the second one: code that mixes up index and address, or
    // takes the first port for granted, sends its requests to the wrong device.
    void SetUp() override {
        FakeMachine::SetUp();
        addPort("parport0", "53264\t0\n");
        addPort("parport1", "888\t0\n");
    }
    // Requests and written values since the ports were opened.
    std::vector<FakeCalls::Call> since(std::size_t first) const {
        // Building the backend logs one claim for each port, so since(2) is what happened after
        // opening; other tests pass a length they noted themselves.
        return {fake.calls.begin() + static_cast<std::ptrdiff_t>(first), fake.calls.end()};
    }
};

// Opening must leave the lines alone: two claims and not one register request. The inner block
// ends the backend, which releases the ports in the order they were opened.
TEST_F(TwoPorts, OpeningOnlyClaimsAndClosingReleases) {
    {
        RegisterPortIo io = open();
        EXPECT_EQ(fake.opened, (std::vector<std::string>{"parport0", "parport1"}));
        // O_CLOEXEC keeps programs started later from inheriting the device, and with it the
        // claim.
        for (int flags : fake.openFlags)
            EXPECT_EQ(flags, O_RDWR | O_CLOEXEC);
        EXPECT_EQ(fake.requests(), (std::vector<unsigned long>{PPCLAIM, PPCLAIM}));
        EXPECT_EQ(io.IsDriverInstalled(), 1);
    }
    EXPECT_EQ(since(2), (std::vector<FakeCalls::Call>{{"parport0", PPRELEASE, -1},
                                                      {"parport1", PPRELEASE, -1}}));
}

TEST_F(TwoPorts, EachRegisterMapsToItsIoctlOnTheRightPort) {
    RegisterPortIo io = open();
    fake.dataIn = 0xA5;
    fake.status = 0x7F;
    io.PortOut(0x378, 0x5A);
    // The fake returns 0xA5 although 0x5A was just written, so the value must come from a PPRDATA
    // request and not from a remembered write.
    EXPECT_EQ(io.PortIn(0x378), 0xA5);
    EXPECT_EQ(io.PortIn(0xD011), 0x7F);
    EXPECT_EQ(since(2), (std::vector<FakeCalls::Call>{{"parport1", PPWDATA, 0x5A},
                                                      {"parport1", PPRDATA, -1},
                                                      {"parport0", PPRSTATUS, -1}}));
}

struct ControlCase {
    const char* name;
    // Written one after the other; the earlier writes set the state from which the last one
    // starts.
    std::vector<std::int32_t> writes;
    std::vector<FakeCalls::Call> calls; // for the last write
    std::int32_t reads;
};

class Control : public TwoPorts, public testing::WithParamInterface<ControlCase> {};
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << c.name;
}

// Splits a control byte: bits 0 to 3 go out by PPWCONTROL, bit 5 by PPDATADIR and only when it
// changes, and bit 4 goes to neither but is remembered for reading back.
TEST_P(Control, LinesGoToPpwcontrolDirectionToPpdatadirAndBothReadBack) {
    RegisterPortIo io = open();
    std::size_t before = 0;
    for (std::int32_t value : GetParam().writes) {
        // Moved up before each write, so that the comparison below covers the requests of the last
        // write alone.
        before = fake.calls.size();
        io.PortOut(0x37A, value);
    }
    EXPECT_EQ(since(before), GetParam().calls);
    EXPECT_EQ(io.PortIn(0x37A), GetParam().reads);
}

// Bits 6 and 7 read as ones, so 0x2A reads back as 0xC0 + 0x20 + 0x0A = 0xEA. In "StillReverse"
// the step from 0x20 to 0x24 leaves bit 5 set, so no PPDATADIR is sent. In "InterruptEnableKept"
// the lines are written as 0x00, and the 0x10 in the 0xD0 read back is the remembered bit.
INSTANTIATE_TEST_SUITE_P(
    Table, Control,
    testing::Values(
        ControlCase{"Lines", {0x05}, {{"parport1", PPWCONTROL, 0x05}}, 0xC5},
        ControlCase{
            "Reverse", {0x2A}, {{"parport1", PPDATADIR, 1}, {"parport1", PPWCONTROL, 0x0A}}, 0xEA},
        ControlCase{"InterruptEnableKept", {0x10}, {{"parport1", PPWCONTROL, 0x00}}, 0xD0},
        ControlCase{
            "All", {0x3F}, {{"parport1", PPDATADIR, 1}, {"parport1", PPWCONTROL, 0x0F}}, 0xFF},
        ControlCase{"StillReverse", {0x20, 0x24}, {{"parport1", PPWCONTROL, 0x04}}, 0xE4},
        ControlCase{"BackToForward",
                    {0x3F, 0x04},
                    {{"parport1", PPDATADIR, 0}, {"parport1", PPWCONTROL, 0x04}},
                    0xC4},
        ControlCase{
            "InterruptEnableCleared", {0x30, 0x20}, {{"parport1", PPWCONTROL, 0x00}}, 0xE0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    // The one request that is made to fail with EIO while the others keep working.
    unsigned long request;
    std::int32_t control; // the control register before
    std::function<void(PortIo&)> run;
    const char* operation;
};

class FailingIoctl : public TwoPorts, public testing::WithParamInterface<FailureCase> {
protected:
    // A pointer because the backend can be built only once SetUp has laid out the ports.
    std::unique_ptr<RegisterPortIo> opened;

    void SetUp() override {
        TwoPorts::SetUp();
        opened = std::make_unique<RegisterPortIo>(std::make_unique<PpdevBackend>(options()));
        RegisterPortIo& io = *opened;
        io.PortOut(0x378, 0x5A);
        io.PortOut(0x37A, GetParam().control);
        // Planted last: earlier, it would make the opening writes of SetUp itself fail.
        fake.ioctlError[GetParam().request] = EIO;
    }
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(FailingIoctl, NamesThePortTheOperationAndTheSystemsReason) {
    const std::string message = MessageOf<PortError>([&] { GetParam().run(*opened); });
    for (const std::string& part :
         {std::string("parport1 ($0378)"), std::string(GetParam().operation),
          std::string(std::strerror(EIO))})
        EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
    // Runs the operation a second time, so the failure must repeat and not depend on what the
    // first attempt left behind.
    EXPECT_EQ(CodeOf([&] { GetParam().run(*opened); }), std::errc::io_error);
}

// A failed operation must leave no half of itself. For 0x2B the direction is switched before the
// lines are written; when the lines are then refused, the direction has to be put back for the
// port to compare equal.
TEST_P(FailingIoctl, ChangesNothingInThePortOrInWhatReadsBack) {
    const auto port = [&] { return std::tuple{fake.data, fake.control, fake.reverse}; };
    const auto before = port();
    MessageOf<PortError>([&] { GetParam().run(*opened); });
    EXPECT_EQ(port(), before);
    // Cleared before reading back, because one of the cases makes that very read fail.
    fake.ioctlError.clear();
    // With the control register at 0x14, this is 0xC0 + 0x14 = 0xD4, so the remembered interrupt
    // enable bit must have survived as well.
    EXPECT_EQ(opened->PortIn(0x37A), 0xC0 | GetParam().control);
}

// Some requests are reached indirectly: SetPortBit has to read the control register before it can
// write it, so it fails on PPRCONTROL, and interrupts are counted through the backend because
// PortIo is not used for them. The two direction cases start from 0x14 and 0x24 so that bit 5
// really changes; otherwise no PPDATADIR would be sent.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingIoctl,
    testing::Values(
        FailureCase{"ReadData", PPRDATA, 0x14, [](PortIo& p) { p.PortIn(0x378); },
                    "reading the data register"},
        FailureCase{"CountInterrupts", PPCLRIRQ, 0x14,
                    [](PortIo& p) { dynamic_cast<RegisterPortIo&>(p).backend().takeInterrupts(1); },
                    "counting interrupts (PPCLRIRQ)"},
        FailureCase{"WriteData", PPWDATA, 0x14, [](PortIo& p) { p.PortOut(0x378, 1); },
                    "writing the data register"},
        FailureCase{"ReadStatus", PPRSTATUS, 0x14, [](PortIo& p) { p.GetPortBit(0x379, 7); },
                    "reading the status register"},
        FailureCase{"ReadControl", PPRCONTROL, 0x14, [](PortIo& p) { p.SetPortBit(0x37A, 0); },
                    "reading the control register"},
        FailureCase{"WriteControlLines", PPWCONTROL, 0x14,
                    [](PortIo& p) { p.PortOut(0x37A, 0x0B); }, "writing the control register"},
        FailureCase{"WriteControlLinesAndReverse", PPWCONTROL, 0x14,
                    [](PortIo& p) { p.PortOut(0x37A, 0x2B); }, "writing the control register"},
        FailureCase{"Reverse", PPDATADIR, 0x14, [](PortIo& p) { p.PortOut(0x37A, 0x2B); },
                    "setting the data direction"},
        FailureCase{"BackToForward", PPDATADIR, 0x24, [](PortIo& p) { p.PortOut(0x37A, 0x1B); },
                    "setting the data direction"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwoPorts, AFailedDirectionChangeIsNotRemembered) {
    RegisterPortIo io = open();
    fake.ioctlError[PPDATADIR] = EIO;
    MessageOf<PortError>([&] { io.PortOut(0x37A, 0x20); });
    fake.ioctlError.clear();
    EXPECT_EQ(io.GetPortBit(0x37A, 5), 0);
    const std::size_t before = fake.calls.size();
    io.PortOut(0x37A, 0x20);
    // The direction is sent only when it differs from the remembered one. Had the failed attempt
    // been remembered, this second write would skip PPDATADIR and the data lines would stay
    // outputs.
    EXPECT_EQ(since(before).front(), (FakeCalls::Call{"parport1", PPDATADIR, 1}));
}

// When the lines are refused and the direction cannot be put back either, the
// port is left changed; what reads back and the message say how.
TEST_F(TwoPorts, ADirectionThatCannotBePutBackIsReadBackAsThePortHasIt) {
    RegisterPortIo io = open();
    io.PortOut(0x37A, 0x04);
    fake.ioctlError[PPWCONTROL] = EIO;
    fake.ioctlError[PPDATADIR] = ENODEV;
    // Lets one PPDATADIR through before the error applies: the switch to inputs succeeds, the
    // lines are refused, and the attempt to switch back is the one that fails.
    fake.passes[PPDATADIR] = 1;
    const std::string message = MessageOf<PortError>([&] { io.PortOut(0x37A, 0x3B); });
    EXPECT_EQ(fake.reverse, 1);
    EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENODEV)), std::string::npos) << message;
    EXPECT_NE(message.find("the data lines are now inputs"), std::string::npos) << message;
    fake.ioctlError.clear();
    // 0xC0 + 0x20 + 0x04: the new direction, because the port really has it, with the old lines.
    // The interrupt enable bit of the refused 0x3B must not show.
    EXPECT_EQ(io.PortIn(0x37A), 0xE4);
}

} // namespace

namespace {

// --- Interrupts and the port's facts --------------------------------------------

struct InterruptCase {
    const char* name;
    int counted;      // by ppdev before the call
    int arriving;     // during the wait
    bool interrupted; // a signal ends the wait
    int wait;         // ms; -1: no wait, PPCLRIRQ alone
    // What one call must return, including those counted before a wait began.
    std::uint32_t taken;
};
void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.name;
}

class Interrupts : public TwoPorts, public testing::WithParamInterface<InterruptCase> {};

// Both ways of asking end in a single PPCLRIRQ, which returns the count and resets it; waiting
// only puts a poll in front.
TEST_P(Interrupts, AreTakenFromTheRightPortAndCountedOnce) {
    const InterruptCase& c = GetParam();
    RegisterPortIo io = open();
    fake.interrupts = c.counted;
    fake.arriving = c.arriving;
    fake.pollInterrupted = c.interrupted;
    const std::size_t before = fake.calls.size();
    const std::uint32_t taken =
        c.wait < 0 ? io.backend().takeInterrupts(1)
                   : io.backend().awaitInterrupts(1, std::chrono::milliseconds(c.wait));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(since(before), (std::vector<FakeCalls::Call>{{"parport1", PPCLRIRQ, -1}}));
    if (c.wait < 0) {
        EXPECT_TRUE(fake.polls.empty());
    } else {
        ASSERT_EQ(fake.polls.size(), 1u);
        // The wait has to reach the system unchanged, in milliseconds, and to listen for POLLIN,
        // by which ppdev reports an interrupt.
        EXPECT_EQ(fake.polls[0], std::make_pair(static_cast<short>(POLLIN), c.wait));
    }
    // The count was reset by the first call, so nothing may be left for a second one.
    EXPECT_EQ(io.backend().takeInterrupts(1), 0u) << "counted twice";
}

// "WaitTakesThoseBeforeToo" has 2 counted and 1 arriving, so it takes 3. A signal that ends the
// wait is no error: the count is still fetched, and gives 1.
INSTANTIATE_TEST_SUITE_P(Table, Interrupts,
                         testing::Values(InterruptCase{"NoneArrived", 0, 0, false, -1, 0},
                                         InterruptCase{"SeveralArrived", 3, 0, false, -1, 3},
                                         InterruptCase{"WaitEndsWithOne", 0, 1, false, 50, 1},
                                         InterruptCase{"WaitTakesThoseBeforeToo", 2, 1, false, 50,
                                                       3},
                                         InterruptCase{"WaitRunsOut", 0, 0, false, 20, 0},
                                         InterruptCase{"SignalDuringTheWait", 0, 1, true, 50, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// In these files -1 means that the port has no such channel, which is a different answer from a
// file that is missing. The two ports hold different values, so facts read from the wrong folder
// would show.
TEST_F(TwoPorts, FactsComeFromThePortsOwnProcFiles) {
    write(proc / "parport1" / "irq", "7\n");
    write(proc / "parport1" / "dma", "-1\n");
    write(proc / "parport1" / "modes", "PCSPP,TRISTATE\n");
    write(proc / "parport1" / "autoprobe", "CLASS:PRINTER;\nMODEL:LaserJet 4;\n");
    write(proc / "parport0" / "irq", "-1\n");
    RegisterPortIo io = open();
    RegisterBackend& backend = io.backend();
    const PortFacts f = backend.facts(1);
    EXPECT_EQ(f.irq, Channel::Of(7));
    EXPECT_EQ(f.dma, Channel::NoChannel());
    EXPECT_EQ(f.modes, (std::vector<std::string>{"PCSPP", "TRISTATE"}));
    EXPECT_EQ(f.holder, "");
    ASSERT_EQ(f.devices.size(), 1u);
    EXPECT_EQ(f.devices[0].model, "LaserJet 4");
    EXPECT_EQ(backend.facts(0).irq, Channel::NoChannel());
    EXPECT_EQ(backend.facts(0).dma, Channel{}) << "no dma file: unknown, not none";
}

TEST_F(TwoPorts, TheTotalComesFromTheKernelsCountForThePortsIrq) {
    write(proc / "parport1" / "irq", "7\n");
    write(proc / "parport0" / "irq", "-1\n");
    write(root / "interrupts", "  CPU0 CPU1\n  7:  4  5  IO-APIC 7-edge parport1\n");
    PpdevBackend::Options o = options();
    o.interruptsFile = (root / "interrupts").string();
    PpdevBackend backend(o);
    // The counts of the processors are added up: 4 + 5 = 9 here, and 6 + 5 = 11 after the file is
    // rewritten.
    EXPECT_EQ(backend.interruptTotal(1), 9u);
    EXPECT_EQ(backend.interruptTotal(0), std::nullopt) << "a port without an IRQ";
    write(root / "interrupts", "  CPU0 CPU1\n  7:  6  5  IO-APIC 7-edge parport1\n");
    EXPECT_EQ(backend.interruptTotal(1), 11u) << "read anew each time";
}

} // namespace

// --- A sampler that sleeps on the port's interrupt --------------------------

namespace {

using lpt::test::DrivenClock;

// One millisecond in nanoseconds, the unit of the clock and of the sampler's times.
constexpr std::int64_t kMs = 1'000'000;

// One entry for either kind of event: a change has count 0 and the status read, an interrupt
// report has its count and status 0.
struct Woken {
    std::int64_t time;
    std::uint32_t count; // 0: a change
    std::uint8_t status;
};

// Keeps changes and interrupt reports in one list, so their order can be checked too. The opening
// sample is left out, so a quiet run leaves the list empty.
class LogWakeUps final : public SampleSink {
public:
    std::vector<Woken> seen;
    void begin(const Sample&) override {}
    void change(const Sample& s) override { seen.push_back({s.time, 0, s.registers.status}); }
    void interrupts(std::int64_t time, std::uint32_t count) override {
        seen.push_back({time, count, 0});
    }
};

bool gStopAsked = false;
// Handed to run() as its question whether to stop; a plain function has no state of its own, hence
// the flag outside it.
bool StopAsked() {
    return gStopAsked;
}

class SleepingSampler : public TwoPorts {
protected:
    // Each poll sleeps out its timeout on the clock, unless the test's
    // `during` says what happens in it.
    void drive(std::function<bool(std::size_t)> during) {
        // Captures `during` by value because the hook runs long after drive() has returned. The
        // number passed to it counts from 1, the current poll included; if it returns true, it has
        // moved the clock itself.
        fake.onPoll = [this, during] {
            if (!during || !during(fake.ppolls.size()))
                clock.time += fake.ppolls.back();
        };
    }
    DrivenClock clock;
};

// nAck pulses low and back within one sleep: the count wakes the sampler at
// once, the status it then reads is unchanged, and the count is passed on at
// that reading's time; the next sleep runs to the time that was due.
TEST_F(SleepingSampler, APulseBetweenReadingsIsSeenByItsCount) {
    RegisterPortIo io = open();
    fake.status = 0x7F;
    // The third sleep begins just after 2 ms. It is cut short after 0.3 ms by one interrupt, and
    // the status stays as it was.
    drive([this](std::size_t poll) {
        if (poll != 3)
            return false;
        clock.time += 300'000;
        fake.interrupts = 1;
        return true;
    });
    LogWakeUps sink;
    Sampler::Options options;
    options.period = kMs;
    options.interrupts = true;
    const std::size_t before = fake.calls.size();
    const SampleRun run = Sampler(io.backend(), 1, clock, options).run(sink, 5 * kMs, Never);
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].count, 1u);
    // 2 ms + 0.3 ms, with 10 µs allowed for the clock's steps while the sampler works.
    EXPECT_GE(sink.seen[0].time, 2'300'000);
    EXPECT_LT(sink.seen[0].time, 2'310'000);
    EXPECT_EQ(run.interrupts, 1u);
    ASSERT_GE(fake.ppolls.size(), 4u);
    // The wake-up does not shift the schedule: the next reading is still due at 3 ms, so about 0.7
    // ms of sleep is left, not a whole period.
    EXPECT_GT(fake.ppolls[3], 680'000);
    EXPECT_LT(fake.ppolls[3], 700'000);
    // Taken (PPCLRIRQ) after every wake-up, so that poll sleeps again.
    const auto count = [&](unsigned long request) {
        return std::count_if(fake.calls.begin() + static_cast<std::ptrdiff_t>(before),
                             fake.calls.end(),
                             [&](const FakeCalls::Call& c) { return c.request == request; });
    };
    // One request before the first sleep and one after each. A count left in the driver would make
    // the next poll return at once, and the sampler would spin instead of sleeping.
    EXPECT_EQ(count(PPCLRIRQ), static_cast<std::ptrdiff_t>(fake.ppolls.size()) + 1);
    EXPECT_EQ(count(PPRSTATUS), static_cast<std::ptrdiff_t>(fake.ppolls.size()) + 1);
    EXPECT_EQ(fake.interrupts, 0);
}

// A change read at the wake-up is the change, and the count with it is
// told beside it, not taken for another pulse.
TEST_F(SleepingSampler, ACountWithAChangeReadComesWithIt) {
    RegisterPortIo io = open();
    fake.status = 0x7F;
    drive([this](std::size_t poll) {
        if (poll != 2)
            return false;
        clock.time += 100'000;
        fake.interrupts = 1;
        // Bit 6 goes low with the interrupt (0x7F to 0x3F), so this wake-up brings both a count
        // and a changed reading.
        fake.status = 0x3F; // QEMU's printer: nAck reads low after its interrupt
        return true;
    });
    LogWakeUps sink;
    Sampler::Options options;
    options.period = kMs;
    options.interrupts = true;
    Sampler(io.backend(), 1, clock, options).run(sink, 3 * kMs, Never);
    ASSERT_EQ(sink.seen.size(), 2u);
    // A count of 0 marks the change, which must be told first; the interrupt follows with the same
    // time, as both belong to one reading.
    EXPECT_EQ(sink.seen[0].count, 0u);
    EXPECT_EQ(sink.seen[0].status, 0x3F);
    EXPECT_EQ(sink.seen[1].count, 1u);
    EXPECT_EQ(sink.seen[1].time, sink.seen[0].time);
}

// Without an IRQ to wait for, the sampler sleeps on its clock: no poll.
TEST_F(SleepingSampler, WithoutInterruptsItSleepsOnItsClock) {
    RegisterPortIo io = open();
    fake.status = 0x7F;
    LogWakeUps sink;
    Sampler::Options options;
    options.period = kMs;
    const SampleRun run = Sampler(io.backend(), 1, clock, options).run(sink, 5 * kMs, Never);
    EXPECT_TRUE(fake.ppolls.empty());
    // Readings at 0, 1, 2, 3, 4 and 5 ms: both ends of the run are sampled.
    EXPECT_EQ(run.samples, 6u);
    EXPECT_GE(run.duration, 5 * kMs);
}

// A signal (Ctrl-C) in the middle of a long sleep: poll returns EINTR and
// the run ends at that wake-up, with no reading and no further sleep.
TEST_F(SleepingSampler, AStopWhileSleepingInPollEndsTheRunAtOnce) {
    RegisterPortIo io = open();
    fake.status = 0x7F;
    // The flag outlives a single test, so a run repeated in the same process would otherwise stop
    // before its first sleep.
    gStopAsked = false;
    // The first sleep is cut off after 50 ms: the stop is asked for and the poll is interrupted,
    // as a signal handler would have it.
    drive([this](std::size_t) {
        clock.time += 50 * kMs;
        gStopAsked = true;
        fake.pollInterrupted = true;
        return true;
    });
    LogWakeUps sink;
    Sampler::Options options;
    // Ten seconds. Together with a run that has no time limit, this means that only the stop can
    // end it early, and a sampler that slept on would show in the duration.
    options.period = 10'000 * kMs;
    options.interrupts = true;
    const std::size_t before = fake.calls.size();
    const SampleRun run =
        Sampler(io.backend(), 1, clock, options).run(sink, std::nullopt, StopAsked);
    EXPECT_EQ(fake.ppolls.size(), 1u);
    // 50 ms of sleep plus less than 1 ms for the clock's steps; finishing the interrupted sleep
    // would take it to about 10 seconds.
    EXPECT_LT(run.duration, 51 * kMs);
    const auto statusReads =
        std::count_if(fake.calls.begin() + static_cast<std::ptrdiff_t>(before), fake.calls.end(),
                      [](const FakeCalls::Call& c) { return c.request == PPRSTATUS; });
    EXPECT_EQ(statusReads, 1); // the first reading only
}

} // namespace
