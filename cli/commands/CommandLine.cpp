#include "CommandTable.h"
#include "DoctorCommand.h"
#include "Monitor.h"
#include "PortChoice.h"
#include "Seconds.h"

#include <algorithm>
#include <iostream>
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
    std::vector<std::size_t> rows(3 * width);
    const auto d = [&](std::size_t i, std::size_t j) -> std::size_t& {
        return rows[(i % 3) * width + j];
    };
    for (std::size_t j = 0; j <= b.size(); ++j)
        d(0, j) = j;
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

std::span<const CommandGroup> CommandGroups() {
    static const CommandGroup groups[] = {PortCommands(),   DoctorCommands(),   PinCommands(),
                                          SignalCommands(), SelftestCommands(), TimedCommands(),
                                          MonitorCommands()};
    return groups;
}

const CommandShape* FindCommand(std::string_view word) {
    for (const CommandGroup& group : CommandGroups())
        for (const CommandShape& c : group.commands)
            if (c.name == word)
                return &c;
    return nullptr;
}

std::string Suggestion(std::string_view word) {
    // One slip in a short word, two in a longer one; more would suggest a
    // three-letter command for almost any three letters.
    if (word.size() > 40)
        return {};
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
            if (d < best)
                nearest.clear();
            if (d <= best) {
                best = d;
                nearest.push_back(c.name);
            }
        }
    std::string text;
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == nearest.size() ? " or "
                                                      : ", ") +
                "'" + std::string(nearest[i]) + "'";
    return text.empty() ? text : "did you mean " + text + "?";
}

void Say(std::string_view message) {
    std::cout.flush();
    std::cerr << "lptport: " << message << '\n';
}

bool AnyHas(const CommandLine& line, Flag flag) {
    return std::any_of(line.steps.begin(), line.steps.end(),
                       [&](const Step& step) { return Has(*step.command, flag); });
}

const Option* OptionOf(const CommandShape& command, std::string_view word) {
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const Option& option : command.options)
        if (option.name == name && (equals == std::string_view::npos || !option.value.empty()))
            return &option;
    return nullptr;
}

bool IsOptionOf(const CommandShape& command, std::string_view word) {
    return OptionOf(command, word) != nullptr;
}

bool ValueFollows(const CommandShape& command, std::string_view word) {
    const Option* option = OptionOf(command, word);
    return option != nullptr && !option->value.empty() && word.find('=') == std::string_view::npos;
}

std::size_t OptionWords(const CommandShape& command, const Arguments& arguments) {
    std::size_t n = 0;
    while (n < arguments.size() && IsOptionOf(command, arguments[n]))
        n += ValueFollows(command, arguments[n]) ? 2 : 1;
    return std::min(n, arguments.size());
}

std::optional<std::string_view> OptionValue(const CommandShape& command, const Arguments& arguments,
                                            std::string_view name) {
    std::optional<std::string_view> value;
    for (std::size_t n = 0; n < arguments.size() && IsOptionOf(command, arguments[n]); ++n) {
        const std::string_view word = arguments[n];
        const bool follows = ValueFollows(command, word);
        if (word.substr(0, word.find('=')) == name)
            value = follows ? (n + 1 < arguments.size() ? arguments[n + 1] : std::string_view{})
                            : word.substr(std::min(word.size(), name.size() + 1));
        if (follows)
            ++n;
    }
    return value;
}

const std::string_view* AddressOf(const CommandShape& command, const Arguments& arguments) {
    const Kind first = command.takes.kinds[0];
    const std::size_t at = OptionWords(command, arguments);
    if ((first != Kind::Register && first != Kind::Port) || at >= arguments.size())
        return nullptr;
    return &arguments[at];
}

void Prepare(Step& step, const CommandLine& line) {
    if (step.command->prepare != nullptr)
        step.prepared = step.command->prepare(step.arguments, line);
}

void Run(RegisterPortIo& io, Step& step, const RunState& state) {
    if (step.prepared)
        step.prepared->run(io, state);
    else
        step.command->run(io, step.arguments);
}

