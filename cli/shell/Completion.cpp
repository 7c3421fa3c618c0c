/*
 * Works out which words may come next in a shell command line or at the prompt. Candidates lets
 * RunOptionsAt step over the run's options, in a shell only; then PlaceAfter walks the commands'
 * words to a Place, and Offer turns that into words through AddValues and AddCommands. The options
 * are read first because they set the flags in Context that decide which addresses and commands
 * are offered. A List collects the words and drops those that do not continue what is typed,
 * except the ones the shell replaces.
 */
#include "Completion.h"

#include "Connector.h"
#include "VirtualBackend.h"
#include "Wiring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace lpt::cli {

namespace {

// Words offered for values that are typed freely: a few common ones.
constexpr std::string_view kDurations[] = {"10us",  "100us", "500us", "1ms", "2ms", "10ms",
                                           "100ms", "250ms", "500ms", "1s",  "5s"};
constexpr std::string_view kPeriods[] = {"100us", "1ms", "10ms", "100ms"};
constexpr std::string_view kCounts[] = {"1", "10", "100", "1000"};
constexpr std::string_view kRates[] = {"100", "1k", "10k", "100k", "1M"};
constexpr std::string_view kUnits[] = {"1ns",   "10ns", "100ns", "1us",   "10us",
                                       "100us", "1ms",  "10ms",  "100ms", "1s"};
constexpr std::string_view kFitted[] = {"loopback", "printer"};
constexpr std::string_view kConditions[] = {"high", "low", "rising", "falling", "change"};
constexpr std::string_view kLevels[] = {"high", "low", "toggle"};
constexpr std::string_view kSteady[] = {"high", "low"};
// Indexed by a register's offset from its port's base, so the order matters and
// connector::kRegisterCount must not exceed the number of names.
constexpr const char* kRegisterNames[] = {"data", "status", "control"};

// Whether `word` completes `typed`. Addresses in any case: "$37" finds
// "$378", and so does "$3".
bool Completes(std::string_view word, std::string_view typed) {
    // The length is compared first because std::equal reads typed.size() characters of `word`. An
    // empty `typed` is completed by any word.
    return word.size() >= typed.size() &&
           std::equal(typed.begin(), typed.end(), word.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Keeps `typed` as a view, so that text must outlive the list. take() moves the words out and is
// the last call on a list.
class List {
public:
    List(std::string_view typed) : typed_(typed) {}
    void add(std::string_view word, std::string note = {}) {
        if (Completes(word, typed_))
            list_.push_back({std::string(word), std::move(note)});
    }
    template <std::size_t N> void add(const std::string_view (&words)[N]) {
        for (const std::string_view w : words)
            add(w);
    }
    // A word the shell replaces, whatever is typed.
    void shell(std::string_view word) { list_.push_back({std::string(word), {}}); }
    std::vector<Completion> take() { return std::move(list_); }

private:
    std::string_view typed_;
    std::vector<Completion> list_;
};

// What the command line says beyond the commands.
struct Context {
    Completing where;
    const std::vector<PortInfo>& ports;
    bool virtualPort = false; // --virtual
    bool recorded = false;    // --record or --watch
};

// 0x378 becomes "$378" at the prompt and "0x378" in a shell. The longest text, "0x" and eight
// digits, fits the buffer.
std::string Address(Completing where, std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, where == Completing::Prompt ? "$%X" : "0x%x", address);
    return text;
}

void AddAddresses(List& list, const Context& run, Kind kind) {
    // Without a virtual port the shell gets one word to replace with the machine's own addresses;
    // run.ports holds just the virtual port in a shell.
    if (run.where == Completing::Shell && !run.virtualPort) {
        list.shell(kind == Kind::Port ? kMachineBases : kMachineRegisters);
        return;
    }
    // At the prompt every register, each named; in a shell the base stands
    // for a port.
    const int registers =
        run.where == Completing::Shell && kind == Kind::Port ? 1 : connector::kRegisterCount;
    // Register 2 of a port at 0x378 is offered at the prompt as "$37A", with the port's name and
    // "control" as its note.
    for (const PortInfo& p : run.ports)
        for (int r = 0; r < registers; ++r)
            list.add(Address(run.where, p.base + static_cast<std::uint32_t>(r)),
                     p.name + " " + kRegisterNames[r]);
}

void AddPins(List& list, Kind kind) {
    using connector::Register;
    for (int n = 1; n <= connector::kSignalPins; ++n) {
        const connector::Pin& pin = *connector::FindPin(n);
        // An input cannot be a control pin and an output cannot be a status pin; Kind::Pin passes
        // both tests and gets all the signal pins.
        if ((kind == Kind::InputPin && pin.reg == Register::Control) ||
            (kind == Kind::OutputPin && pin.reg == Register::Status))
            continue;
        list.add(std::to_string(n), std::string(pin.signal));
    }
}

void AddValues(List& list, const Context& run, Kind kind) {
    const bool shell = run.where == Completing::Shell;
    switch (kind) {
    case Kind::Register:
    case Kind::Port:
        AddAddresses(list, run, kind);
        break;
    case Kind::Bit:
        for (int b = 0; b < 8; ++b)
            list.add(std::to_string(b));
        break;
    case Kind::Pin:
    case Kind::InputPin:
    case Kind::OutputPin:
    case Kind::PinOrBits:
        // Only the pin half of PinOrBits has words to offer; a bit pattern is typed freely.
        AddPins(list, kind == Kind::PinOrBits ? Kind::Pin : kind);
        break;
    case Kind::Level:
        list.add(kLevels);
        break;
    case Kind::Steady:
        list.add(kSteady);
        break;
    case Kind::Condition:
        list.add(kConditions);
        break;
    case Kind::Duration:
    case Kind::Periods:
        list.add(kDurations);
        break;
    case Kind::Every:
        list.add("0");
        list.add(kPeriods);
        break;
    case Kind::Count:
        list.add(kCounts);
        break;
    case Kind::Wiring:
        list.add(wiring::kStandardName);
        break;
    case Kind::Fitted:
        list.add(kFitted);
        break;
    case Kind::Timescale:
        list.add(kUnits);
        break;
    case Kind::Rate:
        list.add(kRates);
        break;
    case Kind::File:
    case Kind::Script:
        // "-" is offered at the prompt too, the file names only in a shell. A RunFile enters below
        // and gets no "-".
        list.add("-");
        [[fallthrough]];
    case Kind::RunFile:
        if (shell)
            list.shell(kFiles);
        break;
    case Kind::Shared:
        if (shell)
            list.shell(kSharedNames);
        break;
    case Kind::Bits:
    case Kind::None:
        break;
    }
}

void AddCommands(List& list, const Context& run, bool first) {
    for (const CommandGroup& group : CommandGroups())
        for (const CommandShape& c : group.commands) {
            // Offered only where they are taken.
            if ((Has(c, kRunsAlone) && !first) || (Has(c, kOpensNoPort) && run.virtualPort) ||
                (Has(c, kNeedsTerminal) && run.recorded))
                continue;
            list.add(c.name);
        }
}

// What may stand after the words of commands `words`.
struct Place {
    // PlaceAfter fills these by position, so a field moved or put in between changes what its
    // return statements mean.
    Kind kind = Kind::None;
    bool command = false;                // a command's name may stand here
    bool first = true;                   // no command before it
    bool nothing = false;                // nothing can: an unknown word, or help's topic given
    const CommandShape* shape = nullptr; // whose options may come here
};

Place PlaceAfter(const std::vector<std::string_view>& words) {
    if (words.empty())
        return {Kind::None, true};
    // help takes one topic, a command's name. `first` stays true, so that commands which run alone
    // are offered as topics as well.
    if (words[0] == "help")
        return words.size() == 1 ? Place{Kind::None, true} : Place{.nothing = true};
    const CommandShape* shape = nullptr;
    int taken = 0;
    // `shape` is the command being read and `taken` how many of its arguments have gone by.
    // Options may stand among the arguments and do not count.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (shape != nullptr && IsOptionOf(*shape, word)) {
            // The increment steps over the option's value. If that reaches the end, the option was
            // the last finished word and its value is the one being typed.
            if (ValueFollows(*shape, word) && ++i == words.size())
                return {OptionOf(*shape, word)->kind, false, false, false, nullptr};
            continue;
        }
        // Before the first command the empty Parameters must take no words: the word is then
        // looked up as a command, and `shape` is set by the time the loop ends.
        const Parameters& p = shape != nullptr ? shape->takes : Parameters{};
        // A needed argument takes any word, even a command's name. An optional one gives way to a
        // command's name, which starts the next command.
        if (taken < p.count || (taken < p.count + p.optional && FindCommand(word) == nullptr)) {
            // expect's BITS end its arguments.
            const bool bits =
                p.kinds[static_cast<std::size_t>(taken)] == Kind::PinOrBits && word.size() == 8;
            // The length alone tells the two apart: after "10101010" no argument is awaited, after
            // "11" just one more has been taken.
            taken = bits ? p.count + p.optional : taken + 1;
            continue;
        }
        shape = FindCommand(word);
        taken = 0;
        if (shape == nullptr)
            return {.nothing = true};
    }
    const Parameters& p = shape->takes;
    // Nothing follows a command that runs alone.
    const bool alone = Has(*shape, kRunsAlone);
    // With its arguments complete, a command may be followed by another one or by its own options.
    if (taken >= p.count + p.optional)
        return {Kind::None, !alone, false, alone, shape};
    const Kind kind = p.kinds[static_cast<std::size_t>(taken)];
    // expect's LEVEL is needed after a PIN.
    const bool needed =
        taken < p.count ||
        (kind == Kind::Steady && p.kinds[static_cast<std::size_t>(taken) - 1] == Kind::PinOrBits);
    // While an argument is needed no command is offered: after "expect 11" come high and low only.
    // At another optional argument both its values and the commands are offered.
    return {kind, !needed && !alone, false, false, shape};
}

