/*
 * Supplies the command table entries that read and drive single connector pins. The lambdas hand
 * the argument texts to the pins functions and print what these return, while the group adds the
 * heading and notes for the help.
 */
#include "CommandTable.h"

#include "Connector.h"
#include "PinCommands.h"

#include <iostream>

namespace lpt::cli {

namespace {

constexpr CommandShape kCommands[] = {
    {"pins", "ADDR", 1, 0,
     "one line per signal pin 1 to 17, fields separated by tabs: pin, signal, register, bit, "
     "\"in\" or \"out\", \"high\" or \"low\"",
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << pins::PinLines(pins::ReadPort(io, a[0]));
     }},
    {"pin", "ADDR N", 2, 0, "the level of pin N at the connector: prints high or low",
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << pins::LevelWord(pins::PinLevel(io, a[0], a[1])) << '\n';
     }},
    {"drive", "ADDR N LEVEL", 3, 0,
     "drive output pin N to LEVEL (high, low or toggle, in any case; 1 is high and 0 low) at the "
     "connector; the hardware's inversions are taken care of",
     [](RegisterPortIo& io, const Arguments& a) {
         // The result is dereferenced without a test because the check below has already refused a
         // word that ParseDrive does not know. Both must go on using the same parser.
         pins::DrivePin(io, a[0], a[1], *pins::ParseDrive(a[2]));
     },
     [](const Arguments& a) -> std::string {
         if (pins::ParseDrive(a[2]))
             return {};
         return "'drive' takes the level high, low or toggle, not '" + std::string(a[2]) + "'";
     }},
};

} // namespace

// The group refers to kCommands without copying it, which is fine because the array lives as long
// as the program.
CommandGroup PinCommands() {
    return {"Commands on the pins of the 25-pin connector (ADDR is any register of the port):",
            kCommands,
            R"(Pins 2-9 (D0-D7) are outputs while control bit 5 is 0 and inputs while it is
1; pins 10-13 and 15 (nAck, Busy, PError, Select, nError) are inputs; pins 1,
14, 16 and 17 (nStrobe, nAutoFd, nInit, nSelectIn) are outputs only, because
the kernel reports the control lines as last written, not as read from the
wire; pins 18-25 are ground. N is a number like BIT.
)"};
}

} // namespace lpt::cli
