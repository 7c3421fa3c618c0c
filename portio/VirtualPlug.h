#pragma once

// What is fitted to the virtual port's connector: nothing, or a loopback
// plug, optionally with faults, so the self-test can be tried and tested
// without hardware. Levels are worked out per wire at the connector, from
// the connector table.

#include "PinSet.h"
#include "Wiring.h"

#include <cstdint>
#include <vector>

namespace lpt {

struct PlugFault {
    enum class Kind {
        StuckHigh, // the line at `pin` held high, whatever drives it
        StuckLow,  // the line at `pin` held low
        Short,     // the lines at `pin` and `other` joined; low wins
        // Joined too, but high wins: drivers that source more than they sink,
        // as some CMOS ports' may, pull the pair high.
        ShortHighWins,
        Missing,     // the wire at `pin` cut: both its ends are loose
        Inverted,    // the port reads `pin` inverted
        NoInterrupt, // nAck's edges raise no interrupt (a card whose IRQ is not wired)
    };
    Kind kind;
    int pin;
    int other = 0; // Short and ShortHighWins only

    static PlugFault StuckHigh(int pin) { return {Kind::StuckHigh, pin}; }
    static PlugFault StuckLow(int pin) { return {Kind::StuckLow, pin}; }
    static PlugFault Shorted(int pin, int other) { return {Kind::Short, pin, other}; }
    static PlugFault ShortedHighWins(int pin, int other) {
        return {Kind::ShortHighWins, pin, other};
    }
    static PlugFault Missing(int pin) { return {Kind::Missing, pin}; }
    static PlugFault Inverted(int pin) { return {Kind::Inverted, pin}; }
    static PlugFault NoInterrupt() { return {Kind::NoInterrupt, 10}; }
};

class VirtualPlug {
public:
    // Nothing fitted: every input floats high through the port's pull-ups.
    VirtualPlug() = default;
    // Throws std::invalid_argument for a fault on a pin that carries no
    // signal, or a missing wire where the plug has none.
    explicit VirtualPlug(wiring::Wiring wires, std::vector<PlugFault> faults = {});

    static VirtualPlug Loopback() { return VirtualPlug(wiring::Standard()); }

    bool fitted() const { return !wires_.empty(); }
    // The pin a wire of the plug joins `pin` to; 0 when none does.
    int partner(int pin) const;
    // Whether the port's interrupt reaches the program.
    bool interrupts() const;

    // What the port reads in its data and status registers while its latch
    // holds `data` and its control register `control`.
    std::uint8_t readData(std::uint8_t data, std::uint8_t control) const;
    std::uint8_t readStatus(std::uint8_t data, std::uint8_t control) const;

private:
    // The pins high at the connector as the port reads them.
    connector::PinSet levels(std::uint8_t data, std::uint8_t control) const;

    wiring::Wiring wires_;
    std::vector<PlugFault> faults_;
};

// The status register of a port whose status pins stand at `high` (the pins
// that are high), as the virtual port reads it.
std::uint8_t StatusRegister(connector::PinSet high);

} // namespace lpt
