// Drives the conversions and the commands with arbitrary field texts and
// checks properties that must hold for every input.

#include "Address.h"
#include "CommandTable.h"
#include "Commands.h"
#include "Conversions.h"
#include "Doctor.h"
#include "ErrorMessage.h"
#include "PinCommands.h"
#include "PortError.h"
#include "PortFacts.h"
#include "Prompt.h"
#include "RegisterPortIo.h"
#include "Script.h"
#include "Seconds.h"
#include "SelfTest.h"
#include "StateRecord.h"
#include "TimedCommands.h"
#include "Vcd.h"
#include "VirtualBackend.h"
#include "Wiring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Aborting is what makes libFuzzer report the input as a crash and save it, so only the length is
// printed. Since it does not throw, a handler around a check cannot swallow a broken property.
[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "property broken: %s for text of %zu bytes\n", what, text.size());
    std::abort();
}

void checkConversions(std::string_view text) {
    try {
        const std::int32_t x = lpt::StrToInt(text);
        if (lpt::StrToInt(lpt::IntToStr(x)) != x)
            fail("StrToInt(IntToStr(x)) == x", text);
    } catch (const lpt::EConvertError& e) {
        // The refusal must quote the text byte for byte, and the displayed form adds only a full
        // stop.
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        if (e.message() != expected || lpt::DisplayMessage(e) != expected + ".")
            fail("rejection quotes the text exactly", text);
    }

    // Stands outside the try, so an exception here would end the run: every text has to give a
    // value. The value is compared and not the text, since padding to eight digits can change how
    // a short number looks.
    const std::uint16_t value = lpt::BinStrToInt(text);
    const std::string digits = lpt::IntToBinStr(value);
    if (digits.size() < 8)
        fail("IntToBinStr has at least 8 digits", text);
    if (lpt::BinStrToInt(digits) != value)
        fail("IntToBinStr reads back", text);
}

// A duration of watch and record: taken exactly, shown back as it was taken,
// and any duration as the program shows it is taken back.
void checkSeconds(std::string_view text) {
    // strtod serves as a second opinion on the value. It needs a terminated string, hence the
    // copy; a NUL inside the text stops it early, and the text then does not count as a whole
    // number.
    const std::optional<std::int64_t> ns = lpt::ParseSeconds(text);
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    const bool wholeNumber = !copy.empty() && end == copy.c_str() + copy.size();
    if (!ns) {
        // A refusal is wrong only for a text the program could have shown itself. A refused "1.5"
        // would give 1500000000 ns, which is then formatted with 0 to 9 decimals and compared with
        // the text. The bounds also drop the "nan" and "inf" that strtod accepts.
        if (wholeNumber && text.size() < 40 && seconds >= 1e-9 &&
            seconds < static_cast<double>(lpt::kMaxSeconds) - 1) {
            const auto near = static_cast<std::int64_t>(std::llround(seconds * 1e9));
            for (int decimals = 0; decimals <= 9; ++decimals)
                if (lpt::FormatSeconds(near, decimals) == text)
                    fail("a duration as the program shows it is taken", text);
        }
        return;
    }
    // strtod also takes signs, exponents and hexadecimal, so agreement with it cannot show that
    // these are refused; the characters are checked on their own.
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        fail("no sign, exponent, blank or other character is taken", text);
    if (*ns <= 0 || *ns > lpt::kMaxSeconds * lpt::kNanosPerSecond)
        fail("a duration is above zero and at most the limit", text);
    // Allows one nanosecond for digits past the ninth decimal, plus a share growing with the
    // duration for the limited precision of a double: at 1000 s that makes 1.001 ns.
    if (!wholeNumber || std::fabs(seconds * 1e9 - static_cast<double>(*ns)) > 1 + seconds * 1e-6)
        fail("the duration is the number written", text);
    const std::string shown = lpt::FormatSeconds(*ns, 9);
    if (lpt::ParseSeconds(shown) != ns)
        fail("a duration shown with nine decimals reads back", text);
    // Text with six decimals must be the start of the text with nine. For 1.9999999 s that means
    // "1.999999"; rounding would give "2.000000" and fail.
    if (!shown.starts_with(lpt::FormatSeconds(*ns, 6)))
        fail("fewer decimals cut the time, never round it", text);
}

