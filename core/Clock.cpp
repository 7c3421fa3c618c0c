#include "Clock.h"

#include "Seconds.h"

#include <time.h>

#include <cerrno>
#include <system_error>

namespace lpt {

namespace {

timespec Timespec(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / kNanosPerSecond),
            static_cast<long>(nanoseconds % kNanosPerSecond)};
}

} // namespace

std::int64_t MonotonicClock::now() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        throw std::system_error(errno, std::generic_category(), "reading the monotonic clock");
    return static_cast<std::int64_t>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

// A signal ends either sleep early, so that whoever waits can look at its
// stop request.
void MonotonicClock::sleepUntil(std::int64_t time) {
    const timespec until = Timespec(time);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void MonotonicClock::sleepFor(std::int64_t nanoseconds) {
    if (nanoseconds <= 0)
        return;
    const timespec left = Timespec(nanoseconds);
    nanosleep(&left, nullptr);
}

} // namespace lpt
