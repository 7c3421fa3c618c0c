/*
 * Turns pin and address texts into a table entry and a base address, then reads or drives that pin
 * through PortIo. Callers speak of levels at the connector; IsHigh and RegisterBitFor translate to
 * and from register bits. Pin texts are checked before the port is resolved, and DrivePin passes
 * RequireOutput before it writes, which for a data pin costs a read of the control register.
 */
#include "PinCommands.h"

#include "Address.h"
#include "Conversions.h"

#include <algorithm>
#include <cctype>

namespace lpt::pins {

using connector::Direction;
using connector::Pin;
using connector::Register;

namespace {

// At the start of a sentence.
std::string SentencePinName(const Pin& pin) {
    std::string name = connector::PinName(pin);
    name[0] = 'P';
    return name;
}

PinError GroundError(int number) {
    return PinError("Pin " + std::to_string(number) +
                    " is a ground (GND) pin: it has no level to read or drive.");
}

// With base 0x378, status is at 0x379 and control at 0x37A. Ground also maps to offset 2, so
// ground pins must be refused before an address is made for them.
std::int32_t RegisterAddress(std::int32_t base, Register reg) {
    return base + connector::Offset(reg);
}

} // namespace

std::optional<Drive> ParseDrive(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "high" || lower == "1")
        return Drive::High;
    if (lower == "low" || lower == "0")
        return Drive::Low;
    if (lower == "toggle")
        return Drive::Toggle;
    return std::nullopt;
}

std::string_view LevelWord(bool high) {
    return high ? "high" : "low";
}

// A text that is no number leaves as StrToInt's EConvertError, not as a PinError; NamedPin relies
// on that difference. Hexadecimal works too: "$A" is pin 10.
const Pin& SignalPin(std::string_view pinText) {
    const std::int32_t number = StrToInt(pinText);
    const Pin* pin = connector::FindPin(number);
    if (pin == nullptr)
        throw PinError("There is no pin " + std::to_string(number) +
                       ": the port's connector has pins 1 to 25.");
    if (pin->ground())
        throw GroundError(number);
    return *pin;
}

// Signal names are tried before numbers. Ground pins are passed over, so "GND" falls through to
// the number parser and ends as a text that names no pin.
const Pin& NamedPin(std::string_view pinText) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values, which a plain char may hold.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const Pin& pin : connector::Pins())
        if (!pin.ground() && same(pin.signal, pinText))
            return pin;
    try {
        return SignalPin(pinText);
    } catch (const PinError&) {
        // Must come before the wider handler, since a PinError is a std::exception as well: "18"
        // keeps its message about ground, while "abc" gets the one below.
        throw;
    } catch (const std::exception&) {
        throw PinError("'" + std::string(pinText) +
                       "' names no pin: give its number 1 to 17 or its signal name, such as D0, "
                       "nAck or Busy.");
    }
}

Snapshot ReadPort(PortIo& io, std::string_view addressText) {
    return ReadPort(io, PortAddress(io, addressText));
}

Snapshot ReadPort(PortIo& io, std::int32_t address) {
    Snapshot s;
    // The address may be that of any of the three registers, so 0x37A leads back to 0x378; an
    // address of no port throws here, before a register is read.
    s.base = io.PortBase(address);
    s.registers.data =
        static_cast<std::uint8_t>(io.PortIn(RegisterAddress(s.base, Register::Data)));
    s.registers.status =
        static_cast<std::uint8_t>(io.PortIn(RegisterAddress(s.base, Register::Status)));
    s.registers.control =
        static_cast<std::uint8_t>(io.PortIn(RegisterAddress(s.base, Register::Control)));
    return s;
}

