/*
 * Turns the cause of a port being unusable into text for the user. The switch on the cause picks a
 * sentence and fills it from the reason's positional arguments and, in some cases, its mend.
 * Nothing is looked up here, so whoever builds the reason must supply the arguments in the order
 * its cause expects.
 */
#include "PortReason.h"

#include <string_view>

namespace lpt::doctor {

namespace {

// Starts with a space because it is appended straight after a full stop.
constexpr std::string_view kMore = " `lptport doctor` says more.";

} // namespace

std::string English(const Reason& r) {
    // A missing argument becomes an empty string, so a short list leaves a gap in the sentence
    // instead of reading past the vector's end.
    const auto arg = [&](std::size_t i) { return i < r.args.size() ? r.args[i] : std::string{}; };
    switch (r.cause) {
    case Cause::None:
        return {};
    case Cause::NoDrivers:
        return "No parallel port is listed: the parport_pc module is not loaded (" + r.mend + ")." +
               std::string(kMore);
    case Cause::FirmwarePort:
        return "The firmware lists a parallel port at " + arg(0) +
               ", but no driver took it: load parport_pc (" + r.mend + ")." + std::string(kMore);
    case Cause::CardWithoutDriver:
        return "A PCI parallel port card (" + arg(0) +
               ") has no driver, so it has no /dev/parportN; its port is likely at " + arg(1) +
               "." + std::string(kMore);
    case Cause::CardUnassigned:
        return "A PCI parallel port card (" + arg(0) +
               ") cannot be used: the firmware gave it no I/O addresses." + std::string(kMore);
    case Cause::UsbAdapterOnly:
        return "The only parallel port is a USB printer adapter (" + arg(0) + ", " + arg(1) +
               "): it can print, but has no pins to drive or read; this tool needs a port on "
               "the motherboard or a PCI/PCIe card." +
               std::string(kMore);
    case Cause::NoPort:
        return "No parallel port is listed: the drivers are loaded, but neither the firmware nor "
               "a PCI card shows one." +
               std::string(kMore);
    case Cause::NoKernelSupport:
        return "This kernel (" + arg(0) + ") cannot drive a parallel port: " + arg(1) +
               " is neither built in nor a module it can load. A kernel with parallel-port "
               "support is needed, or the virtual port (--virtual)." +
               std::string(kMore);
    // With the mend "sudo modprobe ppdev" this ends "load the ppdev module (sudo modprobe ppdev)."
    // before the pointer to the doctor.
    case Cause::NoDevice:
        return arg(0) + " has no /dev file: load the ppdev module (" + r.mend + ")." +
               std::string(kMore);
    // The -a matters: without it, usermod -G would replace the user's other supplementary groups.
    case Cause::NotAccessible:
        return arg(0) + " is not accessible: add your user to group lp (sudo usermod -aG lp " +
               "$USER) and log in again.";
    // A running login keeps the groups it started with, so adding the user again would change
    // nothing.
    case Cause::NotInLogin:
        return arg(0) + " is not accessible: your user is in group lp, but this login is not; " +
               "log out and in again.";
    case Cause::Held:
        return arg(0) + " is held by another program (" + arg(1) + ").";
    case Cause::NoPortAt:
        return "There is no parallel port at " + arg(0) + "." + std::string(kMore);
    case Cause::Other:
        return arg(0) + (r.mend.empty() ? "." : ": " + r.mend + ".");
    }
    // Reached only by a value outside the enumerators, since each has a case that returns.
    return {};
}

} // namespace lpt::doctor
