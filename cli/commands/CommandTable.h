#pragma once

// lptport's commands, in groups that live in their own files; main() looks a
// word up in all of them.

#include "Clock.h"
#include "ExitStatus.h"
#include "PortChoice.h"
#include "RegisterPortIo.h"
#include "Vcd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

using Arguments = std::vector<std::string_view>;

struct CommandLine;

// What the run around the commands lends them, set by the shell: the
// timed and signal commands read it.
struct RunState {
    bool realtime = false; // the run is at real-time priority (--realtime)
    // While the run is recorded or watched (--record, --watch):
    // the clock sleep, pulse and toggle keep time by, which samples the
    // port; null: the monotonic clock;
    Clock* clock = nullptr;
    // the time between the run's readings, which wait and watch read at
    // whatever their --every says, so that the recording is not thinned;
    std::optional<std::int64_t> period;
    // under --watch, the port watched and the run's time now since its
    // start, on whose axis a watch of that port says its gaps.
    std::size_t watchedPort = 0;
    std::function<std::int64_t()> runTime;
};

// What a command made ready before the port was opened (a file it will
// write), and the work it then does with the port.
class PreparedRun {
public:
    virtual ~PreparedRun() = default;
    virtual void run(RegisterPortIo& io, const RunState& state) = 0;
};

// The work of a command that reads the run's state.
using StateWork = void (*)(RegisterPortIo& io, const Arguments& a, const RunState& state);
// Its run, holding the arguments until the step runs.
std::unique_ptr<PreparedRun> PrepareWork(StateWork work, const Arguments& a);
// As a CommandShape's prepare.
template <StateWork Work>
std::unique_ptr<PreparedRun> PrepareWith(const Arguments& a, const CommandLine&) {
    return PrepareWork(Work, a);
}

// What an argument or an option's value is: what Tab offers for it, and
// where a command finds the port it names.
enum class Kind : std::uint8_t {
    None,
    Register,  // ADDR naming one register
    Port,      // ADDR naming a port by any of its registers
    Bit,       // 0 to 7
    Bits,      // a register's value, typed
    Pin,       // any signal pin, read
    InputPin,  // a pin that can be an input
    OutputPin, // a pin that can be driven
    Level,     // high, low or toggle
    Steady,    // high or low
    Condition, // wait's
    Duration,
    Periods,   // toggle's list of durations
    Count,     // pulse's
    File,      // a file to write, or - for standard output
    Wiring,    // selftest's
    PinOrBits, // expect's: a pin, or a register's bits, which end its arguments
    Every,     // --every: 0 or a duration
    Fitted,    // what --virtual fits: loopback or printer
    Shared,    // a shared virtual port's name
    Timescale, // a unit of record's times
    Rate,      // readings a second
    Script,    // a script file, or - for standard input
    RunFile,   // --record's: a file, not standard output
};

// A command's arguments by kind: `count` always taken, then `optional` more
// when present and not a command's name.
struct Parameters {
    std::array<Kind, 5> kinds{};
    int count = 0;
    int optional = 0;
};
constexpr Parameters Takes(std::initializer_list<Kind> always,
                           std::initializer_list<Kind> optional = {}) {
    Parameters p;
    for (const Kind k : always)
        p.kinds[static_cast<std::size_t>(p.count++)] = k;
    for (const Kind k : optional)
        p.kinds[static_cast<std::size_t>(p.count + p.optional++)] = k;
    return p;
}

// A command's own option, or the whole run's.
struct Option {
    std::string_view name;       // "--every"
    std::string_view value = {}; // its value as the usage names it; empty: it takes none
    Kind kind = Kind::None;      // what its value is
};

