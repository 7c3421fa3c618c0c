#include "Seconds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    std::optional<std::int64_t> nanoseconds;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class ParseSeconds : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSeconds, TakesDecimalNumbersAboveZeroExactly) {
    EXPECT_EQ(lpt::ParseSeconds(GetParam().text), GetParam().nanoseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSeconds,
    testing::Values(ParseCase{"2", 2'000'000'000}, ParseCase{"0.5", 500'000'000},
                    ParseCase{"10.000001", 10'000'001'000}, ParseCase{"0.000000001", 1},
                    ParseCase{"007", 7'000'000'000}, ParseCase{"1.10", 1'100'000'000},
                    ParseCase{"0.1", 100'000'000}, // no binary fraction in between
                    ParseCase{"31622400", 31'622'400'000'000'000}, ParseCase{"", std::nullopt},
                    ParseCase{"0", std::nullopt}, ParseCase{"0.000", std::nullopt},
                    ParseCase{"0.0000000001", std::nullopt}, ParseCase{".5", std::nullopt},
                    ParseCase{"5.", std::nullopt}, ParseCase{"-1", std::nullopt},
                    ParseCase{"+1", std::nullopt}, ParseCase{"1e3", std::nullopt},
                    ParseCase{" 1", std::nullopt}, ParseCase{"1 ", std::nullopt},
                    ParseCase{"1,5", std::nullopt}, ParseCase{"1..2", std::nullopt},
                    ParseCase{"1.2.3", std::nullopt}, ParseCase{"0x10", std::nullopt},
                    ParseCase{"inf", std::nullopt}, ParseCase{"31622400.000000001", std::nullopt},
                    ParseCase{"99999999999999999999", std::nullopt}));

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

INSTANTIATE_TEST_SUITE_P(
    Times, FormatSeconds,
    testing::Values(FormatCase{12'003'456'789, 6, "12.003456"}, FormatCase{0, 6, "0.000000"},
                    FormatCase{999, 6, "0.000000"}, FormatCase{999'999'999, 6, "0.999999"},
                    FormatCase{1'000'000'000, 6, "1.000000"}, FormatCase{-5, 6, "0.000000"},
                    FormatCase{1'500'000'000, 0, "1"}, FormatCase{1, 9, "0.000000001"},
                    FormatCase{31'622'400'000'000'000, 3, "31622400.000"}));

} // namespace
