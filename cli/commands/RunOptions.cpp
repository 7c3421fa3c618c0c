/*
 * Defines the options that apply to a whole run and how each one changes the CommandLine. A table
 * row holds the option's name and alias, the way its value is written, its help text and a take
 * function; FindRunOption finds the row for a word. The take functions that expect a value check
 * it first and throw UsageError when it is wrong, so the field they fill is written only with an
 * accepted value. Giving an option twice leaves the later value in place, as the functions assign
 * and do not collect.
 */
#include "CommandTable.h"
#include "PortChoice.h"
#include "Seconds.h"

#include <optional>
#include <string>

namespace lpt::cli {

namespace {

// Reads the whole word and not the separate value, because ParseVirtualOption tells the bare
// "--virtual" from "--virtual=printer" itself.
void TakeVirtual(CommandLine& line, std::string_view word, std::string_view) {
    const VirtualOption option = ParseVirtualOption(word);
    // No choice and an empty error together mean the word is not a form of this option, so it is
    // reported as unknown. When the parser has a reason, that reason is shown instead.
    if (!option.choice)
        throw UsageError{option.error.empty() ? "unknown option '" + std::string(word) + "'"
                                              : option.error};
    // One thing is fitted at a time: the last one named.
    line.ports = *option.choice;
}

// The value may come after '=' or as the next word, but the parser wants the joined form. It is
// rebuilt here, so a value of lab is parsed as "--shared=lab" whichever way it was typed.
void TakeShared(CommandLine& line, std::string_view, std::string_view value) {
    const SharedOption named = ParseSharedOption("--shared=" + std::string(value));
    // The parser's error is used as it stands, so the rules for a name and their wording stay in
    // one place.
    if (!named.name)
        throw UsageError{named.error};
    line.shared = *named.name;
}

void TakeTimescale(CommandLine& line, std::string_view, std::string_view unit) {
    // An empty optional is the only sign of a bad unit, so the message has to spell out the
    // accepted forms itself. Keep it in step with ParseTimescale.
    const std::optional<vcd::Timescale> timescale = vcd::ParseTimescale(unit);
    if (!timescale)
        throw UsageError{"'--timescale' takes 1, 10 or 100 of s, ms, us or ns, such as "
                         "1us or 10ns, not '" +
                         std::string(unit) + "'"};
    line.timescale = *timescale;
    // The unit alone cannot show whether it was asked for, since a user may type the default 1us.
    // The flag keeps the two cases apart: with --rate, a unit that was given is checked against
    // the period, while a missing one is chosen from it.
    line.timescaleGiven = true;
}

void TakeRate(CommandLine& line, std::string_view, std::string_view rate) {
    const std::optional<std::int64_t> hertz = ParseRate(rate);
    if (!hertz)
        throw UsageError{"'--rate' takes HZ, readings a second, as a whole number from 1 "
                         "to 1000000000 with an optional k or M (such as 1000, 10k, "
                         "1M), not '" +
                         std::string(rate) + "'"};
    // What is kept is the time between two readings, not the rate: 10k means 10000 readings a
    // second, one every 100 us.
    line.period = RatePeriod(*hertz);
    // Marks that readings are due at fixed times. Without the flag, a period in the CommandLine
    // could not be told from one the user chose.
    line.rateGiven = true;
}

void TakeRecord(CommandLine& line, std::string_view, std::string_view file) {
    // "--record=" has a value that is present but empty, so it is caught here and not as a missing
    // one.
    if (file.empty())
        throw UsageError{"'--record' needs a FILE"};
    // The commands' own output goes there.
    if (file == "-")
        throw UsageError{"'--record' takes a FILE, not standard output, which carries "
                         "the commands' output; --watch prints the run there"};
    line.record = file;
}

// Here "-" is accepted, unlike in TakeRecord: a script is read from standard input, which does not
// mix with what the commands print.
void TakeScript(CommandLine& line, std::string_view, std::string_view file) {
    if (file.empty())
        throw UsageError{"'-f' needs a FILE, or - for standard input"};
    line.script = file;
}

using V = RunOption::Value;

// Designated initialisers have to follow the order in which RunOption declares its fields, and a
// field left out keeps its default. --virtual takes its value only after '=' because the bare word
// is valid too: in "--virtual ports" the next word is a command. Its help has one paragraph for
// each form, in the order bare, loopback, printer, so a new form needs its paragraph in the
// matching place. --help and --version are the two rows marked answersAlone.
constexpr RunOption kRunOptions[] = {
    {.option = {"--help"},
     .alias = "-h",
     .take = [](CommandLine& l, std::string_view, std::string_view) { l.help = true; },
     .answersAlone = true,
     .help = "show this text"},
    {.option = {"--version"},
     .alias = "-v",
     .take = [](CommandLine& l, std::string_view, std::string_view) { l.version = true; },
     .answersAlone = true,
     .help = "show the version"},
    {.option = {"--virtual", "loopback|printer", Kind::Fitted},
     .value = V::Joined,
     .take = TakeVirtual,
     .inUsage = true,
     .help = R"(use a built-in port at $378 with nothing attached instead of
the machine's ports

the same port with the standard loopback plug fitted

the same port with a printer attached: it takes the byte
on the data lines when nStrobe goes low (control bit 0
set), answers as QEMU's emulated port does (Busy high, then
1 ms after nStrobe rises nAck low for 0.5 ms, and Busy low
as nAck rises), and listens while nInit is high and
nSelectIn low, as at the start; the bytes it took are said
on standard error at the end)"},
    {.option = {"--shared", "NAME", Kind::Shared},
     .value = V::Either,
     .needs = "the NAME of a shared virtual port",
     .take = TakeShared,
     .inUsage = true,
     .with = "--virtual",
     .help = R"(with --virtual: the virtual port shared under NAME (letters,
digits, '-', '_', '.') by every program of this user that
names it, lpttest too, instead of one of this run's own: its
state is kept in $XDG_RUNTIME_DIR/lpttest/virtual-NAME
(/tmp/lpttest-UID without it), so outputs stay as the last
program left them, and input sets its inputs from another
terminal. One program holds it at a time, as a real port:
lptport from its first command to its last, lpttest and
the prompt for each piece of work; another is refused after
waiting up to a second, naming the holder. What is fitted
belongs to the port: the first program to name it chooses
(=loopback, =printer), and a later one that names another
is refused. A printer's answer runs on the monotonic clock,
which every program reads alike, so whichever program reads
the port next sees it; each program says the bytes it
itself strobed)"},
    {.option = {"--timescale", "UNIT", Kind::Timescale},
     .value = V::Either,
     .needs = "a UNIT such as 1us or 10ns",
     .take = TakeTimescale,
     .inUsage = true,
     .help = R"(the unit of record's times: 1, 10 or 100 of s, ms, us or
ns, such as 10ns; 1us by default, as fine as a sampler on
real hardware reads (sigrok and PulseView make one sample
per unit, so a finer one makes a file slow to open); of
changes of one pin within one unit only the last is
written, and the summary says how many were hidden; with
--rate, a unit coarser than its period is refused)"},
    {.option = {"--rate", "HZ", Kind::Rate},
     .value = V::Either,
     .needs = "HZ, readings a second, such as 1000 or 10k",
     .take = TakeRate,
     .inUsage = true,
     .help = R"(readings a second for record and for a run recorded or
watched (--record, --watch): a whole number from 1 to
1000000000 with an optional k or M (1000, 10k, 1M); the
readings are due at fixed times and the process sleeps in
between, instead of reading as fast as the port answers
(the default, as a logic analyser does); without
--timescale the unit of the times is the coarsest no
longer than the period (10k: 100us))"},
    {.option = {"--realtime"},
     .take = [](CommandLine& l, std::string_view, std::string_view) { l.realtime = true; },
     .inUsage = true,
     .help = R"(run the whole run at real-time priority (SCHED_FIFO)
with memory locked, every command included (sleep and
expect as well as wait, pulse and toggle), so that other
programs delay its edges less; entered once, before the
port is opened, and kept to the end; needs RLIMIT_RTPRIO
above 0 or CAP_SYS_NICE (root has it), else refused with
status 1 before the port is touched)"},
    {.option = {"--record", "FILE", Kind::RunFile},
     .value = V::Either,
     .needs = "a FILE",
     .take = TakeRecord,
     .help = R"(record the whole run into FILE as record does (a VCD, with
FILE.gtkw beside a regular file), on one time axis from the
run's start: what its commands write, at the moment each
write is made (pulse's and toggle's edges too), and the
status lines (and the data lines while they are inputs) as
the port answers; then record's summary, interrupts of the
run counted, on standard error. The inputs are read at every
read a command makes, and sleep, pulse and toggle read them
where they would sleep: as fast as the port answers unless
--rate, wait and watch too whatever their --every says, so
that the recording is not thinned, keeping a processor core
busy (on a loaded machine a process that never sleeps is
set aside more often, and more edges come late). No read is
added
after a write, between commands or in the last 0.2 ms
before an edge, so that the read adds no lateness, and a
device that answers reads (QEMU's printer port) sees the
reads of the run it would see without it; an input change
there is stamped at the next read that sees it, and one that
comes and goes there is not seen. The port
is the one the first command's ADDR names. A FILE that
cannot be written is refused before the port is opened. Not
with -i)"},
    {.option = {"--watch"},
     .take = [](CommandLine& l, std::string_view, std::string_view) { l.watchRun = true; },
     .help = R"(print the whole run as watch prints its lines, on standard
output among the commands' own output, seconds counted from
the run's start (wait's own line counts from the wait's);
read as --record reads. A watch command of the port adds no
lines of its own: its changes are the run's, each once, in
time order. A reader that goes away stops the run as
SIGPIPE would (status 141), the pin put back. Not with -i)"},
    {.option = {"--file", "FILE", Kind::Script},
     .alias = "-f",
     .value = V::Next,
     .needs = "a FILE, or - for standard input",
     .take = TakeScript,
     .aliasFirst = true,
     .help = R"(run the script FILE (- for standard input): one command
with its arguments per line, as on the command line; words
are split as a shell splits plain and quoted words, with
nothing expanded ($378 is an address); # starts a comment.
Every line is checked before anything runs (status 2,
"lptport: FILE:LINE: ..."); an error while running names
its line and ends the script. A script can start with
"#!/usr/bin/lptport -f".)"},
    {.option = {"--interactive"},
     .alias = "-i",
     .take = [](CommandLine& l, std::string_view, std::string_view) { l.interactive = true; },
     .aliasFirst = true,
     .help = R"(read commands at a prompt ("lptport> "), as with no command
when standard input and output are terminals: line editing,
history in $XDG_STATE_HOME/lpttest/history, Tab completes
commands, addresses, pins (with their names) and levels;
"help [COMMAND]" explains, "quit" or Ctrl-D ends. An error
is said and the prompt comes back. Ctrl-C stops the command
that runs, as it stops a run, and the prompt comes back; at
the prompt it clears the line. SIGTERM ends the prompt
(status 1) once a running command has stopped; at the
prompt SIGTERM, SIGHUP and SIGQUIT put the terminal back
before they end it. Output that can no longer be written
ends it with status 1. A real port is claimed for
each line and let go at the prompt, so that the window and
other programs can use it in between; its device file stays
open meanwhile, as the connector window keeps it, so that no
claim puts the kernel's initial value on the lines. An open
device keeps a program that wants the port exclusively (a
kernel driver such as lp) from registering, and the modules
from unloading, until the prompt ends.)"},
};

} // namespace

// The span refers to a table with static storage, so it and the pointers FindRunOption returns
// stay valid for the whole run.
std::span<const RunOption> RunOptions() {
    return kRunOptions;
}

const RunOption* FindRunOption(std::string_view word) {
    // With no '=' in the word, find gives npos and substr takes all of it, so "--rate" and
    // "--rate=10k" both look up "--rate".
    const std::string_view name = word.substr(0, word.find('='));
    // Names have to match in full, so "--rat" finds nothing. An alias is compared only when the
    // row has one; otherwise a word such as "=x", whose name part is empty, would match the first
    // row without an alias.
    for (const RunOption& option : RunOptions())
        if (option.option.name == name || (!option.alias.empty() && option.alias == name))
            return &option;
    // Null means the word is no run option, and callers have to test for it before they use the
    // row.
    return nullptr;
}

} // namespace lpt::cli