// How a command stands among the others.
enum Flag : unsigned {
    kOpensNoPort = 1u << 0,       // runs before any port is opened
    kRunsAlone = 1u << 1,         // the only command of its line
    kNeedsTerminal = 1u << 2,     // standard input and output a terminal, nothing recorded
    kNotInScripts = 1u << 3,      // on lptport's command line or at the prompt only
    kClaimsEachReading = 1u << 4, // shares the port, claiming it for each reading
    // Acts as a device on the connector: it needs no claim, so it works
    // while another program holds the port.
    kNoClaim = 1u << 5,
};

struct CommandShape {
    std::string_view name;
    std::string_view usage; // its arguments as the usage names them
    Parameters takes;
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
    // Its own options, shown before the arguments in the usage; one with a
    // value is given as "--every=1ms" or "--every 1ms". Taken anywhere among
    // its words, and passed first in its Arguments, as given (a value in a
    // word of its own after its option), as often as given.
    std::span<const Option> options = {};
    // What is worth saying about the arguments though they are taken (BITS
    // that read as a decimal number too): said on standard error when the
    // step runs, empty when nothing.
    std::string (*note)(const Arguments& a) = nullptr;
    unsigned flags = 0; // of Flag
};

inline bool Has(const CommandShape& command, Flag flag) {
    return (command.flags & flag) != 0;
}
// Whether any of the line's steps has `flag`.
bool AnyHas(const CommandLine& line, Flag flag);

// The option of the command that `word` gives, with its value or not; null
// for none.
const Option* OptionOf(const CommandShape& command, std::string_view word);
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
// The command's ADDR among its arguments: the first after its options, when
// its first argument is one; null otherwise.
const std::string_view* AddressOf(const CommandShape& command, const Arguments& arguments);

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
void Run(RegisterPortIo& io, Step& step, const RunState& state);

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
    bool rateGiven = false;
    bool timescaleGiven = false;
    std::vector<Step> steps;
};

// lptport's exit statuses besides 0.
using lpt::kFailed;
using lpt::kWrongCommandLine;

// Says `message` on standard error as every message of lptport starts,
// "lptport: ", after what standard output has so far.
void Say(std::string_view message);

// Thrown by a command that failed and has said why itself (by Say).
struct CommandFailed {};

struct UsageError {
    std::string message;
};

// An option of the whole run, which goes before the first command.
struct RunOption {
    // How it takes its value: after '=' only (--virtual, which also goes
    // without), as "=VALUE or the next word", or as the next word only (-f).
    enum class Value : std::uint8_t { None, Joined, Either, Next };
    Option option;
    std::string_view alias = {}; // "-f"
    Value value = Value::None;
    std::string_view needs = {}; // what a missing value is: "a FILE"
    // Puts it in the line: `word` as given, `value` its value. Throws
    // UsageError for a wrong value.
    void (*take)(CommandLine& line, std::string_view word, std::string_view value) = nullptr;
    bool inUsage = false; // named in the usage line
    // The option it only goes with ("--virtual"), in whose brackets the usage
    // names it.
    std::string_view with = {};
    bool aliasFirst = false;   // the help names it "-f FILE, --file FILE", not "--help, -h"
    bool answersAlone = false; // nothing else runs (--help): last in the help
    // What it does, for --help, in the lines it has there. For an option
    // whose value may be left out (--virtual): a paragraph without it, then
    // one for each choice of its value, a blank line between.
    std::string_view help = {};
};
std::span<const RunOption> RunOptions();
// The run option that `word` names ("--rate", "--rate=1k", "-f"); null for
// none.
const RunOption* FindRunOption(std::string_view word);

// Only the shape, and keywords: argument texts are converted when their
// command runs, as the window converts its fields when a button is pressed.
// Throws UsageError. With `promptWithoutCommand` (standard input and output
// are terminals), options alone ask for the prompt.
CommandLine Parse(const Arguments& words, bool promptWithoutCommand = false);

// Why the line cannot run here, empty when it can: `terminal` says whether
// standard input and output are terminals.
std::string TerminalRefusal(const CommandLine& line, bool terminal);

} // namespace lpt::cli
