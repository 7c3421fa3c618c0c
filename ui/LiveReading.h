#pragma once

// How often a window reads the port while it shows it live, and how far back
// the trace of those readings reaches. The windows' texts that speak of
// either are built from these.

#include <cstdint>

namespace lpt::ui {

inline constexpr int kLiveIntervalMs = 50;
inline constexpr int kReadingsPerSecond = 1000 / kLiveIntervalMs;
inline constexpr std::int64_t kTraceSpanMs = 10'000;
inline constexpr int kTraceSpanSeconds = static_cast<int>(kTraceSpanMs / 1000);

} // namespace lpt::ui
