#include "RealTime.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace lpt::cli {

namespace {

RealTimeCalls gCalls;
bool gEntered = false;

} // namespace

int RealTimeCalls::systemLockAll(int flags) {
    return mlockall(flags);
}

void EnterRealTime() {
    if (gEntered)
        return;
    sched_param fifo{};
    fifo.sched_priority = sched_get_priority_min(SCHED_FIFO) + 49;
    if (gCalls.setScheduler(0, SCHED_FIFO, &fifo) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot run at real-time priority (--realtime needs "
                                "RLIMIT_RTPRIO above 0 or CAP_SYS_NICE)");
    gCalls.lockAll(MCL_CURRENT | MCL_FUTURE);
    gEntered = true;
}

RealTimeCalls SetRealTimeCalls(RealTimeCalls calls) {
    const RealTimeCalls previous = gCalls;
    gCalls = calls;
    gEntered = false;
    return previous;
}

} // namespace lpt::cli
