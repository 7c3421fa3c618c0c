/*
 * Pins down how wiring text is read, using two parameter tables and one direct test. Each row of
 * the first table is parsed, formatted back and compared as a string, so the formatted form stands
 * for the parsed result. Each row of the second must make the parser throw, and both the fault
 * code and the message are compared. The direct test looks at signal names and at whether a pair
 * senses on a data pin, which the formatted pin numbers don't show.
 */
#include "Wiring.h"

#include <gtest/gtest.h>

#include <string>

using namespace lpt::wiring;

namespace {

struct Accepted {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    // The pairs keep the order of the text and only the ends within a pair may swap:
    // 15-2,9-1,10-14 becomes 2-15,1-9,14-10.
    std::string pairs; // formatted: driving pin first
};
// GoogleTest finds this through the argument's namespace, so it must stay in the same one as the
// struct; without it a failing row would be printed as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

class WiringAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(WiringAccepted, ReadsThePairsWithTheDrivingPinFirst) {
    EXPECT_EQ(Format(Parse(GetParam().text)), GetParam().pairs);
}

// A data pin may be either end: D0 drives in 2-15, while pin 3 senses in 14-3. BothPhases has both
// kinds in one wiring, which is accepted because no single data pin does both.
INSTANTIATE_TEST_SUITE_P(
    Table, WiringAccepted,
    testing::Values(Accepted{"Standard", "standard", "2-15,3-13,4-12,5-10,6-11"},
                    Accepted{"StandardWithBlanks", " \tstandard ", "2-15,3-13,4-12,5-10,6-11"},
                    Accepted{"StandardWrittenOut", "2-15,3-13,4-12,5-10,6-11",
                             "2-15,3-13,4-12,5-10,6-11"},
                    Accepted{"ControlToData", "2-15,3-13,1-9", "2-15,3-13,1-9"},
                    // A wire has no direction: the port decides which end drives.
                    Accepted{"SenseFirst", "15-2,9-1,10-14", "2-15,1-9,14-10"},
                    Accepted{"Blanks", " 2 -\t15 ,3- 13 ", "2-15,3-13"},
                    Accepted{"LeadingZeros", "02-015", "2-15"},
                    Accepted{"ControlToStatus", "17-11", "17-11"},
                    Accepted{"BothPhases", "2-15,14-3,16-4", "2-15,14-3,16-4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Wiring, StandardTiesD0ToD4ToTheStatusPins) {
    const Wiring& w = Standard();
    // An ASSERT, so that a shorter wiring ends the test here instead of indexing past its end at
    // w[4] below.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].drive->signal, "D0");
    EXPECT_EQ(w[0].sense->signal, "nError");
    EXPECT_EQ(w[4].drive->signal, "D4");
    EXPECT_EQ(w[4].sense->signal, "Busy");
    for (const Pair& p : w)
        EXPECT_FALSE(p.sensesOnData());
    // The opposite case to the loop above: control pin 1 drives, so data pin 9 is the end that
    // senses.
    EXPECT_TRUE(Parse("1-9")[0].sensesOnData());
}

struct Refused {
    const char* name;
    std::string text;
    Fault fault;
    // The whole message, compared exactly, so any change to the parser's wording has to be made
    // here too.
    std::string message;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class WiringRefused : public testing::TestWithParam<Refused> {};

TEST_P(WiringRefused, NamesTheFault) {
    // Caught by hand instead of with EXPECT_THROW, because the fault and the message inside the
    // exception are checked as well. FAIL is reached only when Parse returns normally.
    try {
        Parse(GetParam().text);
        FAIL() << "accepted";
    } catch (const WiringError& e) {
        EXPECT_EQ(e.fault(), GetParam().fault);
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Starts with the closing quote: a row puts the opening quote and the offending pair in front, so
// "'3" + kSyntax begins '3' in the wiring. The quoted part is that pair alone, not the whole text.
const std::string kSyntax = "' in the wiring is not a pair: write two pin numbers joined by '-', "
                            "such as 2-15, and separate pairs with ','.";
// Shared by a leading, trailing or doubled comma, even with a blank between the two. Text with
// nothing but blanks is Fault::Empty instead.
const std::string kEmptyPair =
    "The wiring has an empty pair: every ',' must stand between two pairs such as 2-15.";

// A pin used again in the same role is UsedTwice, but a data pin that drives in one pair and
// senses in another is DataBothWays, with the same message whichever pair comes first. Messages
// show pairs with the driving pin first, so 13-2 is reported as 2-13. HugeNumber doesn't fit in 64
// bits, yet its digits must come back unchanged in a NoSuchPin message.
INSTANTIATE_TEST_SUITE_P(
    Table, WiringRefused,
    testing::Values(
        Refused{"Empty", "", Fault::Empty,
                "The wiring is empty: give pairs such as 2-15,3-13, or \"standard\"."},
        Refused{"Blank", " \t ", Fault::Empty,
                "The wiring is empty: give pairs such as 2-15,3-13, or \"standard\"."},
        Refused{"TrailingComma", "2-15,", Fault::Syntax, kEmptyPair},
        Refused{"LeadingComma", ",2-15", Fault::Syntax, kEmptyPair},
        Refused{"DoubleComma", "2-15, ,3-13", Fault::Syntax, kEmptyPair},
        Refused{"OneNumber", "2-15,3", Fault::Syntax, "'3" + kSyntax},
        Refused{"NoSecondPin", "2-", Fault::Syntax, "'2-" + kSyntax},
        Refused{"NoFirstPin", "-15", Fault::Syntax, "'-15" + kSyntax},
        Refused{"ThreePins", "2-15-3", Fault::Syntax, "'2-15-3" + kSyntax},
        Refused{"Hexadecimal", "$2-15", Fault::Syntax, "'$2-15" + kSyntax},
        Refused{"Sign", "+2-15", Fault::Syntax, "'+2-15" + kSyntax},
        Refused{"BlankInANumber", "1 5-2", Fault::Syntax, "'1 5-2" + kSyntax},
        Refused{"OtherSeparator", "2:15", Fault::Syntax, "'2:15" + kSyntax},
        Refused{"OtherName", "Standard", Fault::Syntax, "'Standard" + kSyntax},
        Refused{"PinZero", "0-15", Fault::NoSuchPin,
                "There is no pin 0 in the wiring: the connector has pins 1 to 25."},
        Refused{"Pin26", "2-15,3-26", Fault::NoSuchPin,
                "There is no pin 26 in the wiring: the connector has pins 1 to 25."},
        Refused{"HugeNumber", "99999999999999999999-15", Fault::NoSuchPin,
                "There is no pin 99999999999999999999 in the wiring: the connector has pins 1 "
                "to 25."},
        Refused{"Ground", "2-18", Fault::GroundPin,
                "Pin 18 in the wiring is a ground (GND) pin: it can neither drive nor sense a "
                "level."},
        Refused{"LastGround", "25-2", Fault::GroundPin,
                "Pin 25 in the wiring is a ground (GND) pin: it can neither drive nor sense a "
                "level."},
        Refused{"TwoInputs", "10-15", Fault::TwoInputs,
                "Pair 10-15 ties two inputs, pin 10 (nAck) and pin 15 (nError): one end must "
                "be a data or control pin that drives."},
        Refused{"TwoOutputs", "1-14", Fault::TwoOutputs,
                "Pair 1-14 ties two outputs, pin 1 (nStrobe) and pin 14 (nAutoFd): one end "
                "must be a status or data pin that senses."},
        Refused{"TwoDataPins", "2-3", Fault::DataBothWays,
                "Pair 2-3 ties two data pins, pin 2 (D0) and pin 3 (D1): the data lines are "
                "all outputs or all inputs, so one cannot drive the other."},
        Refused{"Itself", "15-15", Fault::UsedTwice, "Pair 15-15 ties pin 15 (nError) to itself."},
        Refused{"SenseTwice", "2-15,3-15", Fault::UsedTwice,
                "The wiring uses pin 15 (nError) twice, in 2-15 and 3-15: each pin takes one "
                "wire."},
        Refused{"DriveTwice", "2-15,13-2", Fault::UsedTwice,
                "The wiring uses pin 2 (D0) twice, in 2-15 and 2-13: each pin takes one wire."},
        Refused{"ControlTwice", "1-10,1-9", Fault::UsedTwice,
                "The wiring uses pin 1 (nStrobe) twice, in 1-10 and 1-9: each pin takes one "
                "wire."},
        Refused{"DataSensesTwice", "14-3,16-3", Fault::UsedTwice,
                "The wiring uses pin 3 (D1) twice, in 14-3 and 16-3: each pin takes one wire."},
        Refused{"DataDrivesThenSenses", "2-15,14-2", Fault::DataBothWays,
                "The wiring has pin 2 (D0) drive in 2-15 and sense in 14-2: a data pin can do "
                "one or the other, not both."},
        Refused{"DataSensesThenDrives", "14-2,2-15", Fault::DataBothWays,
                "The wiring has pin 2 (D0) drive in 2-15 and sense in 14-2: a data pin can do "
                "one or the other, not both."},
        // The first fault in the text is the one reported.
        Refused{"FirstFaultFirst", "2-15,2-15,x", Fault::UsedTwice,
                "The wiring uses pin 2 (D0) twice, in 2-15 and 2-15: each pin takes one "
                "wire."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
