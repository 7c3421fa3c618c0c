/*
 * Checks the port diagnosis against made-up machines. Each row of one table builds a machine out
 * of files, device nodes and user data, then names the verdict, the cause and the text that must
 * or must not come out. A single test body serves all the rows: it writes default kernel files,
 * lets the row change them, runs Examine once and Format on its result, and compares. The defaults
 * come first so that a row can replace or remove them; whatever a row leaves alone stays as the
 * defaults have it.
 */
#include "Doctor.h"
#include "FixtureSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;
using doctor::Cause;
using lpt::test::FixtureSystem;
using lpt::test::FixtureTree;

namespace {

// File type and permissions in one value, as stat gives them. With owner 0 and group lp the report
// prints such a node as "root:lp 0660".
constexpr mode_t kCharacter = S_IFCHR | 0660;

// A directory as `sudo install -d -o root -g lp -m 2770` makes it.
constexpr mode_t kSharedDirectory = S_IFDIR | S_ISGID | 0770;

// The subsystem ids matter here. The 9835 line ends in sd00000012, which the multi-I/O row's card
// has, so parport_serial is proposed for it. The 9805 line wants sd00000020 while the card beside
// a port has sd00000010, so no alias covers that card and its mend has to give parport_pc the
// address by hand.
const char* const kAliases =
    "alias pci:v00001415d0000C118sv*sd*bc*sc*i* parport_serial\n"
    "alias pci:v00009710d00009835sv00001000sd00000012bc*sc*i* parport_serial\n"
    "alias pci:v00009710d00009805sv00001000sd00000020bc*sc*i* parport_pc\n"
    "alias pci:v*d*sv*sd*bc02sc00i* e1000\n";

// Three I/O ranges of a card whose port is at $D010: SPP, ECP, and one the
// chip uses for itself.
const char* const kCardRanges = "0x000000000000d010 0x000000000000d017 0x0000000000040101\n"
                                "0x000000000000d000 0x000000000000d007 0x0000000000040101\n"
                                "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";

// Has to follow the release the fixture system reports: the expected texts spell it out as
// 6.1.0-test, so another release there means changing those strings too.
const std::string kModules = std::string("/lib/modules/") + FixtureSystem::kRelease;

// modprobe's list of the modules installed for the running kernel.
const char* const kModulesDep =
    "kernel/drivers/parport/parport.ko.xz:\n"
    "kernel/drivers/parport/parport_pc.ko.xz: kernel/drivers/parport/parport.ko.xz\n"
    "kernel/drivers/char/ppdev.ko.xz: kernel/drivers/parport/parport.ko.xz\n"
    "kernel/drivers/char/lp.ko.xz: kernel/drivers/parport/parport.ko.xz\n"
    "kernel/drivers/net/ethernet/intel/e1000/e1000.ko.xz:\n";

// What the kernel can do about a missing module.
const std::string kOtherKernel = "\n    boot a kernel with parallel-port support (parport, "
                                 "parport_pc, ppdev), or use the virtual port: lptport --virtual\n";

// What a row's build function works on. It holds references to the test body's own tree and
// system, which is why its methods can be const and still change the machine, and why nothing may
// keep it after the build returns.
struct Machine {
    FixtureTree& tree;
    FixtureSystem& system;

