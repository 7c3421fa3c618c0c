#pragma once

// The exit statuses of both programs besides 0, as their manual pages give
// them.

namespace lpt {

// The work failed: the port refused, a check did not hold, no display.
inline constexpr int kFailed = 1;
// The command line was wrong; nothing was done.
inline constexpr int kWrongCommandLine = 2;

} // namespace lpt
