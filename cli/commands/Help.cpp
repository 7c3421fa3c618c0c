/*
 * Builds the usage line and the help texts from the tables of commands and run options, so that a
 * new table entry shows up without a change here. HelpText joins the usage line, the command
 * groups, the run options and the fixed paragraphs; CommandHelp shows one command through the same
 * Shape and Entry. Column gives both kinds of entry their first column. Command help is one
 * paragraph wrapped by Entry, while option help keeps the line breaks it has in its table.
 */
#include "CommandTable.h"

#include <string>
#include <vector>

namespace lpt::cli {

namespace {

// "loopback|printer": the choices of an option's value.
std::vector<std::string_view> Choices(std::string_view value) {
    // "loopback|printer" has its bar at 8: "loopback" is stored, 9 characters are dropped, and
    // "printer" is added after the loop. A text without a bar gives one choice, itself, even when
    // empty. The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> choices;
    for (std::size_t bar = value.find('|'); bar != std::string_view::npos; bar = value.find('|')) {
        choices.push_back(value.substr(0, bar));
        value.remove_prefix(bar + 1);
    }
    choices.push_back(value);
    return choices;
}

// "--virtual[=loopback|=printer] [--shared=NAME]": a run option as the
// usage line names it, with those that go only with it.
std::string UsageOf(const RunOption& o) {
    std::string text(o.option.name);
    if (o.value == RunOption::Value::Joined) {
        // Its value is optional: each choice after its own '='.
        std::string choices;
        // The first choice gets "=", later ones "|=", so "loopback|printer" becomes
        // "[=loopback|=printer]".
        for (const std::string_view choice : Choices(o.option.value))
            choices += (choices.empty() ? "=" : "|=") + std::string(choice);
        text += "[" + choices + "]";
    } else if (!o.option.value.empty()) {
        text += "=" + std::string(o.option.value);
    }
    // Options that go only with this one are nested inside the brackets the caller puts around the
    // result. The recursion ends only because no chain of `with` leads back to an option already
    // being written.
    for (const RunOption& inner : RunOptions())
        if (inner.inUsage && inner.with == o.option.name)
            text += " [" + UsageOf(inner) + "]";
    return text;
}

std::string UsageLine() {
    std::string text = "usage: lptport";
    // An option with a `with` is left out here, since UsageOf writes it inside the option it
    // belongs to; otherwise it would appear twice.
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
)";

// After the options.
constexpr std::string_view kMachine = R"(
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
    // Each piece brings its own leading space, so the result can follow the name directly and is
    // empty for a command with neither options nor arguments.
    std::string text;
    for (const Option& o : c.options)
        text +=
            " [" + std::string(o.name) + (o.value.empty() ? "" : "=" + std::string(o.value)) + "]";
    if (!c.usage.empty())
        text += " " + std::string(c.usage);
    return text;
}

constexpr std::size_t kTextColumn = 18;
// The longest line Entry makes by wrapping; beside the indent that leaves 78 - 18 = 60 characters
// for text. OptionEntry does not apply it.
constexpr std::size_t kWidth = 78;

// The first column, `heading`, and the start of the help beside it: the
// heading's own line into `out` when it is too wide to share one.
std::string Column(std::string heading, std::string& out) {
    // At least two spaces must part heading and help. A heading of 16 characters, the callers'
    // indent of two included, still shares the line (16 + 2 = 18); one of 17 goes on its own line,
    // and the help starts below it after 18 spaces.
    if (heading.size() + 2 > kTextColumn) {
        out += heading + '\n';
        heading.clear();
    }
    heading.resize(kTextColumn, ' ');
    return heading;
}

// The usage in the first column, the help beside it from kTextColumn on, or
// below it when the usage is too wide.
std::string Entry(const CommandShape& c) {
    std::string out;
    std::string line = Column("  " + std::string(c.name) + Shape(c), out);
    const auto indent = [&] { line.resize(kTextColumn, ' '); };
    std::string_view rest = c.help;
    bool first = true;
    // Greedy wrapping, one word a turn: `line` is the line being filled, and it moves to `out`
    // only when the next word does not fit.
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        // The 1 is the space before the word. At 70 characters a word of 7 still fits (78), one of
        // 8 starts a new line. `first` keeps a word too long for any line from being pushed down
        // again and leaving an empty line above it.
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + '\n';
            // Needed before indent(), which only resizes: a full line would be cut to its first 18
            // characters instead of becoming blanks.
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

// "--shared=NAME, --shared NAME": how the help names a run option.
std::string Heading(const RunOption& o) {
    using Value = RunOption::Value;
    const std::string name(o.option.name);
    // Carries its leading space so that it can be appended as it is; the "=" form drops it with
    // substr(1). An Either option therefore has to name its value, as substr(1) of an empty string
    // throws.
    const std::string value = o.option.value.empty() ? "" : " " + std::string(o.option.value);
    std::string text = name;
    if (o.value == Value::Either)
        text += "=" + value.substr(1) + ", " + name + value;
    else if (o.value == Value::Next)
        text += value;
    if (o.alias.empty())
        return text;
    // The alias repeats the value only where the value is the next word, as in "-f FILE";
    // otherwise it stands bare.
    const std::string alias = std::string(o.alias) + (o.value == Value::Next ? value : "");
    return o.aliasFirst ? alias + ", " + text : text + ", " + alias;
}

// "  HEADING" with the lines of `help` beside it from kTextColumn on, or
// below it when HEADING is too wide.
std::string OptionEntry(const std::string& heading, std::string_view help) {
    std::string text;
    const std::string start = Column("  " + heading, text);
    text += start;
    // Each line break in the help is followed by 18 spaces to stay in the column. The last line
    // gets its break after the loop, so a help text that ended in one would leave a line of
    // blanks.
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        text += std::string(help.substr(0, end)) + '\n' + std::string(kTextColumn, ' ');
        help.remove_prefix(end + 1);
    }
    return text + std::string(help) + '\n';
}

// An option whose value may be left out: an entry without it, then one for
// each choice.
std::string ChoicesEntries(const RunOption& o) {
    std::string_view help = o.help;
    // Each call takes the next paragraph off `help`, so the calls must come in the order of the
    // text: first the bare option, then the choices as its value lists them. When the paragraphs
    // run out it returns an empty text.
    const auto paragraph = [&] {
        const std::size_t end = help.find("\n\n");
        const std::string_view first = help.substr(0, end);
        help = end == std::string_view::npos ? std::string_view{} : help.substr(end + 2);
        return first;
    };
    std::string text = OptionEntry(std::string(o.option.name), paragraph());
    for (const std::string_view choice : Choices(o.option.value))
        text += OptionEntry(std::string(o.option.name) + "=" + std::string(choice), paragraph());
    return text;
}

// The run's options in the table's order, those that answer alone last.
std::string OptionsHelp() {
    std::string text;
    // Two passes over the table keep its order within each half.
    for (const bool alone : {false, true})
        for (const RunOption& o : RunOptions())
            if (o.answersAlone == alone)
                text += o.value == RunOption::Value::Joined ? ChoicesEntries(o)
                                                            : OptionEntry(Heading(o), o.help);
    return text;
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
    // The statuses come from the constants the program exits with, and each text after them starts
    // with the spaces that line it up with the "0" entry ending kMachine.
    return text + '\n' + std::string(kFooter) + OptionsHelp() + std::string(kMachine) + "  " +
           std::to_string(kFailed) + std::string(kFailedText) + "  " +
           std::to_string(kWrongCommandLine) + std::string(kWrongText);
}

std::string CommandHelp(const CommandShape& command) {
    return "usage: lptport " + std::string(command.name) + Shape(command) + "\n" + Entry(command);
}

} // namespace lpt::cli
