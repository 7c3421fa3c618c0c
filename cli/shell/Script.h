#pragma once

// Script files (lptport -f FILE): one command with its arguments per line,
// as on the command line, read and checked whole before anything runs.

#include "CommandTable.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

// The words of one line as a shell splits plain and quoted words ('...',
// "...", backslashes), with nothing expanded: "$378" stays an address. A
// word beginning with '#' starts a comment. Throws UsageError for a quote
// left open.
std::vector<std::string> SplitWords(std::string_view text);

struct ScriptLine {
    int number; // from 1
    std::vector<std::string> words;
    CommandLine line; // its steps' arguments point into `words`
};

struct Script {
    std::string name; // as given; "-" is standard input
    // Only the lines with a command; kept in place, as their steps point
    // into them.
    std::deque<ScriptLine> lines;
};

// Checks every line of `text` as the command line is checked, taking the
// options (the port, the timescale) from `options`. Throws UsageError with
// "NAME:LINE: " before the message of the first wrong line.
Script ParseScript(std::string_view name, std::string_view text, const CommandLine& options);

struct RunContext;

// Runs the lines in order, each as a command line runs, until one fails
// or a stop ends one; the port is got from `open` when the first line
// needs it. Every message names the line. Returns the exit status.
int RunScript(Script& script, const std::function<RegisterPortIo&()>& open, RunContext& context);

// The text of the file `name`, or of standard input for "-". Throws
// UsageError when it cannot be read.
std::string ReadScript(const std::string& name);

} // namespace lpt::cli