// A unit of record's timescale: a whole number of nanoseconds that is 1, 10
// or 100 of a unit from ns to s, and what the header says of it reads back.
void checkTimescale(std::string_view text) {
    const std::optional<lpt::vcd::Timescale> unit = lpt::vcd::ParseTimescale(text);
    if (!unit)
        return;
    // Takes out factors of a thousand to leave the leading figure: 100 s is 100'000'000'000 ns and
    // comes down to 100, while 20'000 comes down to 20 and is refused below.
    std::int64_t n = unit->nanoseconds;
    while (n >= 1000 && n % 1000 == 0)
        n /= 1000;
    if (unit->nanoseconds <= 0 || unit->nanoseconds > 100'000'000'000 ||
        (n != 1 && n != 10 && n != 100))
        fail("a timescale is 1, 10 or 100 of a unit", text);
    // The size is in bytes, and the micro sign takes two in UTF-8, so the longest spelling has
    // seven.
    if (text.size() > 7) // "100 µs"
        fail("a timescale is short", text);
    if (lpt::vcd::ParseTimescale(lpt::vcd::TimescaleText(*unit)) != unit)
        fail("the timescale written reads back", text);
}

// lptport's command line, words separated by newlines: it is taken whole or
// refused with a reason, and every word is accounted for.
// The timed commands' words: a duration in range that shows its unit reads
// back to itself; a list is its durations; a pattern compares only its 0s
// and 1s.
void checkTimedWords(std::string_view text) {
    // The parsers below are tried independently on the same text, and one that refuses it has
    // nothing further to prove. A single text may well pass several of them.
    if (const std::optional<std::int64_t> ns = lpt::ParseDuration(text)) {
        if (*ns <= 0 || *ns > lpt::kMaxSeconds * lpt::kNanosPerSecond)
            fail("a duration is above 0 and at most the longest", text);
        // Written out as whole nanoseconds the duration has no fraction to lose, so it must come
        // back exactly.
        if (lpt::ParseDuration(std::to_string(*ns) + "ns") != ns)
            fail("a duration reads back in nanoseconds", text);
        // The comma separates the periods of a list; a duration containing one could be read two
        // ways.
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
    // A bit that is not compared must be 0 in the value, or the comparisons below would depend on
    // a bit the pattern leaves open.
    if (const auto pattern = lpt::cli::ParseBitPattern(text)) {
        if ((pattern->value & ~pattern->mask) != 0 || text.size() != 8)
            fail("a pattern's values lie within its mask", text);
        // An empty result means a match. The XOR flips every compared bit: with mask 0xC0 and
        // value 0x80 it gives 0x40, which must not match. With mask 0 nothing is compared, so the
        // second reading has to match as well.
        if (!lpt::cli::BitMismatch(0x379, pattern->value, text).empty() ||
            lpt::cli::BitMismatch(0x379, static_cast<std::uint8_t>(pattern->value ^ pattern->mask),
                                  text)
                    .empty() != (pattern->mask == 0))
            fail("a pattern matches its own value and no value with a compared bit changed", text);
    }
    (void)lpt::cli::ParseCondition(text);
}

void checkCommandLine(std::string_view input) {
    std::vector<std::string_view> words;
    // Because of the <=, empty input yields one empty word and a final newline yields an empty
    // last word, so Parse is tried on those too. The words are views into the input.
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        words.push_back(input.substr(start, end - start));
        start = end + 1;
    }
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
            // The steps of a script or the prompt are not among these words, so the word count
            // below would not apply.
            return;
        }
        if (line.steps.empty())
            fail("a command line runs at least one command", input);
        // Counts the words that the parsed result explains: the run's options with their values,
        // then each command with its arguments. Two words for "--record" and its file and three
        // for a command with two arguments must add up to exactly the five given.
        std::size_t used = 0;
        // An option whose value is the next word has to be listed here; counted as one word, it
        // would leave its value to be taken for a command and upset the total.
        while (used < words.size() && words[used].starts_with("-"))
            // The unit of --timescale and the FILE of --record are the next word.
            used += words[used] == "--timescale" || words[used] == "--record" ? 2 : 1;
        for (const lpt::cli::Step& step : line.steps) {
            // A command's own options come first, and only its own.
            std::size_t options = 0;
            // Stops at the first argument that is not an option of this command; what follows
            // counts as its real arguments, and none of those may start with "--".
            while (options < step.arguments.size() &&
                   lpt::cli::IsOptionOf(*step.command, step.arguments[options]))
                ++options;
            for (std::size_t a = options; a < step.arguments.size(); ++a)
                if (step.arguments[a].starts_with("--"))
                    fail("a command's options come before its arguments", input);
            // Options are left out of the count, which must lie between the required arguments and
            // those plus the optional ones.
            const auto n = static_cast<int>(step.arguments.size() - options);
            if (n < step.command->count || n > step.command->count + step.command->optional)
                fail("a command takes the arguments it declares", input);
            used += 1 + step.arguments.size();
        }
        if (used != words.size())
            fail("every word of a command line is used", input);
    } catch (const lpt::cli::UsageError& e) {
        if (e.message.empty())
            fail("a refused command line says why", input);
    }
}

