/*
 * Puts the calling thread under SCHED_FIFO, then locks the process's memory, through replaceable
 * function pointers.
 */
#include "RealTime.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace lpt::cli {

int RealTimeCalls::systemLockAll(int flags) {
    return mlockall(flags);
}

void RealTime::enter() {
    if (entered_)
        return;
    sched_param fifo{};
    // On Linux the minimum is 1, which gives priority 50.
    fifo.sched_priority = sched_get_priority_min(SCHED_FIFO) + 49;
    if (calls_.setScheduler(0, SCHED_FIFO, &fifo) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot run at real-time priority (--realtime needs "
                                "RLIMIT_RTPRIO above 0 or CAP_SYS_NICE)");
    calls_.lockAll(MCL_CURRENT | MCL_FUTURE);
    // Not reached after a refusal, so a later call tries again.
    entered_ = true;
}

} // namespace lpt::cli
