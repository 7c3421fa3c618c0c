#include "Seconds.h"

#include <algorithm>

namespace lpt {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int64_t> ParseSeconds(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) ||
        fraction.size() > 9 || !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;

    std::int64_t seconds = 0;
    for (char c : whole) {
        seconds = seconds * 10 + (c - '0');
        if (seconds > kMaxSeconds)
            return std::nullopt;
    }
    std::int64_t nanos = 0;
    for (std::size_t i = 0; i < 9; ++i)
        nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const std::int64_t total = seconds * kNanosPerSecond + nanos;
    if (total <= 0 || total > kMaxSeconds * kNanosPerSecond)
        return std::nullopt;
    return total;
}

std::string FormatSeconds(std::int64_t nanoseconds, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    nanoseconds = std::max<std::int64_t>(nanoseconds, 0);
    std::string text = std::to_string(nanoseconds / kNanosPerSecond);
    if (decimals == 0)
        return text;
    std::string fraction = std::to_string(nanoseconds % kNanosPerSecond);
    fraction.insert(0, 9 - fraction.size(), '0');
    text += '.';
    text += fraction.substr(0, static_cast<std::size_t>(decimals));
    return text;
}

std::optional<std::int64_t> ParseDuration(std::string_view text) {
    struct Unit {
        std::string_view suffix;
        std::int64_t nanoseconds;
        std::size_t decimals; // that still make whole nanoseconds
    };
    static constexpr Unit kUnits[] = {{"ms", 1'000'000, 6},
                                      {"us", 1'000, 3},
                                      {"\u00b5s", 1'000, 3},
                                      {"ns", 1, 0},
                                      {"s", kNanosPerSecond, 9}};
    Unit unit{"", kNanosPerSecond, 9};
    for (const Unit& u : kUnits)
        if (text.size() > u.suffix.size() && text.ends_with(u.suffix)) {
            unit = u;
            break;
        }
    const std::string_view number = text.substr(0, text.size() - unit.suffix.size());
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) ||
        fraction.size() > unit.decimals || !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;
    constexpr std::int64_t kMax = kMaxSeconds * kNanosPerSecond;
    std::int64_t total = 0;
    for (char c : whole) {
        total = total * 10 + (c - '0');
        if (total > kMax / unit.nanoseconds)
            return std::nullopt;
    }
    total *= unit.nanoseconds;
    // The decimals check keeps the fraction whole nanoseconds.
    std::int64_t step = unit.nanoseconds;
    for (char c : fraction) {
        step /= 10;
        total += (c - '0') * step;
    }
    if (total <= 0 || total > kMax)
        return std::nullopt;
    return total;
}

std::string FormatDuration(std::int64_t nanoseconds) {
    nanoseconds = std::max<std::int64_t>(nanoseconds, 0);
    struct Unit {
        const char* name;
        std::int64_t nanoseconds;
        int decimals;
    };
    static constexpr Unit kUnits[] = {
        {"s", kNanosPerSecond, 9}, {"ms", 1'000'000, 6}, {"\u00b5s", 1'000, 3}, {"ns", 1, 0}};
    for (const Unit& u : kUnits) {
        if (nanoseconds < u.nanoseconds && u.nanoseconds != 1)
            continue;
        // Three decimals at most: a message needs no more.
        const std::int64_t step = std::max<std::int64_t>(u.nanoseconds / 1000, 1);
        const std::int64_t shown = nanoseconds / step * step;
        std::string text = FormatSeconds(shown * (kNanosPerSecond / u.nanoseconds), 3);
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        return text + " " + u.name;
    }
    return "0 ns";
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
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 10 || (dot != std::string_view::npos && fraction.empty()) ||
        fraction.size() > decimals || !std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;
    std::int64_t hertz = 0;
    for (char c : whole)
        hertz = hertz * 10 + (c - '0');
    hertz *= scale;
    std::int64_t part = scale;
    for (char c : fraction) {
        part /= 10;
        hertz += (c - '0') * part;
    }
    if (hertz < 1 || hertz > kNanosPerSecond)
        return std::nullopt;
    return hertz;
}

std::int64_t RatePeriod(std::int64_t hertz) {
    return std::max<std::int64_t>((kNanosPerSecond + hertz / 2) / std::max<std::int64_t>(hertz, 1),
                                  1);
}

} // namespace lpt
