// The virtual plug as the port sees it: register values in, register values
// out, through wires whose levels come from the connector table.

#include "VirtualPlug.h"
#include "PortIo.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace lpt;

namespace {

constexpr std::int32_t kData = 0x378, kStatus = 0x379, kControl = 0x37A;

struct PlugCase {
    const char* name;
    std::string wiring; // empty: nothing fitted
    std::vector<PlugFault> faults;
    std::uint8_t data;    // written to the latch
    std::uint8_t control; // written to the control register
    int status;           // read back
    int dataRead;
};
void PrintTo(const PlugCase& c, std::ostream* os) {
    *os << c.name;
}

class Plug : public testing::TestWithParam<PlugCase> {};

TEST_P(Plug, InputsReadTheWires) {
    const PlugCase& c = GetParam();
    auto io = OpenVirtualPort(c.wiring.empty() ? VirtualPlug()
                                               : VirtualPlug(wiring::Parse(c.wiring), c.faults));
    io->PortOut(kData, c.data);
    io->PortOut(kControl, c.control);
    EXPECT_EQ(io->PortIn(kStatus), c.status);
    EXPECT_EQ(io->PortIn(kData), c.dataRead);
}

using F = PlugFault;
constexpr std::uint8_t kIn = 0x2C; // nInit, nSelectIn high; data lines inputs

// Status bits: 3 nError (pin 15), 4 Select (13), 5 PError (12), 6 nAck (10),
// 7 Busy (11, inverted: 1 means low at the pin). Bits 0-2 read 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Plug,
    testing::Values(
        PlugCase{"NothingFitted", "", {}, 0x00, 0x0C, 0x7F, 0x00},
        PlugCase{"NothingFittedDataIn", "", {}, 0x00, kIn, 0x7F, 0xFF},
        // Every status pin low, Busy's bit 1 for its low pin.
        PlugCase{"StandardAllLow", "standard", {}, 0x00, 0x0C, 0x87, 0x00},
        PlugCase{"StandardAllHigh", "standard", {}, 0xFF, 0x0C, 0x7F, 0xFF},
        PlugCase{"D0ToNError", "standard", {}, 0x01, 0x0C, 0x8F, 0x01},
        PlugCase{"D4ToBusy", "standard", {}, 0x10, 0x0C, 0x07, 0x10},
        // D5-D7 are on no wire: the status pins stay where D0-D4 put them.
        PlugCase{"UnwiredDataLines", "standard", {}, 0xE0, 0x0C, 0x87, 0xE0},
        PlugCase{"UnwiredStatusIdle", "2-15", {}, 0x00, 0x0C, 0x77, 0x00},
        // With the data lines as inputs nothing drives the wires: all float high.
        PlugCase{"StandardDataIn", "standard", {}, 0x00, kIn, 0x7F, 0xFF},
        // nStrobe (control bit 0, inverted) to nAck.
        PlugCase{"ControlToStatus", "1-10", {}, 0x00, 0x0D, 0x3F, 0x00},
        // nAutoFd (bit 1, inverted) low pulls D1 low while the data lines are inputs.
        PlugCase{"ControlToData", "14-3", {}, 0x00, kIn | 0x02, 0x7F, 0xFD},
        PlugCase{"ControlToDataHigh", "14-3", {}, 0x00, kIn, 0x7F, 0xFF},
        // Faults: a stuck line holds both ends, whatever drives it.
        PlugCase{"StuckHigh", "standard", {F::StuckHigh(15)}, 0x00, 0x0C, 0x8F, 0x01},
        PlugCase{"StuckLow", "standard", {F::StuckLow(2)}, 0x1F, 0x0C, 0x77, 0x1E},
        // A short: low wins, on both lines and both their wires.
        PlugCase{"ShortLowWins", "standard", {F::Shorted(2, 3)}, 0x01, 0x0C, 0x87, 0x00},
        PlugCase{"ShortBothHigh", "standard", {F::Shorted(15, 13)}, 0x03, 0x0C, 0x9F, 0x03},
        // Or high wins, where the drivers source more than they sink.
        PlugCase{"ShortHighWins", "standard", {F::ShortedHighWins(2, 3)}, 0x01, 0x0C, 0x9F, 0x03},
        PlugCase{
            "ShortHighWinsBothLow", "standard", {F::ShortedHighWins(2, 3)}, 0x00, 0x0C, 0x87, 0x00},
        // A cut wire: the status pin floats high, the data pin still drives.
        PlugCase{"Missing", "standard", {F::Missing(15)}, 0x00, 0x0C, 0x8F, 0x00},
        PlugCase{"Inverted", "standard", {F::Inverted(11)}, 0x00, 0x0C, 0x07, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlugFaults, NeedASignalPinAndAWireToCut) {
    const wiring::Wiring standard = wiring::Standard();
    EXPECT_THROW(VirtualPlug(standard, {F::StuckLow(18)}), std::invalid_argument);
    EXPECT_THROW(VirtualPlug(standard, {F::Shorted(2, 26)}), std::invalid_argument);
    EXPECT_THROW(VirtualPlug(standard, {F::Missing(7)}), std::invalid_argument);
    EXPECT_NO_THROW(VirtualPlug(standard, {F::Missing(11), F::Shorted(7, 8)}));
}

TEST(PlugFitted, SaysSoInThePortList) {
    EXPECT_EQ(VirtualBackend(VirtualPlug::Loopback()).ports()[0].device,
              "built in, loopback plug fitted");
    EXPECT_EQ(VirtualBackend().ports()[0].device, "built in, no hardware");
}

} // namespace

namespace {

// --- Interrupts: the port raises one on each rising edge of nAck (pin 10) --------

struct InterruptModelCase {
    const char* name;
    lpt::VirtualPlug plug;
    bool withIrq;
    std::vector<std::uint8_t> data; // written in turn; D3 (pin 5) drives nAck on the plug
    std::uint32_t expected;
};
void PrintTo(const InterruptModelCase& c, std::ostream* out) {
    *out << c.name;
}

class VirtualInterrupts : public testing::TestWithParam<InterruptModelCase> {};

TEST_P(VirtualInterrupts, OnePerRisingEdgeOfNAck) {
    const InterruptModelCase& c = GetParam();
    lpt::VirtualBackend port(c.plug, c.withIrq);
    for (std::uint8_t value : c.data)
        port.writeData(0, value);
    EXPECT_EQ(port.takeInterrupts(0), c.expected);
    EXPECT_EQ(port.takeInterrupts(0), 0u) << "taken twice";
    EXPECT_EQ(port.interruptTotal(0),
              c.withIrq ? std::optional<std::uint64_t>(c.expected) : std::nullopt);
    EXPECT_EQ(port.facts(0).irq, c.withIrq ? lpt::Channel::Of(7) : lpt::Channel::NoChannel());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VirtualInterrupts,
    testing::Values(
        InterruptModelCase{"OneRise", lpt::VirtualPlug::Loopback(), true, {0x08}, 1},
        InterruptModelCase{
            "TheFallRaisesNone", lpt::VirtualPlug::Loopback(), true, {0x08, 0x00}, 1},
        InterruptModelCase{
            "ThreePulses", lpt::VirtualPlug::Loopback(), true, {0x08, 0x00, 0x08, 0x00, 0x08}, 3},
        InterruptModelCase{
            "OtherLinesRaiseNone", lpt::VirtualPlug::Loopback(), true, {0x01, 0x00, 0x17, 0x00}, 0},
        InterruptModelCase{"NothingFitted", lpt::VirtualPlug(), true, {0x00, 0x08, 0x00}, 0},
        InterruptModelCase{
            "InterruptNeverArrives",
            lpt::VirtualPlug(lpt::wiring::Standard(), {lpt::PlugFault::NoInterrupt()}),
            true,
            {0x00, 0x08, 0x00, 0x08},
            0},
        InterruptModelCase{
            "PortWithoutIrq", lpt::VirtualPlug::Loopback(), false, {0x00, 0x08, 0x00, 0x08}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
