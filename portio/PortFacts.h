#pragma once

// What the kernel tells about a parallel port beside its registers: the
// interrupt line and DMA channel it was given, the modes its chip offers,
// who holds it, and what an IEEE 1284 device at its connector said about
// itself. Read from /proc/sys/dev/parport/parportN/; the parsers take the
// files' text so that any text can be tried on them.

#include <cstdint>
#include <filesystem>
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

struct PortFacts {
    Channel irq;
    Channel dma;
    std::vector<std::string> modes; // as the kernel names them: "PCSPP", "EPP"
    // The kernel's name of the device holding the port ("ppdev0", "lp0"),
    // empty when none does or it is not known.
    std::string holder;
    // Every device that answered: the port's own, then those of a daisy chain.
    std::vector<DeviceId> devices;
};

namespace procfs {

// Kernel files end in a newline and may pad with blanks.
std::string_view Trim(std::string_view text);
// Text from the kernel (or from whatever is plugged in) goes to a terminal:
// control characters, which could move its cursor, become '?'.
std::string Printable(std::string_view text);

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

// A port the kernel lists under `root` (/proc/sys/dev/parport).
struct ListedPort {
    unsigned number = 0;
    std::string name; // "parport0"
    std::uint32_t base = 0;
};
// Every port with a readable base, in number order.
std::vector<ListedPort> ListPorts(const std::string& root);

// The whole of a small file such as the kernel's; empty when it cannot be
// read, is no regular file (a FIFO would block, a device never end), or is
// larger than kMaxFileSize (the largest the doctor reads, modules.alias, is
// about 1.5 MB).
inline constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;
std::string ReadFile(const std::filesystem::path& path);

// Reads them all for `port` ("parport0") under `root`; what cannot be read
// stays unknown or empty.
PortFacts Read(const std::string& root, const std::string& port);

// The programs other than this one that have `device` open, as "name (pid
// N)", found under `proc` (/proc). Only those whose descriptors we may see:
// our own user's, or everyone's for root.
std::vector<std::string> ProgramsUsing(const std::string& device,
                                       const std::string& proc = "/proc");

// Who holds a port, as every message says it: the kernel's name of the
// device, then the programs found with it ("ppdev0: lptport (pid 150)").
std::string HolderText(const std::string& kernelName, const std::vector<std::string>& programs);

} // namespace procfs

// A few words on what a mode means to the user, empty for a name we do not
// know.
std::string_view ModeExplanation(std::string_view mode);
// The modes as a list for the user, each explained where known and shown as
// it is otherwise; "unknown" for none.
std::string ModesText(const std::vector<std::string>& modes);

} // namespace lpt
