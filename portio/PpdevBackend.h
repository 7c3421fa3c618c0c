#pragma once

// The machine's real parallel ports through the kernel's ppdev interface
// (/dev/parportN), no root needed for members of group lp.

#include "RegisterBackend.h"
#include "StateRecord.h"
#include "System.h"
#include "UniqueFd.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lpt {

class PortIo;

// The system calls the backend makes on a port's device that can fail. Tests
// replace them to reach failures a test run as root cannot provoke (a
// refused open, a busy port, a timer that cannot be had). Files, users and
// groups go through System.
class PpdevCalls {
public:
    virtual ~PpdevCalls() = default;
    // All return -1 with errno set on failure, like the system calls.
    virtual int open(const char* path, int flags);
    virtual int ioctl(int fd, unsigned long request, void* arg);
    // sigaction, timer_create and timer_settime, for the timer that ends a
    // claim.
    virtual int setAction(int signal, const struct sigaction* action, struct sigaction* previous);
    virtual int createTimer(clockid_t clock, sigevent* event, timer_t* timer);
    virtual int setTimer(timer_t timer, const itimerspec* when);
    // For the wait for an interrupt.
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs);
    // The same to the nanosecond, for a sampler's sleep between readings.
    virtual int ppoll(pollfd* fds, nfds_t count, const timespec* timeout);
    // flock, for the turn our programs take to claim a port.
    virtual int lock(int fd, int operation);
};

class PpdevBackend final : public RegisterBackend {
public:
    struct Options {
        std::string procRoot = "/proc/sys/dev/parport"; // parportN/base-addr
        std::string devRoot = "/dev";                   // parportN device files
        // PPCLAIM sleeps while another program holds the port; give up then.
        // Without a timer, a port is claimed only when the kernel lists no
        // holder for it just before.
        std::chrono::milliseconds claimTimeout{1000};
        PpdevCalls* calls = nullptr; // not owned; the real system calls when null
        // Claim each port only while there is work for it (the window), not
        // for the backend's whole life (lptport).
        bool share = false;
        StateRecords::Place records = {};
        std::string interruptsFile = "/proc/interrupts";
        // The files, users and groups: where the reasons for no usable
        // port are looked for, the programs holding a port, and the
        // records' files; not owned, the real machine when null.
        const System* system = nullptr;
    };

    explicit PpdevBackend(Options options);
    PpdevBackend() : PpdevBackend(Options{}) {}
    ~PpdevBackend() override;
    PpdevBackend(const PpdevBackend&) = delete;
    PpdevBackend& operator=(const PpdevBackend&) = delete;

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override { return reason_; }
    std::optional<doctor::Reason> unavailableCause() const override { return cause_; }
    std::uint8_t readData(std::size_t port) override;
    void writeData(std::size_t port, std::uint8_t value) override;
    std::uint8_t readStatus(std::size_t port) override;
    std::uint8_t readControl(std::size_t port) override;
    void writeControl(std::size_t port, std::uint8_t value) override;
    PortFacts facts(std::size_t port) const override;
    std::uint32_t takeInterrupts(std::size_t port) override;
    std::uint32_t awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) override;
    std::optional<std::uint32_t> sleepOnInterrupts(std::size_t port,
                                                   std::int64_t nanoseconds) override;
    std::optional<std::uint64_t> interruptTotal(std::size_t port) const override;

    bool shares() const override { return share_; }
    bool claimed(std::size_t port) const override { return claims_[port].claimed; }
    void claim(std::size_t port, Wait wait) override;
    void release(std::size_t port) override;
    void keepOpenOnly(std::optional<std::size_t> port) override;
    void whileWaiting(std::function<void()> idle) override { idle_ = std::move(idle); }
    std::string stateNote() const override { return records_.note(); }
    std::vector<std::string> warnings() const override { return records_.warnings(); }
    void deferRecords(bool defer) override;

private:
    struct Claim {
        UniqueFd fd; // open while claimed, and between claims while kept open
        bool claimed = false;
        // Interrupt enable (bit 4) and direction (bit 5): PPRCONTROL does not
        // report them, so they are remembered here.
        std::uint8_t upperControl = 0;
    };

    struct Refusal {
        int error = 0; // 0: claimed
        std::string problem;
        std::string holder; // with EBUSY, when the kernel names one
    };
    // Opens and claims the port, then puts back the recorded control value.
    Refusal acquire(std::size_t port, Wait wait);
    // The device that holds the port, as the kernel names it; empty: none.
    std::string holderOf(const PortInfo& p) const;
    // The holder after a bounded wait for it to let go; at once otherwise.
    std::string holderAfterWaiting(const PortInfo& p, Wait wait,
                                   std::chrono::steady_clock::time_point until);
    // The refusal of a port held by `holder` (empty: unknown); closes the
    // device unless it was kept open.
    Refusal held(std::size_t port, const std::string& holder, bool kept);
    // PPCLAIM on the open device, with our turn taken.
    Refusal claimInKernel(std::size_t port, Wait wait, bool kept);
    // Right after a claim: the record's control value, before anything else
    // touches the port. `kept`: the device was open before the claim. -1
    // with errno set on failure.
    int restore(std::size_t port, bool kept);
    // -1 with errno set on failure.
    int ioctl(std::size_t port, unsigned long request, void* arg);
    // Throws a PortError naming the port and `operation` on failure.
    void call(std::size_t port, unsigned long request, void* arg, const char* operation);
    [[noreturn]] void failed(std::size_t port, const char* operation, int error,
                             const std::string& after = {}) const;

    PpdevCalls* calls_;
    std::string procRoot_;
    std::string interruptsFile_;
    std::chrono::milliseconds claimTimeout_;
    bool share_;
    const System* system_;
    std::optional<std::size_t> kept_; // the port whose device stays open
    std::function<void()> idle_;
    StateRecords records_;
    // Control values written while records are deferred, by port.
    bool deferRecords_ = false;
    std::vector<std::optional<std::uint8_t>> deferred_;
    std::vector<PortInfo> ports_;
    std::vector<Claim> claims_; // parallel to ports_
    std::string reason_;
    std::optional<doctor::Reason> cause_;
};

// Every parallel port of the machine, each claimed for the object's life,
// or with `share` only while there is work for it.
std::unique_ptr<PortIo> OpenSystemPorts(bool share = false);

} // namespace lpt
