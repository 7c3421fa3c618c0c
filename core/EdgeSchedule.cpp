#include "EdgeSchedule.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace lpt::edges {

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

} // namespace

void Measured::add(std::int64_t interval) {
    narrowest = count == 0 ? interval : std::min(narrowest, interval);
    total += interval;
    ++count;
}

std::size_t Report::bytes() const {
    return sizeof(Report) + intervals.capacity() * sizeof(Measured) +
           lateness.capacity() * sizeof(std::int64_t);
}

Report Run(Clock& clock, const Plan& plan, const std::function<void(std::uint64_t)>& write,
           bool (*stop)(), const Options& options) {
    if (plan.intervals.empty() || std::any_of(plan.intervals.begin(), plan.intervals.end(),
                                              [](std::int64_t i) { return i <= 0; }))
        throw std::invalid_argument("an edge plan needs intervals above zero");
    const std::size_t n = plan.intervals.size();
    const std::size_t shift = plan.waitFirst ? 1 : 0; // the start is no edge
    Report report;
    report.intervals.assign(n, Measured{});

    const std::int64_t start = clock.now();
    report.start = start;
    const std::int64_t endAt = plan.duration ? start + *plan.duration : kNever;
    std::int64_t due = start + (plan.waitFirst ? plan.intervals[0] : 0); // of edge k
    std::int64_t previous = 0;                                           // edge k - 1 as written
    std::int64_t cheapest = kNever;
    std::int64_t at = start; // the last look at the clock
    for (std::uint64_t k = 0;; ++k) {
        if ((plan.edges && k >= *plan.edges) || due >= endAt)
            break;
        // Sleep in slices until just before the edge, then wait out the rest.
        // The look after a write is the first one for the next edge: in a
        // guest without a fast clock, a look costs a tenth of the fastest
        // train's rate.
        bool stopped = stop();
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
        if (at >= endAt)
            break;
        write(k);
        const std::int64_t after = clock.now();
        cheapest = std::min(cheapest, after - at);
        // Where inside its write an edge went out is unknown, and varies:
        // the first write of a run, a cold one, a guest's, may spend most of
        // its time before it. Only the end of the write bounds it, so the
        // next edge is timed from there: an interval at the wire is never
        // shorter than asked, and longer by up to one write.
        const std::int64_t edge = after;
        // Late: begun after it was due, or held up inside the write beyond
        // what the cheapest write takes; the edges after it move by as much.
        const std::int64_t late = after - cheapest - due;
        report.latest = std::max(report.latest, late);
        if (late > options.lateAfter)
            ++report.late;
        if (options.keepLateness)
            report.lateness.push_back(late);
        if (k > 0)
            report.intervals[(k - 1 + shift) % n].add(edge - previous);
        report.behind += late;
        previous = edge;
        ++report.edges;
        due = edge + plan.intervals[(k + shift) % n];
        at = after;
    }
    report.write = cheapest == kNever ? 0 : cheapest;
    // A run of a set time holds the last level until the time is up.
    if (plan.duration && !report.stopped) {
        for (std::int64_t t = clock.now(); t < endAt; t = clock.now()) {
            if (stop()) {
                report.stopped = true;
                break;
            }
            clock.sleepUntil(std::min(endAt, t + plan.slice));
        }
    }
    report.end = clock.now();
    return report;
}

} // namespace lpt::edges
