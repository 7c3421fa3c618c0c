#pragma once

// What the doctor reads of the machine, read once: the modules, the ports
// the kernel lists and the PCI cards that carry one. The doctor's checks
// only look at it.

#include "PortFacts.h"
#include "System.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lpt::doctor {

struct Modules {
    bool parport = false;
    bool parportPc = false;
    bool ppdev = false;
    bool lp = false;
    bool builtinPc = false;
    bool builtinPpdev = false;
    // The kernel can load modules (/proc/modules), and has files for them
    // (modules.dep, which modprobe reads).
    bool support = false;
    bool files = false;
    // Each of parport, parport_pc, ppdev: a module file modprobe can load.
    bool loadable[3] = {};
};

struct Card {
    std::string slot;      // "0000:03:00.0"
    std::string id;        // "9710:9805"
    bool parallel = false; // by class; else by a module's alias
    std::string module;    // the module whose alias matches, if any
    std::string driver;    // the driver bound to it, if any
    std::vector<sysfs::Resource> io;
};

struct Machine {
    const System& system;
    uid_t uid = 0;
    std::string release;
    Modules modules;
    std::vector<procfs::ListedPort> ports;
    std::vector<Card> cards;

    explicit Machine(const System& s);

    // The ports that lie in one of `ranges`, as "parport0 ($0378)".
    std::vector<std::string> portsIn(const std::vector<sysfs::Resource>& ranges) const;
    // parport_pc loaded anew with the ports it has now, and `wanted` (base,
    // irq) besides or instead of the same base.
    std::string reload(const std::vector<std::pair<std::uint32_t, std::string>>& wanted) const;
};

// "$0378", and a range "$0378-$037F".
std::string Address(std::uint64_t value);
std::string Range(const sysfs::Resource& r);

} // namespace lpt::doctor
