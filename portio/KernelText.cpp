/*
 * Turns the text of kernel files into values, opening no file and keeping no state between calls.
 * The line parsers consume a view of the text through NextLine, trim what they get and copy only
 * what they keep, so the caller's text must stay alive during the call. Numbers go through
 * from_chars, which ignores the locale and skips no blanks, hence the trimming beforehand. Text
 * that does not fit gives an empty result or is skipped, depending on the parser.
 */
#include "KernelText.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace lpt {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only ASCII letters are folded, whatever the locale. The four-iterator form of equal compares
// lengths too, so "MFG" does not match a longer key that starts with it.
bool SameWord(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto upper = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        return upper(x) == upper(y);
    });
}

// Shortens `text` past the newline, so a loop on !text.empty() ends. An empty line comes back as
// an empty view while text remains: "a\n\nb" gives "a", "" and "b".
std::string_view NextLine(std::string_view& text) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    return line;
}

// from_chars does not accept the 0x prefix, so it is cut off first. The whole word must be digits
// and fit Number; "0x" alone fails. On failure `value` may already be changed, as with "12zz", so
// callers must not use it then.
template <typename Number> bool HexNumber(std::string_view word, Number& value) {
    if (word.starts_with("0x") || word.starts_with("0X"))
        word.remove_prefix(2);
    const char* end = word.data() + word.size();
    const auto [next, error] = std::from_chars(word.data(), end, value, 16);
    return !word.empty() && error == std::errc{} && next == end;
}

// Both sides of a comparison must pass through here: "parport-pc" and "parport_pc" then read the
// same.
std::string SameSeparators(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

} // namespace

namespace procfs {

// The result points into the caller's text and lives no longer than that. Text of nothing but
// blanks becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Printable(std::string_view text) {
    std::string out(text);
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
    // control characters and spoil UTF-8 text.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string Shown(std::string_view text) {
    return Printable(Trim(text));
}

// "888\t1912\n" gives 888, which is 0x378; the second number is not looked at. The text is not
// trimmed, so a leading blank fails. `next == end` is tested first, so that nothing past the text
// is read.
std::optional<std::uint32_t> ParseBase(std::string_view text) {
    std::uint32_t base = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, base);
    if (text.empty() || error != std::errc{} ||
        !(next == end || *next == '\t' || *next == ' ' || *next == '\n'))
        return std::nullopt;
    return base;
}

Channel ParseChannel(std::string_view text) {
    text = Trim(text);
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, number);
    // The default Channel is Unknown, so an empty file or "7 x" stays distinct from "-1", which
    // gives None.
    if (text.empty() || error != std::errc{} || next != end)
        return {};
    return number < 0 ? Channel::NoChannel() : Channel::Of(number);
}

std::vector<std::string> ParseModes(std::string_view text) {
    std::vector<std::string> modes;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Empty pieces are dropped: "PCSPP,,EPP\n" gives two modes.
        const std::string_view mode = Trim(text.substr(0, comma));
        if (!mode.empty())
            modes.push_back(Printable(mode));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return modes;
}

// An empty file and "none" give the same empty result, so a caller cannot tell them apart.
std::string ParseHolder(std::string_view text) {
    text = Trim(text);
    return text == "none" ? std::string{} : Printable(text);
}

DeviceId ParseDeviceId(std::string_view text) {
    DeviceId id;
    struct Field {
        std::string_view longKey, shortKey;
        std::string DeviceId::*member;
    };
    static constexpr std::array<Field, 4> kFields{{
        {"MANUFACTURER", "MFG", &DeviceId::manufacturer},
        {"MODEL", "MDL", &DeviceId::model},
        {"CLASS", "CLS", &DeviceId::deviceClass},
        {"DESCRIPTION", "DES", &DeviceId::description},
    }};
    while (!text.empty()) {
        // Ending a field at either mark handles both layouts. With "CLASS:PRINTER;\n" the piece
        // between the semicolon and the newline is empty, has no colon and is skipped.
        const std::size_t end = text.find_first_of(";\n");
        const std::string_view field = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The first colon splits the field, so a value may itself contain colons.
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = Trim(field.substr(0, colon));
        const std::string_view value = Trim(field.substr(colon + 1));
        // The first value that is not empty wins, whichever key brought it:
        // "MFG:A;MANUFACTURER:B;" keeps "A".
        for (const Field& f : kFields)
            if ((SameWord(key, f.longKey) || SameWord(key, f.shortKey)) && (id.*f.member).empty())
                id.*f.member = Printable(value);
    }
    return id;
}

