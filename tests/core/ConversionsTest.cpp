/*
 * Pins down the conversions between text and numbers through tables of inputs with their exact
 * results. Each table row reaches its TEST_P body through GetParam(), and the PrintTo beside a
 * row's type gives a failing row a readable form. StrToInt has one table for texts it reads and
 * one for texts it refuses, where the message of the exception is checked as well. The binary,
 * padding and decimal conversions have one table each.
 */
#include "Conversions.h"

#include <gtest/gtest.h>

#include <string>

using namespace lpt;

struct Accepted {
    std::string text;
    std::int32_t value;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type; otherwise a failing row would be shown as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.value;
}

class StrToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Reads) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Hexadecimal texts give a 32-bit pattern, and the sign applies to that: $FFFFFFFF is -1, so
// -$FFFFFFFF is 1, and $80000000 negated in 32 bits is itself. A leading zero does not mean octal
// (0378 is 378), and leading zeros do not count against the length.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntAccepts,
    testing::Values(Accepted{"$378", 888}, Accepted{"888", 888}, Accepted{"0x378", 888},
                    Accepted{"x378", 888}, Accepted{"X378", 888}, Accepted{"0X378", 888},
                    Accepted{"+$378", 888}, Accepted{"  $378", 888}, Accepted{"$abCD", 0xABCD},
                    Accepted{"-$10", -16}, Accepted{"0378", 378}, Accepted{"0", 0},
                    Accepted{"-0", 0}, Accepted{"$FFFFFFFF", -1}, Accepted{"$80000000", INT32_MIN},
                    Accepted{"-$80000000", INT32_MIN}, Accepted{"-$FFFFFFFF", 1},
                    Accepted{"$000000000001", 1}, Accepted{"$0FFFFFFF", 0x0FFFFFFF},
                    Accepted{"2147483647", INT32_MAX}, Accepted{"-2147483648", INT32_MIN},
                    Accepted{"+2147483647", INT32_MAX},
                    Accepted{"00000000002147483647", INT32_MAX}));

class StrToIntRejects : public testing::TestWithParam<std::string> {};

// FAIL() is reached only if StrToInt returns. An exception of another type passes the handler by
// and fails the test too.
TEST_P(StrToIntRejects, QuotesTheTextExactly) {
    const std::string& text = GetParam();
    try {
        StrToInt(text);
        FAIL() << "accepted \"" << text << '"';
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        EXPECT_EQ(e.text(), text);
    }
}

// The first rows lie just outside the range: 2147483648 is INT32_MAX + 1, and $100000000 needs 33
// bits. Spaces are accepted in front only, so "$378 " is refused although "  $378" reads as 888.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntRejects,
                         testing::Values("2147483648", "-2147483649", "21474836470", "$100000000",
                                         "$123456789", "", " ", "   ", "-", "+", "$", "0x", "-$",
                                         "$378 ", "3.0", "12a", "--5", "+-5", "- 5", "\t5", "5\t",
                                         "$G", "0x-1", "1 2", "1\x01", "\xff"));

TEST(StrToInt, EmptyTextMessageBeginsWithTwoApostrophes) {
    EXPECT_THROW(
        {
            try {
                StrToInt("");
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, 3), "'' ");
                // Rethrown for EXPECT_THROW outside; a swallowed exception would count as none
                // thrown.
                throw;
            }
        },
        EConvertError);
}

struct BinCase {
    std::string text;
    std::uint16_t value;
};
void PrintTo(const BinCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.value;
}

class BinStrToIntReads : public testing::TestWithParam<BinCase> {};

