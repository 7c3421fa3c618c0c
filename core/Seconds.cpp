/*
 * Converts between typed text and whole numbers of nanoseconds or hertz, in integer arithmetic
 * throughout. Both parsers strip a suffix, take a scale and a number of decimals from it, and hand
 * the bare number to ParseScaled, which checks the digits and the limit. The other way, UnitOf
 * picks a unit and FormatDuration rescales the time so that FormatSeconds prints it in that unit.
 * No state is kept between calls.
 */
#include "Seconds.h"

#include <algorithm>
#include <iterator>

namespace lpt {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with an optional fraction of at most `decimals` digits, in units of
// `scale`: the whole value, when it is at most `max`.
std::optional<std::int64_t> ParseScaled(std::string_view number, std::int64_t scale,
                                        std::size_t decimals, std::int64_t max) {
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    // Refuses "2.", ".5" and empty text, and also "1.2.3", whose fraction "2.3" holds a dot.
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) ||
        fraction.size() > decimals || !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;
    std::int64_t total = 0;
    // Checking against max / scale after each digit stops a long number before total can overflow,
    // and keeps the multiplication by scale within max.
    for (char c : whole) {
        total = total * 10 + (c - '0');
        if (total > max / scale)
            return std::nullopt;
    }
    total *= scale;
    // The decimals check keeps the fraction whole.
    std::int64_t step = scale;
    // "0.25" at a scale of 1,000,000,000 adds 2 * 100,000,000 and 5 * 10,000,000.
    for (char c : fraction) {
        step /= 10;
        total += (c - '0') * step;
    }
    // The fraction can still carry a whole part that just fits past max.
    if (total > max)
        return std::nullopt;
    return total;
}

} // namespace

const DurationUnit& UnitOf(std::int64_t nanoseconds) {
    for (const DurationUnit& unit : kDurationUnits)
        if (nanoseconds >= unit.nanoseconds)
            return unit;
    return std::end(kDurationUnits)[-1];
}

std::string FormatSeconds(std::int64_t nanoseconds, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    nanoseconds = std::max<std::int64_t>(nanoseconds, 0);
    std::string text = std::to_string(nanoseconds / kNanosPerSecond);
    if (decimals == 0)
        return text;
    std::string fraction = std::to_string(nanoseconds % kNanosPerSecond);
    // The remainder loses its leading zeros as a number: 3,456,000 ns must become "003456000"
    // before it is cut, or 0.003456 would read 0.3456.
    fraction.insert(0, 9 - fraction.size(), '0');
    text += '.';
    text += fraction.substr(0, static_cast<std::size_t>(decimals));
    return text;
}

std::optional<std::int64_t> ParseDuration(std::string_view text) {
    const DurationUnit* unit = &kDurationUnits[0]; // a bare number is seconds
    // Smallest first: "s" ends the other names.
    for (auto u = std::rbegin(kDurationUnits); u != std::rend(kDurationUnits); ++u)
        if (const std::string_view suffix = text.ends_with(u->shown) ? u->shown : u->name;
            text.size() > suffix.size() && text.ends_with(suffix)) {
            unit = &*u;
            text.remove_suffix(suffix.size());
            break;
        }
    const std::optional<std::int64_t> total =
        ParseScaled(text, unit->nanoseconds, unit->decimals, kMaxSeconds * kNanosPerSecond);
    if (!total || *total <= 0)
        return std::nullopt;
    return total;
}

std::string FormatDuration(std::int64_t nanoseconds) {
    nanoseconds = std::max<std::int64_t>(nanoseconds, 0);
    const DurationUnit& unit = UnitOf(nanoseconds);
    // Three decimals at most: a message needs no more.
    const std::int64_t step = std::max<std::int64_t>(unit.nanoseconds / 1000, 1);
    const std::int64_t shown = nanoseconds / step * step;
    // Scales the unit up to a second: 2,500,000 ns is in ms, so times 1000 it prints as "2.500",
    // then "2.5 ms".
    std::string text = FormatSeconds(shown * (kNanosPerSecond / unit.nanoseconds), 3);
    // Stops at the point at the latest, so "10.000" becomes "10", not "1".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text + " " + std::string(unit.shown);
}

std::optional<std::int64_t> ParseRate(std::string_view text) {
    if (text.ends_with("Hz"))
        text.remove_suffix(2);
    std::int64_t scale = 1;
    std::size_t decimals = 0; // that still make whole readings a second
    if (text.ends_with('k'))
        scale = 1'000, decimals = 3;
    else if (text.ends_with('M'))
        scale = 1'000'000, decimals = 6;
    if (scale != 1)
        text.remove_suffix(1);
    if (text.substr(0, text.find('.')).size() > 10)
        return std::nullopt;
    const std::optional<std::int64_t> hertz = ParseScaled(text, scale, decimals, kNanosPerSecond);
    if (!hertz || *hertz < 1)
        return std::nullopt;
    return hertz;
}

// Adding half the divisor rounds to nearest: 600,000,000 Hz gives 1,300,000,000 / 600,000,000, so
// 2. Zero hertz is divided as 1.
std::int64_t RatePeriod(std::int64_t hertz) {
    return std::max<std::int64_t>((kNanosPerSecond + hertz / 2) / std::max<std::int64_t>(hertz, 1),
                                  1);
}

} // namespace lpt
