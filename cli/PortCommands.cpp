/*
 * Defines the commands that work on whole registers and their bits, plus those that report the
 * driver and list the ports. The lambdas pass the argument texts unconverted to the functions in
 * lpt::command, and print a result where there is one. A command that has already shown its reason
 * throws CommandFailed.
 */
#include "CommandTable.h"

#include "Commands.h"
#include "Conversions.h"

#include <algorithm>
#include <iostream>

namespace lpt::cli {

namespace {

namespace command = lpt::command;

// The window reads any character but "1" as a zero digit; in a shell that
// turns "0x5A" into 0 without a word, so only binary digits are taken.
std::string CheckBits(const Arguments& a) {
    // Empty BITS pass this check; the all-digits test alone would accept them too, but the intent
    // is explicit here.
    const std::string_view bits = a[1];
    if (!bits.empty() &&
        std::all_of(bits.begin(), bits.end(), [](char c) { return c == '0' || c == '1'; }))
        return {};
    std::string why =
        "'" + std::string(bits) + "' is not binary: BITS are the digits 0 and 1, bit 0 last";
    // Someone who typed a decimal number is shown its binary form: "90" is refused, with the
    // digits for 90 added. "300" is told that it does not fit, and so is a negative number. The
    // range test comes before the cast to an unsigned type, which would turn -1 into 65535.
    try {
        const std::int32_t value = StrToInt(bits);
        if (value >= 0 && value <= 255)
            why +=
                "; " + std::string(bits) + " is " + IntToBinStr(static_cast<std::uint16_t>(value));
        else
            why += "; " + std::string(bits) + " does not fit the 8-bit register";
    } catch (const EConvertError&) {
        // Not a number either: nothing to show in binary.
    }
    return why;
}

void listPorts(RegisterBackend& backend) {
    if (backend.ports().empty()) {
        // Standard output promises one line per port, so the reason goes apart.
        std::cout.flush();
        // Flushing standard output first keeps earlier results ahead of this message when both go
        // to one terminal.
        std::cerr << "lptport: " << backend.unavailableReason() << '\n';
        throw CommandFailed{};
    }
    for (const PortInfo& p : backend.ports())
        std::cout << p.name << '\t' << HexAddress(p.base) << '\t' << p.device << '\t'
                  << (p.accessible ? "accessible" : "not accessible: " + p.problem) << '\n';
}

constexpr CommandShape kCommands[] = {
    {"status", "", 0, 0,
     [](RegisterPortIo& io, const Arguments&) {
         std::cout << command::DriverStatus(io) << '\n' << io.DriverDetail() << '\n';
         // Both lines are printed before the failure is raised, so the detail is seen in either
         // case.
         if (command::DriverStatus(io) != command::kDriverRunning) // no port can be used
             throw CommandFailed{};
     }},
    {"ports", "", 0, 0, [](RegisterPortIo& io, const Arguments&) { listPorts(io.backend()); }},
    {"out", "ADDR BITS", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::DataNaarPoort(io, a[0], a[1]); },
     CheckBits},
    {"in", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         const command::Reading r = command::PoortUitlezen(io, a[0]);
         std::cout << r.decimal << ' ' << r.binary << '\n';
     }},
    {"set", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::SetBit(io, a[0], a[1]); }},
    {"clr", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::ClrBit(io, a[0], a[1]); }},
    {"not", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::NotPortBit(io, a[0], a[1]); }},
    {"get", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << command::GetPortBit(io, a[0], a[1]) << '\n';
     }},
    {"shr", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::RightPortShift(io, a[0]); }},
    {"shl", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::LeftPortShift(io, a[0]); }},
};

} // namespace

std::span<const CommandShape> PortCommands() {
    return kCommands;
}

} // namespace lpt::cli
