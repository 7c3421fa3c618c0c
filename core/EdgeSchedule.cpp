#include "EdgeSchedule.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace lpt::edges {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t Median(std::vector<std::int64_t>& values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

std::int64_t MonotonicClock::now() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        throw std::system_error(errno, std::generic_category(), "reading the monotonic clock");
    return static_cast<std::int64_t>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

void MonotonicClock::sleepUntil(std::int64_t time) {
    const timespec until{static_cast<time_t>(time / kNanosPerSecond),
                         static_cast<long>(time % kNanosPerSecond)};
    // EINTR returns early, which the caller allows for.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

Report Run(Clock& clock, const Plan& plan, const std::function<void(std::uint64_t)>& write,
           bool (*stop)(), const Options& options) {
    if (plan.intervals.empty() || std::any_of(plan.intervals.begin(), plan.intervals.end(),
                                              [](std::int64_t i) { return i <= 0; }))
        throw std::invalid_argument("an edge plan needs intervals above zero");
    const std::size_t n = plan.intervals.size();
    Report report;
    report.medians.assign(n, 0);
    std::vector<std::vector<std::int64_t>> measured(n);
    std::vector<std::uint64_t> seen(n, 0);
    std::vector<std::uint64_t> stride(n, 1); // every how many intervals one is kept

    std::vector<std::int64_t> turns; // whole turns of the intervals
    std::uint64_t turnsSeen = 0;
    std::uint64_t turnStride = 1;
    std::vector<std::int64_t> written(n, 0); // the last n edges' times, by k % n

    const auto keep = [&](std::vector<std::int64_t>& kept, std::uint64_t& seenCount,
                          std::uint64_t& every, std::int64_t value) {
        // Past `keep`, every other one is dropped and the stride doubles:
        // the median of a long run from values spread over all of it.
        if (seenCount++ % every != 0)
            return;
        if (kept.size() >= std::max<std::size_t>(options.keep, 2)) {
            std::size_t j = 0;
            for (std::size_t i = 0; i < kept.size(); i += 2)
                kept[j++] = kept[i];
            kept.resize(j);
            every *= 2;
        }
        kept.push_back(value);
    };

    const std::int64_t start = clock.now();
    report.start = start;
    std::int64_t due = start + (plan.waitFirst ? plan.intervals[0] : 0); // of edge k
    std::int64_t previous = 0; // when edge k - 1 was written
    for (std::uint64_t k = 0;; ++k) {
        if (plan.edges && k >= *plan.edges)
            break;
        if (plan.duration && due - start >= *plan.duration)
            break;
        // Sleep in slices until just before the edge, then wait out the rest.
        // One look at the clock for an edge already due: in a guest without
        // a fast clock, a second one cost a tenth of the fastest train's rate.
        bool stopped = stop();
        std::int64_t at = clock.now();
        for (; !stopped && at < due - plan.spin; at = clock.now()) {
            clock.sleepUntil(std::min(due - plan.spin, at + plan.slice));
            stopped = stop();
        }
        if (stopped) {
            report.stopped = true;
            break;
        }
        while (at < due)
            at = clock.now();
        write(k);
        const std::int64_t late = at - due;
        report.latest = std::max(report.latest, late);
        if (late > options.lateAfter)
            ++report.late;
        if (options.keepLateness)
            report.lateness.push_back(late);
        if (k > 0) {
            const std::size_t which = (k - 1 + (plan.waitFirst ? 1 : 0)) % n;
            keep(measured[which], seen[which], stride[which], at - previous);
        }
        if (k >= n)
            keep(turns, turnsSeen, turnStride, at - written[k % n]);
        written[k % n] = at;
        previous = at;
        ++report.edges;
        due += plan.intervals[(k + (plan.waitFirst ? 1 : 0)) % n];
    }
    // A run of a set time holds the last level until the time is up.
    if (plan.duration && !report.stopped) {
        const std::int64_t endAt = start + *plan.duration;
        for (std::int64_t t = clock.now(); t < endAt; t = clock.now()) {
            if (stop()) {
                report.stopped = true;
                break;
            }
            clock.sleepUntil(std::min(endAt, t + plan.slice));
        }
    }
    report.end = clock.now();
    for (std::size_t i = 0; i < n; ++i)
        report.medians[i] = Median(measured[i]);
    report.cycle = Median(turns);
    return report;
}

} // namespace lpt::edges