TEST_P(BinStrToIntReads, Value) {
    EXPECT_EQ(BinStrToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// A character other than '1' counts as a zero digit, so "1 1" is 101 in binary, 5. Only the low 16
// bits remain: seventeen ones are 131071, which leaves 65535, and a 1 with sixteen zeros leaves 0.
INSTANTIATE_TEST_SUITE_P(Texts, BinStrToIntReads,
                         testing::Values(BinCase{"00000000", 0}, BinCase{"", 0}, BinCase{"1", 1},
                                         BinCase{"10000001", 129}, BinCase{"11111111", 255},
                                         BinCase{"100000000", 256}, BinCase{"1 1", 5},
                                         BinCase{"abc1", 1}, BinCase{"2", 0},
                                         BinCase{std::string(17, '1'), 65535},
                                         BinCase{std::string(16, '1'), 65535},
                                         BinCase{"1" + std::string(16, '0'), 0},
                                         BinCase{"1" + std::string(15, '0'), 32768},
                                         BinCase{std::string(100, '1'), 65535}));

struct ToBinCase {
    std::uint16_t value;
    std::string text;
};
void PrintTo(const ToBinCase& c, std::ostream* os) {
    *os << c.value << " -> " << c.text;
}

class IntToBinStrWrites : public testing::TestWithParam<ToBinCase> {};

TEST_P(IntToBinStrWrites, Digits) {
    EXPECT_EQ(IntToBinStr(GetParam().value), GetParam().text);
}

// Eight digits are a minimum, not a fixed width: 5 is filled up to 00000101, while 256 takes nine
// digits.
INSTANTIATE_TEST_SUITE_P(Values, IntToBinStrWrites,
                         testing::Values(ToBinCase{0, "00000000"}, ToBinCase{5, "00000101"},
                                         ToBinCase{90, "01011010"}, ToBinCase{128, "10000000"},
                                         ToBinCase{255, "11111111"}, ToBinCase{256, "100000000"},
                                         ToBinCase{65535, std::string(16, '1')}));

struct PadCase {
    std::string text;
    int count;
    char fill;
    std::string padded;
};
void PrintTo(const PadCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" " << c.count << " '" << c.fill << "' -> \"" << c.padded << '"';
}

class PadLeftPads : public testing::TestWithParam<PadCase> {};

TEST_P(PadLeftPads, Text) {
    const PadCase& c = GetParam();
    EXPECT_EQ(PadLeft(c.text, c.count, c.fill), c.padded);
}

// The count is the width of the whole result, not the number of fill characters: "101" to 8 gains
// five zeros. A text already that long, or a count of zero or less, leaves the text uncut and
// unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, PadLeftPads,
                         testing::Values(PadCase{"101", 8, '0', "00000101"},
                                         PadCase{"", 8, '0', "00000000"},
                                         PadCase{"123456789", 8, '0', "123456789"},
                                         PadCase{"12345678", 8, '0', "12345678"},
                                         PadCase{"ab", 0, '0', "ab"}, PadCase{"ab", -5, '0', "ab"},
                                         PadCase{"x", 3, ' ', "  x"}));

class IntToStrWrites : public testing::TestWithParam<std::pair<std::int32_t, std::string>> {};

TEST_P(IntToStrWrites, Decimal) {
    EXPECT_EQ(IntToStr(GetParam().first), GetParam().second);
}

// INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in an int32_t, so it cannot
// be negated before its digits are written.
INSTANTIATE_TEST_SUITE_P(Values, IntToStrWrites,
                         testing::Values(std::pair{0, std::string("0")}, std::pair{255, "255"},
                                         std::pair{-1, "-1"}, std::pair{INT32_MAX, "2147483647"},
                                         std::pair{INT32_MIN, "-2147483648"}));

TEST(StrToInt, MessageKeepsTextPastANulByte) {
    // The literal is split because "\02" would be read as one octal escape. The explicit length of
    // 3 keeps the NUL and the 2, which a constructor taking only the pointer would drop.
    const std::string text("1\0"
                           "2",
                           3);
    try {
        StrToInt(text);
        FAIL();
    } catch (const EConvertError& e) {
        // message() is compared rather than what(), since a C string ends at the first NUL.
        EXPECT_EQ(e.message(), "'" + text + "' is not a valid integer value");
    }
}
