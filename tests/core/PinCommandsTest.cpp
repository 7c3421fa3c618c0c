/*
 * Checks driving and reading single connector pins by number, from the text of the address and pin
 * down to the register bits. Successful drives run on a virtual port whose latch and control
 * register are inspected afterwards, and refusals run on a recording port that shows which calls
 * were made. A round trip then drives the output pins and reads them back, and a last table covers
 * the words that name a level.
 */
#include "PinCommands.h"

#include "MessageOf.h"
#include "RecordingPort.h"
#include "RegisterPortIo.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;
using lpt::test::MessageOf;
using lpt::test::RecordingPort;

namespace {

struct DriveCase {
    const char* name;
    std::string address;
    std::string pin;
    // The starting registers matter as much as the command: a toggle depends on them, and the bits
    // of other pins must come through unchanged.
    pins::Drive drive;
    std::uint8_t data, control;           // before
    std::uint8_t dataAfter, controlAfter; // the latch and control register after
};
void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.name;
}

class DrivePin : public testing::TestWithParam<DriveCase> {};

// What the registers hold afterwards, by the PC port's wiring: D0-D7 as
// written, nStrobe, nAutoFd and nSelectIn inverted on the connector, nInit
// not; every other bit left alone.
TEST_P(DrivePin, PutsTheLevelOnThePin) {
    const DriveCase& c = GetParam();
    auto backend = std::make_unique<VirtualBackend>();
    // Taken before the move: the RegisterPortIo owns the backend from then on, and this reference
    // stays valid as long as io lives.
    VirtualBackend& port = *backend;
    RegisterPortIo io(std::move(backend));
    io.PortOut(0x378, c.data);
    io.PortOut(0x37A, c.control);
    pins::DrivePin(io, c.address, c.pin, c.drive);
    // The unary plus promotes the 8-bit values to int, so a failure prints numbers instead of
    // characters.
    EXPECT_EQ(+port.latch(), +c.dataAfter);
    EXPECT_EQ(+port.readControl(0), +c.controlAfter);
}

