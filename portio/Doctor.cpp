#include "Doctor.h"

#include "Conversions.h"
#include "PortFacts.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

namespace lpt {

namespace fs = std::filesystem;
using procfs::Shown;
using procfs::Trim;

namespace doctor {

namespace {

std::string Hex(std::uint64_t value) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
    return "0x" + std::string(text, error == std::errc{} ? end : text);
}

std::string Address(std::uint64_t value) {
    return HexAddress(static_cast<std::uint32_t>(value));
}

std::string Range(const sysfs::Resource& r) {
    return Address(r.start) + "-" + Address(r.end);
}

bool Within(std::uint64_t address, const sysfs::Resource& r) {
    return address >= r.start && address <= r.end;
}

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

// What helps when the kernel cannot drive a port at all.
constexpr std::string_view kOtherKernel =
    "boot a kernel with parallel-port support (parport, parport_pc, ppdev), or use the virtual "
    "port: lptport --virtual";

struct Card {
    std::string slot;      // "0000:03:00.0"
    std::string id;        // "9710:9805"
    bool parallel = false; // by class; else by a module's alias
    std::string module;    // the module whose alias matches, if any
    std::string driver;    // the driver bound to it, if any
    std::vector<sysfs::Resource> io;
};

// Everything read once; the checks below only look.
struct Machine {
    const System& system;
    uid_t uid = 0;
    std::string release;
    Modules modules;
    std::vector<procfs::ListedPort> ports;
    std::vector<Card> cards;

    explicit Machine(const System& s) : system(s), uid(s.uid()), release(s.release()) {
        const std::string moduleDir = "/lib/modules/" + release + "/";
        const std::string builtin = s.read(moduleDir + "modules.builtin");
        const auto loaded = [&](const std::string& name) {
            return s.exists("/sys/module/" + name);
        };
        Modules& m = modules;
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
        const std::string dep = m.support && m.files ? s.read(moduleDir + "modules.dep") : "";
        for (int i = 0; const char* name : {"parport", "parport_pc", "ppdev"})
            m.loadable[i++] = sysfs::InModulesDep(dep, name);
        ports = procfs::ListPorts(s.root() + "/proc/sys/dev/parport");

        std::vector<sysfs::Alias> aliases;
        bool aliasesRead = false;
        for (const std::string& slot : s.list("/sys/bus/pci/devices")) {
            const std::string dir = "/sys/bus/pci/devices/" + slot + "/";
            Card card;
            const std::optional<std::uint32_t> cls = sysfs::ParseHex(s.read(dir + "class"));
            card.parallel = cls && (*cls >> 8) == 0x0701;
            if (!card.parallel) {
                if (!aliasesRead) {
                    aliases = sysfs::ParseAliases(s.read(moduleDir + "modules.alias"),
                                                  {"parport_pc", "parport_serial"});
                    aliasesRead = true;
                }
                const std::string modalias(Trim(s.read(dir + "modalias")));
                for (const sysfs::Alias& a : aliases)
                    if (!modalias.empty() && sysfs::AliasMatches(a.pattern, modalias)) {
                        card.module = a.module;
                        break;
                    }
                if (card.module.empty())
                    continue;
            }
            card.slot = Shown(slot);
            const auto vendor = sysfs::ParseHex(s.read(dir + "vendor"));
            const auto device = sysfs::ParseHex(s.read(dir + "device"));
            char id[16];
            std::snprintf(id, sizeof id, "%04x:%04x", vendor.value_or(0) & 0xFFFF,
                          device.value_or(0) & 0xFFFF);
            card.id = id;
            card.driver = Shown(s.linkName(dir + "driver"));
            for (const sysfs::Resource& r : sysfs::ParseResources(s.read(dir + "resource")))
                if ((r.flags & sysfs::kIoResource) != 0)
                    card.io.push_back(r);
            cards.push_back(std::move(card));
        }
    }

