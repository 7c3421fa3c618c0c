#pragma once

// A stand-in for the kernel's ppdev interface behind PpdevBackend's system
// call seam, shared by the port layer's tests and the window's.

#include "FixtureSystem.h"
#include "PpdevBackend.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace lpt::test {

namespace fs = std::filesystem;

// Stands in for the kernel: open and ioctl fail where a test says so; reads
// give what the test set, and the control lines keep what was written. As
// ppdev does, a newly opened device's first claim sets the control lines to
// the kernel's initial value and the data lines to outputs; a later claim on
// the same descriptor puts back what that descriptor's release saved.
class FakeCalls final : public PpdevCalls {
public:
    struct Call {
        std::string device;
        unsigned long request;
        int argument; // what was written; -1 for reads and claims
    };

    std::map<std::string, int> openError; // by device file name
    std::map<unsigned long, int> ioctlError;
    std::map<unsigned long, int> passes; // calls that succeed before ioctlError applies
    std::function<void()> onOpen;        // runs inside open
    std::function<void()> onClaim;       // runs inside PPCLAIM
    // Another program holds the port: PPCLAIM sleeps as the kernel's does,
    // until a signal comes, but gives up after some seconds so that a test
    // of a wait without end fails instead of hanging.
    bool held = false;
    bool stuck = false; // a claim slept that long
    bool refuseHandler = false;
    bool refuseTimer = false;
    // When each claim's timer was set to end it, from the claim.
    std::vector<std::chrono::milliseconds> claimTimers;
    std::vector<std::string> opened;
    std::vector<int> openFlags;
    std::vector<Call> calls;
    unsigned char dataIn = 0;
    unsigned char status = 0;
    // What the port holds now.
    unsigned char data = 0;
    unsigned char control = 0x0C;
    int reverse = 0;
    // Every value the control lines took, by a claim or a write, in order.
    std::vector<int> lines;
    // Interrupts ppdev counted for the holder; `arriving` come during a poll.
    int interrupts = 0;
    int arriving = 0;
    bool pollInterrupted = false;
    std::vector<std::pair<short, int>> polls; // events, timeout
    // The sleeps of ppoll, in nanoseconds; `onPoll` runs inside each, as
    // what happens while the caller sleeps (time passing, a signal).
    std::vector<std::int64_t> ppolls;
    std::function<void()> onPoll;
    // What each descriptor's release saved: control lines, direction.
    std::map<int, std::pair<unsigned char, int>> saved;

    int open(const char* path, int flags) override {
        const std::string name = fs::path(path).filename();
        opened.push_back(name);
        openFlags.push_back(flags);
        if (onOpen)
            onOpen();
        if (auto e = openError.find(name); e != openError.end()) {
            errno = e->second;
            return -1;
        }
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            saved.erase(fd); // a new device, whatever had the number before
        return fd;
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        int argument = -1;
        if (request == PPWDATA || request == PPWCONTROL)
            argument = *static_cast<unsigned char*>(arg);
        else if (request == PPDATADIR)
            argument = *static_cast<int*>(arg);
        calls.push_back({NameOf(fd), request, argument});
        if (request == PPCLAIM && onClaim)
            onClaim();
        if (request == PPCLAIM && held) {
            if (::poll(nullptr, 0, 5000) == 0) {
                stuck = true;
                errno = EBUSY;
            }
            return -1;
        }
        if (request == PPCLAIM && ioctlError.count(PPCLAIM) == 0) {
            const auto s = saved.find(fd);
            control = s != saved.end() ? s->second.first : 0x0C;
            reverse = s != saved.end() ? s->second.second : 0;
            lines.push_back(control);
        }
        if (request == PPRELEASE)
            saved[fd] = {control, reverse};
        if (auto e = ioctlError.find(request); e != ioctlError.end() && passes[request]-- <= 0) {
            errno = e->second;
            return -1;
        }
        auto* byte = static_cast<unsigned char*>(arg);
        if (request == PPRDATA)
            *byte = dataIn;
        else if (request == PPRSTATUS)
            *byte = status;
        else if (request == PPWDATA)
            data = argument;
        else if (request == PPDATADIR)
            reverse = argument;
        else if (request == PPWCONTROL)
            lines.push_back(control = argument);
        else if (request == PPRCONTROL)
            *byte = control; // the kernel's copy holds bits 0-3 only
        else if (request == PPCLRIRQ) {
            *static_cast<int*>(arg) = interrupts;
            interrupts = 0;
        }
        return 0;
    }

    int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        polls.emplace_back(count == 1 ? fds[0].events : -1, timeoutMs);
        interrupts += arriving;
        if (pollInterrupted)
            return errno = EINTR, -1;
        fds[0].revents = interrupts > 0 ? POLLIN : 0;
        return interrupts > 0 ? 1 : 0;
    }

    int ppoll(pollfd* fds, nfds_t count, const timespec* timeout) override {
        ppolls.push_back(timeout == nullptr
                             ? -1
                             : static_cast<std::int64_t>(timeout->tv_sec) * 1'000'000'000 +
                                   timeout->tv_nsec);
        if (onPoll)
            onPoll();
        interrupts += arriving;
        if (pollInterrupted)
            return errno = EINTR, -1;
        fds[0].revents = count == 1 && interrupts > 0 ? POLLIN : 0;
        return interrupts > 0 ? 1 : 0;
    }

    int setAction(int signal, const struct sigaction* action, struct sigaction* previous) override {
        if (refuseHandler)
            return errno = EINVAL, -1;
        return PpdevCalls::setAction(signal, action, previous);
    }

    int createTimer(clockid_t clock, sigevent* event, timer_t* timer) override {
        if (refuseTimer)
            return errno = ENOMEM, -1;
        return PpdevCalls::createTimer(clock, event, timer);
    }

    int setTimer(timer_t timer, const itimerspec* when) override {
        claimTimers.push_back(std::chrono::seconds(when->it_value.tv_sec) +
                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::nanoseconds(when->it_value.tv_nsec)));
        return PpdevCalls::setTimer(timer, when);
    }

    std::vector<unsigned long> requests() const {
        std::vector<unsigned long> r;
        for (const Call& c : calls)
            r.push_back(c.request);
        return r;
    }

    // How many descriptors of this process are open on `device`.
    static int openOn(const fs::path& device) {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
            count += fs::read_symlink(entry.path(), error) == device ? 1 : 0;
        return count;
    }
};

inline bool operator==(const FakeCalls::Call& a, const FakeCalls::Call& b) {
    return a.device == b.device && a.request == b.request && a.argument == b.argument;
}
inline std::ostream& operator<<(std::ostream& out, const FakeCalls::Call& c) {
    return out << c.device << " request " << std::hex << c.request << " arg " << std::dec
               << c.argument;
}

} // namespace lpt::test
