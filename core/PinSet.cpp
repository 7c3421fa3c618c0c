/*
 * Walks the pin table and collects signal pins, by connector level in HighPins and by direction in
 * InputPins; ground pins stay out.
 */
#include "PinSet.h"

namespace lpt::connector {

PinSet HighPins(const Registers& registers) {
    PinSet high;
    for (const Pin& pin : Pins())
        if (!pin.ground() && IsHigh(pin, registers))
            high.insert(pin.number);
    return high;
}

PinSet InputPins(std::uint8_t control) {
    PinSet inputs;
    for (const Pin& pin : Pins())
        if (!pin.ground() && DirectionOf(pin, control) == Direction::In)
            inputs.insert(pin.number);
    return inputs;
}

} // namespace lpt::connector