    // The ports that lie in one of `ranges`.
    std::vector<std::string> portsIn(const std::vector<sysfs::Resource>& ranges) const {
        std::vector<std::string> names;
        for (const procfs::ListedPort& p : ports)
            for (const sysfs::Resource& r : ranges)
                if (!sysfs::Unassigned(r) && Within(p.base, r)) {
                    names.push_back(p.name + " (" + Address(p.base) + ")");
                    break;
                }
        return names;
    }

    std::string irqOf(const std::string& port) const {
        const Channel irq =
            procfs::ParseChannel(system.read("/proc/sys/dev/parport/" + port + "/irq"));
        return irq.state == Channel::State::Number ? std::to_string(irq.number) : "none";
    }

    // The modules that hold parport_pc and must go before it can be
    // loaded anew, in the order modprobe -r needs.
    std::string users() const {
        std::string text = modules.ppdev && !modules.builtinPpdev ? " ppdev" : "";
        if (modules.lp)
            text += " lp";
        return text;
    }

    // parport_pc loaded anew with the ports it has now, and `extra` (base,
    // irq) besides or instead of the same base.
    std::string reload(const std::vector<std::pair<std::uint32_t, std::string>>& wanted) const {
        std::string io;
        std::string irq;
        std::vector<std::pair<std::uint32_t, std::string>> all;
        for (const procfs::ListedPort& p : ports) {
            // Ports of another driver's card stay with it.
            const bool other = std::any_of(cards.begin(), cards.end(), [&](const Card& c) {
                return !c.driver.empty() && c.driver != "parport_pc" &&
                       std::any_of(c.io.begin(), c.io.end(),
                                   [&](const sysfs::Resource& r) { return Within(p.base, r); });
            });
            if (!other)
                all.emplace_back(p.base, irqOf(p.name));
        }
        for (const auto& w : wanted) {
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const auto& a) { return a.first == w.first; });
            if (same != all.end())
                same->second = w.second;
            else
                all.push_back(w);
        }
        for (const auto& [base, line] : all) {
            io += (io.empty() ? "" : ",") + Hex(base);
            irq += (irq.empty() ? "" : ",") + line;
        }
        const std::string before = users();
        std::string text;
        if (modules.parportPc && !modules.builtinPc)
            text = "sudo modprobe -r" + before + " parport_pc && ";
        else if (!before.empty())
            text = "sudo modprobe -r" + before + " && ";
        text += "sudo modprobe parport_pc io=" + io + " irq=" + irq;
        text += " && sudo modprobe -a ppdev" + std::string(modules.lp ? " lp" : "");
        return text;
    }
};

Reason AccessOf(const System& s, uid_t uid, const std::string& device) {
    const std::optional<gid_t> lp = s.groupId("lp");
    struct stat st {};
    if (lp && s.status(device, st) && (st.st_gid != *lp || (st.st_mode & 060) != 060))
        return {Cause::Other,
                {device + " is not open to group lp (" + s.userName(st.st_uid) + ":" +
                 s.groupName(st.st_gid) + " " + Octal(st.st_mode) + ")"},
                "sudo chgrp lp " + device + " && sudo chmod 660 " + device};
    if (lp && s.inGroup(uid, *lp) && !s.inLogin(*lp))
        return {Cause::NotInLogin, {device}, "log out and in again (or run: newgrp lp)"};
    return {Cause::NotAccessible, {device}, "sudo usermod -aG lp $USER, then log out and in again"};
}

void Add(std::vector<Finding>& findings, Level level, std::string text, std::string mend = {}) {
    findings.push_back({level, std::move(text), std::move(mend)});
}

} // namespace

