#include "Connector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace lpt::connector;

namespace {

struct LevelCase {
    const char* name;
    Registers registers;
    std::string levels; // pins 1 to 17 at the connector, 'H' or 'L'
};
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectorLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(ConnectorLevels, RegistersGiveTheLevelsAtTheConnector) {
    std::string levels;
    for (int number = 1; number <= kSignalPins; ++number) {
        if (number == 2 || number == 10 || number == 14)
            levels += '|';
        levels += IsHigh(*FindPin(number), GetParam().registers) ? 'H' : 'L';
    }
    EXPECT_EQ(levels, GetParam().levels);
}

// Levels written as pin 1 | pins 2-9 | pins 10-13 | pins 14-17.
INSTANTIATE_TEST_SUITE_P(Table, ConnectorLevels,
                         testing::Values(
                             // Control 0: nStrobe, nAutoFd, nSelectIn inverted to high; nInit low.
                             LevelCase{"AllZero", {0x00, 0x00, 0x00}, "H|LLLLLLLL|LHLL|HLLH"},
                             LevelCase{"AllOne", {0xFF, 0xFF, 0xFF}, "L|HHHHHHHH|HLHH|LHHL"},
                             // Each data bit alone is its own pin 2-9.
                             LevelCase{"D0", {0x01, 0x00, 0x00}, "H|HLLLLLLL|LHLL|HLLH"},
                             LevelCase{"D7", {0x80, 0x00, 0x00}, "H|LLLLLLLH|LHLL|HLLH"},
                             // Status bits 3-7 to pins 15, 13, 12, 10, 11; Busy inverted.
                             LevelCase{"nError", {0x00, 0x08, 0x00}, "H|LLLLLLLL|LHLL|HHLH"},
                             LevelCase{"Select", {0x00, 0x10, 0x00}, "H|LLLLLLLL|LHLH|HLLH"},
                             LevelCase{"PError", {0x00, 0x20, 0x00}, "H|LLLLLLLL|LHHL|HLLH"},
                             LevelCase{"nAck", {0x00, 0x40, 0x00}, "H|LLLLLLLL|HHLL|HLLH"},
                             LevelCase{"Busy", {0x00, 0x80, 0x00}, "H|LLLLLLLL|LLLL|HLLH"},
                             // The status register's low three bits are on no pin.
                             LevelCase{"StatusLowBits", {0x00, 0x07, 0x00}, "H|LLLLLLLL|LHLL|HLLH"},
                             // Control bits 0-3 to pins 1, 14, 16, 17; only nInit is not inverted.
                             LevelCase{"nStrobe", {0x00, 0x00, 0x01}, "L|LLLLLLLL|LHLL|HLLH"},
                             LevelCase{"nAutoFd", {0x00, 0x00, 0x02}, "H|LLLLLLLL|LHLL|LLLH"},
                             LevelCase{"nInit", {0x00, 0x00, 0x04}, "H|LLLLLLLL|LHLL|HLHH"},
                             LevelCase{"nSelectIn", {0x00, 0x00, 0x08}, "H|LLLLLLLL|LHLL|HLLL"},
                             // Interrupt enable and direction are on no pin.
                             LevelCase{
                                 "ControlUpperBits", {0x00, 0x00, 0xF0}, "H|LLLLLLLL|LHLL|HLLH"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Connector, NamesAndRegistersOfEveryPin) {
    const char* names[] = {"nStrobe", "D0",      "D1",     "D2",    "D3",       "D4",
                           "D5",      "D6",      "D7",     "nAck",  "Busy",     "PError",
                           "Select",  "nAutoFd", "nError", "nInit", "nSelectIn"};
    for (int n = 1; n <= kPinCount; ++n) {
        const Pin* pin = FindPin(n);
        ASSERT_NE(pin, nullptr) << n;
        EXPECT_EQ(pin->number, n);
        if (n <= kSignalPins) {
            EXPECT_EQ(pin->signal, names[n - 1]) << n;
            EXPECT_FALSE(pin->ground()) << n;
        } else {
            EXPECT_EQ(pin->signal, "GND") << n;
            EXPECT_TRUE(pin->ground()) << n;
            EXPECT_FALSE(IsHigh(*pin, {0xFF, 0xFF, 0xFF})) << n;
        }
    }
    for (int n : {0, -1, 26, 1000})
        EXPECT_EQ(FindPin(n), nullptr) << n;
}

// The register bit that puts a high level on each output pin, by the PC
// port's wiring: the data lines as written, nInit too, and nStrobe, nAutoFd
// and nSelectIn inverted.
TEST(Connector, RegisterBitForFollowsTheHardwaresInversions) {
    const std::pair<int, bool> highBit[] = {{1, false}, {2, true},   {3, true},  {4, true},
                                            {5, true},  {6, true},   {7, true},  {8, true},
                                            {9, true},  {14, false}, {16, true}, {17, false}};
    for (const auto& [number, bit] : highBit) {
        EXPECT_EQ(RegisterBitFor(*FindPin(number), true), bit) << "pin " << number;
        EXPECT_EQ(RegisterBitFor(*FindPin(number), false), !bit) << "pin " << number;
    }
}

} // namespace
