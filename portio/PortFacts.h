#pragma once

// What the kernel tells about a parallel port beside its registers: the
// interrupt line and DMA channel it was given, the modes its chip offers,
// who holds it, and what an IEEE 1284 device at its connector said about
// itself. Read from /proc/sys/dev/parport/parportN/ and parsed by
// KernelText.

#include "KernelText.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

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
