// A thousand 5 ms triggers on the virtual port, non-blocking, at random gaps
// (5 to 25 ms from one trailing edge to the next trigger): the width's error
// (the width the library measured from the end of one write to the end of the
// other, less 5 ms) and the trailing edge's lateness, median, 99th percentile
// and worst, with the trailing edge's thread at real-time priority where the
// user may and without. Goal on an idle machine: median under 20 us and 99th
// percentile under 200 us.

#include "lpttest.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kWidth = 0.005;
constexpr int kTriggers = 1000;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

bool Run(int flags, const char* what) {
    lpt_port* port = nullptr;
    if (lpt_open_virtual(LPT_VIRTUAL_NONE, nullptr, 0, &port) != LPT_OK) {
        std::fprintf(stderr, "%s\n", lpt_open_error_message());
        return false;
    }
    std::mt19937 random(32);
    std::uniform_int_distribution<long> gap(5'000'000, 25'000'000);
    std::vector<double> error, trailing;
    int realtime = 0;
    for (int i = 0; i < kTriggers; ++i) {
        if (lpt_trigger(port, static_cast<unsigned>(i & 0xFF), kWidth, flags) != LPT_OK ||
            lpt_trigger_wait(port) != LPT_OK) {
            std::fprintf(stderr, "%s\n", lpt_error_message(port));
            lpt_close(port);
            return false;
        }
        double late = 0, width = 0;
        lpt_trigger_timing(port, nullptr, &late, &width, &realtime);
        error.push_back(width - kWidth);
        trailing.push_back(late);
        const timespec pause{0, gap(random)};
        nanosleep(&pause, nullptr);
    }
    lpt_close(port);
    std::printf("%s (%s): width error median %.1f us, p99 %.1f us, worst %.1f us; trailing edge "
                "late median %.1f us, p99 %.1f us\n",
                what, realtime ? "SCHED_FIFO" : "normal scheduling", Percentile(error, 0.5) * 1e6,
                Percentile(error, 0.99) * 1e6, Percentile(error, 1.0) * 1e6,
                Percentile(trailing, 0.5) * 1e6, Percentile(trailing, 0.99) * 1e6);
    return true;
}

} // namespace

int main() {
    std::printf("%d non-blocking triggers of %.0f ms on the virtual port\n", kTriggers,
                kWidth * 1e3);
    const bool ok =
        Run(0, "real-time where allowed") && Run(LPT_TRIGGER_NO_REALTIME, "asked without");
    return ok ? 0 : 1;
}
