/*
 * Examines the machine for what lets a parallel port be used or stands in the way, and reports it
 * as findings, with commands that may mend them. Examine() passes one Exam through the checks,
 * which append findings in the order Format() prints them and set reasons aside. The order of
 * calls matters: CheckMissing() records the kernel reason that CardMend() and CheckDevice() read
 * later, and CheckNothingFound() needs the results of the firmware, card and USB checks. When no
 * port is usable, Chosen() picks the one reason the report gives.
 */
#include "Doctor.h"

#include "Connector.h"
#include "DoctorMachine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <tuple>

namespace lpt::doctor {

namespace {

using procfs::Shown;

// What helps when the kernel cannot drive a port at all.
constexpr std::string_view kOtherKernel =
    "boot a kernel with parallel-port support (parport, parport_pc, ppdev), or use the virtual "
    "port: lptport --virtual";

// Why no port can be used, by the section that found it. Chosen() takes the
// first there is, in this order: what failed at a port (the one asked for),
// the kernel that cannot drive any, then why none is listed.
struct Reasons {
    // Filled while CheckPorts() walks the ports; the front one outranks every other kind of reason
    // in Chosen().
    std::vector<Reason> ports;      // in port order
    std::optional<Reason> kernel;   // the first module the kernel cannot have
    std::optional<Reason> firmware; // the last port the firmware lists that no driver took
    std::optional<Reason> drivers;  // parport_pc not loaded
    std::vector<Reason> devices;    // cards and USB adapters, in the order found
};

// One run of the checks: what they read, and what they found.
struct Exam {
    // The three references are borrowed from Examine(), so an Exam must not outlive that call.
    // findings is the report's own list: what add() appends is in the report at once.
    const Machine& m;
    const Options& options;
    std::vector<Finding>& findings;
    Reasons reasons;

