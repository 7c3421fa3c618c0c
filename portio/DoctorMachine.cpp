/*
 * Collects the machine's state through a System into one snapshot and answers questions from it.
 * The constructor fills the module flags, the listed ports and the PCI cards, where an alias
 * lookup decides about cards outside the parallel class. portsIn works on the snapshot alone,
 * while reload goes back to the System for the ports' IRQs, so the System must outlive the
 * Machine. reload returns a shell command as text and runs nothing.
 */
#include "DoctorMachine.h"

#include "Conversions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace lpt::doctor {

namespace {

using procfs::Shown;

// to_chars writes neither a prefix nor a terminating zero, so the string is built from the pointer
// pair. A 64-bit value takes at most 16 digits, which fit the buffer.
std::string Hex(std::uint64_t value) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
    return "0x" + std::string(text, error == std::errc{} ? end : text);
}

// Both ends belong to the range, as in the kernel's own listing: 0x378-0x37f holds 0x37f.
bool Within(std::uint64_t address, const sysfs::Resource& r) {
    return address >= r.start && address <= r.end;
}

// The modules that hold parport_pc and must go before it can be loaded
// anew, in the order modprobe -r needs.
std::string Holders(const Modules& m) {
    // A built-in ppdev cannot be removed, so it is not named. Each name brings its own leading
    // blank, so the result can follow "modprobe -r" directly and may be empty.
    std::string text = m.ppdev && !m.builtinPpdev ? " ppdev" : "";
    if (m.lp)
        text += " lp";
    return text;
}

// A port's IRQ as parport_pc's irq option takes it.
std::string IrqLine(const System& s, const std::string& port) {
    // An IRQ file that does not parse gives "none" too, just as a negative number does.
    const Channel irq = procfs::ParseChannel(s.read("/proc/sys/dev/parport/" + port + "/irq"));
    return irq.state == Channel::State::Number ? std::to_string(irq.number) : "none";
}

// `moduleDir` must end in a slash, since file names are appended to it. A built-in module may have
// no directory under /sys/module, hence the other traces looked for below.
Modules ReadModules(const System& s, const std::string& moduleDir) {
    const std::string builtin = s.read(moduleDir + "modules.builtin");
    const auto loaded = [&](const std::string& name) { return s.exists("/sys/module/" + name); };
    Modules m;
    // The two built-in flags come first because parportPc and ppdev below are derived from them.
    m.builtinPc = sysfs::Builtin(builtin, "parport_pc");
    m.builtinPpdev = sysfs::Builtin(builtin, "ppdev");
    m.parport =
        loaded("parport") || s.exists("/sys/bus/parport") || sysfs::Builtin(builtin, "parport");
    m.parportPc = loaded("parport_pc") || m.builtinPc ||
                  s.exists("/sys/bus/platform/drivers/parport_pc") ||
                  s.exists("/sys/bus/pnp/drivers/parport_pc");
    const std::vector<std::string> chars = sysfs::ParseCharDevices(s.read("/proc/devices"));
    m.ppdev = loaded("ppdev") || m.builtinPpdev || s.exists("/sys/class/ppdev") ||
              std::find(chars.begin(), chars.end(), "ppdev") != chars.end();
    m.lp = loaded("lp") || s.exists("/sys/class/printer");
    m.support = s.exists("/proc/modules");
    m.files = s.exists(moduleDir + "modules.dep");
    // Without module support or modules.dep the text stays empty, so all three `loadable` entries
    // come out false.
    const std::string dep = m.support && m.files ? s.read(moduleDir + "modules.dep") : "";
    for (int i = 0; const char* name : {"parport", "parport_pc", "ppdev"})
        m.loadable[i++] = sysfs::InModulesDep(dep, name);
    return m;
}

// The module whose alias matches the card in `dir`, if any; the aliases
// (a file of some 25000 lines) are read at the first card that needs them.
std::string AliasedModule(const System& s, const std::string& dir, const std::string& moduleDir,
                          std::optional<std::vector<sysfs::Alias>>& aliases) {
    // Once filled, the optional stays set even if the list is empty, so the file is read at most
    // once per ReadCards call.
    if (!aliases)
        aliases = sysfs::ParseAliases(s.read(moduleDir + "modules.alias"),
                                      {"parport_pc", "parport_serial"});
    const std::string modalias(procfs::Trim(s.read(dir + "modalias")));
    for (const sysfs::Alias& a : *aliases)
        if (!modalias.empty() && sysfs::AliasMatches(a.pattern, modalias))
            return a.module;
    return {};
}