bool PinLevel(PortIo& io, std::string_view addressText, std::string_view pinText) {
    const Pin& pin = SignalPin(pinText);
    const std::int32_t base = ResolvePort(io, addressText).base;
    const auto value = static_cast<std::uint8_t>(io.PortIn(RegisterAddress(base, pin.reg)));
    // Only the pin's own register is filled in; the other two stay 0 and do not describe the port.
    connector::Registers r;
    (pin.reg == Register::Data     ? r.data
     : pin.reg == Register::Status ? r.status
                                   : r.control) = value;
    return connector::IsHigh(pin, r);
}

std::string LevelMismatch(const Pin& pin, bool high, bool expected) {
    if (high == expected)
        return {};
    return connector::PinName(pin) + " is " + std::string(LevelWord(high)) + ", expected " +
           std::string(LevelWord(expected));
}

void DrivePin(PortIo& io, std::string_view addressText, std::string_view pinText, Drive drive) {
    const Pin& pin = SignalPin(pinText);
    DrivePin(io, ResolvePort(io, addressText).base, pin, drive);
}

void RequireOutput(PortIo& io, std::int32_t base, const Pin& pin) {
    // Ground is neither Status nor Data, so without this test it would pass as drivable and
    // DrivePin would aim at the control register with bit -1.
    if (pin.ground())
        throw GroundError(pin.number);
    if (pin.reg == Register::Status)
        throw PinError(SentencePinName(pin) +
                       " is an input: the port reads it in the status register and cannot "
                       "drive it.");
    // The direction is read from the port on each call, because bit 5 may have changed since the
    // last one. Control pins skip this and pass without a read.
    if (pin.reg == Register::Data) {
        const std::int32_t controlAddress = RegisterAddress(base, Register::Control);
        const auto control = static_cast<std::uint8_t>(io.PortIn(controlAddress));
        if (connector::DirectionOf(pin, control) == Direction::In)
            throw PinError(SentencePinName(pin) +
                           " is an input now: the data lines are inputs while bit 5 of the "
                           "control register " +
                           HexAddress(static_cast<std::uint32_t>(controlAddress)) +
                           " is 1. Clear that bit to drive them.");
    }
}

// The mirror of RequireOutput: status pins pass without touching the port, control pins are
// refused, and data pins pass only while the direction bit makes them inputs.
void RequireInput(PortIo& io, std::int32_t base, const Pin& pin) {
    if (pin.ground())
        throw GroundError(pin.number);
    if (pin.reg == Register::Control)
        throw PinError(SentencePinName(pin) +
                       " is an output: the kernel reports the control lines as last written, "
                       "so it changes only when this program drives it.");
    if (pin.reg == Register::Data) {
        const std::int32_t controlAddress = RegisterAddress(base, Register::Control);
        const auto control = static_cast<std::uint8_t>(io.PortIn(controlAddress));
        if (connector::DirectionOf(pin, control) == Direction::Out)
            throw PinError(SentencePinName(pin) +
                           " is an output now: the data lines are inputs only while bit 5 of "
                           "the control register " +
                           HexAddress(static_cast<std::uint32_t>(controlAddress)) +
                           " is 1. Set that bit to read them.");
    }
}

void DrivePin(PortIo& io, std::int32_t base, const Pin& pin, Drive drive) {
    // Throws for a pin that cannot be driven, so the bit operations below see only control pins
    // and data pins that are outputs.
    RequireOutput(io, base, pin);
    const std::int32_t address = RegisterAddress(base, pin.reg);
    switch (drive) {
    case Drive::Toggle:
        // No inversion is needed here: flipping the register bit flips the connector level
        // whichever way the pin is wired.
        io.NotPortBit(address, pin.bit);
        return;
    case Drive::High:
    case Drive::Low:
        // On an inverted pin a high level needs a 0 in the register, so Drive::High clears the bit
        // there.
        if (connector::RegisterBitFor(pin, drive == Drive::High))
            io.SetPortBit(address, pin.bit);
        else
            io.ClrPortBit(address, pin.bit);
        return;
    }
}

} // namespace lpt::pins
