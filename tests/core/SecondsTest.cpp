/*
 * Checks the conversions between text and whole nanoseconds in both directions. Durations are
 * parsed exactly or refused, while formatting cuts digits it has no room for instead of rounding.
 * The tables therefore sit close to the edges: the smallest and largest durations accepted,
 * amounts finer than a nanosecond, and negative times.
 */
#include "Seconds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<std::int64_t> nanoseconds;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

struct FormatCase {
    std::int64_t nanoseconds;
    int decimals;
    const char* text;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.nanoseconds << " ns, " << c.decimals << " decimals";
}

class FormatSeconds : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatSeconds, CutsToTheDecimalsAsked) {
    EXPECT_EQ(lpt::FormatSeconds(GetParam().nanoseconds, GetParam().decimals), GetParam().text);
}

// Digits beyond the decimals asked for are dropped: 999'999'999 ns at six decimals is 0.999999,
// not 1.000000. With no decimals the point goes too, so 1.5 s is "1". A negative time is shown as
// zero.
INSTANTIATE_TEST_SUITE_P(
    Times, FormatSeconds,
    testing::Values(FormatCase{12'003'456'789, 6, "12.003456"}, FormatCase{0, 6, "0.000000"},
                    FormatCase{999, 6, "0.000000"}, FormatCase{999'999'999, 6, "0.999999"},
                    FormatCase{1'000'000'000, 6, "1.000000"}, FormatCase{-5, 6, "0.000000"},
                    FormatCase{1'500'000'000, 0, "1"}, FormatCase{1, 9, "0.000000001"},
                    FormatCase{31'622'400'000'000'000, 3, "31622400.000"}));

} // namespace

namespace {

class ParseDuration : public testing::TestWithParam<ParseCase> {};

// The comparison is on whole nanoseconds with no tolerance, so a result one nanosecond off fails.
TEST_P(ParseDuration, TakesAUnitOrSecondsExactly) {
    EXPECT_EQ(lpt::ParseDuration(GetParam().text), GetParam().nanoseconds);
}

// The longest duration accepted is 31622400 s, and one nanosecond more is refused. Zero is refused
// as well, and so is anything that is not a whole number of nanoseconds: 0.001us is 1 ns and
// passes, 0.0001us is a tenth of that and does not. A point needs digits on both sides, units are
// lower case, and signs and spaces are not taken. The row of twenty nines would overflow 64 bits
// and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDuration,
    testing::Values(
        // A bare number is seconds.
        ParseCase{"2", 2'000'000'000}, ParseCase{"0.5", 500'000'000},
        ParseCase{"10.000001", 10'000'001'000}, ParseCase{"0.000000001", 1},
        ParseCase{"007", 7'000'000'000}, ParseCase{"1.10", 1'100'000'000},
        ParseCase{"0.1", 100'000'000}, // no binary fraction in between
        ParseCase{"31622400", 31'622'400'000'000'000}, ParseCase{"", std::nullopt},
        ParseCase{"0", std::nullopt}, ParseCase{"0.000", std::nullopt},
        ParseCase{"0.0000000001", std::nullopt}, ParseCase{".5", std::nullopt},
        ParseCase{"5.", std::nullopt}, ParseCase{"-1", std::nullopt}, ParseCase{"+1", std::nullopt},
        ParseCase{"1e3", std::nullopt}, ParseCase{" 1", std::nullopt},
        ParseCase{"1 ", std::nullopt}, ParseCase{"1,5", std::nullopt},
        ParseCase{"1..2", std::nullopt}, ParseCase{"1.2.3", std::nullopt},
        ParseCase{"0x10", std::nullopt}, ParseCase{"inf", std::nullopt},
        ParseCase{"31622400.000000001", std::nullopt},
        ParseCase{"99999999999999999999", std::nullopt},
        // With a unit.
        ParseCase{"0.25", 250'000'000}, ParseCase{"1s", 1'000'000'000}, ParseCase{"2ms", 2'000'000},
        ParseCase{"500us", 500'000}, ParseCase{"500\u00b5s", 500'000},
        ParseCase{"1.5ms", 1'500'000}, ParseCase{"0.001us", 1}, ParseCase{"1ns", 1},
        ParseCase{"0.000000001s", 1}, ParseCase{"31622400s", 31'622'400'000'000'000},
        // A big number in a small unit is not cut to seconds first.
        ParseCase{"31622400000ms", 31'622'400'000'000'000},
        ParseCase{"31622400001ms", std::nullopt}, ParseCase{"1.5ns", std::nullopt},
        ParseCase{"0.0001us", std::nullopt}, ParseCase{"0ms", std::nullopt},
        ParseCase{"ms", std::nullopt}, ParseCase{"s", std::nullopt},
        ParseCase{"1 ms", std::nullopt}, ParseCase{"1MS", std::nullopt},
        ParseCase{"1min", std::nullopt}, ParseCase{"1h", std::nullopt},
        ParseCase{"1kHz", std::nullopt}, ParseCase{"1sms", std::nullopt},
        ParseCase{"-1ms", std::nullopt}, ParseCase{".5ms", std::nullopt},
        ParseCase{"99999999999999999999ns", std::nullopt}));

struct DurationText {
    std::int64_t nanoseconds;
    const char* text;
};
void PrintTo(const DurationText& c, std::ostream* os) {
    *os << c.text;
}

class FormatDuration : public testing::TestWithParam<DurationText> {};

TEST_P(FormatDuration, UsesTheLargestUnitReached) {
    EXPECT_EQ(lpt::FormatDuration(GetParam().nanoseconds), GetParam().text);
}

// The number keeps at most three decimals and loses its trailing zeros: 2'500'000 ns is "2.5 ms",
// and 1'000'999 ns is 1.000999 ms, cut to 1.000 and shown as "1 ms". Below a microsecond the unit
// is ns, which is also used for zero and for negative values, both shown as "0 ns".
INSTANTIATE_TEST_SUITE_P(Values, FormatDuration,
                         testing::Values(DurationText{5'000'000'000, "5 s"},
                                         DurationText{1'000'000, "1 ms"},
                                         DurationText{2'500'000, "2.5 ms"},
                                         DurationText{41'000, "41 \u00b5s"},
                                         DurationText{41'999, "41.999 \u00b5s"},
                                         DurationText{1'000'999, "1 ms"}, // cut, not rounded
                                         DurationText{120, "120 ns"}, DurationText{0, "0 ns"},
                                         DurationText{-5, "0 ns"}));

} // namespace
