// Durations and command lines: the durations, timescales and timed words of
// watch, record and the timed commands, and lptport's command line. Newlines
// separate the words.

#include "CommandTable.h"
#include "Completion.h"
#include "FuzzCommon.h"
#include "PortChoice.h"
#include "Seconds.h"
#include "SharedVirtual.h"
#include "SignalCommands.h"
#include "TimedCommands.h"
#include "Vcd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::fail;

// A duration as a bare number, seconds: taken exactly, shown back as it was
// taken, and any duration as the program shows it is taken back.
void checkSeconds(std::string_view text) {
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return;
    const std::optional<std::int64_t> ns = lpt::ParseDuration(text);
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    const bool wholeNumber = !copy.empty() && end == copy.c_str() + copy.size();
    if (!ns) {
        if (wholeNumber && text.size() < 40 && seconds >= 1e-9 &&
            seconds < static_cast<double>(lpt::kMaxSeconds) - 1) {
            const auto near = static_cast<std::int64_t>(std::llround(seconds * 1e9));
            for (int decimals = 0; decimals <= 9; ++decimals)
                if (lpt::FormatSeconds(near, decimals) == text)
                    fail("a duration as the program shows it is taken", text);
        }
        return;
    }
    if (!wholeNumber || std::fabs(seconds * 1e9 - static_cast<double>(*ns)) > 1 + seconds * 1e-6)
        fail("the duration is the number written", text);
    const std::string shown = lpt::FormatSeconds(*ns, 9);
    if (lpt::ParseDuration(shown) != ns)
        fail("a duration shown with nine decimals reads back", text);
    if (!shown.starts_with(lpt::FormatSeconds(*ns, 6)))
        fail("fewer decimals cut the time, never round it", text);
}

// A unit of record's timescale: a whole number of nanoseconds that is 1, 10
// or 100 of a unit from ns to s, and what the header says of it reads back.
void checkTimescale(std::string_view text) {
    const std::optional<lpt::vcd::Timescale> unit = lpt::vcd::ParseTimescale(text);
    if (!unit)
        return;
    std::int64_t n = unit->nanoseconds;
    while (n >= 1000 && n % 1000 == 0)
        n /= 1000;
    if (unit->nanoseconds <= 0 || unit->nanoseconds > 100'000'000'000 ||
        (n != 1 && n != 10 && n != 100))
        fail("a timescale is 1, 10 or 100 of a unit", text);
    if (text.size() > 7) // "100 µs"
        fail("a timescale is short", text);
    if (lpt::vcd::ParseTimescale(lpt::vcd::TimescaleText(*unit)) != unit)
        fail("the timescale written reads back", text);
}

