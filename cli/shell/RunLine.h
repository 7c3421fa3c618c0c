#pragma once

// One parsed line run on a port: the same code for the command line, each
// line of a script and each line typed at the prompt.

#include "CommandTable.h"
#include "RealTime.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lpt {
class VirtualPrinter;
}

namespace lpt::cli {

struct RunContext {
    // Writes out what is buffered; false once output was lost, which stops
    // the run like a failed command. Always true when not set.
    std::function<bool()> delivered;
    // What became of the output once it was lost, said when a stop cut it.
    std::function<std::string()> problem;
    // Said after "lptport: " in every message of the run, such as the
    // script's "FILE:12: ".
    std::string where;
    // The words came from a shell's command line, which takes an unquoted
    // $ and the digit after it: "$378" arrives as "78".
    bool shellWords = false;
    // Warnings of the port already said, so that each is said once for the
    // port's whole life, however many lines use it.
    std::size_t warned = 0;
    // What the commands read of the run (RecordedRun lends it more).
    RunState state;
    // --realtime, entered at the first line that asks for it.
    RealTime realTime;
};

// The port the line's options name: the machine's ports, or a virtual one.
// With `share`, a real port is claimed only while there is work for it.
// `printer` is set to the virtual printer when one is attached.
std::unique_ptr<RegisterPortIo> OpenPort(const CommandLine& line, bool share,
                                         const VirtualPrinter** printer);

// Makes the steps ready (before the port is touched: a command's refusal
// leaves it alone), then gets the port from `open` and runs them in order,
// stopping at the first that fails or when a stop is requested (StopSignal,
// which the caller keeps alive). Returns the exit status: 0, or kFailed with
// the reason said on standard error.
int RunLine(CommandLine& line, const std::function<RegisterPortIo&()>& open, RunContext& context);

} // namespace lpt::cli