// A wiring is refused with a fault and a reason, or taken whole: then it
// reads back from its own text, no pin is on two wires, every wire joins a
// driving pin to a sensing one, and a plug wired so passes the self-test and
// leaves the port's registers as they were.
void checkWiring(std::string_view text, std::uint8_t data, std::uint8_t control) {
    namespace wiring = lpt::wiring;
    using lpt::connector::Register;
    // Declared outside the try so that only the first Parse may refuse. A WiringError from reading
    // the formatted text back would go uncaught and end the run.
    wiring::Wiring w;
    try {
        w = wiring::Parse(text);
    } catch (const wiring::WiringError& e) {
        // Relies on Empty being the first and DataBothWays the last value of Fault; a value added
        // at either end must be reflected here.
        if (e.fault() < wiring::Fault::Empty || e.fault() > wiring::Fault::DataBothWays ||
            std::strlen(e.what()) == 0)
            fail("a refused wiring names its fault", text);
        return;
    }
    if (w.empty())
        fail("an accepted wiring has a pair", text);
    // Pairs are compared and not texts, because Format puts the driving pin first: "15-2" comes
    // back as "2-15".
    if (wiring::Parse(wiring::Format(w)) != w)
        fail("an accepted wiring reads back from its text", text);
    // One bit for each pin number; the highest is 25, so all fit in 32 bits.
    unsigned used = 0;
    for (const wiring::Pair& p : w) {
        for (const lpt::connector::Pin* pin : {p.drive, p.sense}) {
            if (pin->ground() || (used & (1u << pin->number)) != 0)
                fail("a wired pin is a signal pin on one wire only", text);
            used |= 1u << pin->number;
        }
        // Status pins can only sense and control pins only drive. Data pins may do either, but not
        // at both ends of one wire.
        if (p.drive->reg == Register::Status || p.sense->reg == Register::Control ||
            (p.drive->reg == Register::Data && p.sense->reg == Register::Data))
            fail("a wire joins a driving pin to a sensing pin", text);
    }

    // The plain pointer is kept to look at the data latch after the test. The backend belongs to
    // the unique_ptr given to io, so the pointer must not be used once io is gone.
    auto* backend = new lpt::VirtualBackend(lpt::VirtualPlug(w));
    lpt::RegisterPortIo io{std::unique_ptr<lpt::RegisterBackend>(backend)};
    // Only the low six bits are kept, since the upper two are expected to read as 1 whatever was
    // written: a control of 0x05 must read back as 0xC5.
    control &= 0x3F;
    io.PortOut(0x378, data);
    io.PortOut(0x37A, control);
    // The empty wait replaces the self-test's pauses, so that each input runs without delay.
    lpt::selftest::Hooks hooks;
    hooks.wait = [](std::chrono::microseconds) {};
    if (!lpt::selftest::Run(io, 0x378, w, hooks).passed())
        fail("a plug wired as given passes the self-test", text);
    // Both registers were given arbitrary values before the test, so a self-test that merely left
    // them at some fixed state would be noticed.
    if (io.PortIn(0x37A) != (0xC0 | control) || backend->latch() != data)
        fail("the self-test puts the registers back", text);
}