std::vector<Completion> Offer(const Context& run, const Place& place, std::string_view typed) {
    List list(typed);
    if (place.nothing)
        return {};
    // An option being typed, or its value after '='.
    if (typed.starts_with("-") && place.shape != nullptr) {
        const std::size_t equals = typed.find('=');
        const Option* option = OptionOf(*place.shape, typed);
        // Only the part after '=' is matched, and the values come back without the option's name.
        if (equals != std::string_view::npos && option != nullptr) {
            List values(typed.substr(equals + 1));
            AddValues(values, run, option->kind);
            return values.take();
        }
        for (const Option& o : place.shape->options)
            list.add(o.name);
        return list.take();
    }
    AddValues(list, run, place.kind);
    if (place.command)
        AddCommands(list, run, place.first);
    return list.take();
}

// The run's options before the first command, in a shell; the commands'
// words after them in `commands`. Sets `value` when the word typed is a run
// option's value.
std::optional<std::vector<Completion>> RunOptionsAt(const std::vector<std::string_view>& words,
                                                    std::size_t& i, Context& run,
                                                    std::string_view typed) {
    using Value = RunOption::Value;
    // `i` is the caller's: it is left at the first word that is not an option or an option's
    // value, where the commands begin.
    for (; i < words.size() && words[i].starts_with("-"); ++i) {
        const RunOption* option = FindRunOption(words[i]);
        // An empty list ends the completion with no words, unlike nullopt, which tells Candidates
        // to go on with the commands.
        if (option == nullptr)
            return std::vector<Completion>{};
        // The flags only ever turn on, and before this option's own value is completed.
        run.virtualPort = run.virtualPort || option->option.kind == Kind::Fitted;
        run.recorded =
            run.recorded || option->option.name == "--record" || option->option.name == "--watch";
        // A value already joined with '=' leaves the next word alone. Value::Joined is never
        // followed by one.
        const bool follows = (option->value == Value::Either || option->value == Value::Next) &&
                             words[i].find('=') == std::string_view::npos;
        if (follows && ++i == words.size()) {
            List list(typed);
            AddValues(list, run, option->option.kind);
            return list.take();
        }
    }
    // Either a command has begun or the word typed is not an option, so the commands' rules apply.
    if (i < words.size() || !typed.starts_with("-"))
        return std::nullopt;
    // An option being typed, or its value after '='.
    List list(typed);
    if (const std::size_t equals = typed.find('='); equals != std::string_view::npos) {
        const RunOption* option = FindRunOption(typed);
        // These options take no value after '=', so there is nothing to offer.
        if (option == nullptr || option->value == Value::None || option->value == Value::Next)
            return std::vector<Completion>{};
        List values(typed.substr(equals + 1));
        AddValues(values, run, option->option.kind);
        return values.take();
    }
    for (const RunOption& o : RunOptions()) {
        list.add(o.option.name);
        // Such a value can only follow '=', so the whole word is offered beside the bare name. The
        // values are kFitted's whatever the option's kind.
        if (o.value == Value::Joined)
            for (const std::string_view value : kFitted)
                list.add(std::string(o.option.name) + "=" + std::string(value));
        if (!o.alias.empty())
            list.add(o.alias);
    }
    return list.take();
}

} // namespace

