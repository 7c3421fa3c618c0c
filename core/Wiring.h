#pragma once

// Loopback plugs: which output pin of the port is wired to which input pin.
// A wire has no direction, so a pair may be written either way round; the
// port decides which end drives.

#include "Connector.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::wiring {

struct Pair {
    const connector::Pin* drive; // a data or control pin
    const connector::Pin* sense; // a status pin, or a data pin read with the data lines as inputs

    // The data lines must be inputs to read this pair.
    bool sensesOnData() const { return sense->reg == connector::Register::Data; }
    bool operator==(const Pair&) const = default;
};

using Wiring = std::vector<Pair>;

// 2-15, 3-13, 4-12, 5-10, 6-11: D0-D4 to nError, Select, PError, nAck, Busy.
const Wiring& Standard();
inline constexpr std::string_view kStandardName = "standard";

enum class Fault {
    Empty,        // nothing but blanks
    Syntax,       // not pairs of numbers joined by '-', separated by ','
    NoSuchPin,    // outside 1 to 25
    GroundPin,    // 18 to 25
    TwoInputs,    // two status pins
    TwoOutputs,   // two control pins
    UsedTwice,    // a pin on two wires, or wired to itself
    DataBothWays, // a data pin would have to drive and sense, or two data pins
};

// The message names the pin or the pair at fault and says why.
class WiringError : public std::runtime_error {
public:
    WiringError(Fault fault, const std::string& message)
        : std::runtime_error(message), fault_(fault) {}
    Fault fault() const noexcept { return fault_; }

private:
    Fault fault_;
};

// "standard", or pairs such as "2-15,3-13,1-9": pin numbers in decimal as
// printed on the connector, joined by '-', pairs separated by ','. Blanks
// (spaces, tabs) may stand around every number, '-' and ','.
// Throws WiringError.
Wiring Parse(std::string_view text);

// "2-15,3-13": driving pin first. Parse reads it back to the same pairs.
std::string Format(const Wiring& wiring);

} // namespace lpt::wiring