namespace {

class PreparedWork final : public PreparedRun {
public:
    PreparedWork(StateWork work, Arguments arguments)
        : work_(work), arguments_(std::move(arguments)) {}
    void run(RegisterPortIo& io, const RunState& state) override { work_(io, arguments_, state); }

private:
    StateWork work_;
    Arguments arguments_;
};

} // namespace

std::unique_ptr<PreparedRun> PrepareWork(StateWork work, const Arguments& a) {
    return std::make_unique<PreparedWork>(work, a);
}

namespace {

UsageError RunOptionAfterACommand(std::string_view name) {
    return UsageError{"'" + std::string(name) +
                      "' is an option of the whole run: it goes before the first command"};
}

// "--share --every=DURATION", as a refusal names them.
std::string OptionsText(const CommandShape& command) {
    std::string text;
    for (const Option& o : command.options)
        text += (text.empty() ? "" : " ") + std::string(o.name) +
                (o.value.empty() ? "" : "=" + std::string(o.value));
    return text;
}

// The run's options from words[i] on, up to the first that is none; returns
// where the commands start.
std::size_t TakeRunOptions(const Arguments& words, std::size_t i, CommandLine& line) {
    for (; i < words.size() && words[i].starts_with("-"); ++i) {
        const std::string_view word = words[i];
        const RunOption* found = FindRunOption(word);
        const bool joined = word.find('=') != std::string_view::npos;
        using Value = RunOption::Value;
        if (found == nullptr ||
            (joined && (found->value == Value::None || found->value == Value::Next)))
            throw UsageError{"unknown option '" + std::string(word) + "'"};
        std::string_view value = joined ? word.substr(word.find('=') + 1) : std::string_view{};
        if (!joined && (found->value == Value::Either || found->value == Value::Next)) {
            if (i + 1 == words.size())
                throw UsageError{"'" + std::string(word) + "' needs " + std::string(found->needs)};
            value = words[++i];
        }
        found->take(line, word, value);
    }
    return i;
}

// What the run's options say together, once all are taken.
void CheckRunOptions(CommandLine& line) {
    if (line.rateGiven && !line.timescaleGiven)
        line.timescale = vcd::TimescaleFor(line.period);
    // A unit longer than the time between readings would put several of them
    // at one time; a finer one only keeps the readings' times closer.
    if (line.rateGiven && line.timescaleGiven && line.timescale.nanoseconds > line.period)
        throw UsageError{"'--timescale' of " + vcd::TimescaleText(line.timescale) +
                         " is coarser than the time between readings at '--rate' (" +
                         FormatDuration(line.period) + "); leave it out, or give " +
                         vcd::TimescaleText(vcd::TimescaleFor(line.period)) + " or finer"};
    if (std::string problem = PortOptionsProblem(line.ports, line.shared); !problem.empty())
        throw UsageError{std::move(problem)};
    if (!line.script.empty() && line.interactive)
        throw UsageError{"'-f' and '-i' do not go together"};
}

// A prompt's run has no end to close a recording at, and lets the port go
// between lines.
void RefuseRecordingAtThePrompt(const CommandLine& line) {
    if (!line.record.empty() || line.watchRun)
        throw UsageError{std::string("'") + (line.record.empty() ? "--watch" : "--record") +
                         "' follows a run of commands or a script (-f), not the prompt; "
                         "at the prompt, use record or watch"};
}

// The command `word` names, or a refusal that says what it may have meant.
const CommandShape& CommandNamed(std::string_view word) {
    const CommandShape* shape = FindCommand(word);
    if (shape != nullptr)
        return *shape;
    if (FindRunOption(word) != nullptr)
        throw RunOptionAfterACommand(word.substr(0, word.find('=')));
    const std::string nearest = Suggestion(word);
    throw UsageError{"unknown command '" + std::string(word) + "'" +
                     (nearest.empty() ? "" : "; " + nearest)};
}

// The options of the command named `name` from words[i] on, up to the next
// word that is none, into `options`; moves i past them. Only a command that
// has options reads "--" words as options, and "--" ends them (`ended`): to
// the others "--888" is an argument, which their conversion refuses as the
// window's does.
void TakeOptions(const Arguments& words, std::size_t& i, const CommandShape& shape,
                 std::string_view name, bool& ended, Arguments& options) {
    // --help after a command asks for the help, as before it.
    for (; !ended && i < words.size() && words[i].starts_with("--") && words[i] != "--help"; ++i) {
        if (words[i] == "--") {
            ended = true;
            ++i;
            return;
        }
        const Option* option = OptionOf(shape, words[i]);
        if (option == nullptr && FindRunOption(words[i]) != nullptr)
            throw RunOptionAfterACommand(words[i].substr(0, words[i].find('=')));
        if (option == nullptr)
            throw UsageError{"'" + std::string(name) + "' has no option '" + std::string(words[i]) +
                             "'; it takes " + OptionsText(shape)};
        options.push_back(words[i]);
        if (ValueFollows(shape, words[i])) {
            if (i + 1 == words.size())
                throw UsageError{"'" + std::string(words[i]) + "' of '" + std::string(name) +
                                 "' needs " + std::string(option->value)};
            options.push_back(words[++i]);
        }
    }
}

// The command named at words[i] and its words, from i on; moves i past
// them.
Step TakeStep(const Arguments& words, std::size_t& i) {
    const std::string_view word = words[i++];
    const CommandShape& shape = CommandNamed(word);
    Step step{&shape, {}, nullptr};
    // Its options first, wherever they were among its words.
    Arguments options;
    bool optionsEnded = shape.options.empty();
    for (int n = 0; n < shape.takes.count + shape.takes.optional; ++n) {
        TakeOptions(words, i, shape, word, optionsEnded, options);
        // Where its options may stand, --help asks for the help (Parse
        // answers it), not for an argument.
        if (!optionsEnded && i < words.size() && words[i] == "--help")
            return step;
        const bool optional = n >= shape.takes.count;
        if (optional && (i == words.size() || FindCommand(words[i]) != nullptr))
            break;
        if (i == words.size())
            throw UsageError{"'" + std::string(word) + "' needs " + std::string(shape.usage)};
        step.arguments.push_back(words[i++]);
    }
    TakeOptions(words, i, shape, word, optionsEnded, options);
    // Its runner tells options from arguments by their spelling.
    for (const std::string_view argument : step.arguments)
        if (IsOptionOf(shape, argument))
            throw UsageError{"'" + std::string(argument) + "' comes after '--', which ends '" +
                             std::string(word) + "''s options, and is none of its arguments"};
    step.arguments.insert(step.arguments.begin(), options.begin(), options.end());
    if (shape.check != nullptr)
        if (std::string why = shape.check(step.arguments); !why.empty())
            throw UsageError{std::move(why)};
    return step;
}

// Why a command that goes alone does not go with the others.
std::string AloneRefusal(const CommandShape& command) {
    const std::string name(command.name);
    return Has(command, kOpensNoPort)
               ? name + " runs on its own: it looks at the machine without opening a port"
               : "'" + name + "' runs until you quit it, so it goes alone on its line";
}

} // namespace

