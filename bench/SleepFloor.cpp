// What sleeping between readings costs this machine at all, whatever program
// does it: a bare loop that wakes at fixed times on the monotonic clock, once
// every PERIOD_US microseconds for SECONDS, and does nothing else. Prints its
// processor time as a share of the wall time, for wait and watch's figures
// to be read against.
//   sleep_floor PERIOD_US SECONDS

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sleep_floor PERIOD_US SECONDS\n");
        return 2;
    }
    const long period = std::atol(argv[1]) * 1000;
    const double seconds = std::atof(argv[2]);
    if (period <= 0 || seconds <= 0) {
        std::fprintf(stderr, "sleep_floor: PERIOD_US and SECONDS must be above 0\n");
        return 2;
    }
    const double wallStart = Seconds(CLOCK_MONOTONIC);
    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const long wakeups = static_cast<long>(seconds * 1e9 / static_cast<double>(period));
    for (long i = 0; i < wakeups; ++i) {
        due.tv_nsec += period;
        while (due.tv_nsec >= 1'000'000'000) {
            due.tv_nsec -= 1'000'000'000;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
    std::printf("%.2f %.2f\n", cpu, wall);
    return 0;
}
