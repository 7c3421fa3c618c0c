#pragma once

// A trigger's trailing edge, written on time by a thread of its own: the
// caller writes the leading edge and goes on; this thread sleeps until the
// trailing edge is due, waits out the rest on the clock, writes the value
// from before the trigger and lets go of the claim the trigger held. Every
// signal is blocked in it, so that none of the caller's handlers runs there.

#include "PortClaim.h"
#include "RegisterBackend.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace lpt::capi {

struct TriggerTiming {
    std::int64_t leadingLate = 0;
    std::int64_t trailingLate = 0;
    std::int64_t width = 0;
    bool realtime = false;
};

class TrailingEdges {
public:
    TrailingEdges();
    // Waits for a trailing edge under way, then ends the thread.
    ~TrailingEdges();
    TrailingEdges(const TrailingEdges&) = delete;
    TrailingEdges& operator=(const TrailingEdges&) = delete;

    struct Job {
        RegisterBackend* backend = nullptr;
        std::size_t port = 0;
        std::uint8_t restore = 0;
        std::int64_t leadingEnd = 0; // on CLOCK_MONOTONIC, after the leading write
        std::int64_t width = 0;
        std::int64_t leadingLate = 0;
        bool realtime = true; // asked for
        std::optional<PortClaim> claim;
    };
    // Only while none is under way (busy() false).
    void start(Job job);
    bool busy();
    // Readable while no trailing edge is under way.
    int idleFd() const { return idle_; }
    // Of the last trigger that ended; the write's error, if it failed.
    std::optional<TriggerTiming> last();
    std::exception_ptr takeError();

private:
    void run();
    void finish(Job& job, std::int64_t trailingEnd, std::exception_ptr error);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool busy_ = false;
    bool quit_ = false;
    bool realtime_ = false; // the thread's scheduling now
    std::optional<TriggerTiming> last_;
    std::exception_ptr error_;
    int idle_ = -1; // an eventfd: 1 while idle, 0 while busy
    std::thread thread_;
};

} // namespace lpt::capi