    // An empty mend means there is no command to offer, and Format() then prints no second line.
    void add(Level level, std::string text, std::string mend = {}) {
        findings.push_back({level, std::move(text), std::move(mend)});
    }
    // The indexes of loadable follow the order in which the modules build on each other: 0 is
    // parport, 1 parport_pc and 2 ppdev. CheckMissing() relies on the same order.
    bool pcLoadable() const { return m.modules.parportPc || m.modules.loadable[1]; }
    bool ppdevLoadable() const { return m.modules.ppdev || m.modules.loadable[2]; }
};

// "root:lp 0660"
std::string Owner(const System& s, const struct stat& st) {
    return s.userName(st.st_uid) + ":" + s.groupName(st.st_gid) + " " + Octal(st.st_mode);
}

// Finds what keeps a user from a device, from the device outwards: first the node's own group and
// mode, then whether this login has group lp, and last the user's membership. Joining the group
// would not help while the node itself is closed to it, so that test comes first.
Reason AccessOf(const System& s, uid_t uid, const std::string& device) {
    const std::optional<gid_t> lp = s.groupId("lp");
    struct stat st {};
    // 060 is read and write for the group, and both bits are needed: mode 0640 leaves 040 and is
    // reported, 0660 leaves 060 and passes.
    if (lp && s.status(device, st) && (st.st_gid != *lp || (st.st_mode & 060) != 060))
        return {Cause::Other,
                {device + " is not open to group lp (" + Owner(s, st) + ")"},
                "sudo chgrp lp " + device + " && sudo chmod 660 " + device};
    // A process gets its groups at login, so a user added to lp since then is in the group's list
    // while the running session still lacks it.
    if (lp && s.inGroup(uid, *lp) && !s.inLogin(*lp))
        return {Cause::NotInLogin, {device}, "log out and in again (or run: newgrp lp)"};
    return {Cause::NotAccessible, {device}, "sudo usermod -aG lp $USER, then log out and in again"};
}

// The modules there are, and whether the kernel can load more.
void CheckLoaded(Exam& e) {
    const Modules& mod = e.m.modules;
    std::string have;
    // The last value of each tuple only adds "(built in)" to the name, as in "parport, ppdev
    // (built in)"; the middle one decides whether the module is listed.
    for (const auto& [name, yes, builtin] : {std::tuple{"parport", mod.parport, false},
                                             std::tuple{"parport_pc", mod.parportPc, mod.builtinPc},
                                             std::tuple{"ppdev", mod.ppdev, mod.builtinPpdev}})
        if (yes)
            have += std::string(have.empty() ? "" : ", ") + name + (builtin ? " (built in)" : "");
    if (!have.empty())
        e.add(Level::Ok, "loaded: " + have);
    // With all three there, it does not matter whether the kernel could load more, so the notes
    // below are left out.
    if (mod.parport && mod.parportPc && mod.ppdev)
        return;
    const std::string& release = e.m.release;
    // Module support is asked about first: without it no modules.dep could help, and a note about
    // that file would point the wrong way.
    if (!mod.support)
        e.add(Level::Note, "the kernel " + release +
                               " has no module support (there is no /proc/modules): it has only "
                               "what is built into it");
    else if (!mod.files)
        e.add(Level::Note, "there are no modules for the running kernel " + release +
                               " (no /lib/modules/" + release +
                               "/modules.dep), so modprobe can load none");
}

// The modules missing, and whether the kernel can have them.
void CheckMissing(Exam& e) {
    const Modules& mod = e.m.modules;
    // A missing parport_pc explains the lack of a port only if no port is listed and the module
    // can be loaded; ports from another driver do not need it.
    if (!mod.parportPc && e.m.ports.empty() && e.pcLoadable())
        e.reasons.drivers = Reason{Cause::NoDrivers, {}, "sudo modprobe -a parport_pc ppdev"};
    // Each text passed as `what` ends in "is ", so that the sentence runs on into "neither built
    // into the kernel".
    const auto unsupported = [&](const char* module, const std::string& what) {
        e.add(Level::Problem,
              what + "neither built into the kernel " + e.m.release + " nor a module it can load",
              std::string(kOtherKernel));
        // Only the first module is kept. The calls below run in the order parport, parport_pc,
        // ppdev, so the reason names the most basic one missing.
        if (!e.reasons.kernel)
            e.reasons.kernel = Reason{Cause::NoKernelSupport, {e.m.release, module}, {}};
    };
    if (!mod.parport && !mod.loadable[0]) {
        // Nothing else can help: parport_pc and ppdev need it.
        unsupported("parport", "this kernel has no parallel-port support: parport is ");
        return;
    }
    // Ports listed without parport_pc prove that another driver works, so this comes before the
    // question of loading it and is a note, not a problem.
    if (!mod.parportPc && !e.m.ports.empty())
        e.add(Level::Note, "parport_pc is not loaded; the ports below come from another driver");
    else if (!mod.parportPc && e.pcLoadable())
        e.add(Level::Problem,
              "parport_pc is not loaded: it finds the ports on the motherboard and on most PCI "
              "cards",
              "sudo modprobe -a parport_pc ppdev");
    else if (!mod.parportPc)
        unsupported("parport_pc",
                    "parport_pc, which finds the ports on the motherboard and on most PCI cards, "
                    "is ");
    // When ppdev is neither there nor loadable, the kernel reason is set here, or was set by the
    // early return above. CheckDevice() depends on that.
    if (!mod.ppdev && e.ppdevLoadable())
        e.add(Level::Problem,
              "ppdev is not loaded: it makes /dev/parportN, through which this tool reaches a port",
              "sudo modprobe ppdev");
    else if (!mod.ppdev)
        unsupported(
            "ppdev",
            "ppdev, which makes /dev/parportN, through which this tool reaches a port, is ");
}

// Ports the firmware lists; whether it lists any.
bool CheckFirmware(Exam& e) {
    const System& s = e.m.system;
    bool listed = false;
    for (const std::string& name : s.list("/sys/bus/pnp/devices")) {
        const std::string dir = "/sys/bus/pnp/devices/" + name + "/";
        const std::vector<std::string> ids = sysfs::ParseLines(s.read(dir + "id"));
        // A device can list several IDs, one to a line; the first of these two marks it as a
        // parallel port and is the one shown.
        const auto id = std::find_if(ids.begin(), ids.end(), [](const std::string& i) {
            return i == "PNP0400" || i == "PNP0401";
        });
        if (id == ids.end())
            continue;
        // Set before looking at the port's use, so that one switched off or without a driver still
        // counts as listed and CheckNothingFound() does not deny it.
        listed = true;
        const std::vector<sysfs::Resource> io = sysfs::ParsePnpIo(s.read(dir + "resources"));
        const std::string what = "the firmware lists a parallel port (" + *id + ", " + Shown(name) +
                                 ") at " +
                                 (io.empty() ? std::string("no I/O range") : Range(io.front()));
        // All the ranges are searched, although the text shows only the first: a parport in
        // another of them uses the device as well.
        const std::vector<std::string> users = e.m.portsIn(io);
        if (!users.empty()) {
            e.add(Level::Ok, what + ": " + users.front() + " uses it");
        } else if (io.empty()) {
            // With no range there is no address to give a driver, so no command is offered and no
            // reason recorded.
            e.add(Level::Note, what + ": it is switched off; switch it on in the BIOS setup");
        } else if (!e.pcLoadable()) {
            e.add(Level::Problem, what + ", but no parport uses it: this kernel has no parport_pc",
                  std::string(kOtherKernel));
        } else {
            // If parport_pc is loaded and still has no port here, loading it again as it was would
            // not help, so reload() is given the address, say 0x378, with IRQ "auto". If it is not
            // loaded, a plain modprobe comes first.
            const bool pc = e.m.modules.parportPc;
            const std::string mend =
                pc ? e.m.reload({{static_cast<std::uint32_t>(io.front().start), "auto"}})
                   : "sudo modprobe -a parport_pc ppdev";
            e.add(Level::Problem,
                  what + ", but no parport uses it: parport_pc " +
                      (pc ? "did not take it" : "is not loaded"),
                  mend);
            // A later port of this kind replaces an earlier one. The mend is the same as the
            // finding's, so the report's reason and its text agree.
            e.reasons.firmware = Reason{Cause::FirmwarePort, {Address(io.front().start)}, mend};
        }
    }
    return listed;
}

// "a, b, c"
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// What mends a card that no parport uses, whose port is likely at `likely`.
std::string CardMend(const Exam& e, const Card& c, std::uint64_t likely) {
    // Any kernel reason ends the search, even one about ppdev alone, since a card's driver without
    // the rest still gives this tool no port.
    if (e.reasons.kernel)
        return std::string(kOtherKernel);
    if (c.module == "parport_serial" && c.driver.empty())
        return "sudo modprobe -a parport_serial ppdev";
    if (c.module == "parport_pc" && c.driver.empty() && !e.m.modules.parportPc)
        return "sudo modprobe -a parport_pc ppdev";
    // Left are cards that have a driver already, or whose parport_pc is loaded but made no port.
    // The likely address is named outright, with IRQ "none".
    return e.m.reload({{static_cast<std::uint32_t>(likely), "none"}});
}

// Parallel port cards, and multi-I/O cards that carry one.
void CheckCards(Exam& e) {
    for (const Card& c : e.m.cards) {
        std::vector<sysfs::Resource> assigned;
        // Ranges without an assigned address are dropped here, as they can neither be matched to a
        // port nor suggested as one. The rest keep their order, which the guess at the port below
        // relies on.
        std::copy_if(c.io.begin(), c.io.end(), std::back_inserter(assigned),
                     [](const sysfs::Resource& r) { return !sysfs::Unassigned(r); });
        std::vector<std::string> ranges;
        std::transform(assigned.begin(), assigned.end(), std::back_inserter(ranges), Range);
        const std::string what = "PCI card " + c.id + " (" + c.slot + ", " +
                                 (c.parallel ? "parallel port" : "multi-I/O, for " + c.module) +
                                 "), driver " + (c.driver.empty() ? "none" : c.driver) + ", I/O " +
                                 (ranges.empty() ? std::string("none") : Joined(ranges));
        if (const std::vector<std::string> users = e.m.portsIn(assigned); !users.empty()) {
            e.add(Level::Ok, what + ": used by " + Joined(users));
        } else if (assigned.empty()) {
            // This is also reached by a card that lists no I/O range at all. No command mends it,
            // so the advice is in the text and the mend stays empty.
            e.add(Level::Problem,
                  what + ": its I/O ranges are not assigned, so the card cannot be reached; the "
                         "board or the slot has no I/O space for it (common for PCIe cards "
                         "behind a bridge): try another slot, or the kernel option pci=realloc");
            e.reasons.devices.push_back({Cause::CardUnassigned, {c.id}, {}});
        } else {
            // A parallel card's first I/O range is its port; on a multi-I/O
            // card the driver knows which one it is.
            const std::uint64_t likely = assigned.front().start;
            const std::string mend = CardMend(e, c, likely);
            e.add(Level::Problem,
                  what + ": no parport uses it; its port is likely at " + Address(likely), mend);
            e.reasons.devices.push_back({Cause::CardWithoutDriver, {c.id, Address(likely)}, mend});
        }
    }
}

// USB printer adapters (a printer's interface, no port), and USB parallel
// adapters; whether there is a printer adapter.
bool CheckUsb(Exam& e) {
    const System& s = e.m.system;
    bool printer = false;
    // The usbmisc class holds other kinds of device too; the printer interfaces among them are
    // named lp0, lp1 and so on.
    for (const std::string& name : s.list("/sys/class/usbmisc")) {
        if (!name.starts_with("lp"))
            continue;
        printer = true;
        // The link leads to the USB interface, whose parent directory is the device with the ID
        // files: from .../1-2/1-2:1.0 the path goes up to .../1-2.
        const std::string iface = s.resolve("/sys/class/usbmisc/" + name + "/device");
        const std::string driver = iface.empty() ? std::string{} : s.linkName(iface + "/driver");
        const std::string device = std::filesystem::path(iface).parent_path().string();
        const std::string id =
            Shown(s.read(device + "/idVendor")) + ":" + Shown(s.read(device + "/idProduct"));
        const std::string node = "/dev/usb/" + Shown(name);
        e.add(Level::Note,
              "USB printer adapter " + id + " (" + node + ", driver " +
                  (driver.empty() ? "usblp" : Shown(driver)) +
                  "): it sends bytes to a printer with the printer's handshake, but has no pins "
                  "to drive and cannot read the data lines; this tool needs a port on the "
                  "motherboard or a PCI/PCIe card");
        e.reasons.devices.push_back({Cause::UsbAdapterOnly, {id, node}, {}});
    }
    // A driver's directory also has control files such as bind and unbind. Interfaces are told
    // apart by the colon in names like 1-2:1.0. They do not change the result, since such an
    // adapter shows up as a parport.
    for (const std::string& name : s.list("/sys/bus/usb/drivers/uss720"))
        if (name.find(':') != std::string::npos)
            e.add(Level::Note,
                  "a USB parallel adapter (" + Shown(name) +
                      ", driver uss720) shows as a parport: it works, but slowly, each register "
                      "access being a USB transfer of about a millisecond");
    return printer;
}

// What was looked at and found nothing, when no port is listed.
void CheckNothingFound(Exam& e, bool firmwarePort, bool usbPrinter) {
    if (!e.m.ports.empty())
        return;
    std::vector<std::string> none;
    if (!firmwarePort)
        none.push_back("the firmware lists no parallel port");
    if (e.m.cards.empty())
        none.push_back("no PCI card has a parallel port");
    if (!usbPrinter)
        none.push_back("no USB printer adapter is plugged in");
    std::string text;
    // The first item gets no separator and the last gets ", and ", so three items read "a, b, and
    // c". A single item is the first, and is added bare.
    for (std::size_t i = 0; i < none.size(); ++i)
        text += (i == 0 ? "" : i + 1 == none.size() ? ", and " : ", ") + none[i];
    if (!text.empty())
        e.add(Level::Note, text);
}

// An open of `device` that failed with `error`.
void Refused(Exam& e, const std::string& at, const std::string& device, int error) {
    // Only a refused permission leads to the group checks. ENXIO and ENODEV mean that the node
    // exists with no driver behind it, which loading ppdev may cure; other errors get no command.
    Reason r = error == EACCES || error == EPERM
                   ? AccessOf(e.m.system, e.m.uid, device)
                   : Reason{Cause::Other,
                            {device + " cannot be opened (" + std::strerror(error) + ")"},
                            error == ENXIO || error == ENODEV ? "sudo modprobe ppdev" : ""};
    // For Cause::Other the first argument is already a full clause, from here or from AccessOf(),
    // so it can end the sentence. The other two causes carry only the device's path and need words
    // of their own.
    std::string text = at + "; you cannot open it: ";
    if (r.cause == Cause::NotInLogin)
        text += "your user is in group lp, but this login is not";
    else if (r.cause == Cause::NotAccessible)
        text += "your user is not in group lp";
    else
        text += r.args.front();
    e.add(Level::Problem, text, r.mend);
    // The reason is moved away last, because the text and the mend above are still read from it.
    e.reasons.ports.push_back(std::move(r));
}

// Tells CheckPorts() how far to go: without a device node the port is left at once, while a
// refused one is still checked for a holder and its interrupts.
enum class Access { NoDevice, Refused, Open };

// A port's device node, and whether this user can open it.
Access CheckDevice(Exam& e, const procfs::ListedPort& p, const std::string& port) {
    const System& s = e.m.system;
    const std::string device = "/dev/" + p.name;
    struct stat st {};
    if (!s.status(device, st)) {
        if (e.ppdevLoadable()) {
            e.add(Level::Problem, port + ": " + device + " does not exist", "sudo modprobe ppdev");
            e.reasons.ports.push_back({Cause::NoDevice, {port}, "sudo modprobe ppdev"});
        } else {
            e.add(Level::Problem,
                  port + ": " + device + " does not exist, and without ppdev it cannot");
            // The kernel reason is set whenever ppdev cannot be had, because CheckMissing() has
            // run before and recorded it on each path that leads here. Calling this check earlier
            // would dereference an empty optional.
            e.reasons.ports.push_back(*e.reasons.kernel);
        }
        return Access::NoDevice;
    }
    const std::string at = port + ": " + device + " " + Owner(s, st);
    // Root gets past the file mode, so a successful open would say nothing about other users. The
    // group and mode are judged instead, and a closed node is only a note because root can still
    // use the port.
    if (e.m.uid == 0) {
        const std::optional<gid_t> lp = s.groupId("lp");
        const bool group = lp && st.st_gid == *lp && (st.st_mode & 060) == 060;
        e.add(group ? Level::Ok : Level::Note,
              at + "; root opens it, and a member of group lp " + (group ? "can too" : "could not"),
              group ? std::string{} : "sudo chgrp lp " + device + " && sudo chmod 660 " + device);
        return Access::Open;
    }
    // Zero means the open worked; any other value is an errno for Refused() to explain. The root
    // is put before the path here, while status() is given the bare path.
    const int error = s.openError(s.root() + device);
    if (error == 0) {
        e.add(Level::Ok, at + "; you can open it");
        return Access::Open;
    }
    Refused(e, at, device, error);
    return Access::Refused;
}

// Whether a program holds the port now; the reason only when nothing else
// stood in the way.
bool CheckHolder(Exam& e, const procfs::ListedPort& p, const std::string& port, bool open) {
    const System& s = e.m.system;
    const std::string device = "/dev/" + p.name;
    const std::string kernelName =
        procfs::ParseHolder(s.read("/proc/sys/dev/parport/" + p.name + "/devices/active"));
    // An empty name stands for no holder; the kernel's word "none" does not come through
    // ParseHolder().
    if (kernelName.empty()) {
        e.add(Level::Ok, port + " is not held by any program now");
        return false;
    }
    // If HolderText() gives back just the kernel's name, no program was found using the device.
    // For a user other than root the text then says that the program belongs to someone else.
    const std::string holder = procfs::HolderText(kernelName, s.programsUsing(device));
    std::string text = port + " is held now by " + holder;
    if (kernelName.starts_with("lp"))
        text += ", the kernel's printer driver: a print job is running";
    else if (holder == kernelName && e.m.uid != 0)
        text += ", a program of another user (only root can name it: sudo fuser -v " + device + ")";
    e.add(Level::Problem, text);
    // For a port that could not be opened, Refused() has already recorded a reason, and being held
    // is not the first thing to solve.
    if (open)
        e.reasons.ports.push_back({Cause::Held, {port, holder}, {}});
    return true;
}

// The port's interrupt line, and the printer driver sharing it.
void CheckInterrupts(Exam& e, const procfs::ListedPort& p, const std::string& port) {
    const Channel irq =
        procfs::ParseChannel(e.m.system.read("/proc/sys/dev/parport/" + p.name + "/irq"));
    // A channel that is neither a number nor none, as from an unreadable file, adds no finding.
    if (irq.state == Channel::State::Number) {
        e.add(Level::Ok, port + ": IRQ " + std::to_string(irq.number));
    } else if (irq.state == Channel::State::None) {
        // The customary lines for the old fixed addresses: 0x278 gets 5 and 0x378 gets 7. A base
        // of 0x400 or above, such as 0xD010, is given "auto" below instead.
        const std::uint32_t legacy = p.base == 0x278 ? 5 : 7;
        e.add(Level::Note,
              port + " has no IRQ: interrupts (nAck) are not seen; give it one in the BIOS setup, "
                     "or with parport_pc's irq option",
              // Only parport_pc's ports take its options.
              e.m.modules.parportPc
                  ? e.m.reload({{p.base, p.base < 0x400 ? std::to_string(legacy) : "auto"}})
                  : std::string{});
    }
    // The kernel lists the drivers registered on a port here, whether or not they hold it now, so
    // this can warn of lp while the port is free.
    for (const std::string& dev : e.m.system.list("/proc/sys/dev/parport/" + p.name + "/devices"))
        if (dev.starts_with("lp"))
            e.add(Level::Note,
                  "the lp printer driver shares " + port + ": a print job can run during a test",
                  "sudo modprobe -r lp");
}

// Each port (the one asked for); whether one can be used now.
bool CheckPorts(Exam& e) {
    bool usable = false;
    bool asked = false;
    const std::optional<std::uint32_t>& address = e.options.address;
    for (const procfs::ListedPort& p : e.m.ports) {
        // The address asked for may be any register of a port, not just its base: 0x379 picks the
        // port at 0x378.
        if (address && !connector::RegisterOf(p.base, *address))
            continue;
        asked = true;
        const std::string port = p.name + " (" + Address(p.base) + ")";
        const Access access = CheckDevice(e, p, port);
        // Without a node nothing can be opened, and CheckDevice() has given the reason, so the
        // holder and the interrupts are not looked at.
        if (access == Access::NoDevice)
            continue;
        const bool held = CheckHolder(e, p, port, access == Access::Open);
        CheckInterrupts(e, p, port);
        // One port that opens and is free is enough; trouble at the others is still reported but
        // does not undo it.
        usable = usable || (access == Access::Open && !held);
    }
    if (address && !asked) {
        e.add(Level::Problem, "there is no parallel port at " + Address(*address));
        // With no ports at all the reason is left to Chosen(), so that a cause such as a missing
        // driver can come before the bare fact that nothing is at the address.
        if (!e.m.ports.empty())
            e.reasons.ports.push_back({Cause::NoPortAt, {Address(*address)}, {}});
    }
    return usable;
}

// Where the port's state is kept between programs: of no use without a
// port.
void CheckRecords(Exam& e) {
    if (e.m.ports.empty())
        return;
    const System& s = e.m.system;
    const std::string& shared = e.options.sharedRecords;
    const std::string& own = e.options.userRecords;
    // The leading 2 in the mode is the setgid bit: files made in the directory take its group lp,
    // whoever in the group makes them.
    const std::string make = "sudo install -d -o root -g lp -m 2770 " + shared;
    const std::optional<gid_t> lp = s.groupId("lp");
    struct stat st {};
    struct stat mine {};
    // The user's own directory counts only if it is a directory and belongs to this user;
    // otherwise the note says that nothing is kept.
    const bool user =
        !own.empty() && s.status(own, mine) && S_ISDIR(mine.st_mode) && mine.st_uid == e.m.uid;
    // The cases run from the coarsest to the finest: missing, not a directory, writable by others,
    // then whether this login may use it. No reason is recorded in any of them, since a port works
    // without kept state.
    if (!s.status(shared, st)) {
        e.add(Level::Note,
              shared + " is missing, so the port's state is " +
                  (user ? "kept for this user only (in " + own + ")" : "not kept between programs"),
              make);
    } else if (!S_ISDIR(st.st_mode)) {
        e.add(Level::Problem, shared + " is refused: it is not a directory",
              "sudo rm " + shared + " && " + make);
    } else if (!StateRecords::TrustsShared(st, lp)) {
        e.add(Level::Problem,
              shared + " is refused: others than root and group lp may write in it (" +
                  Owner(s, st) + ")",
              "sudo chown root:lp " + shared + " && sudo chmod 2770 " + shared);
    } else if (e.m.uid == 0 || (lp && st.st_gid == *lp && s.inLogin(*lp))) {
        e.add(Level::Ok, "the port's state is kept in " + shared + ", shared with group lp");
    } else {
        // Only the mend is taken from AccessOf(), which looks at the directory's group and mode
        // just as it does a device's.
        e.add(Level::Note,
              "the port's state is kept in " + shared + ", but this login may not use it",
              AccessOf(s, e.m.uid, shared).mend);
    }
}

Reason Chosen(const Reasons& r, const Options& options) {
    if (!r.ports.empty())
        return r.ports.front();
    // The order prefers the more exact answer. With parport_pc loadable but not loaded, no port
    // listed and the firmware naming 0x378, both the firmware and the drivers reason are set, and
    // the one with the address wins.
    for (const std::optional<Reason>& one : {r.kernel, r.firmware, r.drivers})
        if (one)
            return *one;
    if (!r.devices.empty())
        return r.devices.front();
    // Reached when no check found a cause: the address asked for is named if there is one.
    if (options.address)
        return {Cause::NoPortAt, {Address(*options.address)}, {}};
    return {Cause::NoPort, {}, {}};
}

} // namespace

// Runs every check even after one has found a problem, so the report shows the whole picture. If a
// port is usable the reason keeps its default value, so callers should look at usable first.
Report Examine(const System& s, const Options& options) {
    const Machine m(s);
    Report report;
    Exam e{m, options, report.findings, {}};
    CheckLoaded(e);
    CheckMissing(e);
    const bool firmwarePort = CheckFirmware(e);
    CheckCards(e);
    const bool usbPrinter = CheckUsb(e);
    CheckNothingFound(e, firmwarePort, usbPrinter);
    report.usable = CheckPorts(e);
    CheckRecords(e);
    if (report.usable)
        return report;
    e.add(Level::Note, "no port can be used now; lptport --virtual runs the commands on a virtual "
                       "port, to try them without one");
    report.reason = Chosen(e.reasons, options);
    return report;
}

// Runs the whole examination with the default options and drops the findings. If a port turns out
// usable, the reason returned is the default one.
Reason NoPortReason(const System& system) {
    return Examine(system).reason;
}

// Looks only at groups and modes, for a device whose open has already been refused; it does not
// try the open itself or examine the rest of the machine.
Reason AccessReason(const System& system, const std::string& device) {
    return AccessOf(system, system.uid(), device);
}

// Gives each finding a line with its level in front, and puts a mend, if there is one, on the next
// line, indented by four spaces so the command stands apart.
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

} // namespace lpt::doctor
