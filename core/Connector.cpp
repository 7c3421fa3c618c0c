/*
 * Holds the fixed table of connector pins and answers from it which register bit a pin belongs to,
 * which way it is driven and what level it has. The functions take a Pin from the table together
 * with register values the caller has already read, so nothing here touches a port. IsHigh and
 * RegisterBitFor convert between bit and level in opposite directions and must treat inverted
 * alike.
 */
#include "Connector.h"

namespace lpt::connector {

namespace {

// A ground pin has no register bit; the -1 must not be used as a shift count, so code looks at reg
// first.
constexpr Pin kGround(int number) {
    return {number, "GND", Register::Ground, -1, false};
}

constexpr std::array<Pin, kPinCount> kPins{{
    {1, "nStrobe", Register::Control, 0, true},
    {2, "D0", Register::Data, 0, false},
    {3, "D1", Register::Data, 1, false},
    {4, "D2", Register::Data, 2, false},
    {5, "D3", Register::Data, 3, false},
    {6, "D4", Register::Data, 4, false},
    {7, "D5", Register::Data, 5, false},
    {8, "D6", Register::Data, 6, false},
    {9, "D7", Register::Data, 7, false},
    {10, "nAck", Register::Status, 6, false},
    {11, "Busy", Register::Status, 7, true},
    {12, "PError", Register::Status, 5, false},
    {13, "Select", Register::Status, 4, false},
    {14, "nAutoFd", Register::Control, 1, true},
    {15, "nError", Register::Status, 3, false},
    {16, "nInit", Register::Control, 2, false},
    {17, "nSelectIn", Register::Control, 3, true},
    kGround(18),
    kGround(19),
    kGround(20),
    kGround(21),
    kGround(22),
    kGround(23),
    kGround(24),
    kGround(25),
}};

// FindPin takes number - 1 as the index, so a row out of order would return the wrong pin; this
// stops the build instead.
static_assert([] {
    for (int i = 0; i < kPinCount; ++i)
        if (kPins[static_cast<std::size_t>(i)].number != i + 1)
            return false;
    return true;
}());

// The control lines are the table's control pins, and nothing else.
static_assert([] {
    unsigned bits = 0;
    for (const Pin& pin : kPins)
        if (pin.reg == Register::Control)
            bits |= 1U << pin.bit;
    return bits == kControlLines;
}());

} // namespace

const std::array<Pin, kPinCount>& Pins() {
    return kPins;
}

// Null for a number outside 1 to kPinCount; otherwise a pointer into the static table, valid for
// the whole run.
const Pin* FindPin(int number) {
    if (number < 1 || number > kPinCount)
        return nullptr;
    return &kPins[static_cast<std::size_t>(number - 1)];
}

Direction DirectionOf(const Pin& pin, std::uint8_t control) {
    switch (pin.reg) {
    case Register::Data:
        // One bit of the control register turns all eight data pins at once, so the answer depends
        // on the control value passed in.
        return (control & kDataDirectionIn) != 0 ? Direction::In : Direction::Out;
    case Register::Control:
        return Direction::Out;
    case Register::Status:
    case Register::Ground:
        break;
    }
    return Direction::In;
}

bool IsHigh(const Pin& pin, const Registers& registers) {
    std::uint8_t value = 0;
    switch (pin.reg) {
    case Register::Data:
        value = registers.data;
        break;
    case Register::Status:
        value = registers.status;
        break;
    case Register::Control:
        value = registers.control;
        break;
    case Register::Ground:
        // Leaves before the shift below, which the bit number -1 would make undefined.
        return false;
    }
    // The comparison flips the bit for an inverted pin: status $80 has bit 7 set, so Busy on pin
    // 11 is low, while $00 makes it high.
    return (((value >> pin.bit) & 1) != 0) != pin.inverted;
}

bool RegisterBitFor(const Pin& pin, bool high) {
    // The same flip the other way: nStrobe high needs control bit 0 clear, nInit high needs bit 2
    // set.
    return high != pin.inverted;
}

std::string PinName(const Pin& pin) {
    return "pin " + std::to_string(pin.number) + " (" + std::string(pin.signal) + ")";
}

} // namespace lpt::connector
