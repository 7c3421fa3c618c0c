/*
 * Writes pin levels over time as a VCD text and makes a GTKWave save file that shows it. A Writer
 * sends the header and starting levels when constructed, then takes each change in nanoseconds and
 * gathers those that fall in one unit of the timescale; the unit's final levels are written once a
 * later unit begins or finish is called. Alongside, it counts changes seen and changes written and
 * keeps the shortest gap, from which hidden and showingAll tell what the timescale lost and which
 * one would lose nothing. Calls go change, then finish once, then the counts.
 */
#include "Vcd.h"

#include "Seconds.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lpt::vcd {

namespace {

// One printable character per wire, '!' for pin 1 onwards, as the format's
// identifier codes are usually chosen.
char Code(int pin) {
    // Pin 10 gets '*', nine characters after '!'.
    return static_cast<char>('!' + pin - 1);
}

void AppendValue(std::string& text, bool high, int pin) {
    text += high ? '1' : '0';
    text += Code(pin);
    text += '\n';
}

// Writer passes a count of timescale units here, not nanoseconds, since VCD times are multiples of
// the timescale. The buffer holds any 64-bit number, so to_chars cannot run out of room.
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

} // namespace

std::optional<Timescale> ParseTimescale(std::string_view text) {
    std::int64_t count = 1;
    // Longest first, or "100us" would match "10" and leave "0us". No number at all counts as 1,
    // and "1000us" is refused because "0us" is left over.
    for (const std::string_view number : {"100", "10", "1"})
        if (text.starts_with(number)) {
            count = number == "100" ? 100 : number == "10" ? 10 : 1;
            text.remove_prefix(number.size());
            break;
        }
    if (text.starts_with(' '))
        text.remove_prefix(1);
    for (const DurationUnit& unit : kDurationUnits)
        if (text == unit.name || text == unit.shown)
            return Timescale{count * unit.nanoseconds};
    return std::nullopt;
}

