#pragma once

// The PC's 25-pin parallel port socket: which register bit each pin is, and
// which lines the hardware inverts between register and connector. This is
// the one place that knows the inversions; everything that speaks of pin
// levels asks here.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lpt::connector {

enum class Register : std::uint8_t { Data, Status, Control, Ground };
enum class Direction : std::uint8_t { In, Out };

inline constexpr int kPinCount = 25;
// Pins 1 to 17 carry signals; 18 to 25 are ground.
inline constexpr int kSignalPins = 17;
// The control register's bits. Bits 0-3 drive the control lines, each on
// the pin the table gives it; the kernel reports them as last written.
inline constexpr std::uint8_t kControlLines = 0x0F;
inline constexpr std::uint8_t kInterruptEnable = 0x10;
// Control bit 5: 1 turns the data lines into inputs.
inline constexpr std::uint8_t kDataDirectionIn = 0x20;
// Bits 6 and 7 are not wired, are not kept, and read as 1.
inline constexpr std::uint8_t kControlUnused = 0xC0;
// nAck: the port interrupts on one of its edges (as it rises, on a PC), when
// control bit 4 enables it.
inline constexpr int kInterruptPin = 10;

struct Pin {
    int number;
    std::string_view signal; // "nStrobe", "D0", "GND"
    Register reg;
    int bit;       // in its register; -1 for ground
    bool inverted; // the connector shows the opposite of the register bit

    bool ground() const { return reg == Register::Ground; }
};

// Register values as read through the port, one reading of each.
struct Registers {
    std::uint8_t data = 0;
    std::uint8_t status = 0;
    std::uint8_t control = 0;
};

// Index i holds pin i + 1.
const std::array<Pin, kPinCount>& Pins();
// Null outside 1 to 25.
const Pin* FindPin(int number);

// A port's registers lie at its base address and the two after it.
inline constexpr int kRegisterCount = 3;

// Offset of the register from the port's base address (0, 1 or 2).
constexpr int Offset(Register reg) {
    switch (reg) {
    case Register::Data:
        return 0;
    case Register::Status:
        return 1;
    case Register::Control:
    case Register::Ground:
        break;
    }
    return 2;
}

// The register at `offset` (0 to kRegisterCount - 1) from the base.
constexpr Register RegisterAt(int offset) {
    return offset == 0 ? Register::Data : offset == 1 ? Register::Status : Register::Control;
}

// Which register of the port at `base` lies at `address`: the one place that
// knows where a port's registers lie; nothing for an address outside them.
constexpr std::optional<Register> RegisterOf(std::uint32_t base, std::uint32_t address) {
    if (address < base || address - base >= static_cast<std::uint32_t>(kRegisterCount))
        return std::nullopt;
    return RegisterAt(static_cast<int>(address - base));
}

// Control pins are outputs: the kernel reports the control lines as last
// written, never as read from the wire. Data pins follow the direction bit.
Direction DirectionOf(const Pin& pin, std::uint8_t control);

// The electrical level at the connector: true for high. Ground is low.
bool IsHigh(const Pin& pin, const Registers& registers);

// The register bit that puts `high` on the connector at `pin`.
bool RegisterBitFor(const Pin& pin, bool high);

// "pin 2 (D0)"
std::string PinName(const Pin& pin);

} // namespace lpt::connector
