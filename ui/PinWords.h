#pragma once

// The connector window's words for the pins: names, directions, levels and
// explanations, in the window's language.

#include "Connector.h"
#include "LiveReader.h"
#include "PinSet.h"

#include <QString>

namespace lpt::ui {

// The pins' picture lives with the live reading, which both views share.
using PinState = lpt::PinState;
using connector::PinSet;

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
