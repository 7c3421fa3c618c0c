#pragma once

// Durations typed by the user ("2", "0.5") and times shown to the user, in
// whole nanoseconds so that nothing is lost to binary fractions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpt {

// Up to a year; longer is a typing mistake rather than a plan.
inline constexpr std::int64_t kMaxSeconds = 366LL * 24 * 60 * 60;
inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The units of a duration, largest first: typed as `name` or `shown`, shown
// in messages as `shown`, and written as `name` where only ASCII will do (a
// VCD timescale).
struct DurationUnit {
    std::string_view name;
    std::string_view shown;
    std::int64_t nanoseconds;
    std::size_t decimals; // that still make whole nanoseconds
};
inline constexpr DurationUnit kDurationUnits[] = {{"s", "s", kNanosPerSecond, 9},
                                                  {"ms", "ms", 1'000'000, 6},
                                                  {"us", "\u00b5s", 1'000, 3},
                                                  {"ns", "ns", 1, 0}};

// The largest unit that `nanoseconds` reaches; ns for less.
const DurationUnit& UnitOf(std::int64_t nanoseconds);

// "12.003456" for decimals 6: the time cut, not rounded, so that a moment is
// never shown later than it happened. Times below zero are shown as zero.
std::string FormatSeconds(std::int64_t nanoseconds, int decimals = 6);

// A duration as every command reads it: digits with an optional fraction,
// then an optional unit of kDurationUnits; a bare number is seconds ("0.25",
// "500us", "2ms", "1s"). The number may have as many decimals as the unit
// has below a nanosecond: "1.5ms", not "1.5ns". Above zero and at most
// kMaxSeconds. Nothing for any other text: no sign, exponent, blank or comma.
std::optional<std::int64_t> ParseDuration(std::string_view text);

// A duration for a message, in the largest unit it reaches, without zeros
// at the end: "5 s", "1 ms", "2.5 ms", "500 µs", "41 µs", "120 ns".
std::string FormatDuration(std::int64_t nanoseconds);

// A sample rate in readings a second: a whole number from 1 to a billion
// with an optional k (thousand) or M (million) and an optional "Hz":
// "1000", "10k", "2.5k", "1MHz". Nothing for any other text.
std::optional<std::int64_t> ParseRate(std::string_view text);
// Nanoseconds between readings at `hertz`, to the nearest; at least 1.
std::int64_t RatePeriod(std::int64_t hertz);

} // namespace lpt
