#pragma once

// The kernel's text: the small files under /sys and /proc and the modules'
// lists under /lib/modules, parsed. Each parser takes a file's text, so that
// any text can be tried on it; reading the files is for the callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

// An IRQ or DMA channel: a number, none, or not known (the file was missing
// or held something else).
struct Channel {
    enum class State { Unknown, None, Number };
    State state = State::Unknown;
    int number = -1;

    static Channel Of(int number) { return {State::Number, number}; }
    static Channel NoChannel() { return {State::None, -1}; }
    bool operator==(const Channel&) const = default;
};

// The fields of an IEEE 1284 device ID the kernel passes on; empty where the
// device gave none.
struct DeviceId {
    std::string manufacturer;
    std::string model;
    std::string deviceClass;
    std::string description;

    bool empty() const {
        return manufacturer.empty() && model.empty() && deviceClass.empty() && description.empty();
    }
    bool operator==(const DeviceId&) const = default;
};

// A port's files under /proc/sys/dev/parport/parportN, and /proc itself.
namespace procfs {

// Kernel files end in a newline and may pad with blanks.
std::string_view Trim(std::string_view text);
// Text from the kernel (or from whatever is plugged in) goes to a terminal:
// control characters, which could move its cursor, become '?'.
std::string Printable(std::string_view text);
// A file's whole text as one value to show: trimmed and printable.
std::string Shown(std::string_view text);

// The text of an `irq` or `dma` file, such as "7\n"; a negative number is
// the kernel's way of saying none.
Channel ParseChannel(std::string_view text);
// The text of a `modes` file, such as "PCSPP,TRISTATE,EPP\n".
std::vector<std::string> ParseModes(std::string_view text);
// The text of `devices/active`: "none\n" or a device's name.
std::string ParseHolder(std::string_view text);
// The text of an `autoprobe` file: "KEY:value;" fields, one a line as the
// kernel writes them (CLASS, MODEL, MANUFACTURER, DESCRIPTION), or the
// device's own short keys (CLS, MDL, MFG, DES) in one line.
DeviceId ParseDeviceId(std::string_view text);
// From the text of /proc/interrupts, the number of interrupts on line `irq`
// summed over the processors; none when the line is not listed.
std::optional<std::uint64_t> ParseInterruptCount(std::string_view text, int irq);

// The text of `base-addr`: "base<TAB>ecp-base" in decimal; the base.
std::optional<std::uint32_t> ParseBase(std::string_view text);

} // namespace procfs

// A device's files under /sys, /proc/devices and the modules' lists.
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

} // namespace lpt
