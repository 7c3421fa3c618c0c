#pragma once

// A set of the connector's pins: the pins at a high level, the inputs, the
// pins a reading changed. One encoding for every such set, pin n in bit
// n - 1, so sets from different places combine without a shift.

#include "Connector.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace lpt::connector {

class PinSet {
public:
    constexpr PinSet() = default;
    constexpr PinSet(std::initializer_list<int> pins) {
        for (int pin : pins)
            insert(pin);
    }
    static constexpr PinSet FromBits(std::uint32_t bits) {
        PinSet set;
        set.bits_ = bits & kAll;
        return set;
    }

    // Pins outside 1 to 25 are never in the set.
    constexpr bool contains(int pin) const {
        return pin >= 1 && pin <= kPinCount && ((bits_ >> (pin - 1)) & 1U) != 0;
    }
    constexpr void insert(int pin) { bits_ |= Bit(pin); }
    constexpr void erase(int pin) { bits_ &= ~Bit(pin); }
    constexpr void set(int pin, bool in) { in ? insert(pin) : erase(pin); }

    constexpr bool empty() const { return bits_ == 0; }
    constexpr int size() const { return std::popcount(bits_); }
    constexpr std::uint32_t bits() const { return bits_; }

    constexpr PinSet operator|(PinSet other) const { return FromBits(bits_ | other.bits_); }
    constexpr PinSet operator&(PinSet other) const { return FromBits(bits_ & other.bits_); }
    constexpr PinSet operator^(PinSet other) const { return FromBits(bits_ ^ other.bits_); }
    constexpr PinSet operator-(PinSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr bool operator==(const PinSet&) const = default;

private:
    static constexpr std::uint32_t kAll = (std::uint32_t{1} << kPinCount) - 1;
    static constexpr std::uint32_t Bit(int pin) {
        return pin >= 1 && pin <= kPinCount ? std::uint32_t{1} << (pin - 1) : 0;
    }

    std::uint32_t bits_ = 0;
};

// Pins 1 to 17.
inline constexpr PinSet kSignalPinSet = PinSet::FromBits((std::uint32_t{1} << kSignalPins) - 1);

// The signal pins at a high level at the connector.
PinSet HighPins(const Registers& registers);
// The signal pins that are inputs under the control register's direction bit.
PinSet InputPins(std::uint8_t control);

} // namespace lpt::connector