// The timed commands' words: a duration in range that shows its unit reads
// back to itself; a list is its durations; a pattern compares only its 0s
// and 1s.
void checkTimedWords(std::string_view text) {
    if (const std::optional<std::int64_t> ns = lpt::ParseDuration(text)) {
        if (*ns <= 0 || *ns > lpt::kMaxSeconds * lpt::kNanosPerSecond)
            fail("a duration is above 0 and at most the longest", text);
        if (lpt::ParseDuration(std::to_string(*ns) + "ns") != ns)
            fail("a duration reads back in nanoseconds", text);
        // Digits, at most one dot and a unit: no sign, exponent, blank or
        // other character.
        const std::size_t number = text.find_first_not_of("0123456789.");
        const std::string_view unit =
            number == std::string_view::npos ? std::string_view{} : text.substr(number);
        if (std::count(text.begin(), text.end(), '.') > 1 ||
            (!unit.empty() &&
             std::none_of(
                 std::begin(lpt::kDurationUnits), std::end(lpt::kDurationUnits),
                 [&](const lpt::DurationUnit& u) { return unit == u.name || unit == u.shown; })))
            fail("a duration is a number and a unit", text);
        if (text.find(',') != std::string_view::npos)
            fail("a duration has no comma", text);
        if (lpt::cli::ParsePeriods(text) != std::vector<std::int64_t>{*ns})
            fail("a duration is a list of one period", text);
    }
    if (const auto periods = lpt::cli::ParsePeriods(text)) {
        if (periods->empty() ||
            static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1 !=
                periods->size())
            fail("a list has one period more than commas", text);
    }
    if (const auto pattern = lpt::cli::ParseBitPattern(text)) {
        if ((pattern->value & ~pattern->mask) != 0 || text.size() != 8)
            fail("a pattern's values lie within its mask", text);
        if (!lpt::cli::BitMismatch(0x379, pattern->value, text).empty() ||
            lpt::cli::BitMismatch(0x379, static_cast<std::uint8_t>(pattern->value ^ pattern->mask),
                                  text)
                    .empty() != (pattern->mask == 0))
            fail("a pattern matches its own value and no value with a compared bit changed", text);
    }
    (void)lpt::ParseCondition(text);
    // --every: 0, or a duration as above.
    if (const std::optional<std::int64_t> every = lpt::cli::ParseEvery(text))
        if (*every != (text == "0" ? 0 : lpt::ParseDuration(text).value_or(-1)))
            fail("--every is 0 or a duration", text);
    // --rate: readings a second in range, whose period and timescale fit it.
    if (const std::optional<std::int64_t> hertz = lpt::ParseRate(text)) {
        if (*hertz < 1 || *hertz > lpt::kNanosPerSecond)
            fail("a rate is from 1 to a billion a second", text);
        if (lpt::ParseRate(std::to_string(*hertz)) != hertz)
            fail("a rate reads back in whole readings a second", text);
        const std::int64_t period = lpt::RatePeriod(*hertz);
        const std::int64_t unit = lpt::vcd::TimescaleFor(period).nanoseconds;
        if (period < 1 || unit > period ||
            unit * 10 <= std::min<std::int64_t>(period, 100'000'000'000))
            fail("a rate's unit is the coarsest no longer than its period", text);
    }
}

// The words of a command line, separated by newlines.
std::vector<std::string_view> Lines(std::string_view input) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        words.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// lptport's command line, words separated by newlines: it is taken whole or
// refused with a reason, and every word is accounted for.
void checkCommandLine(std::string_view input) {
    const std::vector<std::string_view> words = Lines(input);
    try {
        const lpt::cli::CommandLine line = lpt::cli::Parse(words);
        if (line.help || line.version)
            return;
        // A recording of the run names a file, and has no place at the prompt.
        if (line.record == "-" || (line.interactive && (!line.record.empty() || line.watchRun)))
            fail("--record takes a file, and --record and --watch a run, not the prompt", input);
        // A script or the prompt brings the commands; none may follow.
        if (!line.script.empty() || line.interactive) {
            if (!line.steps.empty() || (!line.script.empty() && line.interactive))
                fail("a script or the prompt takes no commands on the command line", input);
            return;
        }
        if (line.steps.empty())
            fail("a command line runs at least one command", input);
        std::size_t used = 0;
        using Value = lpt::cli::RunOption::Value;
        while (used < words.size() && words[used].starts_with("-")) {
            // A value not given after '=' is the next word.
            const lpt::cli::RunOption* option = lpt::cli::FindRunOption(words[used]);
            if (option == nullptr)
                fail("a command line takes only the run's options before its commands", input);
            used += (option->value == Value::Either || option->value == Value::Next) &&
                            words[used].find('=') == std::string_view::npos
                        ? 2
                        : 1;
        }
        const bool endsOptions = std::find(words.begin(), words.end(), "--") != words.end();
        std::size_t ended = 0;
        for (const lpt::cli::Step& step : line.steps) {
            // A command's own options come first, and only its own; after
            // them, a word spelt as an option is an argument only past "--".
            const std::size_t options = lpt::cli::OptionWords(*step.command, step.arguments);
            for (std::size_t a = options; a < step.arguments.size(); ++a) {
                if (lpt::cli::IsOptionOf(*step.command, step.arguments[a]))
                    fail("a command's options come before its arguments", input);
                if (step.arguments[a].starts_with("--") && !step.command->options.empty() &&
                    !endsOptions)
                    fail("an argument spelt as an option follows \"--\"", input);
            }
            const auto n = static_cast<int>(step.arguments.size() - options);
            if (n < step.command->takes.count ||
                n > step.command->takes.count + step.command->takes.optional)
                fail("a command takes the arguments it declares", input);
            used += 1 + step.arguments.size();
            ended += step.command->options.empty() ? 0 : 1;
        }
        // The "--" that ends a command's options is the one word not kept.
        if (used > words.size() || words.size() - used > ended ||
            (used != words.size() && !endsOptions))
            fail("every word of a command line is used", input);
    } catch (const lpt::cli::UsageError& e) {
        if (e.message.empty())
            fail("a refused command line says why", input);
    }
}

// What Tab offers for a command line, the last word the one typed: every
// word completes it (addresses in any case), or is one the shell fills in.
void checkCompletion(std::string_view input) {
    const std::vector<std::string_view> words = Lines(input);
    const std::string_view typed = words.back();
    const std::string offered = lpt::cli::CompleteCommandLine(words);
    if (!offered.empty() && offered.back() != '\n')
        fail("--complete prints whole lines", input);
    for (std::size_t start = 0; start < offered.size();) {
        const std::size_t end = offered.find('\n', start);
        const std::string_view word = std::string_view(offered).substr(start, end - start);
        start = end + 1;
        if (word.empty() || word.find_first_of(" \t") != std::string_view::npos)
            fail("--complete offers whole words", input);
        if (word.starts_with("@"))
            continue;
        const std::string_view value =
            typed.starts_with("--") && typed.find('=') != std::string_view::npos
                ? typed.substr(typed.find('=') + 1)
                : typed;
        if (word.size() < value.size() ||
            !std::equal(value.begin(), value.end(), word.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            fail("every word offered completes the word typed", input);
    }
}

// A shared virtual port's name becomes a file's name in the user's
// directory: one taken is one plain name there, and the option takes exactly
// the names the check takes.
void checkSharedName(std::string_view text) {
    const bool taken = lpt::sharedvirtual::NameProblem(text).empty();
    if (taken &&
        (text.empty() || text.size() > lpt::sharedvirtual::kMaxName || text.front() == '.' ||
         text.find('/') != std::string_view::npos || text.find('\0') != std::string_view::npos))
        fail("a taken name is a plain file name", text);
    const lpt::SharedOption option = lpt::ParseSharedOption("--shared=" + std::string(text));
    if (option.name.has_value() != taken || (taken && *option.name != text) ||
        (!taken && option.error.empty()))
        fail("--shared takes the names the check takes", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::string_view field : fuzz::Fields<3>(input).text) {
        checkSeconds(field);
        checkTimescale(field);
        checkTimedWords(field);
    }

    // Durations from raw bytes, not only from accepted texts.
    if (size >= 8) {
        std::int64_t ns;
        std::memcpy(&ns, data, 8);
        ns = ns < 0 ? -(ns + 1) : ns;
        ns = ns % (lpt::kMaxSeconds * lpt::kNanosPerSecond) + 1;
        if (lpt::ParseDuration(lpt::FormatSeconds(ns, 9)) != ns)
            fail("any duration in range shown with nine decimals reads back", input);
        // A message's duration, its blank taken out, reads back as the
        // duration cut to three decimals of its unit.
        std::string said = lpt::FormatDuration(ns);
        said.erase(said.find(' '), 1);
        const std::optional<std::int64_t> back = lpt::ParseDuration(said);
        if (!back || *back > ns ||
            ns - *back >= std::max<std::int64_t>(lpt::UnitOf(ns).nanoseconds / 1000, 1))
            fail("a duration in a message is the duration cut to its unit", input);
    }

    checkCommandLine(input);
    checkCompletion(input);
    checkSharedName(input);
    return 0;
}