std::vector<Completion> Candidates(Completing where, const std::vector<std::string_view>& words,
                                   std::string_view typed, const std::vector<PortInfo>& ports) {
    // Static because Context keeps a reference to the list it is given. In a shell this one is
    // used and `ports` is ignored.
    static const std::vector<PortInfo> kVirtual{
        {"virtual port", VirtualBackend::kBase, {}, true, {}, 0}};
    Context run{where, where == Completing::Shell ? kVirtual : ports};
    std::size_t first = 0;
    if (where == Completing::Shell)
        if (auto options = RunOptionsAt(words, first, run, typed))
            return std::move(*options);
    const std::vector<std::string_view> commands(words.begin() + static_cast<std::ptrdiff_t>(first),
                                                 words.end());
    return Offer(run, PlaceAfter(commands), typed);
}

std::string CompleteCommandLine(const Arguments& words) {
    // The last word is the one being typed, so a new word just begun must arrive as an empty last
    // argument. With no words at all, end() - 1 must not be formed.
    const std::string_view typed = words.empty() ? std::string_view{} : words.back();
    const std::vector<std::string_view> before(words.begin(),
                                               words.empty() ? words.end() : words.end() - 1);
    std::string text;
    // One word to a line, the notes left out; no candidates give an empty text.
    for (const Completion& c : Candidates(Completing::Shell, before, typed, {}))
        text += c.word + '\n';
    return text;
}

} // namespace lpt::cli