Report Examine(const System& s, const Options& options) {
    const Machine m(s);
    Report report;
    std::vector<Finding>& f = report.findings;
    std::vector<Reason> noPort; // the reasons when there is no port, most telling first

    // The modules, and whether the kernel can have the missing ones.
    const bool pcLoadable = m.modules.parportPc || m.modules.loadable[1];
    const bool ppdevLoadable = m.modules.ppdev || m.modules.loadable[2];
    std::optional<Reason> kernel; // the kernel cannot drive a port: the most telling reason
    {
        std::string have;
        for (const auto& [name, yes, builtin] :
             {std::tuple{"parport", m.modules.parport, false},
              std::tuple{"parport_pc", m.modules.parportPc, m.modules.builtinPc},
              std::tuple{"ppdev", m.modules.ppdev, m.modules.builtinPpdev}})
            if (yes)
                have +=
                    std::string(have.empty() ? "" : ", ") + name + (builtin ? " (built in)" : "");
        if (!have.empty())
            Add(f, Level::Ok, "loaded: " + have);
        if (!m.modules.parport || !m.modules.parportPc || !m.modules.ppdev) {
            if (!m.modules.support)
                Add(f, Level::Note,
                    "the kernel " + m.release +
                        " has no module support (there is no /proc/modules): it has only what is "
                        "built into it");
            else if (!m.modules.files)
                Add(f, Level::Note,
                    "there are no modules for the running kernel " + m.release +
                        " (no /lib/modules/" + m.release +
                        "/modules.dep), so modprobe can load none");
        }
        const std::string cannot =
            "neither built into the kernel " + m.release + " nor a module it can load";
        if (!m.modules.parport && !m.modules.loadable[0]) {
            // Nothing else can help: parport_pc and ppdev need it.
            Add(f, Level::Problem, "this kernel has no parallel-port support: parport is " + cannot,
                std::string(kOtherKernel));
            kernel = Reason{Cause::NoKernelSupport, {m.release, "parport"}, {}};
        } else {
            if (!m.modules.parportPc) {
                const std::string mend = "sudo modprobe -a parport_pc ppdev";
                if (!m.ports.empty()) {
                    Add(f, Level::Note,
                        "parport_pc is not loaded; the ports below come from another driver");
                } else if (pcLoadable) {
                    Add(f, Level::Problem,
                        "parport_pc is not loaded: it finds the ports on the motherboard and on "
                        "most PCI cards",
                        mend);
                } else {
                    Add(f, Level::Problem,
                        "parport_pc, which finds the ports on the motherboard and on most PCI "
                        "cards, is " +
                            cannot,
                        std::string(kOtherKernel));
                    kernel = Reason{Cause::NoKernelSupport, {m.release, "parport_pc"}, {}};
                }
            }
            if (!m.modules.ppdev && ppdevLoadable) {
                Add(f, Level::Problem,
                    "ppdev is not loaded: it makes /dev/parportN, through which this tool "
                    "reaches a port",
                    "sudo modprobe ppdev");
            } else if (!m.modules.ppdev) {
                Add(f, Level::Problem,
                    "ppdev, which makes /dev/parportN, through which this tool reaches a port, "
                    "is " +
                        cannot,
                    std::string(kOtherKernel));
                if (!kernel)
                    kernel = Reason{Cause::NoKernelSupport, {m.release, "ppdev"}, {}};
            }
        }
        if (!m.modules.parportPc && m.ports.empty() && pcLoadable)
            noPort.push_back({Cause::NoDrivers, {}, "sudo modprobe -a parport_pc ppdev"});
    }

    // Ports the firmware lists.
    bool firmwarePort = false;
    for (const std::string& name : s.list("/sys/bus/pnp/devices")) {
        const std::string dir = "/sys/bus/pnp/devices/" + name + "/";
        const std::vector<std::string> ids = sysfs::ParseLines(s.read(dir + "id"));
        const auto id = std::find_if(ids.begin(), ids.end(), [](const std::string& i) {
            return i == "PNP0400" || i == "PNP0401";
        });
        if (id == ids.end())
            continue;
        firmwarePort = true;
        const std::vector<sysfs::Resource> io = sysfs::ParsePnpIo(s.read(dir + "resources"));
        const std::string where = io.empty() ? std::string("no I/O range") : Range(io.front());
        const std::string what =
            "the firmware lists a parallel port (" + *id + ", " + Shown(name) + ") at " + where;
        const std::vector<std::string> users = m.portsIn(io);
        if (!users.empty()) {
            Add(f, Level::Ok, what + ": " + users.front() + " uses it");
        } else if (io.empty()) {
            Add(f, Level::Note, what + ": it is switched off; switch it on in the BIOS setup");
        } else if (!pcLoadable) {
            Add(f, Level::Problem, what + ", but no parport uses it: this kernel has no parport_pc",
                std::string(kOtherKernel));
        } else {
            const std::string mend =
                m.modules.parportPc
                    ? m.reload({{static_cast<std::uint32_t>(io.front().start), "auto"}})
                    : "sudo modprobe -a parport_pc ppdev";
            Add(f, Level::Problem,
                what + ", but no parport uses it: parport_pc " +
                    (m.modules.parportPc ? "did not take it" : "is not loaded"),
                mend);
            noPort.insert(noPort.begin(), {Cause::FirmwarePort, {Address(io.front().start)}, mend});
        }
    }

    // Parallel port cards, and multi-I/O cards that carry one.
    for (const Card& c : m.cards) {
        std::string what = "PCI card " + c.id + " (" + c.slot + ", " +
                           (c.parallel ? "parallel port" : "multi-I/O, for " + c.module) +
                           "), driver " + (c.driver.empty() ? "none" : c.driver);
        std::vector<sysfs::Resource> assigned;
        std::string ranges;
        for (const sysfs::Resource& r : c.io) {
            if (sysfs::Unassigned(r))
                continue;
            assigned.push_back(r);
            ranges += (ranges.empty() ? "" : ", ") + Range(r);
        }
        what += ", I/O " + (ranges.empty() ? std::string("none") : ranges);
        const std::vector<std::string> users = m.portsIn(assigned);
        if (!users.empty()) {
            std::string names;
            for (const std::string& u : users)
                names += (names.empty() ? "" : ", ") + u;
            Add(f, Level::Ok, what + ": used by " + names);
            continue;
        }
        if (assigned.empty()) {
            Add(f, Level::Problem,
                what + ": its I/O ranges are not assigned, so the card cannot be reached; the "
                       "board or the slot has no I/O space for it (common for PCIe cards behind "
                       "a bridge): try another slot, or the kernel option pci=realloc");
            noPort.push_back({Cause::CardUnassigned, {c.id}, {}});
            continue;
        }
        // A parallel card's first I/O range is its port; on a multi-I/O
        // card the driver knows which one it is.
        const std::uint64_t likely = assigned.front().start;
        std::string mend;
        if (kernel)
            mend = kOtherKernel;
        else if (c.module == "parport_serial" && c.driver.empty())
            mend = "sudo modprobe -a parport_serial ppdev";
        else if (c.module == "parport_pc" && c.driver.empty() && !m.modules.parportPc)
            mend = "sudo modprobe -a parport_pc ppdev";
        else
            mend = m.reload({{static_cast<std::uint32_t>(likely), "none"}});
        Add(f, Level::Problem,
            what + ": no parport uses it; its port is likely at " + Address(likely), mend);
        noPort.push_back({Cause::CardWithoutDriver, {c.id, Address(likely)}, mend});
    }

    // USB printer adapters: a printer's interface, no port.
    bool usbPrinter = false;
    for (const std::string& name : s.list("/sys/class/usbmisc")) {
        if (!name.starts_with("lp"))
            continue;
        usbPrinter = true;
        const std::string iface = s.resolve("/sys/class/usbmisc/" + name + "/device");
        const std::string driver = iface.empty() ? std::string{} : s.linkName(iface + "/driver");
        const std::string device = fs::path(iface).parent_path().string();
        const std::string id =
            Shown(s.read(device + "/idVendor")) + ":" + Shown(s.read(device + "/idProduct"));
        const std::string node = "/dev/usb/" + Shown(name);
        Add(f, Level::Note,
            "USB printer adapter " + id + " (" + node + ", driver " +
                (driver.empty() ? "usblp" : Shown(driver)) +
                "): it sends bytes to a printer with the printer's handshake, but has no pins to "
                "drive and cannot read the data lines; this tool needs a port on the motherboard "
                "or a PCI/PCIe card");
        noPort.push_back({Cause::UsbAdapterOnly, {id, node}, {}});
    }
    for (const std::string& name : s.list("/sys/bus/usb/drivers/uss720"))
        if (name.find(':') != std::string::npos)
            Add(f, Level::Note,
                "a USB parallel adapter (" + Shown(name) +
                    ", driver uss720) shows as a parport: it works, but slowly, each register "
                    "access being a USB transfer of about a millisecond");

    // What was looked at and found nothing, when no port is listed.
    if (m.ports.empty()) {
        std::vector<std::string> none;
        if (!firmwarePort)
            none.push_back("the firmware lists no parallel port");
        if (m.cards.empty())
            none.push_back("no PCI card has a parallel port");
        if (!usbPrinter)
            none.push_back("no USB printer adapter is plugged in");
        std::string text;
        for (std::size_t i = 0; i < none.size(); ++i)
            text += (i == 0 ? "" : i + 1 == none.size() ? ", and " : ", ") + none[i];
        if (!text.empty())
            Add(f, Level::Note, text);
    }

    // Each port.
    std::vector<Reason> portReasons;
    bool asked = false;
    const std::optional<gid_t> lp = s.groupId("lp");
    for (const procfs::ListedPort& p : m.ports) {
        if (options.address && !(*options.address >= p.base && *options.address - p.base <= 2))
            continue;
        asked = true;
        const std::string port = p.name + " (" + Address(p.base) + ")";
        const std::string device = "/dev/" + p.name;
        struct stat st {};
        if (!s.status(device, st)) {
            if (ppdevLoadable) {
                Add(f, Level::Problem, port + ": " + device + " does not exist",
                    "sudo modprobe ppdev");
                portReasons.push_back({Cause::NoDevice, {port}, "sudo modprobe ppdev"});
            } else {
                Add(f, Level::Problem,
                    port + ": " + device +
                        " does not exist, and without ppdev "
                        "it cannot");
                portReasons.push_back(*kernel);
            }
            continue;
        }
        const std::string owner =
            s.userName(st.st_uid) + ":" + s.groupName(st.st_gid) + " " + Octal(st.st_mode);
        bool open = true;
        if (m.uid == 0) {
            const bool group = lp && st.st_gid == *lp && (st.st_mode & 060) == 060;
            Add(f, group ? Level::Ok : Level::Note,
                port + ": " + device + " " + owner + "; root opens it, and a member of group lp " +
                    (group ? "can too" : "could not"),
                group ? std::string{} : "sudo chgrp lp " + device + " && sudo chmod 660 " + device);
        } else if (const int error = s.openError(s.root() + device); error == 0) {
            Add(f, Level::Ok, port + ": " + device + " " + owner + "; you can open it");
        } else {
            open = false;
            Reason r = error == EACCES || error == EPERM
                           ? AccessOf(s, m.uid, device)
                           : Reason{Cause::Other,
                                    {device + " cannot be opened (" + std::strerror(error) + ")"},
                                    error == ENXIO || error == ENODEV ? "sudo modprobe ppdev" : ""};
            std::string text = port + ": " + device + " " + owner + "; you cannot open it: ";
            if (r.cause == Cause::NotInLogin)
                text += "your user is in group lp, but this login is not";
            else if (r.cause == Cause::NotAccessible)
                text += "your user is not in group lp";
            else
                text += r.args.front();
            Add(f, Level::Problem, text, r.mend);
            portReasons.push_back(std::move(r));
        }

        const PortFacts facts = procfs::Read(s.root() + "/proc/sys/dev/parport", p.name);
        if (!facts.holder.empty()) {
            const std::string holder = procfs::HolderText(facts.holder, s.programsUsing(device));
            std::string text = port + " is held now by " + holder;
            if (facts.holder.starts_with("lp"))
                text += ", the kernel's printer driver: a print job is running";
            else if (holder == facts.holder && m.uid != 0)
                text += ", a program of another user (only root can name it: sudo fuser -v " +
                        device + ")";
            Add(f, Level::Problem, text);
            if (open)
                portReasons.push_back({Cause::Held, {port, holder}, {}});
            open = false;
        } else {
            Add(f, Level::Ok, port + " is not held by any program now");
        }

        switch (facts.irq.state) {
        case Channel::State::Number:
            Add(f, Level::Ok, port + ": IRQ " + std::to_string(facts.irq.number));
            break;
        case Channel::State::None: {
            const std::uint32_t legacy = p.base == 0x278 ? 5 : 7;
            Add(f, Level::Note,
                port + " has no IRQ: interrupts (nAck) are not seen; give it one in the BIOS "
                       "setup, or with parport_pc's irq option",
                // Only parport_pc's ports take its options.
                m.modules.parportPc
                    ? m.reload({{p.base, p.base < 0x400 ? std::to_string(legacy) : "auto"}})
                    : std::string{});
            break;
        }
        case Channel::State::Unknown:
            break;
        }

        for (const std::string& dev : s.list("/proc/sys/dev/parport/" + p.name + "/devices"))
            if (dev.starts_with("lp"))
                Add(f, Level::Note,
                    "the lp printer driver shares " + port + ": a print job can run during a test",
                    "sudo modprobe -r lp");

        if (open)
            report.usable = true;
    }
    if (options.address && !asked) {
        Add(f, Level::Problem, "there is no parallel port at " + Address(*options.address));
        if (!m.ports.empty())
            portReasons.push_back({Cause::NoPortAt, {Address(*options.address)}, {}});
    }

    // Where the port's state is kept between programs: of no use without a
    // port.
    if (!m.ports.empty()) {
        const std::string& shared = options.sharedRecords;
        const std::string make = "sudo install -d -o root -g lp -m 2770 " + shared;
        struct stat st {};
        struct stat own {};
        const bool user = !options.userRecords.empty() && s.status(options.userRecords, own) &&
                          S_ISDIR(own.st_mode) && own.st_uid == m.uid;
        if (!s.status(shared, st)) {
            Add(f, Level::Note,
                shared + " is missing, so the port's state is " +
                    (user ? "kept for this user only (in " + options.userRecords + ")"
                          : "not kept between programs"),
                make);
        } else if (!S_ISDIR(st.st_mode)) {
            Add(f, Level::Problem, shared + " is refused: it is not a directory",
                "sudo rm " + shared + " && " + make);
        } else if (!StateRecords::TrustsShared(st, lp)) {
            Add(f, Level::Problem,
                shared + " is refused: others than root and group lp may write in it (" +
                    s.userName(st.st_uid) + ":" + s.groupName(st.st_gid) + " " + Octal(st.st_mode) +
                    ")",
                "sudo chown root:lp " + shared + " && sudo chmod 2770 " + shared);
        } else if (m.uid == 0 || (lp && st.st_gid == *lp && s.inLogin(*lp))) {
            Add(f, Level::Ok, "the port's state is kept in " + shared + ", shared with group lp");
        } else {
            Add(f, Level::Note,
                "the port's state is kept in " + shared + ", but this login may not use it",
                AccessOf(s, m.uid, shared).mend);
        }
    }

    if (report.usable)
        return report;
    Add(f, Level::Note,
        "no port can be used now; lptport --virtual runs the commands on a virtual port, to try "
        "them without one");
    if (!portReasons.empty())
        report.reason = portReasons.front();
    else if (kernel)
        report.reason = *kernel;
    else if (!noPort.empty())
        report.reason = noPort.front();
    else if (options.address)
        report.reason = {Cause::NoPortAt, {Address(*options.address)}, {}};
    else
        report.reason = {Cause::NoPort, {}, {}};
    return report;
}

Reason NoPortReason(const System& system) {
    return Examine(system).reason;
}

Reason AccessReason(const System& system, const std::string& device) {
    return AccessOf(system, system.uid(), device);
}

std::string Format(const Report& report) {
    std::string text;
    for (const Finding& f : report.findings) {
        text += f.level == Level::Ok ? "ok: " : f.level == Level::Note ? "note: " : "problem: ";
        text += f.text + "\n";
        if (!f.mend.empty())
            text += "    " + f.mend + "\n";
    }
    return text;
}

} // namespace doctor

} // namespace lpt