std::optional<std::uint64_t> ParseInterruptCount(std::string_view text, int irq) {
    while (!text.empty()) {
        std::string_view line = Trim(NextLine(text));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        int number = -1;
        // The number must reach right up to the colon, so lines with a name there, such as "NMI:",
        // are skipped.
        const auto [next, error] = std::from_chars(line.data(), line.data() + colon, number);
        if (error != std::errc{} || next != line.data() + colon || number != irq)
            continue;
        // Then one count per processor, then the chip and the handlers' names.
        std::uint64_t total = 0;
        line.remove_prefix(colon + 1);
        // For "7: 10 5 IO-APIC 7-edge parport0" the loop adds 10 and 5, then stops at the chip's
        // name. A word that merely begins with digits, such as "7-edge", is no count either. A
        // listed line without counts gives 0, not nullopt.
        for (;;) {
            line = Trim(line);
            std::uint64_t count = 0;
            const char* end = line.data() + line.size();
            const auto [after, failed] = std::from_chars(line.data(), end, count);
            if (line.empty() || failed != std::errc{} || (after != end && !Blank(*after)))
                break;
            // Compares before adding, so the sum stays at the maximum instead of wrapping round to
            // a small number.
            total = count > std::numeric_limits<std::uint64_t>::max() - total
                        ? std::numeric_limits<std::uint64_t>::max()
                        : total + count;
            line.remove_prefix(static_cast<std::size_t>(after - line.data()));
        }
        return total;
    }
    return std::nullopt;
}

} // namespace procfs

namespace sysfs {

using procfs::Shown;
using procfs::Trim;

std::optional<std::uint32_t> ParseHex(std::string_view text) {
    std::uint32_t value = 0;
    // A value that needs more than 32 bits fails here instead of being cut.
    if (!HexNumber(Trim(text), value))
        return std::nullopt;
    return value;
}

std::vector<Resource> ParseResources(std::string_view text) {
    std::vector<Resource> resources;
    while (!text.empty()) {
        std::string_view line = Trim(NextLine(text));
        Resource r;
        std::uint64_t* fields[] = {&r.start, &r.end, &r.flags};
        // A line with fewer than three words leaves an empty one, which HexNumber refuses. A blank
        // line therefore ends the list, while a line of three zeros is kept as an entry.
        for (std::uint64_t* field : fields) {
            line = Trim(line);
            const std::size_t space = line.find_first_of(" \t");
            if (!HexNumber(line.substr(0, space), *field))
                return resources;
            line = space == std::string_view::npos ? std::string_view{} : line.substr(space);
        }
        if (!Trim(line).empty())
            return resources;
        resources.push_back(r);
    }
    return resources;
}

// Concerns I/O ranges only: a memory range or an unused line of zeros gives false. An I/O range
// starting at 0 counts as not placed even without the unset flag.
bool Unassigned(const Resource& r) {
    return (r.flags & kIoResource) != 0 && ((r.flags & kUnsetResource) != 0 || r.start == 0);
}

std::vector<std::string> ParseLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty())
        if (const std::string_view line = Trim(NextLine(text)); !line.empty())
            lines.push_back(Shown(line));
    return lines;
}

