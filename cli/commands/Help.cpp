#include "CommandTable.h"

#include <string>

namespace lpt::cli {

namespace {

// "--virtual[=loopback|=printer] [--shared=NAME]": a run option as the
// usage line names it, with those that go only with it.
std::string UsageOf(const RunOption& o) {
    std::string text(o.option.name);
    if (o.value == RunOption::Value::Joined) {
        // Its value is optional: each choice after its own '='.
        text += "[";
        for (std::string_view rest = o.option.value; !rest.empty();) {
            const std::size_t bar = rest.find('|');
            text += (text.back() == '[' ? "=" : "|=") + std::string(rest.substr(0, bar));
            rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
        }
        text += "]";
    } else if (!o.option.value.empty()) {
        text += "=" + std::string(o.option.value);
    }
    for (const RunOption& inner : RunOptions())
        if (inner.inUsage && inner.with == o.option.name)
            text += " [" + UsageOf(inner) + "]";
    return text;
}

std::string UsageLine() {
    std::string text = "usage: lptport";
    for (const RunOption& o : RunOptions())
        if (o.inUsage && o.with.empty())
            text += " [" + UsageOf(o) + "]";
    return text + " COMMAND ARGS [COMMAND ARGS]...";
}

constexpr std::string_view kIntro = R"(
Tests a parallel (LPT) port by hand. The commands run in the order given, in
one process, so one call can write, strobe and read. The first command that
fails stops the run.

       lptport [OPTIONS] -f FILE      the commands of a script file
       lptport [OPTIONS] [-i]         the commands typed at a prompt
       lptport help [COMMAND]         this text, or one command's
)";

constexpr std::string_view kFooter =
    R"(Ctrl-C or SIGTERM stops the whole run: the command in progress ends cleanly
and no later command runs; a second one ends lptport at once. No hidden file
of an unfinished recording is left behind.

Options, before the first command:
  --virtual       use a built-in port at $378 with nothing attached instead of
                  the machine's ports
  --virtual=loopback
                  the same port with the standard loopback plug fitted
  --virtual=printer
                  the same port with a printer attached: it takes the byte
                  on the data lines when nStrobe goes low (control bit 0
                  set), answers as QEMU's emulated port does (Busy high, then
                  1 ms after nStrobe rises nAck low for 0.5 ms, and Busy low
                  as nAck rises), and listens while nInit is high and
                  nSelectIn low, as at the start; the bytes it took are said
                  on standard error at the end
  --shared=NAME, --shared NAME
                  with --virtual: the virtual port shared under NAME (letters,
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
                  itself strobed
  --timescale=UNIT, --timescale UNIT
                  the unit of record's times: 1, 10 or 100 of s, ms, us or
                  ns, such as 10ns; 1us by default, as fine as a sampler on
                  real hardware reads (sigrok and PulseView make one sample
                  per unit, so a finer one makes a file slow to open); of
                  changes of one pin within one unit only the last is
                  written, and the summary says how many were hidden; with
                  --rate, a unit coarser than its period is refused
  --rate=HZ, --rate HZ
                  readings a second for record and for a run recorded or
                  watched (--record, --watch): a whole number from 1 to
                  1000000000 with an optional k or M (1000, 10k, 1M); the
                  readings are due at fixed times and the process sleeps in
                  between, instead of reading as fast as the port answers
                  (the default, as a logic analyser does); without
                  --timescale the unit of the times is the coarsest no
                  longer than the period (10k: 100us)
  --realtime      run the whole run at real-time priority (SCHED_FIFO)
                  with memory locked, every command included (sleep and
                  expect as well as wait, pulse and toggle), so that other
                  programs delay its edges less; entered once, before the
                  port is opened, and kept to the end; needs RLIMIT_RTPRIO
                  above 0 or CAP_SYS_NICE (root has it), else refused with
                  status 1 before the port is touched
  --record=FILE, --record FILE
                  record the whole run into FILE as record does (a VCD, with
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
                  with -i
  --watch         print the whole run as watch prints its lines, on standard
                  output among the commands' own output, seconds counted from
                  the run's start (wait's own line counts from the wait's);
                  read as --record reads. A watch command of the port adds no
                  lines of its own: its changes are the run's, each once, in
                  time order. A reader that goes away stops the run as
                  SIGPIPE would (status 141), the pin put back. Not with -i
  -f FILE, --file FILE
                  run the script FILE (- for standard input): one command
                  with its arguments per line, as on the command line; words
                  are split as a shell splits plain and quoted words, with
                  nothing expanded ($378 is an address); # starts a comment.
                  Every line is checked before anything runs (status 2,
                  "lptport: FILE:LINE: ..."); an error while running names
                  its line and ends the script. A script can start with
                  "#!/usr/bin/lptport -f".
  -i, --interactive
                  read commands at a prompt ("lptport> "), as with no command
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
                  from unloading, until the prompt ends.
  --help, -h      show this text
  --version, -v   show the version

Real ports are reached through the kernel's ppdev driver (/dev/parportN,
modules parport_pc and ppdev); members of group lp need no root. Each port is
held for as long as lptport runs, except while watch --share lets go of it
between bursts; lpttest holds it only while it works on it.

The control lines and the data direction (control bits 0-3 and 5) stay as
the last run left them: each control write is recorded in /run/lpttest (or,
without it, in $XDG_RUNTIME_DIR/lpttest, for this user only), and the next
run writes the record back as soon as it has claimed the port, after the
kernel's brief reset. The data register is kept by the port itself.
"lptport status" says when the state is not shared. The virtual port starts
fresh in every run (data 0, control $0C: nInit and nSelectIn high), unless
it is shared with --shared=NAME.

Exit status:
  0  every command succeeded
)";

