#pragma once

// Why there is no usable parallel port, and what to do about it. Reads the
// kernel's small files under /sys and /proc and asks a few system calls; it
// changes nothing and never claims a port (a claim rewrites the control
// register). Everything it reads goes through System, so that a fixture tree
// and a test's answers can stand in for the machine.

#include "PortReason.h"
#include "StateRecord.h"
#include "System.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

namespace doctor {

enum class Level { Ok, Note, Problem };

struct Finding {
    Level level = Level::Ok;
    std::string text;
    std::string mend; // the command that mends a problem; empty when none
};

struct Report {
    std::vector<Finding> findings;
    bool usable = false; // a port (the one asked for) can be used now
    Reason reason;       // why not, when not
};

struct Options {
    // The port asked for: any of its registers; nothing for any port.
    std::optional<std::uint32_t> address;
    // Where the port's state is kept between programs.
    std::string sharedRecords = StateRecords::kSharedDirectory;
    std::string userRecords = StateRecords::DefaultUserDirectory();
};

Report Examine(const System& system, const Options& options = {});

// Only what is needed for the short reason: the same checks, without
// opening a device (the backend has opened it already).
Reason NoPortReason(const System& system);
// Why `device` cannot be opened by this user when its open failed with
// EACCES or EPERM.
Reason AccessReason(const System& system, const std::string& device);

// "ok: ...", "note: ...", "problem: ..." lines, each problem's mend on the
// next line, indented.
std::string Format(const Report& report);

} // namespace doctor

} // namespace lpt
