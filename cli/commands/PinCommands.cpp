/*
 * The commands that work on single connector pins, as table entries whose functions pass the
 * argument texts on to the pins helpers. In the run functions a[0] is the port's address and a[1],
 * where taken, the pin. drive and input also have a check for their LEVEL word, and their run
 * functions rely on it having passed.
 */
#include "CommandTable.h"

#include "Address.h"
#include "Connector.h"
#include "PinCommands.h"
#include "PinOutput.h"

#include <iostream>

namespace lpt::cli {

namespace {

constexpr CommandShape kCommands[] = {
    {"pins", "ADDR", Takes({Kind::Port}),
     "one line per signal pin 1 to 17, fields separated by tabs: pin, signal, register, bit, "
     "\"in\" or \"out\", \"high\" or \"low\"",
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << PinLines(pins::ReadPort(io, a[0]));
     }},
    {"pin", "ADDR N", Takes({Kind::Port, Kind::Pin}),
     "the level of pin N at the connector: prints high or low",
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << pins::LevelWord(pins::PinLevel(io, a[0], a[1])) << '\n';
     }},
    {"drive", "ADDR N LEVEL", Takes({Kind::Port, Kind::OutputPin, Kind::Level}),
     "drive output pin N to LEVEL (high, low or toggle, in any case; 1 is high and 0 low) at the "
     "connector; the hardware's inversions are taken care of",
     [](RegisterPortIo& io, const Arguments& a) {
         // The result is dereferenced untested: the check below has already refused any word for
         // which ParseDrive returns nothing.
         pins::DrivePin(io, a[0], a[1], *pins::ParseDrive(a[2]));
     },
     [](const Arguments& a) -> std::string {
         if (pins::ParseDrive(a[2]))
             return {};
         return "'drive' takes the level high, low or toggle, not '" + std::string(a[2]) + "'";
     }},
    {"input",
     "ADDR N LEVEL",
     Takes({Kind::Port, Kind::InputPin, Kind::Steady}),
     "set input pin N of a virtual port to LEVEL (high or low, in any case; 1 is high and 0 low) "
     "as a device on its connector would: low holds the pin low, high lets it go to the port's "
     "pull-up. With --shared=NAME every program that names the port sees it; no claim is "
     "needed, so it works while another program holds the port. Refused for a pin the port "
     "drives, one the loopback plug wires or the printer drives, and on a machine's port",
     [](RegisterPortIo& io, const Arguments& a) {
         const connector::Pin& pin = pins::SignalPin(a[1]);
         const std::size_t port = ResolvePort(io, a[0]).port;
         // Whatever is not High is set low, toggle included, which is why the check below must
         // refuse toggle.
         io.State()->setInput(port, pin.number, *pins::ParseDrive(a[2]) == pins::Drive::High);
     },
     [](const Arguments& a) -> std::string {
         // Testing `level` first matters: an empty optional compares unequal to Toggle, so without
         // it an unknown word would be accepted.
         if (const auto level = pins::ParseDrive(a[2]); level && level != pins::Drive::Toggle)
             return {};
         return "'input' takes the level high or low, not '" + std::string(a[2]) + "'";
     },
     nullptr,
     {},
     nullptr,
     kNoClaim},
};

} // namespace

CommandGroup PinCommands() {
    // HelpText copies the notes unwrapped, so they carry their own line breaks, the last one
    // included: without it the blank line before the next heading would be lost.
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
