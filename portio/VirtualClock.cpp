#include "VirtualClock.h"

#include <time.h>

namespace lpt {

std::int64_t SteadyClock::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void SteadyClock::sleepFor(std::int64_t nanoseconds) {
    if (nanoseconds <= 0)
        return;
    timespec left{static_cast<time_t>(nanoseconds / 1'000'000'000),
                  static_cast<long>(nanoseconds % 1'000'000'000)};
    // A signal cuts the sleep short, so that whoever waits can look at its
    // stop request.
    nanosleep(&left, nullptr);
}

} // namespace lpt
