// A pin's direction as the connector table gives it, against what the port
// does: an output follows the register bit that is meant to drive it, both
// ways; an input does not. Seen on the virtual port with nothing fitted,
// whose inputs float high. (It asks the table whether its data lines drive
// their wires, so for them this shows that the two agree.)

#include "Connector.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <string>

using namespace lpt;
using namespace lpt::connector;

namespace {

// Whether writing the pin's register bit moves the level read at the pin,
// to high and to low.
bool FollowsItsBit(const Pin& pin, std::uint8_t control) {
    VirtualBackend port;
    port.writeControl(0, control);
    bool follows = true;
    for (const bool high : {true, false}) {
        const std::uint8_t mask = static_cast<std::uint8_t>(1U << pin.bit);
        const bool bit = RegisterBitFor(pin, high);
        switch (pin.reg) {
        case Register::Data:
            port.writeData(0, bit ? mask : static_cast<std::uint8_t>(~mask));
            break;
        case Register::Control: {
            const std::uint8_t now = port.readControl(0);
            port.writeControl(0, bit ? now | mask : now & static_cast<std::uint8_t>(~mask));
            break;
        }
        case Register::Status: // read-only: nothing to write
        case Register::Ground:
            break;
        }
        const Registers read{port.readData(0), port.readStatus(0), port.readControl(0)};
        follows = follows && IsHigh(pin, read) == high;
    }
    return follows;
}

class PinDirection : public testing::TestWithParam<std::uint8_t> {};

TEST_P(PinDirection, OutputsFollowTheirBitAndInputsDoNot) {
    const std::uint8_t control = GetParam();
    for (const Pin& pin : Pins()) {
        if (pin.ground())
            continue;
        EXPECT_EQ(DirectionOf(pin, control) == Direction::Out, FollowsItsBit(pin, control))
            << "pin " << pin.number << " (" << pin.signal << "), control " << int(control);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connector, PinDirection,
    testing::Values(VirtualBackend::kInitialControl,
                    static_cast<std::uint8_t>(VirtualBackend::kInitialControl | kDataDirectionIn)),
    [](const auto& info) {
        return std::string(info.param & kDataDirectionIn ? "DataLinesIn" : "DataLinesOut");
    });

} // namespace