std::vector<Card> ReadCards(const System& s, const std::string& moduleDir) {
    std::vector<Card> cards;
    std::optional<std::vector<sysfs::Alias>> aliases;
    for (const std::string& slot : s.list("/sys/bus/pci/devices")) {
        const std::string dir = "/sys/bus/pci/devices/" + slot + "/";
        Card card;
        const std::optional<std::uint32_t> cls = sysfs::ParseHex(s.read(dir + "class"));
        // The shift drops the programming interface byte: 0x070100 and 0x070103 both give 0x0701,
        // a parallel port.
        card.parallel = cls && (*cls >> 8) == 0x0701;
        // The alias is looked up only for a card outside the parallel class; `module` therefore
        // stays empty for a card found by its class.
        if (!card.parallel && (card.module = AliasedModule(s, dir, moduleDir, aliases)).empty())
            continue;
        card.slot = Shown(slot);
        const auto vendor = sysfs::ParseHex(s.read(dir + "vendor"));
        const auto device = sysfs::ParseHex(s.read(dir + "device"));
        char id[16];
        // The masks hold both numbers to four digits, so the text is nine characters and fits. An
        // ID that cannot be parsed shows as 0000.
        std::snprintf(id, sizeof id, "%04x:%04x", vendor.value_or(0) & 0xFFFF,
                      device.value_or(0) & 0xFFFF);
        card.id = id;
        card.driver = Shown(s.linkName(dir + "driver"));
        // Memory ranges and unused ones are dropped, so an index into `io` is not the range's
        // number on the card. Unplaced I/O ranges stay in.
        for (const sysfs::Resource& r : sysfs::ParseResources(s.read(dir + "resource")))
            if ((r.flags & sysfs::kIoResource) != 0)
                card.io.push_back(r);
        cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace

std::string Address(std::uint64_t value) {
    return HexAddress(static_cast<std::uint32_t>(value));
}

std::string Range(const sysfs::Resource& r) {
    return Address(r.start) + "-" + Address(r.end);
}

// `release` is set before the body runs, which needs it for the modules' directory.
Machine::Machine(const System& s) : system(s), uid(s.uid()), release(s.release()) {
    const std::string moduleDir = "/lib/modules/" + release + "/";
    modules = ReadModules(s, moduleDir);
    ports = procfs::ListPorts(s.root() + "/proc/sys/dev/parport");
    cards = ReadCards(s, moduleDir);
}

// The break names a port once even when ranges overlap. Unplaced ranges are passed over because
// their addresses say nothing about where the card is.
std::vector<std::string> Machine::portsIn(const std::vector<sysfs::Resource>& ranges) const {
    std::vector<std::string> names;
    for (const procfs::ListedPort& p : ports)
        for (const sysfs::Resource& r : ranges)
            if (!sysfs::Unassigned(r) && Within(p.base, r)) {
                names.push_back(p.name + " (" + Address(p.base) + ")");
                break;
            }
    return names;
}

std::string
Machine::reload(const std::vector<std::pair<std::uint32_t, std::string>>& wanted) const {
    std::vector<std::pair<std::uint32_t, std::string>> all;
    for (const procfs::ListedPort& p : ports) {
        // Ports of another driver's card stay with it.
        const bool other = std::any_of(cards.begin(), cards.end(), [&](const Card& c) {
            return !c.driver.empty() && c.driver != "parport_pc" &&
                   std::any_of(c.io.begin(), c.io.end(),
                               [&](const sysfs::Resource& r) { return Within(p.base, r); });
        });
        if (!other)
            all.emplace_back(p.base, IrqLine(system, p.name));
    }
    // A wanted base that is already listed gets its new IRQ in place: 0x378 with "none" and a
    // wanted 0x378 with "7" leave one entry, 0x378 with "7".
    for (const auto& w : wanted) {
        const auto same =
            std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.first == w.first; });
        if (same != all.end())
            same->second = w.second;
        else
            all.push_back(w);
    }
    std::string io;
    std::string irq;
    // parport_pc pairs the two lists by position, so both grow in the same loop: bases 0x378 and
    // 0x278 with IRQs 7 and none give io=0x378,0x278 irq=7,none.
    for (const auto& [base, line] : all) {
        io += (io.empty() ? "" : ",") + Hex(base);
        irq += (irq.empty() ? "" : ",") + line;
    }
    const std::string before = Holders(modules);
    std::string text;
    // parport_pc is removed only when it is present as a module; otherwise just its holders go, if
    // there are any. The && stops the command at the first step that fails.
    if (modules.parportPc && !modules.builtinPc)
        text = "sudo modprobe -r" + before + " parport_pc && ";
    else if (!before.empty())
        text = "sudo modprobe -r" + before + " && ";
    text += "sudo modprobe parport_pc io=" + io + " irq=" + irq;
    // With -a modprobe takes every word as a module; without it "lp" would be passed to ppdev as a
    // parameter. lp comes back only if it was there before.
    text += " && sudo modprobe -a ppdev" + std::string(modules.lp ? " lp" : "");
    return text;
}

} // namespace lpt::doctor