// A record of the port's state read back from its file: taken only in the
// one spelling that writing it gives, with only the kept bits; anything
// written reads back, its whole base too.
void checkStateRecord(std::string_view text, std::uint32_t base, std::uint8_t control) {
    namespace record = lpt::staterecord;
    if (const auto content = record::Parse(text)) {
        if ((content->control & ~record::kKept) != 0)
            fail("a record holds only the kept bits", text);
        // Formatting the content again must give the same bytes, which rules out a second spelling
        // such as extra blanks or another letter case.
        if (record::Format(*content) != text)
            fail("a record is taken only as it is written", text);
    }
    // Format gets the raw control byte while the expected content has it masked, so this also
    // shows that bits outside kKept do not reach the file.
    const record::Content written{base, static_cast<std::uint8_t>(control & record::kKept)};
    const std::string formatted = record::Format({base, control});
    // A base up to 0xFFFF gives exactly the usual size; only a larger one may take more, up to
    // kMaxSize.
    if (formatted.size() < record::kSize || formatted.size() > record::kMaxSize ||
        (base <= 0xFFFF && formatted.size() != record::kSize) ||
        record::Parse(formatted) != written)
        fail("a written record reads back", text);
}

} // namespace

// The cast matters: where char is signed, bytes from 0x80 up would compare as negative and count
// as control characters. As it is, UTF-8 text passes.
bool Printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Looks at spaces and tabs only; a line feed is caught by Printable. Empty text passes both, so
// callers that need a name test for empty themselves.
bool Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

// The kernel's files of a port, and /proc/interrupts, as any text: what is
// read is shown safely on a terminal and reads back the same when written
// as the kernel writes it.
void checkProcFiles(std::string_view text) {
    namespace procfs = lpt::procfs;
    const lpt::Channel channel = procfs::ParseChannel(text);
    // Only a channel holding a number can be written back as one; the other states have no number
    // to compare.
    if (channel.state == lpt::Channel::State::Number &&
        (channel.number < 0 ||
         procfs::ParseChannel(std::to_string(channel.number) + "\n") != channel))
        fail("an IRQ or DMA number is not negative and reads back", text);
    if (channel.state != lpt::Channel::State::Unknown &&
        text.find_first_of("0123456789") == std::string_view::npos)
        fail("a channel needs digits", text);

    // The names are joined with commas again, so a name with a comma or outer blanks would split
    // or shrink on the second reading. No modes at all gives a lone newline, which must read as
    // none.
    const std::vector<std::string> modes = procfs::ParseModes(text);
    std::string joined;
    for (const std::string& mode : modes) {
        if (mode.empty() || mode.find(',') != std::string::npos || !Printable(mode) ||
            !Trimmed(mode))
            fail("a mode is one printable, trimmed name", text);
        joined += (joined.empty() ? "" : ",") + mode;
    }
    if (procfs::ParseModes(joined + "\n") != modes)
        fail("the modes read back", text);

    // The word "none" must not come out as if it were a holder's name.
    const std::string holder = procfs::ParseHolder(text);
    if (holder == "none" || !Printable(holder) || !Trimmed(holder))
        fail("a holder is a printable, trimmed name", text);

    const lpt::DeviceId id = procfs::ParseDeviceId(text);
    std::string written;
    // A semicolon ends a field in the written form, so a value containing one would be cut when
    // read back. Empty fields are left out of the text and must come back empty.
    for (const auto& [key, value] : {std::pair{"MANUFACTURER", &id.manufacturer},
                                     {"MODEL", &id.model},
                                     {"CLASS", &id.deviceClass},
                                     {"DESCRIPTION", &id.description}}) {
        if (!Printable(*value) || !Trimmed(*value) || value->find(';') != std::string::npos)
            fail("a device ID field is printable, trimmed and one field", text);
        if (!value->empty())
            written += std::string(key) + ":" + *value + ";\n";
    }
    if (procfs::ParseDeviceId(written) != id)
        fail("a device ID reads back as the kernel writes it", text);

    // One number ends in the other's digits, so a search that matched only the tail would take the
    // line of 17 for that of 7.
    for (int irq : {7, 17}) {
        const std::optional<std::uint64_t> count = procfs::ParseInterruptCount(text, irq);
        if (count && text.find(':') == std::string_view::npos)
            fail("an IRQ's line has a colon", text);
        // A line of our own put first is the one found, whatever follows.
        const std::string first = std::to_string(irq) + ": 3 4 IO-APIC parport0\n";
        // The line's two counts, 3 and 4, are to be added up to 7. It ends with a newline, so the
        // arbitrary text after it cannot change it, not even with a second line for the same IRQ.
        if (procfs::ParseInterruptCount(first + std::string(text), irq) != 7u)
            fail("the first line of an IRQ counts", text);
    }
}

