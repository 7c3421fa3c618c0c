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

} // namespace lpt
