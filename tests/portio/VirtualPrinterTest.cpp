// The virtual printer as the port sees it: control and data written at
// scripted times, the status register read at others.

#include "VirtualPrinter.h"
#include "ManualClock.h"
#include "RegisterPortIo.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace lpt;
using lpt::test::ManualClock;

namespace {

constexpr std::int32_t kData = 0x378, kStatus = 0x379, kControl = 0x37A;

// Status registers: Busy low, nAck high, paper in, on line, no error (and the
// unused low bits 1).
constexpr int kReady = 0xDF;
constexpr int kBusy = 0x5F;        // Busy high
constexpr int kAcknowledge = 0x1F; // Busy high, nAck low

// Control: nInit high, nSelectIn low (selected), nStrobe high or low.
constexpr int kIdle = 0x0C, kStrobe = 0x0D;

struct Step {
    std::int64_t at;  // microseconds
    int control = -1; // written when not -1
    int data = -1;    // written when not -1
    int status = -1;  // expected when not -1
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::uint8_t> received;
    std::uint32_t interrupts = 0; // one per rise of nAck
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Printer : public testing::TestWithParam<Case> {};

TEST_P(Printer, AnswersAStrobeAsQemusPortDoes) {
    const auto clock = std::make_shared<ManualClock>();
    auto backend = std::make_unique<VirtualBackend>(VirtualPrinter(clock));
    VirtualBackend& port = *backend;
    RegisterPortIo io(std::move(backend));
    for (const Step& s : GetParam().steps) {
        clock->advance(s.at * 1000 - clock->peek());
        if (s.data >= 0)
            io.PortOut(kData, s.data);
        if (s.control >= 0)
            io.PortOut(kControl, s.control);
        if (s.status >= 0) {
            EXPECT_EQ(io.PortIn(kStatus), s.status) << "at " << s.at << " us";
        }
    }
    EXPECT_EQ(port.printer()->received(), GetParam().received);
    EXPECT_EQ(port.takeInterrupts(0), GetParam().interrupts);
    EXPECT_EQ(io.Ports()[0].device, "built in, printer attached");
}

constexpr std::int64_t kDelay = VirtualPrinter::kAckDelay / 1000;
constexpr std::int64_t kEnd = (VirtualPrinter::kAckDelay + VirtualPrinter::kAckLength) / 1000;

INSTANTIATE_TEST_SUITE_P(
    Handshakes, Printer,
    testing::Values(
        Case{"ReadyAtStart", {{0, -1, -1, kReady}, {5000, -1, -1, kReady}}, {}},
        Case{"OneByte",
             {{0, -1, 0x41},
              {10, kStrobe, -1, kBusy},
              {20, -1, -1, kBusy}, // held: no answer yet
              {30, kIdle, -1, kBusy},
              {30 + kDelay - 1, -1, -1, kBusy},
              {30 + kDelay, -1, -1, kAcknowledge},
              {30 + kEnd - 1, -1, -1, kAcknowledge},
              {30 + kEnd, -1, -1, kReady}},
             {0x41},
             1},
        // The byte on the lines when nStrobe falls, not one written later.
        Case{"TakesTheByteAtTheStrobe",
             {{0, -1, 0x48},
              {1, kStrobe},
              {2, -1, 0x00},
              {3, kIdle},
              {3 + kDelay, -1, -1, kAcknowledge},
              {3 + kEnd, -1, -1, kReady}},
             {0x48},
             1},
        // A reader held up past the whole handshake still sees the pulse,
        // once, at its first read.
        Case{"NoPulseGoesUnread",
             {{0, -1, 0x55},
              {1, kStrobe},
              {2, kIdle},
              {10 * kEnd, -1, -1, kAcknowledge},
              {10 * kEnd + 1, -1, -1, kReady}},
             {0x55},
             1},
        // A second strobe during the handshake starts it again; nAck, low
        // then, rises at once.
        Case{"StrobeWhileBusy",
             {{0, -1, 1},
              {1, kStrobe},
              {2, kIdle},
              {2 + kDelay, -1, 2, kAcknowledge},
              {3 + kDelay, kStrobe, -1, kBusy},
              {4 + kDelay, kIdle, -1, kBusy},
              {4 + 2 * kDelay, -1, -1, kAcknowledge},
              {4 + kDelay + kEnd, -1, -1, kReady}},
             {1, 2},
             2},
        // nInit low resets the printer: the handshake ends at once.
        Case{"ResetEndsTheHandshake",
             {{0, -1, 7}, {1, kStrobe}, {2, kIdle}, {3, 0x08, -1, kReady}, {4, kIdle, -1, kReady}},
             {7}},
        // Not selected (nSelectIn high), or in reset: strobes are ignored.
        Case{"NotSelected", {{0, 0x04}, {1, 0x05, 9, kReady}, {2, 0x04, -1, kReady}}, {}},
        Case{"InReset", {{0, 0x08}, {1, 0x09, 9, kReady}, {2, 0x08, -1, kReady}}, {}},
        // The other control bits do not strobe.
        Case{"OtherControlBits",
             {{0, 0x0E, -1, kReady}, {1, 0x1C, -1, kReady}, {2, 0x2C, -1, kReady}},
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait for the printer's interrupt goes by the printer's clock: on a clock
// the test moves, the wait ends as the handshake does, however long the
// machine takes.
TEST(Printer, AWaitForItsInterruptGoesByItsClock) {
    const auto clock = std::make_shared<ManualClock>();
    VirtualBackend port{VirtualPrinter(clock)};
    port.writeData(0, 0x41);
    port.writeControl(0, kStrobe);
    port.writeControl(0, kIdle);
    const std::int64_t released = clock->peek();
    EXPECT_EQ(port.awaitInterrupts(0, std::chrono::seconds(10)), 1u);
    const std::int64_t waited = clock->peek() - released;
    EXPECT_GE(waited, VirtualPrinter::kAckDelay + VirtualPrinter::kAckLength);
    EXPECT_LT(waited, VirtualPrinter::kAckDelay + VirtualPrinter::kAckLength + 2'000'000);

    // Nothing more comes: the whole timeout passes on the clock, not the wall.
    EXPECT_EQ(port.awaitInterrupts(0, std::chrono::seconds(10)), 0u);
    EXPECT_GE(clock->peek() - released, 10'000'000'000);
}

struct TextCase {
    std::vector<std::uint8_t> bytes;
    std::string text;
};

class Received : public testing::TestWithParam<TextCase> {};

TEST_P(Received, ShowsEveryByteInHexAndAsText) {
    EXPECT_EQ(ReceivedText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Received,
    testing::Values(TextCase{{}, "the virtual printer received no bytes"},
                    TextCase{{'A'}, "the virtual printer received 1 byte: 41 (\"A\")"},
                    TextCase{{'H', 'i', '\n'},
                             "the virtual printer received 3 bytes: 48 69 0A (\"Hi\\n\")"},
                    TextCase{{0x00, 0xFF, '"', '\\'},
                             "the virtual printer received 4 bytes: 00 FF 22 5C "
                             "(\"\\x00\\xFF\\\"\\\\\")"}));

} // namespace
