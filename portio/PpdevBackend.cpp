#include "PpdevBackend.h"

#include "Connector.h"
#include "Doctor.h"
#include "PortError.h"
#include "RegisterPortIo.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

// Older C libraries name the field but not the macro.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace lpt {

namespace fs = std::filesystem;

int PpdevCalls::open(const char* path, int flags) {
    return ::open(path, flags);
}

int PpdevCalls::ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}

int PpdevCalls::setAction(int signal, const struct sigaction* action, struct sigaction* previous) {
    return ::sigaction(signal, action, previous);
}

int PpdevCalls::createTimer(clockid_t clock, sigevent* event, timer_t* timer) {
    return ::timer_create(clock, event, timer);
}

int PpdevCalls::setTimer(timer_t timer, const itimerspec* when) {
    return ::timer_settime(timer, 0, when, nullptr);
}

int PpdevCalls::poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

int PpdevCalls::ppoll(pollfd* fds, nfds_t count, const timespec* timeout) {
    return ::ppoll(fds, count, timeout, nullptr);
}

int PpdevCalls::lock(int fd, int operation) {
    return ::flock(fd, operation);
}

namespace {

using connector::kControlLines;
using connector::kInterruptEnable;
constexpr std::uint8_t kDirectionIn = connector::kDataDirectionIn;
static_assert(kControlLines == (PARPORT_CONTROL_STROBE | PARPORT_CONTROL_AUTOFD |
                                PARPORT_CONTROL_INIT | PARPORT_CONTROL_SELECT));

constinit PpdevCalls systemCalls;

// The device holding the port now, or empty when none does.
std::string activeDevice(const fs::path& portDir) {
    return procfs::ParseHolder(procfs::ReadFile(portDir / "devices" / "active"));
}

std::string portName(const PortInfo& p) {
    return p.name + " (" + HexAddress(p.base) + ")";
}

// `share`: the program claims the port per command, so trying again is
// enough.
std::string heldBy(const PortInfo& p, const std::string& holder, bool share = false) {
    return portName(p) + " is held by another program" +
           (holder.empty() ? std::string{} : " (" + holder + ")") +
           (share ? ": try again when it is done."
                  : ": end it or wait until it is done, then start this tool again.");
}

std::string openProblem(const PortInfo& p, int error, const System& system) {
    const std::string why = std::strerror(error);
    switch (error) {
    case ENOENT:
        return p.device + " does not exist, so " + portName(p) +
               " cannot be used: load the ppdev module (sudo modprobe ppdev).";
    case ENXIO:
    case ENODEV:
        return p.device + " has no driver behind it (" + why +
               "): load the ppdev module (sudo modprobe ppdev).";
    case EACCES:
    case EPERM:
        return doctor::English(doctor::AccessReason(system, p.device));
    default:
        return p.device + " could not be opened: " + why + ".";
    }
}

// `timedOut`: our timer ended the wait, so someone else holds the port.
std::string claimProblem(const PortInfo& p, int error, bool timedOut) {
    const std::string cannot = portName(p) + " could not be claimed through " + p.device + ": ";
    switch (error) {
    case EINTR:
        if (timedOut)
            return heldBy(p, {});
        return cannot + "the wait for it was interrupted by a signal; start this tool again.";
    case EBUSY:
        return heldBy(p, {});
    case ENOTTY:
        return cannot + std::strerror(error) +
               ". That file is not the ppdev device (character major 99); load the ppdev "
               "module and let it create the file.";
    default:
        return cannot + std::strerror(error) +
               ". Close other programs that use the port and try again.";
    }
}

void wakeUp(int) {}

// Makes the calling thread's blocking system calls return EINTR once the
// timeout has passed. The signal repeats, because a single one could land
// just before the call goes to sleep and be lost. Whatever the process had
// for the signal (handler, flags, mask, the thread's blocked set) is back
// when the object goes.
// The turn to claim a port among our programs: an exclusive flock on the
// device, held from the last look through PPCLAIM. Another of them holds it
// only that long, so it is waited for, up to the claim's own limit; a lock
// the system refuses is done without.
class ClaimTurn {
public:
    ClaimTurn(PpdevCalls& calls, int fd, std::chrono::steady_clock::time_point until)
        : calls_(calls), fd_(fd) {
        for (;;) {
            if (calls_.lock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~ClaimTurn() {
        if (held_)
            calls_.lock(fd_, LOCK_UN);
    }
    ClaimTurn(const ClaimTurn&) = delete;
    ClaimTurn& operator=(const ClaimTurn&) = delete;

private:
    PpdevCalls& calls_;
    int fd_;
    bool held_ = false;
};

class InterruptAfter {
public:
    static constexpr int kSignal = SIGALRM;

    InterruptAfter(PpdevCalls& calls, std::chrono::milliseconds timeout)
        : calls_(calls), timeout_(timeout) {
        struct sigaction action {};
        action.sa_handler = wakeUp; // no SA_RESTART, so the call is not resumed
        sigemptyset(&action.sa_mask);
        if (calls_.setAction(kSignal, &action, &previousAction_) != 0)
            return;
        handlerSet_ = true;
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, kSignal);
        pthread_sigmask(SIG_UNBLOCK, &only, &previousMask_);

        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = kSignal;
        event.sigev_notify_thread_id = gettid();
        if (calls_.createTimer(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;
        timerSet_ = true;
        const auto first = std::max(timeout, std::chrono::milliseconds(1));
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(first.count() / 1000);
        when.it_value.tv_nsec = static_cast<long>(first.count() % 1000) * 1'000'000;
        when.it_interval.tv_nsec = 10'000'000;
        start_ = std::chrono::steady_clock::now(); // the timer's clock, read before it runs
        armed_ = calls_.setTimer(timer_, &when) == 0;
    }

    ~InterruptAfter() {
        if (timerSet_)
            timer_delete(timer_);
        if (handlerSet_) {
            pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
            calls_.setAction(kSignal, &previousAction_, nullptr);
        }
    }

    InterruptAfter(const InterruptAfter&) = delete;
    InterruptAfter& operator=(const InterruptAfter&) = delete;

    // Whether the timeout has passed, so that an interrupted wait was ended
    // by the timer and not by some other signal.
    bool expired() const { return armed_ && std::chrono::steady_clock::now() - start_ >= timeout_; }

private:
    PpdevCalls& calls_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point start_;
    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
    timer_t timer_{};
    bool handlerSet_ = false;
    bool timerSet_ = false;
    bool armed_ = false;
};

} // namespace

PpdevBackend::PpdevBackend(Options options)
    : calls_(options.calls != nullptr ? options.calls : &systemCalls), procRoot_(options.procRoot),
      interruptsFile_(options.interruptsFile), claimTimeout_(options.claimTimeout),
      share_(options.share), system_(options.system != nullptr ? options.system : &RealSystem()),
      records_(*system_, std::move(options.records)) {
    for (const procfs::ListedPort& f : procfs::ListPorts(options.procRoot))
        ports_.push_back(PortInfo{f.name, f.base, options.devRoot + "/" + f.name, false, {}});
    claims_.resize(ports_.size());
    std::string firstHolder;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // Sharing, the port is claimed once to learn its state and put back
        // the record; another program holding it now is no reason to give up.
        const Refusal refusal = acquire(i, share_ ? Wait::Never : Wait::Bounded);
        if (i == 0)
            firstHolder = refusal.holder;
        PortInfo& p = ports_[i];
        p.accessible = refusal.error == 0 || (share_ && refusal.error == EBUSY);
        if (!p.accessible) {
            p.problem = refusal.problem;
            p.error = refusal.error;
        }
        if (share_)
            release(i);
    }

    if (ports_.empty()) {
        cause_ = doctor::NoPortReason(*system_);
        reason_ = doctor::English(*cause_);
        return;
    }
    if (std::any_of(ports_.begin(), ports_.end(), [](const PortInfo& p) { return p.accessible; }))
        return;
    for (const PortInfo& p : ports_)
        reason_ += (reason_.empty() ? "" : " ") + p.problem;
    // The first port's, for a program that words it itself.
    const PortInfo& first = ports_.front();
    switch (first.error) {
    case EACCES:
    case EPERM:
        cause_ = doctor::AccessReason(*system_, first.device);
        break;
    case EBUSY:
        cause_ = doctor::Reason{doctor::Cause::Held, {portName(first), firstHolder}, {}};
        break;
    case ENOENT:
        cause_ = doctor::Reason{doctor::Cause::NoDevice, {portName(first)}, "sudo modprobe ppdev"};
        break;
    default:
        cause_ = doctor::Reason{doctor::Cause::Other, {first.problem}, {}};
        break;
    }
}

PpdevBackend::~PpdevBackend() {
    kept_.reset();
    for (std::size_t i = 0; i < claims_.size(); ++i)
        release(i);
}

std::string PpdevBackend::holderOf(const PortInfo& p) const {
    return activeDevice(fs::path(procRoot_) / p.name);
}

std::string PpdevBackend::holderAfterWaiting(const PortInfo& p, Wait wait,
                                             std::chrono::steady_clock::time_point until) {
    std::string holder = holderOf(p);
    if (holder.empty() || wait != Wait::Bounded)
        return holder;
    // A bounded claim looks again until the wait is over: the holder may be
    // a window's reading, done in a moment. Looking, not sleeping in
    // PPCLAIM: one ended by the timer just as the holder let go hung a whole
    // (emulated) machine.
    do {
        if (idle_)
            idle_();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until && !(holder = holderOf(p)).empty());
    return holder;
}

PpdevBackend::Refusal PpdevBackend::held(std::size_t port, const std::string& holder, bool kept) {
    if (kept_ != port && !kept)
        claims_[port].fd.reset();
    // Named with the programs behind it only once refused: the look is a
    // walk through every process.
    const PortInfo& p = ports_[port];
    const std::string who = holder.empty()
                                ? std::string{}
                                : procfs::HolderText(holder, system_->programsUsing(p.device));
    return {EBUSY, heldBy(p, who, share_), who};
}

PpdevBackend::Refusal PpdevBackend::acquire(std::size_t port, Wait wait) {
    const PortInfo& p = ports_[port];
    Claim& c = claims_[port];
    // A device kept open since the last claim: the kernel puts back what it
    // saved at that release, not its initial value.
    const bool kept = static_cast<bool>(c.fd);
    // The program is told at least once, whatever the machine's speed.
    const auto until = std::chrono::steady_clock::now() + claimTimeout_;
    // Our programs claim a port in turn (a lock on the device), each looking
    // again once it has the turn, so that none of them sleeps in the
    // kernel's queue for a port another of them took in the moment between.
    // The kernel can hang when it hands a port over from that queue just as
    // the port interrupts (parport_claim lets interrupts in while it holds
    // the lock the interrupt handler takes), and an emulated port interrupts
    // at every claim: seen as a whole guest stuck in queued_read_lock_slowpath.
    // Looked at first because PPCLAIM would sleep until the holder lets go.
    std::optional<ClaimTurn> turn;
    for (;;) {
        if (const std::string holder = holderAfterWaiting(p, wait, until); !holder.empty())
            return held(port, holder, kept);
        if (!c.fd) {
            c.fd =
                UniqueFd(AboveStandardStreams(calls_->open(p.device.c_str(), O_RDWR | O_CLOEXEC)));
            if (!c.fd) {
                const int error = errno;
                return {error, openProblem(p, error, *system_), {}};
            }
        }
        turn.emplace(*calls_, c.fd.get(), until);
        const std::string holder = holderOf(p);
        if (holder.empty())
            break;
        // Taken in the moment between: as though it had been held at the look.
        turn.reset();
        if (wait != Wait::Bounded || std::chrono::steady_clock::now() >= until)
            return held(port, holder, kept);
    }
    return claimInKernel(port, wait, kept);
}

PpdevBackend::Refusal PpdevBackend::claimInKernel(std::size_t port, Wait wait, bool kept) {
    const PortInfo& p = ports_[port];
    Claim& c = claims_[port];
    int result = 0;
    int error = 0;
    bool timedOut = false;
    {
        // Never waiting, the claim still needs its timer: a program other
        // than ours, which takes no turn, may take the port between the look
        // and the claim.
        InterruptAfter guard(*calls_,
                             wait == Wait::Never ? std::chrono::milliseconds(20) : claimTimeout_);
        // Not exclusive, so a loaded lp driver does not lock the user out.
        result = calls_->ioctl(c.fd.get(), PPCLAIM, nullptr);
        error = errno;
        timedOut = guard.expired();
    }
    // After an interrupted PPCLAIM the descriptor must not claim again (the
    // kernel would queue it twice); closing it is the clean way out.
    if (result != 0) {
        c.fd.reset();
        if (error == EINTR && timedOut)
            return held(port, holderOf(p), kept);
        return {error, claimProblem(p, error, timedOut), {}};
    }
    c.claimed = true;
    if (restore(port, kept) != 0) {
        const int failed = errno;
        release(port);
        c.fd.reset();
        return {failed,
                portName(p) + ": putting back the recorded control register failed: " +
                    std::strerror(failed) + ".",
                {}};
    }
    return {};
}

int PpdevBackend::restore(std::size_t port, bool kept) {
    const PortInfo& p = ports_[port];
    Claim& c = claims_[port];
    // A newly opened device's claim sets the data lines to outputs; a kept
    // one's puts back the direction it had.
    if (!kept)
        c.upperControl &= kInterruptEnable;
    const std::optional<std::uint8_t> recorded = records_.load(p.name, p.base);
    if (!recorded)
        return 0;
    // The direction first: while the record wants inputs, outputs drive
    // against whatever is connected.
    if (((*recorded ^ c.upperControl) & kDirectionIn) != 0) {
        int reverse = (*recorded & kDirectionIn) != 0 ? 1 : 0;
        if (ioctl(port, PPDATADIR, &reverse) != 0)
            return -1;
        c.upperControl ^= kDirectionIn;
    }
    unsigned char lines = *recorded & kControlLines;
    return ioctl(port, PPWCONTROL, &lines);
}

void PpdevBackend::claim(std::size_t port, Wait wait) {
    if (claims_[port].claimed)
        return;
    const Refusal refusal = acquire(port, wait);
    if (refusal.error == EBUSY)
        throw PortBusy(refusal.problem, refusal.holder);
    if (refusal.error != 0)
        throw PortError(refusal.problem, SystemErrorCode(refusal.error));
}

void PpdevBackend::release(std::size_t port) {
    Claim& c = claims_[port];
    if (c.claimed)
        calls_->ioctl(c.fd.get(), PPRELEASE, nullptr);
    c.claimed = false;
    if (kept_ != port)
        c.fd.reset();
}

void PpdevBackend::keepOpenOnly(std::optional<std::size_t> port) {
    // A program that holds its ports lets go of one only while it shares it
    // (watch --share); the device is kept the same way then.
    kept_ = port;
    // An open device, even unclaimed, is registered with the kernel: it keeps
    // a program that wants the port exclusively from registering, and the
    // modules from unloading.
    for (std::size_t i = 0; i < claims_.size(); ++i)
        if (!claims_[i].claimed && kept_ != i)
            claims_[i].fd.reset();
}

void PpdevBackend::failed(std::size_t port, const char* operation, int error,
                          const std::string& after) const {
    throw PortError(portName(ports_[port]) + ": " + operation + " failed: " + std::strerror(error) +
                        "." + after,
                    SystemErrorCode(error));
}

inline int PpdevBackend::ioctl(std::size_t port, unsigned long request, void* arg) {
    // Every port operation is one ioctl: skip the test seam's indirect call
    // unless a test installed one.
    const int fd = claims_[port].fd.get();
    return calls_ == &systemCalls ? ::ioctl(fd, request, arg) : calls_->ioctl(fd, request, arg);
}

inline void PpdevBackend::call(std::size_t port, unsigned long request, void* arg,
                               const char* operation) {
    if (ioctl(port, request, arg) != 0) [[unlikely]]
        failed(port, operation, errno); // out of line
}

std::uint8_t PpdevBackend::readData(std::size_t port) {
    unsigned char value = 0;
    call(port, PPRDATA, &value, "reading the data register (PPRDATA)");
    return value;
}

void PpdevBackend::writeData(std::size_t port, std::uint8_t value) {
    unsigned char byte = value;
    call(port, PPWDATA, &byte, "writing the data register (PPWDATA)");
}

std::uint8_t PpdevBackend::readStatus(std::size_t port) {
    unsigned char value = 0;
    call(port, PPRSTATUS, &value, "reading the status register (PPRSTATUS)");
    return value;
}

std::uint8_t PpdevBackend::readControl(std::size_t port) {
    unsigned char lines = 0;
    call(port, PPRCONTROL, &lines, "reading the control register (PPRCONTROL)");
    return static_cast<std::uint8_t>((lines & kControlLines) | claims_[port].upperControl);
}

// Two ioctls, made to act as one write: the direction goes first because it
// can be put back without reading anything, and the remembered bits change
// only once both calls went through.
void PpdevBackend::writeControl(std::size_t port, std::uint8_t value) {
    Claim& c = claims_[port];
    const auto upper = static_cast<std::uint8_t>(value & (kInterruptEnable | kDirectionIn));
    const bool turn = ((upper ^ c.upperControl) & kDirectionIn) != 0;
    int reverse = (value & kDirectionIn) != 0 ? 1 : 0;
    if (turn)
        call(port, PPDATADIR, &reverse, "setting the data direction (PPDATADIR)");
    unsigned char lines = value & kControlLines;
    if (ioctl(port, PPWCONTROL, &lines) != 0) [[unlikely]] {
        const int error = errno;
        std::string after;
        int back = 1 - reverse;
        if (turn && ioctl(port, PPDATADIR, &back) != 0) {
            c.upperControl ^= kDirectionIn; // as the port has it now
            after = std::string(" Putting the data direction back failed too (") +
                    std::strerror(errno) + "): the data lines are now " +
                    (reverse != 0 ? "inputs." : "outputs.");
        }
        failed(port, "writing the control register (PPWCONTROL)", error, after);
    }
    // ppdev drives the interrupt enable itself; the bit is kept so it reads
    // back as written.
    c.upperControl = upper;
    if (deferRecords_) {
        deferred_.resize(ports_.size());
        deferred_[port] = value;
    } else {
        records_.store(ports_[port].name, ports_[port].base, value);
    }
}

void PpdevBackend::deferRecords(bool defer) {
    deferRecords_ = defer;
    if (defer)
        return;
    for (std::size_t port = 0; port < deferred_.size(); ++port)
        if (deferred_[port])
            records_.store(ports_[port].name, ports_[port].base, *deferred_[port]);
    deferred_.clear();
}

PortFacts PpdevBackend::facts(std::size_t port) const {
    return procfs::Read(procRoot_, ports_[port].name);
}

std::uint32_t PpdevBackend::takeInterrupts(std::size_t port) {
    int count = 0;
    call(port, PPCLRIRQ, &count, "counting interrupts (PPCLRIRQ)");
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

std::uint32_t PpdevBackend::awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) {
    // ppdev reports the port readable while interrupts are counted.
    pollfd wait{claims_[port].fd.get(), POLLIN, 0};
    const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        timeout.count(), 0, std::numeric_limits<int>::max()));
    // A signal (Ctrl-C) ends the wait early; what arrived is still counted.
    if (calls_->poll(&wait, 1, ms) < 0 && errno != EINTR)
        failed(port, "waiting for an interrupt (poll)", errno);
    return takeInterrupts(port);
}

std::optional<std::uint32_t> PpdevBackend::sleepOnInterrupts(std::size_t port,
                                                             std::int64_t nanoseconds) {
    pollfd wait{claims_[port].fd.get(), POLLIN, 0};
    nanoseconds = std::max<std::int64_t>(nanoseconds, 0);
    const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                           static_cast<long>(nanoseconds % 1'000'000'000)};
    if (calls_->ppoll(&wait, 1, &timeout) < 0 && errno != EINTR)
        failed(port, "waiting for an interrupt (poll)", errno);
    // Cleared at every wake-up: while ppdev counts any, poll returns at once.
    return takeInterrupts(port);
}

std::optional<std::uint64_t> PpdevBackend::interruptTotal(std::size_t port) const {
    const Channel irq =
        procfs::ParseChannel(procfs::ReadFile(fs::path(procRoot_) / ports_[port].name / "irq"));
    if (irq.state != Channel::State::Number)
        return std::nullopt;
    return procfs::ParseInterruptCount(procfs::ReadFile(interruptsFile_), irq.number);
}

std::unique_ptr<PortIo> OpenSystemPorts(bool share) {
    PpdevBackend::Options options;
    options.share = share;
    return std::make_unique<RegisterPortIo>(std::make_unique<PpdevBackend>(std::move(options)));
}

} // namespace lpt