std::vector<Resource> ParsePnpIo(std::string_view text) {
    std::vector<Resource> ranges;
    while (!text.empty()) {
        std::string_view line = Trim(NextLine(text));
        if (!line.starts_with("io "))
            continue;
        line = Trim(line.substr(3));
        const std::size_t dash = line.find('-');
        Resource r;
        // "io 0x378-0x37f" gives 0x378 and 0x37f. Start and end may be equal, which is a range of
        // one register; a reversed range is dropped.
        if (dash == std::string_view::npos || !HexNumber(line.substr(0, dash), r.start) ||
            !HexNumber(Trim(line.substr(dash + 1)), r.end) || r.end < r.start)
            continue; // "io disabled"
        // The text carries no flags; without this one Unassigned would return false even for a
        // range that starts at 0.
        r.flags = kIoResource;
        ranges.push_back(r);
    }
    return ranges;
}

std::vector<std::string> ParseCharDevices(std::string_view text) {
    std::vector<std::string> names;
    bool character = false;
    while (!text.empty()) {
        const std::string_view line = Trim(NextLine(text));
        // A line ending in a colon is a heading. The block devices' heading switches the flag off
        // again, so their names are not taken for character devices.
        if (line.ends_with(':')) {
            character = line == "Character devices:";
            continue;
        }
        const std::size_t space = line.find_first_of(" \t");
        if (!character || space == std::string_view::npos)
            continue;
        unsigned major = 0;
        // The major number must fill the whole first word: "99 ppdev" gives "ppdev".
        const auto [next, error] = std::from_chars(line.data(), line.data() + space, major);
        if (error == std::errc{} && next == line.data() + space)
            names.push_back(Shown(line.substr(space)));
    }
    return names;
}

std::vector<Alias> ParseAliases(std::string_view text, const std::vector<std::string>& modules) {
    // The whole file has some 25000 lines: each is looked at without a copy.
    const auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return x == y || ((x == '-' || x == '_') && (y == '-' || y == '_'));
        });
    };
    std::vector<Alias> aliases;
    while (!text.empty()) {
        std::string_view line = Trim(NextLine(text));
        if (!line.starts_with("alias "))
            continue;
        line = Trim(line.substr(6));
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            continue;
        const std::string_view module = Trim(line.substr(space));
        // The name is stored as spelled in `modules`, not as in the file, so callers can compare
        // it directly. The break keeps a module listed twice from adding the alias twice.
        for (const std::string& wanted : modules)
            if (same(module, wanted)) {
                aliases.push_back({std::string(line.substr(0, space)), wanted});
                break;
            }
    }
    return aliases;
}

// With no flags set, wildcards match slashes and leading dots as well. An error from fnmatch
// counts as no match.
bool AliasMatches(const std::string& pattern, const std::string& modalias) {
    return fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0;
}

bool Builtin(std::string_view text, std::string_view name) {
    const std::string wanted = SameSeparators(name) + ".ko";
    while (!text.empty()) {
        const std::string_view line = Trim(NextLine(text));
        const std::size_t slash = line.rfind('/');
        // The whole file name is compared, so "parport" is not found in
        // "kernel/drivers/parport/parport_pc.ko".
        const std::string_view file =
            slash == std::string_view::npos ? line : line.substr(slash + 1);
        if (SameSeparators(file) == wanted)
            return true;
    }
    return false;
}

bool InModulesDep(std::string_view text, std::string_view name) {
    const std::string wanted = SameSeparators(name) + ".ko";
    while (!text.empty()) {
        std::string_view file = Trim(NextLine(text));
        // What follows the colon are the modules this one depends on; they are cut off so that a
        // mention there does not count as a file of its own.
        file = file.substr(0, file.find(':'));
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        file = file.substr(file.rfind('/') + 1);
        // The packing suffix must go before the comparison: "ppdev.ko.xz" becomes "ppdev.ko".
        for (const std::string_view packed : {".xz", ".zst", ".gz"})
            if (file.ends_with(packed))
                file.remove_suffix(packed.size());
        if (SameSeparators(file) == wanted)
            return true;
    }
    return false;
}

} // namespace sysfs

} // namespace lpt
