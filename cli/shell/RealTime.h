#pragma once

// --realtime: the whole run at real-time priority (SCHED_FIFO) with memory
// locked, entered once for the run before the port is first opened and
// kept to its end, so that sleep and expect run at it as pulse and toggle
// do, and no command pays for switching in and out.

#include <sched.h>
#include <sys/types.h>

namespace lpt::cli {

// Where the scheduler and the memory lock are asked; the system's by default.
struct RealTimeCalls {
    int (*setScheduler)(pid_t, int, const sched_param*) = &sched_setscheduler;
    int (*lockAll)(int) = &systemLockAll;
    static int systemLockAll(int flags);
};

// The run's real time: one for lptport's run, however many lines it has.
class RealTime {
public:
    explicit RealTime(RealTimeCalls calls = {}) : calls_(calls) {}
    // Enters real time the first time it is called; later calls do nothing.
    // Throws std::system_error, before anything else is touched, when the
    // user may not have real-time priority. A low RLIMIT_MEMLOCK is no
    // reason to refuse: locked memory is a help, not a need.
    void enter();

private:
    RealTimeCalls calls_;
    bool entered_ = false;
};

} // namespace lpt::cli
