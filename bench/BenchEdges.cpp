// How late pulse's edges come on this machine, on the virtual port: the
// median and 99th percentile of each edge's lateness at 100 Hz, 1 kHz and
// 10 kHz, the mean period against the one asked and the narrowest pulse
// against its width; with --realtime, the same under SCHED_FIFO with memory
// locked. Goal: median under 5 us, 99th percentile under 50 us, mean period
// within 1 %; the narrowest pulse is never under its width.

#include "TimedCommands.h"
#include "VirtualBackend.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool Never() {
    return false;
}

std::int64_t Percentile(std::vector<std::int64_t> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    const bool realtime = argc > 1 && std::strcmp(argv[1], "--realtime") == 0;
    if (realtime) {
        sched_param fifo{};
        fifo.sched_priority = sched_get_priority_min(SCHED_FIFO) + 49;
        if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0) {
            std::perror("SCHED_FIFO");
            return 1;
        }
        mlockall(MCL_CURRENT | MCL_FUTURE);
    }
    struct Rate {
        const char* name;
        std::int64_t period;
        std::uint64_t count;
    };
    const Rate rates[] = {
        {"100 Hz", 10'000'000, 300}, {"1 kHz", 1'000'000, 1000}, {"10 kHz", 100'000, 5000}};
    std::printf("%s\n", realtime ? "SCHED_FIFO, memory locked" : "normal scheduling");
    for (const Rate& rate : rates) {
        lpt::VirtualBackend port;
        lpt::MonotonicClock clock;
        lpt::PinTrain train(port, 0, *lpt::connector::FindPin(2));
        lpt::edges::Options options;
        options.keepLateness = true;
        const lpt::edges::Report r =
            train.pulses(clock, rate.period / 2, rate.count, rate.period, Never, options);
        std::printf("%-7s %5llu pulses: lateness median %6.2f us, p99 %7.2f us, max %8.2f us; "
                    "mean period %.4f of asked, narrowest pulse %.4f of its width\n",
                    rate.name, static_cast<unsigned long long>(r.edges / 2),
                    static_cast<double>(Percentile(r.lateness, 0.5)) / 1e3,
                    static_cast<double>(Percentile(r.lateness, 0.99)) / 1e3,
                    static_cast<double>(r.latest) / 1e3,
                    static_cast<double>(r.intervals[0].mean() + r.intervals[1].mean()) /
                        static_cast<double>(rate.period),
                    static_cast<double>(r.intervals[0].narrowest) /
                        static_cast<double>(rate.period / 2));
    }
    return 0;
}
