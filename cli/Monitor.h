#pragma once

// lptport monitor: the port's pins live in a terminal, outputs toggled by
// keys. It runs until the user quits it, so it needs a terminal and goes
// alone on its line.

#include "CommandTable.h"

namespace lpt::cli {

CommandGroup MonitorCommands();

// Whether the line runs the monitor; such a line shares the port with other
// programs, claiming it for each reading.
bool RunsMonitor(const CommandLine& line);
// Why the line cannot run the monitor here, empty when it can: `terminal`
// says whether standard input and output are terminals.
std::string MonitorRefusal(const CommandLine& line, bool terminal);

} // namespace lpt::cli