    // What a machine with the three modules and QEMU's port has.
    void loaded() const { tree.modules({"parport", "parport_pc", "ppdev"}); }
    // Makes both halves of a port: the kernel's entry in the tree and the device node in the
    // system. Rows that need a port without its node call tree.port themselves. An irq of "-1"
    // means the port has none, and active names the holder, "none" when it is free.
    void port(const std::string& name, unsigned base, const std::string& irq = "7",
              const std::string& active = "none") const {
        tree.port(name, base, irq, active);
        system.nodes["/dev/" + name] = FixtureSystem::Node(kCharacter, 0, FixtureSystem::kLp);
    }
    // Without this directory the report gains a note that /run/lpttest is missing, so a row that
    // forbids "note: " has to call it.
    void records() const {
        system.nodes["/run/lpttest"] = FixtureSystem::Node(kSharedDirectory, 0, FixtureSystem::kLp);
    }
    // Turns the caller from root, which the rows get by default, into user 1000. Being listed in
    // group lp and having it in the present login are separate, because someone just added to the
    // group has the first and not the second until the next login. This refuses nothing by itself:
    // rows where opening fails also set openErrors.
    void user(bool inDatabase, bool inLogin) const {
        system.user = 1000;
        if (inDatabase)
            system.lpMembers = {system.user};
        system.lpInLogin = inLogin;
    }
};

// The rows use designated initializers, which C++ accepts only in the order of declaration: a new
// field must be filled in at the same place in each row, and needs a default if existing rows are
// to leave it out.
struct DoctorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Runs after the default kernel files are written and before the examination, so it may
    // overwrite or delete any of them.
    std::function<void(const Machine&)> build;
    // True goes with Cause::None and false with some other cause in all rows; the test body relies
    // on that pairing when it checks that the short English reason is empty.
    bool usable;
    // The one reason given for the whole machine, even when the report lists several problems. The
    // rows with more than one fault pin down which of them wins.
    Cause cause;
    std::vector<std::string> says;         // each in the report
    std::vector<std::string> saysNot = {}; // none of them in it
    // The port address the user asked for; unset when no particular port was asked for.
    std::optional<std::uint32_t> address = {};
    std::vector<std::string> args = {}; // of the reason, when given
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// DoctorCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const DoctorCase& c, std::ostream* out) {
    *out << c.name;
}

// Has no state of its own: the tree and the system are locals of the test body, so no row sees
// what another one built.
class Doctor : public testing::TestWithParam<DoctorCase> {};

// The checks are EXPECT, not ASSERT, so that one run shows everything wrong with a row, and most
// of them print the whole report, since a missing phrase says little without the text around it.
TEST_P(Doctor, FindsWhatIsThereAndSaysWhatToDo) {
    const DoctorCase& c = GetParam();
    FixtureTree tree;
    // Reads below the tree's root, so the tree is declared first and destroyed last.
    FixtureSystem system(tree.root());
    // These two files describe an ordinary kernel that could load all the drivers. A missing
    // module is therefore mended with modprobe, unless the row replaces or removes the lists.
    tree.write(kModules + "/modules.alias", kAliases);
    tree.write(kModules + "/modules.dep", kModulesDep);
    // Empty but present: its existence says that the kernel supports modules. Rows that delete it
    // stand for a kernel that has only what is built in.
    tree.write("/proc/modules", "");
    // The Machine is a temporary that lives until the call returns, but what the row changed
    // stays, since it was changed through references to the two locals above.
    c.build(Machine{tree, system});
    doctor::Options options;
    options.address = c.address;
    // Set explicitly so that the result does not hang on this option's default.
    options.userRecords = {};
    const doctor::Report report = doctor::Examine(system, options);
    // Formatted once, then searched by the checks below and printed when they fail.
    const std::string text = doctor::Format(report);

    EXPECT_EQ(report.usable, c.usable) << text;
    // The English reason is added because the bare value of an enumerator tells a reader little.
    EXPECT_EQ(report.reason.cause, c.cause) << text << doctor::English(report.reason);
    // An empty list means "not checked", not "no arguments expected". A row that cares about the
    // arguments has to list all of them, in order.
    if (!c.args.empty()) {
        EXPECT_EQ(report.reason.args, c.args);
    }
    // Plain substring search. Phrases that start with a newline and four spaces also prove that
    // the command stands on an indented line of its own, and those ending in a newline prove that
    // nothing follows it on that line.
    for (const std::string& part : c.says)
        EXPECT_NE(text.find(part), std::string::npos) << text << "lacks: " << part;
    // A bare prefix such as "problem: " forbids any line of that kind, and a word like "modprobe"
    // forbids a useless mend wherever it might appear.
    for (const std::string& part : c.saysNot)
        EXPECT_EQ(text.find(part), std::string::npos) << text << "has: " << part;
    // Every problem is one line, its mend indented below it.
    std::size_t start = 0;
    // Walks the report line by line. For "ok: a\n" the newline is at 5, the line is the five
    // characters before it, and start becomes 6, the size of the text, which ends the loop.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Four prefixes are allowed, the last being the indentation of a mend. A blank line has
        // none of them and fails, so the report may not use blank lines as spacing.
        EXPECT_TRUE(line.starts_with("ok: ") || line.starts_with("note: ") ||
                    line.starts_with("problem: ") || line.starts_with("    "))
            << line;
        // Steps over the newline, which belongs to neither line.
        start = end + 1;
    }
    // The short reason is there exactly when no port can be used, and the
    // English one names what the report found.
    EXPECT_EQ(doctor::English(report.reason).empty(), c.usable);
    // Without a usable port, the virtual one is named.
    EXPECT_EQ(text.find("lptport --virtual") != std::string::npos, !c.usable) << text;
}

