/*
 * Turns the words of a command line into a CommandLine: leading options first, then a help
 * request, a script, the prompt or a row of Steps, each pairing a CommandShape with its arguments.
 * Parse looks every command up in the tables gathered by CommandGroups and throws UsageError at
 * the first fault, adding the nearest names from Suggestion when a command is unknown. It runs no
 * command itself. Prepare and Run carry a parsed Step out, and Prepare has to come first for a
 * command with a prepare function, because Run chooses its path by whether step.prepared is set.
 */
#include "CommandTable.h"
#include "DoctorCommand.h"
#include "Monitor.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace lpt::cli {

namespace {

// Edits (a letter added, dropped, changed, or two neighbours swapped) that
// turn `a` into `b`, letters compared without case.
std::size_t Distance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Three rows of the table in one allocation: two back, one back, this one.
    const std::size_t width = b.size() + 1;
    // The swap case looks back two rows, so three are enough, and row i takes the place of row i -
    // 3. Old values do no harm: column 0 and then each further cell are written before they are
    // read.
    std::vector<std::size_t> rows(3 * width);
    const auto d = [&](std::size_t i, std::size_t j) -> std::size_t& {
        return rows[(i % 3) * width + j];
    };
    for (std::size_t j = 0; j <= b.size(); ++j)
        d(0, j) = j;
    // Example: "raed" against "read". At i = 3, j = 3 the pairs "ae" and "ea" are crossed, so the
    // cell becomes d(1, 1) + 1 = 1; the equal last letters carry that 1 to the corner. Without the
    // swap case the result would be 2.
    for (std::size_t i = 1; i <= a.size(); ++i) {
        d(i, 0) = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d(i, j) = std::min({d(i - 1, j) + 1, d(i, j - 1) + 1, d(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d(i, j) = std::min(d(i, j), d(i - 2, j - 2) + 1);
        }
    }
    return d(a.size(), b.size());
}

// Words that users of other port tools type for ours.
constexpr std::pair<std::string_view, std::string_view> kOtherToolsWords[] = {
    {"read", "in"}, {"write", "out"}, {"stat", "status"}};

} // namespace

// The array is static because the returned span only refers to it. Its order decides which entry
// FindCommand meets first and the order in which Suggestion lists equally near names.
std::span<const CommandGroup> CommandGroups() {
    static const CommandGroup groups[] = {PortCommands(),   DoctorCommands(),   PinCommands(),
                                          SignalCommands(), SelftestCommands(), TimedCommands(),
                                          MonitorCommands()};
    return groups;
}

// Case counts here, unlike in Suggestion. Parse also uses this to tell where a command's optional
// arguments end, so a new command name can no longer be given as an optional argument.
const CommandShape* FindCommand(std::string_view word) {
    for (const CommandGroup& group : CommandGroups())
        for (const CommandShape& c : group.commands)
            if (c.name == word)
                return &c;
    return nullptr;
}

// Returns a whole question, or an empty string when nothing is near enough; the caller adds the
// separator. The length limit keeps the distance tables small for absurdly long words.
std::string Suggestion(std::string_view word) {
    // One slip in a short word, two in a longer one; more would suggest a
    // three-letter command for almost any three letters.
    if (word.size() > 40)
        return {};
    // Distance 0 means equal but for case. These words go first, so that "read" leads to 'in'
    // rather than to some command spelt similarly.
    for (const auto& [theirs, ours] : kOtherToolsWords)
        if (word.size() == theirs.size() && Distance(word, theirs) == 0)
            return "did you mean '" + std::string(ours) + "'?";
    std::size_t best = word.size() <= 4 ? 1 : 2;
    std::vector<std::string_view> nearest;
    for (const CommandGroup& group : CommandGroups())
        for (const CommandShape& c : group.commands) {
            // Lengths further apart than `best` cannot come nearer.
            if (std::max(word.size(), c.name.size()) - std::min(word.size(), c.name.size()) > best)
                continue;
            const std::size_t d = Distance(word, c.name);
            // `best` starts as the limit and shrinks to the smallest distance found. A strictly
            // nearer name discards those collected, a tie joins them: after names at 2, one at 1
            // empties the list, and later names at 2 no longer count.
            if (d < best)
                nearest.clear();
            if (d <= best) {
                best = d;
                nearest.push_back(c.name);
            }
        }
    std::string text;
    // Three names read 'a', 'b' or 'c'; two read 'a' or 'b'.
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == nearest.size() ? " or "
                                                      : ", ") +
                "'" + std::string(nearest[i]) + "'";
    return text.empty() ? text : "did you mean " + text + "?";
}

