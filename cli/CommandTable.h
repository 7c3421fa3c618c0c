#pragma once

// lptport's commands, in groups that live in their own files; main() looks a
// word up in all of them.

#include "PortChoice.h"
#include "RegisterPortIo.h"
#include "Vcd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

using Arguments = std::vector<std::string_view>;

// What a command made ready before the port was opened (a file it will
// write), and the work it then does with the port.
class PreparedRun {
public:
    virtual ~PreparedRun() = default;
    virtual void run(RegisterPortIo& io) = 0;
};

struct CommandLine;

struct CommandShape {
    std::string_view name;
    std::string_view arguments; // as the usage names them
    int count;                  // arguments always taken
    int optional = 0;           // more taken when present and not a command's name
    // What it does, one paragraph for --help and `help NAME`; wrapped there.
    std::string_view help = {};
    void (*run)(RegisterPortIo& io, const Arguments& a) = nullptr;
    // What is wrong with the command line's arguments, empty when nothing:
    // keywords are checked before anything runs.
    std::string (*check)(const Arguments& a) = nullptr;
    // Called for every step before the port is opened, so that a command can
    // refuse (by throwing) with the port untouched. When set, the run it
    // returns replaces `run`.
    std::unique_ptr<PreparedRun> (*prepare)(const Arguments& a, const CommandLine& line) = nullptr;
    // Its own options ("--share --every=DURATION"), blank-separated, shown
    // before the arguments in the usage; "=WORD" marks one that takes a
    // value, given as "--every=1ms" or "--every 1ms". Taken anywhere among
    // its words, and passed first in its Arguments, as given (a value in a
    // word of its own after its option), as often as given.
    std::string_view options = {};
    // What is worth saying about the arguments though they are taken (BITS
    // that read as a decimal number too): said on standard error when the
    // step runs, empty when nothing.
    std::string (*note)(const Arguments& a) = nullptr;
    // False for a command that acts as a device on the connector (input):
    // it needs no claim, so it works while another program holds the port.
    bool claims = true;
};

// Whether `word` is one of the command's options, with its value or not.
bool IsOptionOf(const CommandShape& command, std::string_view word);
// Whether `word` is an option of the command whose value is the next word.
bool ValueFollows(const CommandShape& command, std::string_view word);
// How many words at the front of `arguments` are options and their values.
std::size_t OptionWords(const CommandShape& command, const Arguments& arguments);
// The value the option `name` ("--every") was given last among the options
// at the front of `arguments`; nothing when it was not given.
std::optional<std::string_view> OptionValue(const CommandShape& command, const Arguments& arguments,
                                            std::string_view name);

// Commands that belong together, as the help shows them.
struct CommandGroup {
    std::string_view heading; // its line in the help, ending in ':'
    std::span<const CommandShape> commands;
    std::string_view notes = {}; // said after its commands, as written
};

CommandGroup PortCommands();
CommandGroup PinCommands();
CommandGroup SignalCommands();
CommandGroup SelftestCommands();
CommandGroup TimedCommands();
// Every group, in the help's order.
std::span<const CommandGroup> CommandGroups();

// "usage: lptport ..." and a pointer to --help, for a wrong command line.
std::string UsageText();
// The whole of --help.
std::string HelpText();
// One command's usage and help, as `help NAME` shows it.
std::string CommandHelp(const CommandShape& command);
// Null for a word that names no command.
const CommandShape* FindCommand(std::string_view word);
// "did you mean 'in'?" for a word close to one or more commands' names;
// empty when none is.
std::string Suggestion(std::string_view word);

struct Step {
    const CommandShape* command;
    Arguments arguments;
    std::unique_ptr<PreparedRun> prepared = nullptr;
};

// The command's prepare, if it has one; throws what it throws.
void Prepare(Step& step, const CommandLine& line);
void Run(RegisterPortIo& io, Step& step);

struct CommandLine {
    bool help = false;
    bool version = false;
    PortChoice ports = PortChoice::System;             // --virtual and what is fitted to it
    std::string shared;                                // --shared=NAME: a shared virtual port
    vcd::Timescale timescale = vcd::kDefaultTimescale; // of record's files
    // --rate: nanoseconds between record's readings and those of a recorded
    // run; 0: as fast as the port answers.
    std::int64_t period = 0;
    bool realtime = false;    // timed commands under SCHED_FIFO, memory locked
    std::string script;       // -f FILE: the script to run, "-" for standard input
    bool interactive = false; // -i, or no command at a terminal: the prompt
    std::string helpTopic;    // `help COMMAND`
    std::string record;       // --record=FILE: the whole run as a VCD
    bool watchRun = false;    // --watch: the whole run as watch's lines
    std::vector<Step> steps;
};

// Thrown by a command that failed and has said why itself.
struct CommandFailed {};

struct UsageError {
    std::string message;
};

// Only the shape, and keywords: argument texts are converted when their
// command runs, as the window converts its fields when a button is pressed.
// Throws UsageError. With `promptWithoutCommand` (standard input and output
// are terminals), options alone ask for the prompt.
CommandLine Parse(const Arguments& words, bool promptWithoutCommand = false);

} // namespace lpt::cli