using pins::Drive;
// An inverted pin goes low when its bit is set: nStrobe low takes control from 0x0C to 0x0D. In
// nSelectInToggle bit 3 is clear in 0x04, so the pin is high, and toggling sets the bit, giving
// 0x0C. The address may be that of any of the three registers (889 is $379), and the pin text may
// be hexadecimal: $10 is pin 16.
INSTANTIATE_TEST_SUITE_P(
    Table, DrivePin,
    testing::Values(
        DriveCase{"D0High", "$378", "2", Drive::High, 0x00, 0x0C, 0x01, 0x0C},
        DriveCase{"D7Low", "$37A", "9", Drive::Low, 0xFF, 0x0C, 0x7F, 0x0C},
        DriveCase{"D3Toggle", "889", "5", Drive::Toggle, 0x00, 0x04, 0x08, 0x04},
        DriveCase{"nStrobeLowSetsBit0", "$378", "1", Drive::Low, 0, 0x0C, 0, 0x0D},
        DriveCase{"nStrobeHighClearsBit0", "$378", "1", Drive::High, 0, 0x0D, 0, 0x0C},
        DriveCase{"nAutoFdLow", "$378", "14", Drive::Low, 0, 0x0C, 0, 0x0E},
        DriveCase{"nInitHighSetsBit2", "$378", "16", Drive::High, 0, 0x08, 0, 0x0C},
        DriveCase{"nInitLow", "$378", "$10", Drive::Low, 0, 0x0C, 0, 0x08},
        DriveCase{"nSelectInHighClearsBit3", "$378", "17", Drive::High, 0, 0x0C, 0, 0x04},
        DriveCase{"nSelectInToggle", "$378", "17", Drive::Toggle, 0, 0x04, 0, 0x0C},
        // The direction and interrupt bits stay as they were.
        DriveCase{"nStrobeWithDataLinesIn", "$378", "1", Drive::Low, 0x5A, 0x3C, 0x5A, 0x3D},
        // Already at the level: nothing changes.
        DriveCase{"D1HighAgain", "$378", "3", Drive::High, 0x02, 0x0C, 0x02, 0x0C}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string address;
    std::string pin;
    // Handed to the recording port as its value; 0x20 has bit 5 set, which makes the data lines
    // inputs.
    std::int32_t control;
    std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class DriveRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(DriveRefused, NamesThePinAndWritesNothing) {
    const RefusalCase& c = GetParam();
    RecordingPort io;
    io.value = c.control;
    EXPECT_EQ(MessageOf([&] { pins::DrivePin(io, c.address, c.pin, Drive::High); }), c.message);
    // rfind with position 0 tests for a prefix. A refusal may read registers first, or make no
    // call at all, but a single write fails the row.
    for (const std::string& call : io.calls)
        EXPECT_EQ(call.rfind("PortIn(", 0), 0u) << call;
}

// Pins 10 and 11 are inputs whatever the control register holds, while pin 2 is refused only
// because of bit 5. The last three rows expect the text of the conversion or port error itself,
// with no pin named; $400 is 1024.
INSTANTIATE_TEST_SUITE_P(
    Table, DriveRefused,
    testing::Values(
        RefusalCase{"StatusPin", "$378", "10", 0,
                    "Pin 10 (nAck) is an input: the port reads it in the status register and "
                    "cannot drive it."},
        RefusalCase{"BusyPin", "$378", "11", 0,
                    "Pin 11 (Busy) is an input: the port reads it in the status register and "
                    "cannot drive it."},
        RefusalCase{"DataPinWhileInputs", "$378", "2", 0x20,
                    "Pin 2 (D0) is an input now: the data lines are inputs while bit 5 of the "
                    "control register $037A is 1. Clear that bit to drive them."},
        RefusalCase{"Ground", "$378", "18", 0,
                    "Pin 18 is a ground (GND) pin: it has no level to read or drive."},
        RefusalCase{"LastGround", "$378", "25", 0,
                    "Pin 25 is a ground (GND) pin: it has no level to read or drive."},
        RefusalCase{"Zero", "$378", "0", 0,
                    "There is no pin 0: the port's connector has pins 1 to 25."},
        RefusalCase{"TooHigh", "$378", "26", 0,
                    "There is no pin 26: the port's connector has pins 1 to 25."},
        RefusalCase{"Negative", "$378", "-2", 0,
                    "There is no pin -2: the port's connector has pins 1 to 25."},
        RefusalCase{"PinText", "$378", "2 ", 0, "'2 ' is not a valid integer value"},
        RefusalCase{"AddressText", "$378x", "2", 0, "'$378x' is not a valid integer value"},
        RefusalCase{"NoPort", "$400", "2", 0, "no port at 1024"}),
    [](const auto& info) { return std::string(info.param.name); });

// On the virtual port, every output pin driven both ways reads back as
// driven, through the same table that reports levels.
TEST(PinsOnVirtualPort, DrivenLevelsReadBack) {
    const auto io = OpenVirtualPort();
    for (const connector::Pin& pin : connector::Pins()) {
        // Direction is asked with control 0, so bit 5 is clear and the data lines count as
        // outputs.
        if (pin.ground() || connector::DirectionOf(pin, 0) == connector::Direction::In)
            continue;
        const std::string number = std::to_string(pin.number);
        // The order takes each pin through high, low, high and low, so both toggles start from a
        // known level and each direction of toggling is covered.
        for (const Drive drive : {Drive::High, Drive::Low, Drive::Toggle, Drive::Toggle}) {
            // Read before every drive, because a toggle's expected level is the opposite of this
            // one. Reading and driving use different register addresses on purpose: each must lead
            // to the same port.
            const bool before = pins::PinLevel(*io, "$378", number);
            pins::DrivePin(*io, "$37A", number, drive);
            const bool expected = drive == Drive::Toggle ? !before : drive == Drive::High;
            EXPECT_EQ(pins::PinLevel(*io, "$379", number), expected) << number;
            // The level worked out from a snapshot of the registers must agree with the one
            // PinLevel reports.
            EXPECT_EQ(connector::IsHigh(pin, pins::ReadPort(*io, "$378").registers), expected)
                << number;
        }
    }
}

struct DriveWord {
    const char* word;
    std::optional<Drive> drive; // none: refused
};

class ParseDrive : public testing::TestWithParam<DriveWord> {};

// An empty optional means the word is refused. The whole word has to match, case aside: a trailing
// space, a shortened "toggl" or "01" is not accepted, though "1" is.
TEST_P(ParseDrive, TakesTheLevelsInAnyCaseAndOneOrZero) {
    EXPECT_EQ(pins::ParseDrive(GetParam().word), GetParam().drive) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(
    Words, ParseDrive,
    testing::Values(DriveWord{"high", Drive::High}, DriveWord{"HIGH", Drive::High},
                    DriveWord{"High", Drive::High}, DriveWord{"1", Drive::High},
                    DriveWord{"low", Drive::Low}, DriveWord{"LoW", Drive::Low},
                    DriveWord{"0", Drive::Low}, DriveWord{"toggle", Drive::Toggle},
                    DriveWord{"TOGGLE", Drive::Toggle}, DriveWord{"", std::nullopt},
                    DriveWord{"on", std::nullopt}, DriveWord{"high ", std::nullopt},
                    DriveWord{"toggl", std::nullopt}, DriveWord{"01", std::nullopt},
                    DriveWord{"2", std::nullopt}, DriveWord{"h", std::nullopt}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

} // namespace