// The doctor's files under /sys and /proc, and the modules' lists, as any
// text: what is read is shown safely and reads back as the kernel writes it.
void checkDoctorFiles(std::string_view text) {
    namespace sysfs = lpt::sysfs;
    // Shared by the formats below; the longest, three 16-digit numbers with their prefixes, takes
    // 58 bytes with the terminator.
    char line[96];
    if (const std::optional<std::uint32_t> hex = sysfs::ParseHex(text)) {
        std::snprintf(line, sizeof line, "0x%06x\n", *hex);
        if (sysfs::ParseHex(line) != hex)
            fail("a hex file reads back", text);
    }

    // The ranges kept from arbitrary text are written in the kernel's fixed-width form and must
    // read back equal, in the same order.
    const std::vector<sysfs::Resource> resources = sysfs::ParseResources(text);
    std::string written;
    for (const sysfs::Resource& r : resources) {
        std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n",
                      static_cast<unsigned long long>(r.start),
                      static_cast<unsigned long long>(r.end),
                      static_cast<unsigned long long>(r.flags));
        written += line;
    }
    if (sysfs::ParseResources(written) != resources)
        fail("a resource file reads back", text);
    const std::string first = "0x000000000000d010 0x000000000000d017 0x0000000000040101\n";
    const std::vector<sysfs::Resource> more = sysfs::ParseResources(first + std::string(text));
    // Whatever follows, even garbage, must not cost the good line before it.
    if (more.empty() || more.front() != sysfs::Resource{0xD010, 0xD017, 0x40101})
        fail("a well-formed first line is the first range", text);

    for (const std::string& id : sysfs::ParseLines(text))
        if (id.empty() || !Printable(id) || !Trimmed(id))
            fail("an ID is a printable, trimmed line", text);

    const std::vector<sysfs::Resource> io = sysfs::ParsePnpIo(text);
    written.clear();
    for (const sysfs::Resource& r : io) {
        // A range whose end lies before its start must have been dropped in parsing. The flags are
        // not in the written line, so they have to be the same constant for the ranges to compare
        // equal.
        if (r.end < r.start || r.flags != sysfs::kIoResource)
            fail("a PNP I/O range runs upward", text);
        std::snprintf(line, sizeof line, "io 0x%llx-0x%llx\n",
                      static_cast<unsigned long long>(r.start),
                      static_cast<unsigned long long>(r.end));
        written += line;
    }
    if (sysfs::ParsePnpIo(written) != io)
        fail("PNP resources read back", text);

    for (const std::string& name : sysfs::ParseCharDevices(text))
        if (name.empty() || !Printable(name) || !Trimmed(name))
            fail("a device name is printable and trimmed", text);

    const std::vector<std::string> wanted = {"parport_pc", "parport_serial"};
    const std::vector<sysfs::Alias> aliases = sysfs::ParseAliases(text, wanted);
    written.clear();
    for (const sysfs::Alias& a : aliases) {
        // A blank in a pattern would shift the words of the "alias" line written next, and a
        // module outside the wanted list would be dropped on reading back.
        if (std::find(wanted.begin(), wanted.end(), a.module) == wanted.end() ||
            a.pattern.empty() || a.pattern.find_first_of(" \t\n") != std::string::npos)
            fail("an alias is one pattern of a wanted module", text);
        written += "alias " + a.pattern + " " + a.module + "\n";
        // Patterns with these characters are left out because they need not match their own text:
        // "[ab]" matches "a" or "b" but not "[ab]".
        if (a.pattern.find_first_of("*?[\\") == std::string::npos &&
            !sysfs::AliasMatches(a.pattern, a.pattern))
            fail("a pattern without wildcards matches itself", text);
    }
    if (sysfs::ParseAliases(written, wanted) != aliases)
        fail("aliases read back", text);

    // The newline in front keeps the arbitrary text from running into the good line. The module is
    // asked for with a dash though the file name has an underscore, so the two spellings must
    // count as one.
    if (!sysfs::Builtin(std::string(text) + "\nkernel/drivers/parport/parport_pc.ko\n",
                        "parport-pc"))
        fail("a built-in module's line is found", text);
}

