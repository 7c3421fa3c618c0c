/*
 * Answers the doctor command apart from the ordinary steps. Its table entry gives the parser and
 * the help its shape, but the entry's run function only throws, so RunDoctor has to see the parsed
 * line first. RunDoctor returns nothing for a line it does not answer; otherwise it examines the
 * real system, prints the report and returns the exit status.
 */
#include "DoctorCommand.h"

#include "Conversions.h"
#include "Doctor.h"
#include "PortError.h"

#include <algorithm>
#include <iostream>

namespace lpt::cli {

namespace {

constexpr CommandShape kCommands[] = {
    {"doctor",
     "[ADDR]",
     Takes({}, {Kind::Port}),
     "why there is no usable port and what to do: the modules, the ports the firmware lists, PCI "
     "cards, USB printer adapters, each port's device file, access, holder and IRQ, and where the "
     "port's state is kept; one \"ok:\", \"note:\" or \"problem:\" line each, a problem's mending "
     "command below it. Changes nothing and claims no port; runs alone. Status 0 when a port (the "
     "one at ADDR) can be used now, else 1",
     [](RegisterPortIo&, const Arguments&) {
         // Only reached if main() forgot to ask RunDoctor first.
         throw PortError("lptport doctor runs on its own, before any port is opened.");
     },
     nullptr,
     nullptr,
     {},
     nullptr,
     kOpensNoPort | kRunsAlone | kNotInScripts},
};

} // namespace

CommandGroup DoctorCommands() {
    // The group holds only a span, which stays valid because kCommands has static storage.
    return {"When no port can be used, the command:", kCommands};
}

std::optional<int> RunDoctor(const CommandLine& line) {
    // Parse lets it stand alone only.
    if (line.steps.size() != 1 || !Has(*line.steps[0].command, kOpensNoPort))
        return std::nullopt;
    const Step* doctor = &line.steps[0];
    // Tested before ADDR is converted, so with --virtual and a bad address the message is about
    // --virtual.
    if (IsVirtual(line.ports))
        throw UsageError{"doctor looks at the machine's real ports; it takes no --virtual"};
    doctor::Options options;
    if (!doctor->arguments.empty()) {
        // Any base the kernel lists, above $FFFF too, as the records keep them.
        const std::int32_t address = StrToInt(doctor->arguments[0]); // throws EConvertError
        // Must come before the cast: -1 would turn into 4294967295 and be taken for an address.
        if (address < 0)
            throw UsageError{"ADDR " + std::string(doctor->arguments[0]) +
                             " is no I/O address (0 or more)"};
        options.address = static_cast<std::uint32_t>(address);
    }
    const doctor::Report report = doctor::Examine(RealSystem(), options);
    std::cout << doctor::Format(report);
    return report.usable ? 0 : kFailed;
}

} // namespace lpt::cli
