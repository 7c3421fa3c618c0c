#pragma once

// Edges written in turn, each an interval of the plan after the one before
// it as it was written: a pulse is never narrower and a gap never shorter
// than asked, whatever delays the machine. An edge counts as written at the
// end of its write, the one moment known to be after it went out, so an
// interval at the wire is longer than asked by up to one write. A late edge
// moves the edges after it, so a delayed train ends late by the delay
// instead of making it up in a burst. Between edges it sleeps until just
// before the next one and waits out the rest on the clock, which an idle
// machine keeps to a few microseconds. The clock is a seam, so that a test
// can make every write late by as much as it likes.
#include "Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lpt::edges {

struct Plan {
    // The time from each edge to the next, in turn, repeated: a pulse train
    // is {width, period - width}.
    std::vector<std::int64_t> intervals;
    // Edge 0 is due after the first interval rather than at once.
    bool waitFirst = false;
    // Edges to write; none: until `duration` or a stop.
    std::optional<std::uint64_t> edges;
    // No edge is written at or after this time from the start on the clock,
    // and the run lasts until then; none: no end.
    std::optional<std::int64_t> duration;
    // Slept up to this much before an edge is due; the rest is waited out
    // on the clock.
    std::int64_t spin = 200'000;
    // The longest single sleep, so that a stop is seen within it.
    std::int64_t slice = 50'000'000;
};

// The intervals measured between written edges of one place in the plan:
// streaming figures, the same size however long the run.
struct Measured {
    std::uint64_t count = 0;
    std::int64_t narrowest = 0; // when count > 0
    std::int64_t total = 0;     // of all, for the mean
    void add(std::int64_t interval);
    std::int64_t mean() const { return count == 0 ? 0 : total / static_cast<std::int64_t>(count); }
};

struct Report {
    std::uint64_t edges = 0; // written
    std::int64_t latest = 0; // the most any edge was written after it was due
    std::uint64_t late = 0;  // edges written more than `lateAfter` after due
    // The delays the train took on: the sum of every edge's lateness, by
    // which the last edge came later than the writes alone would have it.
    std::int64_t behind = 0;
    // The cheapest write of the port seen, from the clock before it to the
    // clock after; 0 when none was timed.
    std::int64_t write = 0;
    std::int64_t start = 0; // on the clock, when the run began
    std::int64_t end = 0;   // on the clock, when the run ended
    bool stopped = false;   // a stop ended it
    // For each interval of the plan, the times measured between the edges
    // that begin and end it (with waitFirst, the run's start is no edge).
    std::vector<Measured> intervals;
    // Each edge's lateness, kept for a benchmark; empty unless asked for.
    std::vector<std::int64_t> lateness;
    // The bytes the report holds, to show that it does not grow with a run.
    std::size_t bytes() const;
};

struct Options {
    std::int64_t lateAfter = 50'000; // an edge later than this counts as late
    bool keepLateness = false;       // fill Report::lateness (grows with the run)
};

// Writes edge k (from 0) by calling write(k): edge 0 at once (after the
// first interval with waitFirst), each next one an interval of the plan
// after the edge before it was written, the intervals taken in turn.
// Between edges, and during sleeps at least once a slice, `stop()` is asked;
// true ends the run before the next edge. Exceptions of `write` pass
// through.
Report Run(Clock& clock, const Plan& plan, const std::function<void(std::uint64_t)>& write,
           bool (*stop)(), const Options& options = {});

} // namespace lpt::edges
