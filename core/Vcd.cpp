#include "Vcd.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lpt::vcd {

namespace {

// One printable character per wire, '!' for pin 1 onwards, as the format's
// identifier codes are usually chosen.
char Code(int pin) {
    return static_cast<char>('!' + pin - 1);
}

void AppendValue(std::string& text, bool high, int pin) {
    text += high ? '1' : '0';
    text += Code(pin);
    text += '\n';
}

void AppendTime(std::string& text, std::int64_t nanoseconds) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, nanoseconds).ptr;
    text += '#';
    text.append(digits, end);
    text += '\n';
}

void AppendSection(std::string& text, std::string_view keyword, std::string_view value) {
    if (value.empty())
        return;
    text += keyword;
    text += ' ';
    text += value;
    text += " $end\n";
}

constexpr std::string_view kUnits[] = {"ns", "us", "ms", "s"};

} // namespace

std::optional<Timescale> ParseTimescale(std::string_view text) {
    std::int64_t count = 1;
    for (const std::string_view number : {"100", "10", "1"})
        if (text.starts_with(number)) {
            count = number == "100" ? 100 : number == "10" ? 10 : 1;
            text.remove_prefix(number.size());
            break;
        }
    if (text.starts_with(' '))
        text.remove_prefix(1);
    std::int64_t scale = 1;
    for (const std::string_view unit : kUnits) {
        if (text == unit || (unit == "us" && text == "\u00b5s"))
            return Timescale{count * scale};
        scale *= 1000;
    }
    return std::nullopt;
}

Timescale TimescaleFor(std::int64_t period) {
    std::int64_t unit = 1;
    while (unit < 100'000'000'000 && unit * 10 <= period)
        unit *= 10;
    return Timescale{unit};
}

std::string TimescaleText(Timescale timescale) {
    std::int64_t count = timescale.nanoseconds;
    std::size_t unit = 0;
    while (count % 1000 == 0 && unit + 1 < std::size(kUnits)) {
        count /= 1000;
        ++unit;
    }
    return std::to_string(count) + " " + std::string(kUnits[unit]);
}

std::string WireName(const connector::Pin& pin) {
    return "pin" + std::to_string(pin.number) + "_" + std::string(pin.signal);
}

Writer::Writer(TextSink& out, const Header& header, connector::PinSet initial)
    : out_(out), unit_(header.timescale.nanoseconds), levels_(initial) {
    std::string text;
    AppendSection(text, "$date", header.date);
    AppendSection(text, "$version", header.version);
    AppendSection(text, "$comment", header.comment);
    text += "$timescale " + TimescaleText(header.timescale) + " $end\n$scope module lpt $end\n";
    for (const connector::Pin& pin : connector::Pins())
        if (!pin.ground())
            text +=
                "$var wire 1 " + std::string(1, Code(pin.number)) + " " + WireName(pin) + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        AppendValue(text, initial.contains(pin), pin);
    text += "$end\n";
    out_.write(text);
}

void Writer::change(std::int64_t nanoseconds, connector::PinSet levels) {
    const connector::PinSet changed = (levels ^ levels_) & connector::kSignalPinSet;
    if (changed.empty())
        return;
    line_.clear();
    // Time 0 holds the levels at the start, so a change is never there.
    time_ = std::max(nanoseconds / unit_, time_ + 1);
    AppendTime(line_, time_);
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        if (changed.contains(pin)) {
            AppendValue(line_, levels.contains(pin), pin);
            ++changes_[static_cast<std::size_t>(pin - 1)];
        }
    levels_ = levels;
    out_.write(line_);
}

void Writer::finish(std::int64_t nanoseconds) {
    // Always after the last change: sigrok-cli takes the last time as the
    // end and drops the values written at it.
    time_ = std::max(nanoseconds / unit_, time_ + 1);
    line_.clear();
    AppendTime(line_, time_);
    out_.write(line_);
}

std::uint64_t Writer::changesOf(int pin) const {
    return changes_.at(static_cast<std::size_t>(pin - 1));
}

std::string DumpfileRefusal(std::string_view dumpfile) {
    if (dumpfile.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos)
        return {};
    return "its path holds a line break, which GTKWave's save file cannot name (a line of it ends "
           "there); choose a name without one";
}

std::string GtkwaveSave(std::string_view dumpfile, std::int64_t duration, Timescale timescale) {
    if (const std::string why = DumpfileRefusal(dumpfile); !why.empty())
        throw std::invalid_argument(why);
    // GTKWave's view spans 2^-zoom times what it spans at zoom 0, which in
    // its 1400-pixel window is about 5.72 units of the timescale, whatever
    // the timescale (measured with GTKWave 3.3). A twentieth more leaves the
    // last change clear of the edge.
    constexpr double kUnitsAtZoomZero = 5.72;
    const double units =
        std::max(1.0, static_cast<double>(duration) / static_cast<double>(timescale.nanoseconds));
    const double zoom = -std::log2(units * 1.05 / kUnitsAtZoomZero);
    std::string text = "[*] lptport: the recording's wires, zoomed to all of it\n";
    text += "[dumpfile] \"" + std::string(dumpfile) + "\"\n";
    text += "[timestart] 0\n[size] 1400 600\n[pos] -1 -1\n";
    char line[64];
    std::snprintf(line, sizeof line, "*%.6f 0\n", zoom);
    text += line;
    text += "[treeopen] lpt.\n[signals_width] 190\n[sst_expanded] 0\n";
    // 28: binary, the way a 1-bit wire is drawn.
    text += "@28\n";
    for (const connector::Pin& pin : connector::Pins())
        if (!pin.ground())
            text += "lpt." + WireName(pin) + "\n";
    return text;
}

} // namespace lpt::vcd
