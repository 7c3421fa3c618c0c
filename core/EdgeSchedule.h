#pragma once

// Edges written at set times: each edge is due at a fixed offset from the
// start, so a long train does not drift, and a late edge is written late
// rather than dropped. Between edges it sleeps until just before the next
// one and waits out the rest on the clock, which an idle machine keeps to a
// few microseconds. The clock is a seam, so that a test can make every write
// late by as much as it likes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lpt::edges {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds on a clock that never goes back.
    virtual std::int64_t now() = 0;
    // Returns at `time` at the latest when nothing interrupts it; may return
    // early (a signal), and is called again then.
    virtual void sleepUntil(std::int64_t time) = 0;
};

// CLOCK_MONOTONIC, sleeping with clock_nanosleep.
class MonotonicClock final : public Clock {
public:
    std::int64_t now() override;
    void sleepUntil(std::int64_t time) override;
};

struct Plan {
    // The time from each edge to the next, in turn, repeated: a pulse train
    // is {width, period - width}.
    std::vector<std::int64_t> intervals;
    // Edge 0 is due after the first interval rather than at once.
    bool waitFirst = false;
    // Edges to write; none: until `duration` or a stop.
    std::optional<std::uint64_t> edges;
    // No edge is written at or after this time from the start, and the run
    // lasts until then; none: no end.
    std::optional<std::int64_t> duration;
    // Slept up to this much before an edge is due; the rest is waited out
    // on the clock.
    std::int64_t spin = 200'000;
    // The longest single sleep, so that a stop is seen within it.
    std::int64_t slice = 50'000'000;
};

struct Report {
    std::uint64_t edges = 0; // written
    std::int64_t latest = 0; // the most any edge was written after it was due
    std::uint64_t late = 0;  // edges written more than `lateAfter` after due
    std::int64_t start = 0;  // on the clock, when edge 0 was due
    std::int64_t end = 0;    // on the clock, when the run ended
    bool stopped = false;    // a stop ended it
    // For each interval of the plan, the median time measured between the
    // edges that begin and end it; 0 for one never measured.
    std::vector<std::int64_t> medians;
    // The median time of a whole turn of the intervals: a pulse train's
    // period; 0 when never measured.
    std::int64_t cycle = 0;
    // Each edge's lateness, kept for a benchmark; empty unless asked for.
    std::vector<std::int64_t> lateness;
};

struct Options {
    std::int64_t lateAfter = 50'000; // an edge later than this counts as late
    bool keepLateness = false;       // fill Report::lateness
    // Intervals kept for each median; beyond it, a spread-out sample.
    std::size_t keep = 1 << 20;
};

// Writes edge k (from 0) by calling write(k) when it is due: edge 0 at once
// (after the first interval with waitFirst), each next one an interval of
// the plan later, the intervals taken in turn. Between
// edges, and during sleeps at least once a slice, `stop()` is asked; true
// ends the run before the next edge. Exceptions of `write` pass through.
Report Run(Clock& clock, const Plan& plan, const std::function<void(std::uint64_t)>& write,
           bool (*stop)(), const Options& options = {});

} // namespace lpt::edges
