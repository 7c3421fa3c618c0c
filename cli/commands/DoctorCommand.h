#pragma once

// lptport doctor: why there is no usable port, and what to do. It runs
// before any port is opened, and alone: opening the ports would claim them.

#include "CommandTable.h"

#include <optional>

namespace lpt::cli {

CommandGroup DoctorCommands();

// The exit status of a command line that asks the doctor; nothing for any
// other line. Throws UsageError for the doctor beside other commands or
// --virtual.
std::optional<int> RunDoctor(const CommandLine& line);

} // namespace lpt::cli
