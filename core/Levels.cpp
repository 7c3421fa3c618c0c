/*
 * Folds one reading of the registers into a single word, leaving ground pins out.
 */
#include "Levels.h"

namespace lpt::connector {

Levels SignalLevels(const Registers& registers) {
    Levels levels = 0;
    for (const Pin& pin : Pins())
        if (!pin.ground() && IsHigh(pin, registers))
            levels |= Levels{1} << (pin.number - 1);
    return levels;
}

} // namespace lpt::connector