// Script lines and the prompt's completion: words split as a shell splits
// them read back the same when quoted again, every wrong script line is
// named by its number, and a completion completes to itself.
void checkScript(std::string_view text) {
    try {
        const std::vector<std::string> words = lpt::cli::SplitWords(text);
        std::string quoted;
        // Inside single quotes a shell takes everything literally except the quote itself, which
        // is written by closing, escaping and reopening: it's becomes 'it'\''s'. An empty word
        // becomes '' and so is not lost.
        for (const std::string& word : words) {
            quoted += " '";
            for (char c : word)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
        }
        if (lpt::cli::SplitWords(quoted) != words)
            fail("split words quoted again split the same", text);
    } catch (const lpt::cli::UsageError& e) {
        if (e.message.find("quote") == std::string::npos)
            fail("only an open quote is refused", text);
    }
    try {
        const lpt::cli::Script script = lpt::cli::ParseScript("f", text, {});
        int last = 0;
        for (const lpt::cli::ScriptLine& line : script.lines) {
            // Numbers must rise strictly but may skip, and a line without a command must not be in
            // the list.
            if (line.number <= last || line.line.steps.empty())
                fail("script lines are numbered in order and each has a command", text);
            last = line.number;
        }
    } catch (const lpt::cli::UsageError& e) {
        // The script is named "f", so a refusal has to look like "f:12: ...". The search starts
        // after "f:"; there the next colon is at 4, and the first character that is no digit must
        // be that same colon. A colon at 2 would mean no number.
        const std::size_t colon = e.message.find(':', 2);
        if (!e.message.starts_with("f:") || colon == std::string::npos || colon == 2 ||
            e.message.find_first_not_of("0123456789", 2) != colon)
            fail("a wrong script line is named by its number", text);
    }
    static const std::vector<lpt::PortInfo> ports{
        {"parport0", 0x378, "/dev/parport0", true, {}, 0}};
    const std::vector<lpt::cli::Completion> list = lpt::cli::Complete(text, ports);
    // Everything up to the last blank is kept, and the offered word takes the place of the partial
    // one after it. Completing that new line must offer the same word again, though others may be
    // offered beside it.
    const std::size_t space = text.find_last_of(" \t\r\n");
    const std::string_view head = space == std::string_view::npos ? "" : text.substr(0, space + 1);
    for (const lpt::cli::Completion& c : list) {
        if (c.word.empty())
            fail("a completion is a word", text);
        const std::vector<lpt::cli::Completion> again =
            lpt::cli::Complete(std::string(head) + c.word, ports);
        if (std::none_of(again.begin(), again.end(),
                         [&](const lpt::cli::Completion& d) { return d.word == c.word; }))
            fail("a completion completes to itself", text);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Newlines separate the field texts; the last byte picks the command.
    static std::size_t runs = 0;
    // Takes at most three fields; text after the third newline reaches only the checks given the
    // whole input. When the fields run out, start may lie past the end, where substr would throw,
    // so the rest are set to empty.
    std::size_t start = 0;
    std::string_view fields[3];
    for (auto& field : fields) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        field = start < input.size() ? input.substr(start, end - start) : std::string_view{};
        start = end + 1;
        checkConversions(field);
        checkSeconds(field);
        checkTimescale(field);
        checkTimedWords(field);
    }

    // Integers from raw bytes, not only from accepted texts.
    if (size >= 4) {
        std::int32_t x;
        // Copied bytewise because the input need not be aligned for an integer.
        std::memcpy(&x, data, 4);
        if (lpt::StrToInt(lpt::IntToStr(x)) != x)
            fail("StrToInt(IntToStr(x)) == x for raw bytes", input);
    }
    if (size >= 8) {
        std::int64_t ns;
        std::memcpy(&ns, data, 8);
        // Adding 1 before negating keeps the smallest value from overflowing: it becomes the
        // largest, and -1 becomes 0. The remainder plus 1 then lies between 1 and the longest
        // duration, both included.
        ns = ns < 0 ? -(ns + 1) : ns;
        ns = ns % (lpt::kMaxSeconds * lpt::kNanosPerSecond) + 1;
        if (lpt::ParseSeconds(lpt::FormatSeconds(ns, 9)) != ns)
            fail("any duration in range shown with nine decimals reads back", input);
    }

    checkCommandLine(input);
    checkProcFiles(input);
    checkDoctorFiles(input);
    {
        // With fewer than four bytes the rest of the base stays 0, and empty input copies nothing.
        std::uint32_t base = 0;
        if (size > 0)
            std::memcpy(&base, data, std::min<std::size_t>(size, 4));
        checkStateRecord(input, base, size > 4 ? data[4] : 0);
    }
    // The register values come from the two bytes before the last, which picks the command, so the
    // fuzzer can vary them separately. Short inputs use 0.
    checkWiring(fields[0], size > 1 ? data[size - 2] : 0, size > 2 ? data[size - 3] : 0);
    checkScript(input);

    static auto io = lpt::OpenVirtualPort();
    // Until it is renewed the port carries its registers from one input to the next, so commands
    // also meet states that a single input could not set up.
    if (++runs % 4096 == 0)
        io = lpt::OpenVirtualPort(); // keep state from one input bounded
    const std::string_view port = fields[0], other = fields[1];
    const unsigned pick = size > 0 ? data[size - 1] : 0;
    try {
        // Ten numbered cases and the default make eleven; a new case needs a larger divisor or it
        // is never reached.
        switch (pick % 11) {
        case 0:
            if (lpt::command::DriverStatus(*io) != lpt::command::kDriverRunning)
                fail("virtual port is running", input);
            break;
        case 1:
            // As with the other cases that check no result, the command only has to return or
            // throw one of the exceptions caught below; any other type ends the run.
            lpt::command::DataNaarPoort(*io, port, other);
            break;
        case 2:
            lpt::command::SetBit(*io, port, other);
            break;
        case 3:
            lpt::command::ClrBit(*io, port, other);
            break;
        case 4:
            lpt::command::NotPortBit(*io, port, other);
            break;
        case 5: {
            const std::string bit = lpt::command::GetPortBit(*io, port, other);
            if (bit != "0" && bit != "1")
                fail("GetPortBit gives 0 or 1", input);
            break;
        }
        case 6:
            lpt::command::RightPortShift(*io, port);
            break;
        case 7:
            lpt::command::LeftPortShift(*io, port);
            break;
        case 8: {
            // A pin driven high or low reads back so at the connector.
            const auto drive = lpt::pins::ParseDrive(fields[2]).value_or(lpt::pins::Drive::Toggle);
            // A third field that names no drive counts as a toggle. A toggle's resulting level
            // depends on what the port held before, so only High and Low are checked.
            lpt::pins::DrivePin(*io, port, other, drive);
            if (drive != lpt::pins::Drive::Toggle &&
                lpt::pins::PinLevel(*io, port, other) != (drive == lpt::pins::Drive::High))
                fail("a driven pin reads back at its level", input);
            break;
        }
        case 9: {
            const auto snapshot = lpt::pins::ReadPort(*io, port);
            const auto& pin = lpt::pins::SignalPin(other);
            // Nothing is written between the two readings, so the level taken alone and the one
            // worked out from the snapshot must agree.
            if (lpt::pins::PinLevel(*io, port, other) !=
                lpt::connector::IsHigh(pin, snapshot.registers))
                fail("one pin's level agrees with the whole port's", input);
            break;
        }
        default: {
            // The decimal text is converted again and must give the same digits as the binary
            // text, eight of them for one byte.
            const auto r = lpt::command::PoortUitlezen(*io, port);
            if (r.binary.size() != 8 ||
                r.binary != lpt::IntToBinStr(static_cast<std::uint16_t>(lpt::StrToInt(r.decimal))))
                fail("one reading shown two ways", input);
            break;
        }
        }
    } catch (const lpt::EConvertError&) {
    } catch (const lpt::AddressError& e) {
        // The hint has to close both the exception's own text and the message as displayed, there
        // set off by a blank.
        if (e.hint().empty() || !std::string_view(e.what()).ends_with(e.hint()) ||
            !lpt::DisplayMessage(e).ends_with(" " + e.hint()))
            fail("an address hint follows the port's refusal", input);
    } catch (const lpt::pins::PinError& e) {
        const std::string_view message = e.what();
        if (!message.starts_with("Pin ") && !message.starts_with("There is no pin "))
            fail("pin refusals name the pin", input);
    } catch (const lpt::PortError& e) {
        if (std::strlen(e.what()) == 0)
            fail("port errors explain themselves", input);
    }
    return 0;
}
