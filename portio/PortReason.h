#pragma once

// Why no port can be used now, in short: the same for `lptport status`, a
// command's error and the window's tooltip. The doctor finds it; a backend
// passes it on.

#include <string>
#include <vector>

namespace lpt::doctor {

enum class Cause {
    None,              // a port can be used now
    NoDrivers,         // parport_pc not loaded, nothing else seen
    FirmwarePort,      // the firmware lists a port no parport uses: {base}
    CardWithoutDriver, // {vendor:device, likely base}
    CardUnassigned,    // {vendor:device}
    UsbAdapterOnly,    // {vendor:product, device node}
    NoPort,            // drivers loaded, nothing found
    NoKernelSupport,   // the kernel has a module neither built in nor loadable: {release, module}
    NoDevice,          // ports but no /dev/parportN: ppdev {port}
    NotAccessible,     // {device}
    NotInLogin,        // {device}
    Held,              // {port, holder}
    NoPortAt,          // a port was asked for where there is none: {address}
    Other,             // {text}
};

struct Reason {
    Cause cause = Cause::None;
    std::vector<std::string> args;
    std::string mend;
    bool operator==(const Reason&) const = default;
};

// One or two sentences in English; the window words them itself.
std::string English(const Reason& reason);

} // namespace lpt::doctor
