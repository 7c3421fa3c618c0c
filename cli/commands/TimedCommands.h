#pragma once

// Commands in time: sleep, wait for a pin, pulse and toggle a pin on a
// schedule, and expect levels. The work is done on a register backend with
// the clocks passed in, so that tests can drive the time.

#include "BitPattern.h"
#include "Connector.h"
#include "EdgeSchedule.h"
#include "PinTrain.h"
#include "PinWait.h"
#include "PortIo.h"
#include "RegisterBackend.h"
#include "Sampler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

// How every command reads a duration, for its messages and help: "a
// duration above 0 such as ...".
std::string DurationRule();
// "'sleep' takes SECONDS as a duration above 0 ...", `what` for SECONDS;
// empty when `text` is a duration.
std::string CheckDuration(std::string_view command, std::string_view what, std::string_view text);

// The fifth field of wait's line, empty when there is none: how the change
// was seen, and the readings' period and longest gap.
std::string WaitNote(const WaitResult& result, Condition condition, std::int64_t period);

using lpt::NotMetMessage;

// "200 pulses of 500 µs every 1 ms; narrowest pulse 500.001 µs, gap
// 500.000 µs, mean period 1.000 ms; latest edge 41 µs late", and the late
// edges and what they cost the train when there were any.
std::string PulseSummary(const edges::Report& report, std::int64_t width, std::uint64_t count,
                         std::int64_t period, bool realtime);
// "20 edges, period 250 ms (narrowest 250.002 ms); latest edge 12 µs
// late"
std::string ToggleSummary(const edges::Report& report, const std::vector<std::int64_t>& periods,
                          bool realtime);

// The periods of toggle's list ("200ms,800ms"); nothing for a wrong one.
std::optional<std::vector<std::int64_t>> ParsePeriods(std::string_view text);

using lpt::BitMismatch;
using lpt::BitPattern;
using lpt::ParseBitPattern;

} // namespace lpt::cli
