#pragma once

// Reading and driving the port at its connector pins, through the same port
// operations as the window's buttons. Pin and address texts are read as the
// window reads its fields; every refusal comes before the first write.

#include "Connector.h"
#include "PortIo.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lpt::pins {

// A pin that does not exist or cannot do what was asked. The message names
// the pin and says why.
class PinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Drive { Low, High, Toggle };
// "high", "low" or "toggle" in any case, or 1 for high and 0 for low;
// nothing for any other word.
std::optional<Drive> ParseDrive(std::string_view word);

std::string_view LevelWord(bool high); // "high", "low"

// Pins 1 to 17 only: a ground pin or a number outside 1 to 25 is refused.
const connector::Pin& SignalPin(std::string_view pinText);

// A pin as SignalPin reads it, or by its signal name in any case ("D0",
// "nAck", "busy"); a text that is neither is a PinError too.
const connector::Pin& NamedPin(std::string_view pinText);

struct Snapshot {
    std::int32_t base = 0;
    connector::Registers registers;
};
// Each of the port's three registers read once; `addressText` names any of
// them.
Snapshot ReadPort(PortIo& io, std::string_view addressText);
Snapshot ReadPort(PortIo& io, std::int32_t address);

// The level at the connector; reads only the pin's own register.
bool PinLevel(PortIo& io, std::string_view addressText, std::string_view pinText);

// Empty when `high` is `expected`; else "pin 13 (Select) is low, expected
// high", as expect says it.
std::string LevelMismatch(const connector::Pin& pin, bool high, bool expected);

// Sets an output pin's level at the connector. Inputs are refused unwritten.
void DrivePin(PortIo& io, std::string_view addressText, std::string_view pinText, Drive drive);
void DrivePin(PortIo& io, std::int32_t base, const connector::Pin& pin, Drive drive);

// Refuse, naming the pin and why, a pin that cannot be driven now (an
// input, ground), or one that cannot change on its own (an output, ground).
void RequireOutput(PortIo& io, std::int32_t base, const connector::Pin& pin);
void RequireInput(PortIo& io, std::int32_t base, const connector::Pin& pin);

} // namespace lpt::pins
