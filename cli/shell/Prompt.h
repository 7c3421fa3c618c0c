#pragma once

// lptport's prompt (lptport -i): commands typed one line at a time, with
// line editing, history and completion from libedit. Each line runs as a
// command line runs; the port is claimed for the line and let go at the
// prompt, while its device stays open.

#include "CommandTable.h"
#include "Completion.h"
#include "PortClaim.h"
#include "PortIo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

struct RunContext;

// What the word before the cursor can become, given the line up to the
// cursor: Candidates at the prompt, and the prompt's own words. Only the
// candidates that start with the word typed so far.
std::vector<Completion> Complete(std::string_view before, const std::vector<PortInfo>& ports);

// Where the history lives: $XDG_STATE_HOME/lpttest/history, or
// ~/.local/state/lpttest/history; empty when neither can be named.
std::string HistoryPath();

// Claims the ports that a typed line's commands name, for the line, before
// they run, so that commands that read the port on their own (watch,
// record, selftest) have it too; lets them go at its end. A line that runs
// the monitor claims nothing: the monitor claims for each reading, as from
// the command line. Throws as a claim does, with nothing left claimed.
class LineClaims {
public:
    LineClaims(RegisterPortIo& io, const CommandLine& line);

private:
    // The piece of work ends before the claims are let go.
    std::vector<PortClaim> held_;
    std::optional<PortWork> work_;
};

// The words that the prompt knows beside the commands.
inline constexpr std::string_view kPromptWords[] = {"help", "quit"};

// Reads and runs lines from the terminal until Ctrl-D or "quit"; a line that
// fails says why and the prompt comes back. Returns 0, or kFailed when the
// terminal could not be used. Fed by a program (standard input no terminal),
// it prints nothing of its own and returns kFailed at the end of the input
// when any line failed.
int RunPrompt(RegisterPortIo& io, const CommandLine& options, RunContext& context);

} // namespace lpt::cli
