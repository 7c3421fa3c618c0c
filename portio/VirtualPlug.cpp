/*
 * Works out what a loopback plug, perfect or faulty, puts on the port's pins for given data and
 * control registers. levels() does the work: it joins pins into nets by wires and shorts, settles
 * one level for each net, then applies inversions to single pins. readData() and readStatus() turn
 * the wire levels into register bits. Nothing is remembered between calls, so the same registers
 * give the same reading.
 */
#include "VirtualPlug.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string>

namespace lpt {

using connector::Pin;
using connector::Register;

namespace {

// Checked pin numbers later index the arrays in levels(), which have room for signal pins only.
void CheckPin(int number) {
    const Pin* pin = connector::FindPin(number);
    if (pin == nullptr || pin->ground())
        throw std::invalid_argument("a plug fault needs a signal pin, not " +
                                    std::to_string(number));
}

// The unused low bits of the status register read 1, as the bare port's do.
constexpr std::uint8_t kUnusedStatus = 0x07;

} // namespace

VirtualPlug::VirtualPlug(wiring::Wiring wires, std::vector<PlugFault> faults)
    : wires_(std::move(wires)), faults_(std::move(faults)) {
    for (const PlugFault& f : faults_) {
        CheckPin(f.pin);
        // The other pin matters only to shorts, so it is not checked for the remaining kinds.
        if (f.kind == PlugFault::Kind::Short || f.kind == PlugFault::Kind::ShortHighWins)
            CheckPin(f.other);
        if (f.kind == PlugFault::Kind::Missing &&
            std::none_of(wires_.begin(), wires_.end(), [&](const wiring::Pair& p) {
                return p.drive->number == f.pin || p.sense->number == f.pin;
            }))
            throw std::invalid_argument("no wire at pin " + std::to_string(f.pin) + " to cut");
    }
}

connector::PinSet VirtualPlug::levels(std::uint8_t data, std::uint8_t control) const {
    // Nets of pins joined by wires and shorts.
    std::array<int, connector::kSignalPins + 1> net;
    // Each pin starts as a net of its own. Index 0 is spare, so that pin numbers can be used
    // directly.
    std::iota(net.begin(), net.end(), 0);
    const auto root = [&net](int pin) {
        while (net[static_cast<std::size_t>(pin)] != pin)
            pin = net[static_cast<std::size_t>(pin)];
        return pin;
    };
    // Links root to root, which keeps the chains free of loops; joining two pins already in one
    // net changes nothing.
    const auto join = [&](int a, int b) { net[static_cast<std::size_t>(root(a))] = root(b); };
    // A Missing fault at either end takes the whole wire out.
    const auto cut = [this](const wiring::Pair& p) {
        for (const PlugFault& f : faults_)
            if (f.kind == PlugFault::Kind::Missing &&
                (f.pin == p.drive->number || f.pin == p.sense->number))
                return true;
        return false;
    };
    for (const wiring::Pair& p : wires_)
        if (!cut(p))
            join(p.drive->number, p.sense->number);
    for (const PlugFault& f : faults_)
        if (f.kind == PlugFault::Kind::Short || f.kind == PlugFault::Kind::ShortHighWins)
            join(f.pin, f.other);
    // Marked by root, so it has to come after all the joins: a later join could give the net
    // another root.
    std::array<bool, connector::kSignalPins + 1> highWins{};
    for (const PlugFault& f : faults_)
        if (f.kind == PlugFault::Kind::ShortHighWins)
            highWins[static_cast<std::size_t>(root(f.pin))] = true;

    // A net is low when anything holds or drives it low, high when something
    // holds or drives it high, and floats high through the pull-ups when
    // nothing drives it. A stuck line beats the port's drivers.
    enum : std::uint8_t { Free, Low, High };
    std::array<std::uint8_t, connector::kSignalPins + 1> driven{}, held{};
    const connector::Registers registers{.data = data, .control = control};
    for (const Pin& pin : connector::Pins()) {
        if (pin.ground() || connector::DirectionOf(pin, control) != connector::Direction::Out)
            continue;
        const auto n = static_cast<std::size_t>(root(pin.number));
        auto& level = driven[n];
        // Once the winning level is there, no other driver can change it. With pins 2 and 3
        // shorted and data 0x01, pin 2 drives high and pin 3 low: the net is low, or high under
        // ShortHighWins.
        if (level != (highWins[n] ? High : Low))
            level = connector::IsHigh(pin, registers) ? High : Low;
    }
    for (const PlugFault& f : faults_) {
        auto& level = held[static_cast<std::size_t>(root(f.pin))];
        // Low wins over high among stuck faults, whatever their order in the list.
        if (f.kind == PlugFault::Kind::StuckLow)
            level = Low;
        else if (f.kind == PlugFault::Kind::StuckHigh && level != Low)
            level = High;
    }

    connector::PinSet high;
    for (int pin = 1; pin <= connector::kSignalPins; ++pin) {
        const auto n = static_cast<std::size_t>(root(pin));
        // Free is not Low, so a net without drivers comes out high.
        bool level = held[n] != Free ? held[n] == High : driven[n] != Low;
        // Inversion affects this pin alone; the others in its net keep the net's level.
        for (const PlugFault& f : faults_)
            if (f.kind == PlugFault::Kind::Inverted && f.pin == pin)
                level = !level;
        high.set(pin, level);
    }
    return high;
}

// Looks from either end of a wire, and 0 means the pin is not wired. Faults are not considered, so
// a cut wire still has its partner.
int VirtualPlug::partner(int pin) const {
    for (const wiring::Pair& p : wires_) {
        if (p.drive->number == pin)
            return p.sense->number;
        if (p.sense->number == pin)
            return p.drive->number;
    }
    return 0;
}

// This fault leaves the levels as they are; it only keeps VirtualBackend::followAck from counting
// edges.
bool VirtualPlug::interrupts() const {
    return std::none_of(faults_.begin(), faults_.end(),
                        [](const PlugFault& f) { return f.kind == PlugFault::Kind::NoInterrupt; });
}

// Reads the wires, not the latch: in the shorted example with low winning, a latch of 0x01 reads
// back as 0x00.
std::uint8_t VirtualPlug::readData(std::uint8_t data, std::uint8_t control) const {
    const connector::PinSet high = levels(data, control);
    std::uint8_t value = 0;
    for (const Pin& pin : connector::Pins())
        if (pin.reg == Register::Data && connector::RegisterBitFor(pin, high.contains(pin.number)))
            value |= static_cast<std::uint8_t>(1u << pin.bit);
    return value;
}

std::uint8_t VirtualPlug::readStatus(std::uint8_t data, std::uint8_t control) const {
    return StatusRegister(levels(data, control));
}

// Also used for a printer's levels. With every line high, the low bits give 0x07, bits 3 to 6 add
// 0x78 and the inverted Busy stays 0, which makes 0x7F.
std::uint8_t StatusRegister(connector::PinSet high) {
    std::uint8_t value = kUnusedStatus;
    for (const Pin& pin : connector::Pins())
        if (pin.reg == Register::Status &&
            connector::RegisterBitFor(pin, high.contains(pin.number)))
            value |= static_cast<std::uint8_t>(1u << pin.bit);
    return value;
}

} // namespace lpt
