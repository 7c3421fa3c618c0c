#pragma once

// The signal pins' levels at the connector as one word, for code that
// follows all of them at once (watching, recording) and compares readings.

#include "Connector.h"

#include <cstdint>

namespace lpt::connector {

// Pin n (1 to 17) in bit n - 1; a set bit is a high level.
using Levels = std::uint32_t;

Levels SignalLevels(const Registers& registers);

constexpr bool LevelOf(Levels levels, int pin) {
    return ((levels >> (pin - 1)) & 1U) != 0;
}

} // namespace lpt::connector
