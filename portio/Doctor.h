#pragma once

// Why there is no usable parallel port, and what to do about it. Reads the
// kernel's small files under /sys and /proc and asks a few system calls; it
// changes nothing and never claims a port (a claim rewrites the control
// register). Everything it reads goes through System, so that a fixture tree
// and a test's answers can stand in for the machine.

#include "StateRecord.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

// The parsers of the kernel's text that only the doctor reads.
namespace sysfs {

// A PCI `class`, `vendor` or `device` file, a USB `idVendor`: "0x070100\n",
// "067b\n"; hexadecimal with or without 0x.
std::optional<std::uint32_t> ParseHex(std::string_view text);

// One line of a PCI `resource` file: "start end flags", each 0x and 16 hex
// digits.
struct Resource {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t flags = 0;
    bool operator==(const Resource&) const = default;
};
constexpr std::uint64_t kIoResource = 0x100;         // IORESOURCE_IO
constexpr std::uint64_t kUnsetResource = 0x20000000; // IORESOURCE_UNSET
// One entry per line, empty lines of an unused range included, so that the
// index is the range's number; nothing past a malformed line.
std::vector<Resource> ParseResources(std::string_view text);
// An I/O range that the firmware or kernel did not place.
bool Unassigned(const Resource& r);

// A PNP device's `id` file: one ID a line ("PNP0400").
std::vector<std::string> ParseLines(std::string_view text);
// A PNP device's `resources` file: its "io 0x378-0x37f" ranges (the
// disabled ones left out).
std::vector<Resource> ParsePnpIo(std::string_view text);
// /proc/devices: the names of its character devices ("ppdev").
std::vector<std::string> ParseCharDevices(std::string_view text);

// modules.alias: "alias PATTERN MODULE" lines, for `modules` only.
struct Alias {
    std::string pattern;
    std::string module;
    bool operator==(const Alias&) const = default;
};
std::vector<Alias> ParseAliases(std::string_view text, const std::vector<std::string>& modules);
// Whether a device's modalias matches an alias pattern (shell wildcards).
bool AliasMatches(const std::string& pattern, const std::string& modalias);
// modules.builtin: whether module `name` is built into the kernel. Names
// compare with - and _ alike, as modprobe does.
bool Builtin(std::string_view text, std::string_view name);
// modules.dep: whether it lists a file for module `name` ("kernel/drivers/
// parport/ppdev.ko.xz: ..."), compressed or not, - and _ alike: a module
// that modprobe can load for this kernel.
bool InModulesDep(std::string_view text, std::string_view name);

} // namespace sysfs

namespace doctor {

// The machine as the doctor sees it. Files are read below `root` (empty: the
// real ones); the system calls are virtual so that tests can answer for a
// user who is not root.
class System {
public:
    explicit System(std::string root = {});
    virtual ~System() = default;

    // `path` as the kernel names it ("/sys/bus/pci/devices").
    std::string read(const std::string& path) const;
    // The names in a directory, in order; none when it cannot be read.
    std::vector<std::string> list(const std::string& path) const;
    bool exists(const std::string& path) const;
    // The last part of where a symbolic link leads ("usblp"); empty when
    // it is none.
    std::string linkName(const std::string& path) const;
    // The directory a symbolic link leads to, as the kernel names it.
    std::string resolve(const std::string& path) const;
    const std::string& root() const { return root_; }

    virtual uid_t uid() const;
    // 0 when this user can open `device` for reading and writing, else the
    // errno of the open. Opening a ppdev device claims nothing.
    virtual int openError(const std::string& device) const;
    // stat of a device node or directory (not following a link at the end).
    virtual bool status(const std::string& path, struct stat& st) const;
    virtual std::optional<gid_t> groupId(const std::string& name) const;
    virtual std::string userName(uid_t uid) const;
    virtual std::string groupName(gid_t gid) const;
    // Whether `uid` belongs to `gid` by the group database (NSS included),
    // and whether this login's processes have it.
    virtual bool inGroupDatabase(uid_t uid, gid_t gid) const;
    virtual bool inLogin(gid_t gid) const;
    // "lptport (pid 150)" for each program that has `device` open, as far
    // as this user may see.
    virtual std::vector<std::string> programsUsing(const std::string& device) const;
    // The running kernel's release, for its modules' directory.
    virtual std::string release() const;

private:
    std::string root_;
};

enum class Level { Ok, Note, Problem };

struct Finding {
    Level level = Level::Ok;
    std::string text;
    std::string mend; // the command that mends a problem; empty when none
};

// Why no port can be used now, in short: the same for `lptport status`, a
// command's error and the window's tooltip.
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

struct Report {
    std::vector<Finding> findings;
    bool usable = false; // a port (the one asked for) can be used now
    Reason reason;       // why not, when not
};

struct Options {
    // The port asked for: any of its registers; nothing for any port.
    std::optional<std::uint32_t> address;
    // Where the port's state is kept between programs.
    std::string sharedRecords = "/run/lpttest";
    std::string userRecords = StateRecords::DefaultUserDirectory();
};

Report Examine(const System& system, const Options& options = {});

// Only what is needed for the short reason: the same checks, without
// opening a device (the backend has opened it already).
Reason NoPortReason(const System& system);
// Why `device` cannot be opened by this user when its open failed with
// EACCES or EPERM.
Reason AccessReason(const System& system, const std::string& device);

// The real machine.
const System& RealSystem();

// "ok: ...", "note: ...", "problem: ..." lines, each problem's mend on the
// next line, indented.
std::string Format(const Report& report);

} // namespace doctor

} // namespace lpt