CommandLine Parse(const Arguments& words, bool promptWithoutCommand) {
    CommandLine line;
    std::size_t i = TakeRunOptions(words, 0, line);
    if (line.help || line.version)
        return line;
    CheckRunOptions(line);
    if (line.interactive)
        RefuseRecordingAtThePrompt(line);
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
        RefuseRecordingAtThePrompt(line);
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
        if (words[i] == "--help" || words[i] == "-h") {
            line.help = true;
            return line;
        }
        line.steps.push_back(TakeStep(words, i));
    }
    if (line.steps.size() > 1)
        for (const Step& step : line.steps)
            if (Has(*step.command, kRunsAlone))
                throw UsageError{AloneRefusal(*step.command)};
    return line;
}

std::string TerminalRefusal(const CommandLine& line, bool terminal) {
    for (const Step& step : line.steps) {
        if (!Has(*step.command, kNeedsTerminal))
            continue;
        const std::string name(step.command->name);
        // A recording takes every read of the run: twenty a second of an
        // unchanging screen, for as long as it stays open.
        if (!line.record.empty() || line.watchRun)
            return "'--record' and '--watch' do not go with '" + name +
                   "', which shows the changes itself";
        if (!terminal)
            return "'" + name + "' needs a terminal: standard input and output must be one";
    }
    return {};
}

} // namespace lpt::cli