// After the status they explain.
constexpr std::string_view kFailedText =
    R"(  a command failed: a number or pin was refused, as the window's error box
     refuses it (an address of no port, a bit outside 0-7, a value too big for
     the register, an input pin driven), the port could not be used (status
     and ports without a port), output could not be written (a full disk,
     say), or a self-test found a faulty wire; the message is on standard
     error (a self-test's lines say which wire) and no later command ran;
     also when Ctrl-C or SIGTERM left a command not run or not finished, the
     message naming it (a watch or record that the signal ended as the last
     command leaves nothing undone: 0)
)";
constexpr std::string_view kWrongText =
    R"(  the command line is wrong: an unknown command or option, a wrong count
     of arguments, or a fixed word that is wrong (LEVEL, BITS, SECONDS, a
     WIRING, a UNIT); nothing ran
Every error message starts with "lptport: ".
)";

// " [--share] ADDR [SECONDS]": what follows the name in a usage.
std::string Shape(const CommandShape& c) {
    std::string text;
    for (const Option& o : c.options)
        text +=
            " [" + std::string(o.name) + (o.value.empty() ? "" : "=" + std::string(o.value)) + "]";
    if (!c.usage.empty())
        text += " " + std::string(c.usage);
    return text;
}

constexpr std::size_t kTextColumn = 18;
constexpr std::size_t kWidth = 78;

// The usage in the first column, the help beside it from kTextColumn on, or
// below it when the usage is too wide.
std::string Entry(const CommandShape& c) {
    std::string text = "  " + std::string(c.name) + Shape(c);
    std::string line = text.size() + 2 <= kTextColumn ? text : (text + "\n");
    std::string out;
    if (line.back() == '\n') {
        out = line;
        line.clear();
    }
    const auto indent = [&] { line.resize(kTextColumn, ' '); };
    indent();
    std::string_view rest = c.help;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + '\n';
            line.clear();
            indent();
            first = true;
        }
        if (!first)
            line += ' ';
        line += word;
        first = false;
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    return out + line + '\n';
}

} // namespace

std::string UsageText() {
    return UsageLine() + "  (lptport --help explains)";
}

std::string HelpText() {
    std::string text = UsageLine() + '\n' + std::string(kIntro);
    for (const CommandGroup& group : CommandGroups()) {
        text += '\n';
        text += group.heading;
        text += '\n';
        for (const CommandShape& c : group.commands)
            text += Entry(c);
        if (!group.notes.empty())
            text += '\n' + std::string(group.notes);
    }
    return text + '\n' + std::string(kFooter) + "  " + std::to_string(kFailed) +
           std::string(kFailedText) + "  " + std::to_string(kWrongCommandLine) +
           std::string(kWrongText);
}

std::string CommandHelp(const CommandShape& command) {
    return "usage: lptport " + std::string(command.name) + Shape(command) + "\n" + Entry(command);
}

} // namespace lpt::cli
