#pragma once

// The connector window's picture of the port: each pin's direction and level
// as the last reading gave them, and which pins a new reading changed, so
// that only those are drawn again.

#include "Connector.h"
#include "PinSet.h"

#include <QString>

#include <optional>

namespace lpt::ui {

struct PinState {
    bool known = false; // false until the first reading
    connector::Direction direction = connector::Direction::In;
    bool high = false;

    bool output() const { return known && direction == connector::Direction::Out; }
    bool operator==(const PinState&) const = default;
};

using connector::PinSet;

class ConnectorModel {
public:
    // The pins whose direction or level differs from the last reading.
    PinSet update(const connector::Registers& registers);
    // Back to unknown, as for another port; the pins that were known.
    PinSet forget();

    PinState state(const connector::Pin& pin) const;
    const std::optional<connector::Registers>& registers() const { return registers_; }

private:
    std::optional<connector::Registers> registers_;
};

// "nStrobe", "D0", "GND"
QString SignalName(const connector::Pin& pin);
// The window's words: "Uit", "In"; "Hoog", "Laag".
QString DirectionText(connector::Direction direction);
QString LevelText(bool high);
// For screen readers: "D0, Uit, Laag"; "GND, massa"; "D0, onbekend".
QString PinDescription(const connector::Pin& pin, const PinState& state);
// Why an input is one, or how an output is driven; for its tooltip.
QString PinExplanation(const connector::Pin& pin, const PinState& state);
// "$0379"
QString RegisterAddressText(std::int32_t base, const connector::Pin& pin);
// "Data", "Status", "Control"
QString RegisterName(connector::Register reg);

} // namespace lpt::ui