bool IsOptionOf(const CommandShape& command, std::string_view word) {
    for (std::string_view rest = command.options; !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        // Whole words are compared, so the beginning of an option does not pass for it. At the
        // last word `blank` is npos, and substr then takes all that is left.
        if (rest.substr(0, blank) == word)
            return true;
        rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    }
    return false;
}

void Prepare(Step& step, const CommandLine& line) {
    if (step.command->prepare != nullptr)
        step.prepared = step.command->prepare(step.arguments, line);
}

// A command without a prepared object is run through its table entry with the raw arguments, so
// each table entry needs at least one of the two ways.
void Run(RegisterPortIo& io, Step& step) {
    if (step.prepared)
        step.prepared->run(io);
    else
        step.command->run(io, step.arguments);
}

CommandLine Parse(const Arguments& words, bool promptWithoutCommand) {
    CommandLine line;
    std::size_t i = 0;
    // Stops at the first word without a leading dash; options after that belong to a command. An
    // option with a separate value moves `i` on once more inside the body.
    for (; i < words.size() && words[i].starts_with("-"); ++i) {
        if (words[i] == "--help" || words[i] == "-h")
            line.help = true;
        else if (words[i] == "--version" || words[i] == "-v")
            line.version = true;
        else if (words[i] == "--realtime")
            line.realtime = true;
        else if (words[i] == "-f" || words[i] == "--file") {
            if (i + 1 == words.size())
                throw UsageError{"'" + std::string(words[i]) +
                                 "' needs a FILE, or - for standard input"};
            line.script = words[++i];
            // An empty name must not get through, since an empty line.script means "no script" in
            // the checks below.
            if (line.script.empty())
                throw UsageError{"'-f' needs a FILE, or - for standard input"};
        } else if (words[i] == "-i" || words[i] == "--interactive")
            line.interactive = true;
        else if (const VirtualOption option = ParseVirtualOption(words[i]);
                 option.choice || !option.error.empty()) {
            // A word that is no virtual option has neither choice nor error and goes on to the
            // branches below; an error alone means a malformed one.
            if (!option.choice)
                throw UsageError{option.error};
            // One thing is fitted at a time: the last one named.
            line.ports = *option.choice;
        } else if (words[i] == "--timescale" || words[i].starts_with("--timescale=")) {
            // "--timescale=" has 12 characters, so "--timescale=10ns" leaves "10ns". The bare form
            // has 11, and the min keeps substr from throwing; its unit is then the next word.
            std::string_view unit = words[i].substr(std::min<std::size_t>(words[i].size(), 12));
            if (words[i] == "--timescale") {
                if (i + 1 == words.size())
                    throw UsageError{"'--timescale' needs a UNIT such as 1us or 10ns"};
                unit = words[++i];
            }
            const std::optional<vcd::Timescale> timescale = vcd::ParseTimescale(unit);
            if (!timescale)
                throw UsageError{"'--timescale' takes 1, 10 or 100 of s, ms, us or ns, such as "
                                 "1us or 10ns, not '" +
                                 std::string(unit) + "'"};
            line.timescale = *timescale;
        } else if (words[i] == "--watch")
            line.watchRun = true;
        else if (words[i] == "--record" || words[i].starts_with("--record=")) {
            if (words[i] == "--record") {
                if (i + 1 == words.size())
                    throw UsageError{"'--record' needs a FILE"};
                line.record = words[++i];
            } else
                line.record = words[i].substr(9);
            if (line.record.empty())
                throw UsageError{"'--record' needs a FILE"};
            // The commands' own output goes there.
            if (line.record == "-")
                throw UsageError{"'--record' takes a FILE, not standard output, which carries "
                                 "the commands' output; --watch prints the run there"};
        } else
            throw UsageError{"unknown option '" + std::string(words[i]) + "'"};
    }
    // Returns before the checks on combinations, so help is given even beside options that exclude
    // each other.
    if (line.help || line.version)
        return line;
    if (!line.script.empty() && line.interactive)
        throw UsageError{"'-f' and '-i' do not go together"};
    // A prompt's run has no end to close a recording at, and lets the port
    // go between lines.
    const auto refuseAtThePrompt = [&] {
        if (!line.record.empty() || line.watchRun)
            throw UsageError{std::string("'") + (line.record.empty() ? "--watch" : "--record") +
                             "' follows a run of commands or a script (-f), not the prompt; "
                             "at the prompt, use record or watch"};
    };
    if (line.interactive)
        refuseAtThePrompt();
    if (!line.script.empty() || line.interactive) {
        if (i != words.size())
            throw UsageError{"'" + std::string(words[i]) + "': the commands go " +
                             (line.interactive ? "at the prompt" : "in the script") +
                             ", not on the command line"};
        return line;
    }
    if (i == words.size()) {
        if (!promptWithoutCommand)
            throw UsageError{"no command given"};
        line.interactive = true;
        // Checked again because the prompt was chosen only just now, by the lack of a command,
        // after the check for -i had passed.
        refuseAtThePrompt();
        return line;
    }
    if (words[i] == "help") {
        // lptport help [COMMAND], as the prompt's help.
        line.help = true;
        if (i + 1 < words.size())
            line.helpTopic = words[i + 1];
        if (i + 2 < words.size())
            throw UsageError{"'help' takes one COMMAND"};
        return line;
    }
    while (i < words.size()) {
        const std::string_view word = words[i++];
        if (word == "--help" || word == "-h") {
            line.help = true;
            return line;
        }
        const CommandShape* shape = FindCommand(word);
        if (shape == nullptr) {
            const std::string nearest = Suggestion(word);
            throw UsageError{"unknown command '" + std::string(word) + "'" +
                             (nearest.empty() ? "" : "; " + nearest)};
        }
        Step step{shape, {}, nullptr};
        // Its options first, wherever they were among its words.
        Arguments options;
        // Called before each argument and after the last, sharing `i` with the loops below, so
        // options may stand anywhere among the command's words. A word with a single dash stays an
        // argument.
        const auto takeOptions = [&] {
            // --help after a command asks for the help, as before it.
            for (; i < words.size() && words[i].starts_with("--") && words[i] != "--help"; ++i) {
                if (!IsOptionOf(*shape, words[i]))
                    throw UsageError{"'" + std::string(word) + "' has no option '" +
                                     std::string(words[i]) + "'" +
                                     (shape->options.empty()
                                          ? std::string{}
                                          : "; it takes " + std::string(shape->options))};
                options.push_back(words[i]);
            }
        };
        // Required arguments are taken even when they spell a command's name; only optional ones
        // give way to a following command.
        for (int n = 0; n < shape->count; ++n) {
            takeOptions();
            if (i == words.size())
                throw UsageError{"'" + std::string(word) + "' needs " +
                                 std::string(shape->arguments)};
            step.arguments.push_back(words[i++]);
        }
        for (int n = 0; n < shape->optional; ++n) {
            takeOptions();
            if (i == words.size() || FindCommand(words[i]) != nullptr)
                break;
            step.arguments.push_back(words[i++]);
        }
        takeOptions();
        // Options move to the front in the order given: "2 --x 3" becomes "--x 2 3". This must
        // precede the check, which then sees the same order as prepare and run.
        step.arguments.insert(step.arguments.begin(), options.begin(), options.end());
        if (shape->check != nullptr)
            if (std::string why = shape->check(step.arguments); !why.empty())
                throw UsageError{std::move(why)};
        line.steps.push_back(std::move(step));
    }
    // It runs until quit: nothing could follow it, and nothing before it
    // should hold the port it shares.
    if (line.steps.size() > 1 && RunsMonitor(line))
        throw UsageError{"'monitor' runs until you quit it, so it goes alone on its line"};
    return line;
}

} // namespace lpt::cli