// The lambda at the end names each instance after its row, as in
// Table/Doctor.FindsWhatIsThereAndSaysWhatToDo/NoModules, so a single row can be picked with a
// test filter. Rows that differ in one detail are meant to be read together: the detail is what
// moves the verdict from one cause to another.
INSTANTIATE_TEST_SUITE_P(
    Table, Doctor,
    testing::Values(
        DoctorCase{.name = "NoModules",
                   .build = [](const Machine&) {},
                   .usable = false,
                   .cause = Cause::NoDrivers,
                   .says = {"problem: parport_pc is not loaded",
                            "\n    sudo modprobe -a parport_pc ppdev\n",
                            "problem: ppdev is not loaded"}},
        DoctorCase{.name = "ModulesButNoPort",
                   .build = [](const Machine& m) { m.loaded(); },
                   .usable = false,
                   .cause = Cause::NoPort,
                   .says = {"ok: loaded: parport, parport_pc, ppdev",
                            "note: the firmware lists no parallel port, no PCI card has a parallel "
                            "port, and no USB printer adapter is plugged in\n"},
                   // The port's state is of no use without a port.
                   .saysNot = {"problem: ", "modprobe", "/run/lpttest"}},
        // The kernel cannot have the modules: what would help is another
        // kernel, or the virtual port.
        DoctorCase{.name = "KernelWithoutModuleSupportOrParport",
                   .build =
                       [](const Machine& m) {
                           // Both go: the first removes module support, the second the lists of
                           // loadable and built-in modules. With parport itself out of reach, the
                           // report stops there and must not go on to complain about parport_pc
                           // and ppdev.
                           m.tree.remove("/proc/modules");
                           m.tree.remove("/lib/modules");
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"note: the kernel 6.1.0-test has no module support (there is no "
                            "/proc/modules): it has only what is built into it\n",
                            "problem: this kernel has no parallel-port support: parport is "
                            "neither built into the kernel 6.1.0-test nor a module it can load" +
                                kOtherKernel,
                            "note: the firmware lists no parallel port, no PCI card has a parallel "
                            "port, and no USB printer adapter is plugged in\n"},
                   .saysNot = {"modprobe", "/run/lpttest", "parport_pc is", "ppdev is"},
                   .args = {"6.1.0-test", "parport"}},
        DoctorCase{.name = "NoParportModuleForTheRunningKernel",
                   .build =
                       [](const Machine& m) {
                           // The list exists but names no parport module. The kernel does support
                           // modules, so unlike the row above the report must not speak of module
                           // support, yet the cause is the same.
                           m.tree.write(kModules + "/modules.dep", "kernel/net/e1000.ko:\n");
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"parport is neither built into the kernel 6.1.0-test nor a module it "
                            "can load" +
                            kOtherKernel},
                   .saysNot = {"modprobe", "module support"},
                   .args = {"6.1.0-test", "parport"}},
        DoctorCase{.name = "NoModulesInstalledForTheRunningKernel",
                   .build =
                       [](const Machine& m) {
                           // With parport already there, the first thing missing is parport_pc,
                           // and that is the name the reason carries.
                           m.tree.modules({"parport"});
                           // Without this list modprobe has nothing to go by, so the report must
                           // not propose it for either missing driver.
                           m.tree.remove(kModules + "/modules.dep");
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"note: there are no modules for the running kernel 6.1.0-test (no "
                            "/lib/modules/6.1.0-test/modules.dep), so modprobe can load none\n",
                            "problem: parport_pc, which finds the ports on the motherboard and on "
                            "most PCI cards, is neither built into the kernel 6.1.0-test nor a "
                            "module it can load" +
                                kOtherKernel,
                            "problem: ppdev, which makes /dev/parportN"},
                   .saysNot = {"sudo modprobe"},
                   .args = {"6.1.0-test", "parport_pc"}},
        DoctorCase{.name = "FirmwarePortButNoParportPcForTheRunningKernel",
                   .build =
                       [](const Machine& m) {
                           // parport_pc is left out here and also out of the list written next, so
                           // it is neither loaded nor loadable.
                           m.tree.modules({"parport", "ppdev"});
                           m.tree.write(kModules + "/modules.dep",
                                        "kernel/drivers/parport/parport.ko:\n");
                           // The firmware's port must still be reported, now with another kernel
                           // as its mend. With the default module list the same port gives
                           // Cause::FirmwarePort and a modprobe command, as a later row shows.
                           m.tree.pnp("00:05", "PNP0400", "state = active\nio 0x378-0x37f\n");
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"problem: the firmware lists a parallel port (PNP0400, 00:05) at "
                            "$0378-$037F, but no parport uses it: this kernel has no parport_pc" +
                                kOtherKernel,
                            "note: no PCI card has a parallel port, and no USB printer adapter is "
                            "plugged in\n"},
                   .saysNot = {"sudo modprobe"},
                   .args = {"6.1.0-test", "parport_pc"}},
        DoctorCase{.name = "PortButNoPpdevForTheRunningKernel",
                   .build =
                       [](const Machine& m) {
                           // ppdev is missing, and the list below does not offer it either.
                           m.tree.modules({"parport", "parport_pc"});
                           // A .zst file, where the default list has .xz and other rows plain .ko:
                           // module names have to be recognised whatever the compression.
                           m.tree.write(kModules + "/modules.dep",
                                        "kernel/drivers/parport/parport_pc.ko.zst:\n");
                           // Calls the tree directly, with false as the last argument, to have a
                           // port whose /dev/parport0 does not exist. Since ppdev would have to
                           // make that node and cannot be loaded, the kernel is the cause and not
                           // the missing node.
                           m.tree.port("parport0", 0x378, "7", "none", false);
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"problem: parport0 ($0378): /dev/parport0 does not exist, and without "
                            "ppdev it cannot\n",
                            "/run/lpttest is missing"},
                   .saysNot = {"sudo modprobe", "firmware lists no"},
                   .args = {"6.1.0-test", "ppdev"}},
        // Only what is missing asks what the kernel can load.
        DoctorCase{.name = "BuiltInWithoutModuleSupport",
                   .build =
                       [](const Machine& m) {
                           // Removing this and modules.dep would be a problem if a driver were
                           // missing. All three are built in, so the report must not mention
                           // module support at all.
                           m.tree.remove("/proc/modules");
                           m.tree.remove(kModules + "/modules.dep");
                           m.tree.write(kModules + "/modules.builtin",
                                        "kernel/drivers/parport/parport.ko\n"
                                        "kernel/drivers/parport/parport_pc.ko\n"
                                        "kernel/drivers/char/ppdev.ko\n");
                           m.port("parport0", 0x378);
                           // Needed because the row forbids notes, and a missing state directory
                           // is one.
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: loaded: parport, parport_pc (built in), ppdev (built in)"},
                   .saysNot = {"module support", "problem: ", "note: "}},
        DoctorCase{.name = "BuiltInModulesWithoutSysModule",
                   .build =
                       [](const Machine& m) {
                           // Lists two of the three drivers; ppdev is left out on purpose.
                           m.tree.write(std::string("/lib/modules/") + FixtureSystem::kRelease +
                                            "/modules.builtin",
                                        "kernel/drivers/parport/parport.ko\n"
                                        "kernel/drivers/parport/parport_pc.ko\n");
                           // The "99 ppdev" line is the sign that ppdev is there although the
                           // built-in list lacks it. The report then names it without "(built
                           // in)".
                           m.tree.write("/proc/devices", "Character devices:\n  1 mem\n 99 ppdev\n"
                                                         "\nBlock devices:\n  8 sd\n");
                           m.port("parport0", 0x378);
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: loaded: parport, parport_pc (built in), ppdev"},
                   .saysNot = {"problem: "}},
        DoctorCase{.name = "FirmwarePortWithoutParportPc",
                   .build =
                       [](const Machine& m) {
                           m.tree.modules({"parport", "ppdev"});
                           // Two ranges are given, but the port goes by the first: the report says
                           // $0378-$037F and the reason carries $0378.
                           m.tree.pnp("00:05", "PNP0400",
                                      "state = active\nio 0x378-0x37f\nio 0x778-0x77f\nirq 7\n");
                       },
                   .usable = false,
                   .cause = Cause::FirmwarePort,
                   .says = {"problem: the firmware lists a parallel port (PNP0400, 00:05) at "
                            "$0378-$037F, but no parport uses it: parport_pc is not loaded",
                            "\n    sudo modprobe -a parport_pc ppdev\n"},
                   .args = {"$0378"}},
        DoctorCase{.name = "FirmwarePortInUse",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // The range starts at 0x378, the base of the port made next. That match
                           // turns the firmware's entry from a problem into an "ok" line naming
                           // parport0.
                           m.tree.pnp("00:05", "PNP0400", "state = active\nio 0x378-0x37f\n");
                           m.port("parport0", 0x378);
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: the firmware lists a parallel port (PNP0400, 00:05) at "
                            "$0378-$037F: parport0 ($0378) uses it"}},
        DoctorCase{
            .name = "PciCardWithoutDriverBesideAPort",
            .build =
                [](const Machine& m) {
                    m.loaded();
                    // This port has to reappear in the card's mend. The command unloads
                    // parport_pc, so its io= list names 0x378 with IRQ 7 first and then the card's
                    // 0xd010 with none; with the card alone in the list the working port would be
                    // lost.
                    m.port("parport0", 0x378);
                    m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges,
                               "pci:v00009710d00009805sv00001000sd00000010bc07sc01i01");
                    // A network card with a driver of its own, there to prove that cards without a
                    // parallel port stay out of the report: its vendor id 8086 may not appear.
                    m.tree.pci("0000:02:00.0", "0x020000", "0x8086", "0x10d3",
                               "0x000000000000e000 0x000000000000e01f 0x0000000000040101\n",
                               "pci:v00008086d000010D3sv00008086sd0000A01Fbc02sc00i00", "e1000");
                    m.records();
                },
            .usable = true,
            .cause = Cause::None,
            .says = {"problem: PCI card 9710:9805 (0000:03:00.0, parallel port), driver none, I/O "
                     "$D010-$D017, $D000-$D007: no parport uses it; its port is likely at $D010",
                     "\n    sudo modprobe -r ppdev parport_pc && sudo modprobe parport_pc "
                     "io=0x378,0xd010 irq=7,none && sudo modprobe -a ppdev\n"},
            .saysNot = {"8086"}},
        DoctorCase{.name = "PciCardWithoutDriverAlone",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // No alias string is given, so the class 0x0701, PCI's parallel port,
                           // is what identifies the card. With no other port on the machine the
                           // mend lists 0xd010 alone.
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges);
                       },
                   .usable = false,
                   .cause = Cause::CardWithoutDriver,
                   .says = {"\n    sudo modprobe -r ppdev parport_pc && sudo modprobe parport_pc "
                            "io=0xd010 irq=none && sudo modprobe -a ppdev\n"},
                   .args = {"9710:9805", "$D010"}},
        DoctorCase{.name = "PciCardWithDriver",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           // The base equals the start of the card's first range, which is how the
                           // card and parport1 are brought together in the report.
                           m.port("parport1", 0xD010, "17");
                           // The braces leave the alias empty so that the driver, the argument
                           // after it, can be given.
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges,
                                      {}, "parport_pc");
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: PCI card 9710:9805 (0000:03:00.0, parallel port), driver "
                            "parport_pc, I/O $D010-$D017, $D000-$D007: used by parport1 ($D010)",
                            "ok: parport1 ($D010): IRQ 17"}},
        DoctorCase{
            .name = "MultiIoCardWithoutDriver",
            .build =
                [](const Machine& m) {
                    // The card's alias matches the parport_serial line in kAliases, so the mend is
                    // to load that driver and not to pass an address to parport_pc.
                    m.loaded();
                    // Two serial ports first, then the parallel port: no
                    // parallel class, known by parport_serial's alias.
                    m.tree.pci("0000:04:00.0", "0x070002", "0x9710", "0x9835",
                               "0x000000000000c000 0x000000000000c007 0x0000000000040101\n"
                               "0x000000000000c008 0x000000000000c00f 0x0000000000040101\n"
                               "0x000000000000c010 0x000000000000c017 0x0000000000040101\n"
                               "0x000000000000c018 0x000000000000c01f 0x0000000000040101\n",
                               "pci:v00009710d00009835sv00001000sd00000012bc07sc00i02");
                },
            .usable = false,
            .cause = Cause::CardWithoutDriver,
            .says = {"problem: PCI card 9710:9835 (0000:04:00.0, multi-I/O, for parport_serial), "
                     "driver none",
                     "\n    sudo modprobe -a parport_serial ppdev\n"}},
        DoctorCase{.name = "CardWithUnassignedRanges",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // Each range runs from 0 to 7: it has a size but no place. That differs
                           // from the all-zero last line of kCardRanges, and since no address can
                           // be offered, the reason names the card alone.
                           m.tree.pci("0000:05:00.0", "0x070101", "0x1c00", "0x3050",
                                      "0x0000000000000000 0x0000000000000007 0x0000000020040101\n"
                                      "0x0000000000000000 0x0000000000000007 0x0000000020040101\n");
                       },
                   .usable = false,
                   .cause = Cause::CardUnassigned,
                   .says = {"I/O none: its I/O ranges are not assigned"},
                   .args = {"1c00:3050"}},
        DoctorCase{.name = "UsbPrinterAdapterOnly",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // An adapter like this appears as a printer device and not as a
                           // parport, so it is a note and not a port, and no modprobe command may
                           // be proposed for it.
                           m.tree.usbPrinter("lp0", "067b", "2305");
                       },
                   .usable = false,
                   .cause = Cause::UsbAdapterOnly,
                   .says = {"note: USB printer adapter 067b:2305 (/dev/usb/lp0, driver usblp)",
                            "no pins", "PCI/PCIe card",
                            "note: the firmware lists no parallel port, and no PCI card has a "
                            "parallel port\n"},
                   .saysNot = {"modprobe"},
                   .args = {"067b:2305", "/dev/usb/lp0"}},
        // With several reasons, the most telling is given: what failed at a
        // port, then the kernel, then parport_pc, then the devices found in
        // order (cards before USB adapters).
        DoctorCase{.name = "APortsReasonBeforeACardWithoutDriver",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // A holder is set but no program is listed for the node, so the
                           // reason's second argument is just "ppdev0".
                           m.port("parport0", 0x378, "7", "ppdev0");
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges);
                       },
                   .usable = false,
                   .cause = Cause::Held,
                   .says = {"no parport uses it; its port is likely at $D010"},
                   .args = {"parport0 ($0378)", "ppdev0"}},
        DoctorCase{.name = "TheKernelBeforeACardWithoutDriver",
                   .build =
                       [](const Machine& m) {
                           m.tree.modules({"parport", "parport_pc"});
                           // Leaves ppdev neither loaded nor loadable, which outranks the card
                           // that is added next.
                           m.tree.write(kModules + "/modules.dep",
                                        "kernel/drivers/parport/parport.ko.xz:\n");
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges);
                       },
                   .usable = false,
                   .cause = Cause::NoKernelSupport,
                   .says = {"its port is likely at $D010" + kOtherKernel},
                   .args = {"6.1.0-test", "ppdev"}},
        DoctorCase{.name = "ParportPcBeforeACardWithoutDriver",
                   .build =
                       [](const Machine& m) {
                           // parport_pc is not loaded, but the default list offers it. The cause
                           // is therefore NoDrivers and not NoKernelSupport.
                           m.tree.modules({"parport", "ppdev"});
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges);
                       },
                   .usable = false,
                   .cause = Cause::NoDrivers,
                   .says = {"problem: parport_pc is not loaded", "its port is likely at $D010"}},
        DoctorCase{.name = "ACardBeforeAUsbPrinterAdapter",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // Added before the card on purpose: the card must win by its kind, not
                           // by the order in which the devices were put in the tree.
                           m.tree.usbPrinter("lp0", "067b", "2305");
                           m.tree.pci("0000:03:00.0", "0x070101", "0x9710", "0x9805", kCardRanges);
                       },
                   .usable = false,
                   .cause = Cause::CardWithoutDriver,
                   .says = {"note: USB printer adapter 067b:2305"},
                   .args = {"9710:9805", "$D010"}},
        DoctorCase{.name = "UsbAdapterThatIsAParport",
                   .build =
                       [](const Machine& m) {
                           // parport_pc is absent, yet that is a note here and not a problem,
                           // because uss720 supplies the port.
                           m.tree.modules({"parport", "ppdev", "uss720"});
                           m.tree.directory("/sys/bus/usb/drivers/uss720/1-3:1.0");
                           m.port("parport0", 0x378, "-1");
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"note: parport_pc is not loaded; the ports below come from another "
                            "driver",
                            "note: a USB parallel adapter (1-3:1.0, driver uss720) shows as a "
                            "parport: it works, but slowly"},
                   .saysNot = {"problem: "}},
        DoctorCase{.name = "NotAccessibleOutsideLp",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           m.user(false, false);
                           // The refusal is stated here outright; it goes with the user being in
                           // group lp neither in the database nor in this login, for which the
                           // mend is usermod.
                           m.system.openErrors["/dev/parport0"] = EACCES;
                           m.records();
                       },
                   .usable = false,
                   .cause = Cause::NotAccessible,
                   .says = {"problem: parport0 ($0378): /dev/parport0 root:lp 0660; you cannot "
                            "open it: your user is not in group lp",
                            "\n    sudo usermod -aG lp $USER, then log out and in again\n",
                            "this login may not use it"},
                   .args = {"/dev/parport0"}},
        DoctorCase{.name = "NotAccessibleInLpButNotThisLogin",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           // In the group but not yet in this login: adding the user again would
                           // change nothing, so the mend is just to log out and in.
                           m.user(true, false);
                           m.system.openErrors["/dev/parport0"] = EACCES;
                       },
                   .usable = false,
                   .cause = Cause::NotInLogin,
                   .says = {"your user is in group lp, but this login is not",
                            "\n    log out and in again"}},
        DoctorCase{.name = "NodeNotOpenToLp",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           // Replaces the node that port() has just made, so it has to come after
                           // that call.
                           m.system.nodes["/dev/parport0"] =
                               FixtureSystem::Node(S_IFCHR | 0600, 0, 0);
                           // The user is in lp both ways, which rules out membership as the
                           // reason. What is left is the node's own group and mode, so the mend
                           // changes the node and not the user.
                           m.user(true, true);
                           m.system.openErrors["/dev/parport0"] = EACCES;
                       },
                   .usable = false,
                   .cause = Cause::Other,
                   .says = {"/dev/parport0 is not open to group lp (root:root 0600)",
                            "\n    sudo chgrp lp /dev/parport0 && sudo chmod 660 /dev/parport0\n"}},
        DoctorCase{.name = "RootSaysWhatAMemberOfLpMeets",
                   .build =
                       [](const Machine& m) {
                           // No user is set, so this runs as root. Root could open the node
                           // whatever its mode, which is why the report has to add whether a
                           // member of lp could.
                           m.loaded();
                           m.port("parport0", 0x378);
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: parport0 ($0378): /dev/parport0 root:lp 0660; root opens it, "
                            "and a member of group lp can too",
                            "ok: parport0 ($0378) is not held by any program now",
                            "ok: parport0 ($0378): IRQ 7",
                            "ok: the port's state is kept in /run/lpttest, shared with group lp"},
                   .saysNot = {"problem: ", "note: "}},
        DoctorCase{.name = "MemberOfLpCanOpen",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           m.user(true, true);
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"; you can open it"},
                   .saysNot = {"problem: "}},
        DoctorCase{.name = "HeldByAnotherProgram",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378, "7", "ppdev0");
                           // Keyed by the device's path. The name is joined to the holder's, so
                           // the reason reads "ppdev0: lptport (pid 150)".
                           m.system.programs["/dev/parport0"] = {"lptport (pid 150)"};
                       },
                   .usable = false,
                   .cause = Cause::Held,
                   .says = {"problem: parport0 ($0378) is held now by ppdev0: lptport (pid 150)"},
                   .args = {"parport0 ($0378)", "ppdev0: lptport (pid 150)"}},
        DoctorCase{.name = "HeldByAProgramThisUserCannotSee",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378, "7", "ppdev0");
                           // An ordinary user with no program listed for the node: the report can
                           // say just that another user's program holds the port, and gives a sudo
                           // fuser command to find it.
                           m.user(true, true);
                       },
                   .usable = false,
                   .cause = Cause::Held,
                   .says = {"held now by ppdev0, a program of another user",
                            "sudo fuser -v /dev/parport0"}},
        DoctorCase{.name = "HeldByThePrinterDriver",
                   .build =
                       [](const Machine& m) {
                           m.tree.modules({"parport", "parport_pc", "ppdev", "lp"});
                           // The holder's name, lp0, points to the kernel's printer driver, so the
                           // report speaks of a print job instead of looking for a program.
                           m.port("parport0", 0x378, "7", "lp0");
                           // The printer driver is registered on this port. Besides the problem of
                           // the port being held, the report notes the sharing, which would matter
                           // after the job has ended too.
                           m.tree.directory("/proc/sys/dev/parport/parport0/devices/lp0");
                       },
                   .usable = false,
                   .cause = Cause::Held,
                   .says = {"held now by lp0, the kernel's printer driver: a print job is running",
                            "note: the lp printer driver shares parport0 ($0378): a print job can "
                            "run during a test\n    sudo modprobe -r lp\n"}},
        DoctorCase{.name = "NoIrq",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // No interrupt is a note and leaves the port usable. The mend reloads
                           // parport_pc with irq=7 for the port at 0x378.
                           m.port("parport0", 0x378, "-1");
                           m.records();
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"note: parport0 ($0378) has no IRQ",
                            "\n    sudo modprobe -r ppdev parport_pc && sudo modprobe parport_pc "
                            "io=0x378 irq=7 && sudo modprobe -a ppdev\n"}},
        DoctorCase{.name = "RecordsDirectoryMissing",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // The state directory is left out. Losing the state between programs is
                           // worth a note but does not make the port unusable.
                           m.port("parport0", 0x378);
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"note: /run/lpttest is missing, so the port's state is not kept "
                            "between programs\n    sudo install -d -o root -g lp -m 2770 "
                            "/run/lpttest\n"}},
        DoctorCase{.name = "RecordsDirectoryUntrusted",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           // Owned by user 1000 and writable by everyone, so it is refused. That
                           // is a problem in the report, yet the verdict stays usable with
                           // Cause::None: the directory does not decide whether the port works.
                           m.system.nodes["/run/lpttest"] =
                               FixtureSystem::Node(S_IFDIR | 0777, 1000, 1000);
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"problem: /run/lpttest is refused: others than root and group lp may "
                            "write in it (user1000:1000 0777)\n    sudo chown root:lp "
                            "/run/lpttest && sudo chmod 2770 /run/lpttest\n"}},
        DoctorCase{.name = "DeviceNodeMissing",
                   .build =
                       [](const Machine& m) {
                           m.tree.modules({"parport", "parport_pc"});
                           // Again a port without its node, but here the default module list
                           // offers ppdev. The cause is NoDevice and the mend is modprobe, where
                           // the row without a loadable ppdev gets NoKernelSupport.
                           m.tree.port("parport0", 0x378, "7", "none", false);
                       },
                   .usable = false,
                   .cause = Cause::NoDevice,
                   .says = {"problem: parport0 ($0378): /dev/parport0 does not exist\n    sudo "
                            "modprobe ppdev\n"}},
        DoctorCase{.name = "AddressOfNoPort",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           // A good port at another address than the one asked for. It must
                           // neither save the verdict nor be described in the report.
                           m.port("parport0", 0x378);
                       },
                   .usable = false,
                   .cause = Cause::NoPortAt,
                   .says = {"problem: there is no parallel port at $0278"},
                   .saysNot = {"parport0 ($0378):"},
                   .address = 0x278},
        DoctorCase{.name = "AddressOfTheControlRegister",
                   .build =
                       [](const Machine& m) {
                           m.loaded();
                           m.port("parport0", 0x378);
                           // Held by ppdev1, so it would add a problem if it were examined. The
                           // address asked for, 0x37A, is 0x378 + 2, inside parport0's registers:
                           // any register's address selects its port, and parport1 is left out of
                           // the report.
                           m.port("parport1", 0x278, "7", "ppdev1");
                       },
                   .usable = true,
                   .cause = Cause::None,
                   .says = {"ok: parport0 ($0378)"},
                   .saysNot = {"parport1"},
                   .address = 0x37A}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
