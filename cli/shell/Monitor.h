#pragma once

// lptport monitor: the port's pins live in a terminal, outputs toggled by
// keys. It runs until the user quits it, so it needs a terminal and goes
// alone on its line.

#include "CommandTable.h"

namespace lpt::cli {

CommandGroup MonitorCommands();

} // namespace lpt::cli