// The largest power of ten not above the period, from 1 ns up to 100 s: a period of 2,500 ns gives
// 1,000 ns.
Timescale TimescaleFor(std::int64_t period) {
    std::int64_t unit = 1;
    while (unit < 100'000'000'000 && unit * 10 <= period)
        unit *= 10;
    return Timescale{unit};
}

std::string TimescaleText(Timescale timescale) {
    // Finds the largest unit that divides evenly, so 10,000 ns becomes "10 us". The search cannot
    // fail, as the last unit is 1 ns.
    const auto unit = std::find_if(
        std::begin(kDurationUnits), std::end(kDurationUnits),
        [&](const DurationUnit& u) { return timescale.nanoseconds % u.nanoseconds == 0; });
    return std::to_string(timescale.nanoseconds / unit->nanoseconds) + " " +
           std::string(unit->name);
}

// Both the VCD header and the save file take names from here; GTKWave finds a wire only if the two
// agree.
std::string WireName(const connector::Pin& pin) {
    return "pin" + std::to_string(pin.number) + "_" + std::string(pin.signal);
}

Writer::Writer(TextSink& out, const Header& header, connector::PinSet initial)
    : out_(out), unit_(header.timescale.nanoseconds), levels_(initial), written_(initial) {
    // -1 marks a pin that has not changed yet, so its first change measures no gap.
    lastSeen_.fill(-1);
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

void Writer::writeOpenUnit() {
    // Compares with the levels last written, not with each change: a pin that went high and low
    // again within the unit leaves no trace in the text.
    const connector::PinSet changed = (levels_ ^ written_) & connector::kSignalPinSet;
    if (changed.empty())
        return;
    line_.clear();
    time_ = open_;
    AppendTime(line_, time_);
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        if (changed.contains(pin)) {
            AppendValue(line_, levels_.contains(pin), pin);
            ++changes_[static_cast<std::size_t>(pin - 1)];
        }
    written_ = levels_;
    out_.write(line_);
}

void Writer::change(std::int64_t nanoseconds, connector::PinSet levels) {
    const connector::PinSet changed = (levels ^ levels_) & connector::kSignalPinSet;
    if (changed.empty())
        return;
    // Never earlier than the open unit, since times in a VCD must not go back. A late timestamp
    // joins the open unit instead.
    const std::int64_t unit = std::max(nanoseconds / unit_, open_);
    if (unit > open_) {
        // Must come before levels_ is replaced below, as it still holds the final state of the
        // unit being closed.
        writeOpenUnit();
        open_ = unit;
    }
    for (int pin = 1; pin <= connector::kSignalPins; ++pin) {
        if (!changed.contains(pin))
            continue;
        const auto i = static_cast<std::size_t>(pin - 1);
        ++seen_[i];
        if (lastSeen_[i] >= 0) {
            // With 1,000 ns units, changes of one pin at 2,100 and 2,900 ns share unit 2, but the
            // gap of 800 ns is still recorded.
            const std::int64_t gap = std::max<std::int64_t>(0, nanoseconds - lastSeen_[i]);
            shortest_ = shortest_ < 0 ? gap : std::min(shortest_, gap);
        }
        lastSeen_[i] = std::max(nanoseconds, lastSeen_[i]);
    }
    levels_ = levels;
}

// Writes the open unit first, as that may move time_ on. The end is then rounded up to a whole
// unit: 2,001 ns in units of 1,000 ends at 3, or later if a change was written at 3.
void Writer::finish(std::int64_t nanoseconds) {
    writeOpenUnit();
    // Always after the last change: sigrok-cli takes the last time as the
    // end and drops the values written at it.
    time_ = std::max((std::max<std::int64_t>(nanoseconds, 0) + unit_ - 1) / unit_, time_ + 1);
    line_.clear();
    AppendTime(line_, time_);
    out_.write(line_);
}

std::uint64_t Writer::changesOf(int pin) const {
    // Counts written changes only. A pin out of range, 0 included, makes at() throw.
    return changes_.at(static_cast<std::size_t>(pin - 1));
}

std::string DumpfileRefusal(std::string_view dumpfile) {
    // The explicit length 3 keeps the null character in the set; without it the literal would end
    // there.
    if (dumpfile.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos)
        return {};
    return "its path holds a line break, which GTKWave's save file cannot name (a line of it ends "
           "there); choose a name without one";
}

// Meaningful after finish; before that, changes in the open unit still count as hidden. The
// difference cannot wrap, since a written change of a pin needs at least one seen.
std::uint64_t Writer::hidden() const {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < seen_.size(); ++i)
        count += seen_[i] - changes_[i];
    return count;
}

std::optional<Timescale> Writer::showingAll() const {
    // Negative means no pin changed twice; zero means two changes of a pin at the same nanosecond,
    // which no timescale can separate.
    if (shortest_ < 1)
        return std::nullopt;
    // A unit no longer than the shortest gap puts every change in a unit of
    // its own. The finest first: 1 ns, 10 ns, ..., 100 s.
    std::int64_t best = 1;
    // A shortest gap of 2,500 ns ends with 1,000 ns.
    for (std::int64_t unit = 1; unit <= 100 * kNanosPerSecond && unit <= shortest_;) {
        best = unit;
        unit *= 10;
    }
    return Timescale{best};
}

std::string GtkwaveSave(std::string_view dumpfile, std::int64_t duration, Timescale timescale) {
    if (const std::string why = DumpfileRefusal(dumpfile); !why.empty())
        throw std::invalid_argument(why);
    // GTKWave's view spans 2^-zoom times what it spans at zoom 0, which in
    // its 1400-pixel window is about 5.72 units of the timescale, whatever
    // the timescale (measured with GTKWave 3.3). A twentieth more leaves the
    // last change clear of the edge.
    constexpr double kUnitsAtZoomZero = 5.72;
    // At least one unit, so that a duration of zero does not reach the logarithm.
    const double units =
        std::max(1.0, static_cast<double>(duration) / static_cast<double>(timescale.nanoseconds));
    // A recording of 1,000 units gives about -7.52; longer ones go further below zero, which zooms
    // out.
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
    // The "lpt." prefix is the module scope that Writer declares in the header.
    for (const connector::Pin& pin : connector::Pins())
        if (!pin.ground())
            text += "lpt." + WireName(pin) + "\n";
    return text;
}

std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64] = "";
    // If the conversion fails, text stays empty, and a Header with an empty date gets no $date
    // section.
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

} // namespace lpt::vcd
