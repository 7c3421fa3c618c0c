/*
 * Feeds literal text in the layout of Linux /proc and /sys files to the procfs and sysfs parsers
 * and compares what comes back with expected values. The inputs are strings held in the tests, so
 * no kernel file is opened and no parallel port is needed. Parsers with many input shapes are
 * driven by tables: a case struct holds the text and the result, a fixture carries it, and one
 * test body runs once per row. The rest use plain tests, some of which pass a parsed result on to
 * a second function, as with resources and aliases. The tests share only constant strings, so
 * their order does not matter.
 */
#include "KernelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace lpt;

namespace {

// --- irq and dma ----------------------------------------------------------------

struct ChannelCase {
    // Becomes the last part of the generated test name, so it must be unique within the table and
    // contain only characters GoogleTest accepts there, which rules out spaces and hyphens.
    const char* name;
    std::string text;
    // Takes one of three forms: Of(n) for a number, NoChannel() for a negative one, and a default
    // Channel{} for text that is not a usable number.
    Channel expected;
};

// Adds nothing of its own, but TEST_P and INSTANTIATE_TEST_SUITE_P must name the same fixture, and
// it supplies GetParam().
class ChannelFile : public testing::TestWithParam<ChannelCase> {};

// The number is compared even when no channel is expected, so a parser that returned the right
// state but left -2 in the number would have to match NoChannel() there too.
TEST_P(ChannelFile, ReadsTheNumberOrNone) {
    const Channel c = procfs::ParseChannel(GetParam().text);
    EXPECT_EQ(c.state, GetParam().expected.state);
    EXPECT_EQ(c.number, GetParam().expected.number);
}

// The whole text must be one number, with the final newline optional: "7x" and "7 8" give
// Channel{} instead of 7. 99999999999 does not fit in 32 bits and is rejected, not truncated. Any
// new row needs a distinct name.
INSTANTIATE_TEST_SUITE_P(Table, ChannelFile,
                         testing::Values(ChannelCase{"Irq7", "7\n", Channel::Of(7)},
                                         ChannelCase{"Zero", "0\n", Channel::Of(0)},
                                         ChannelCase{"PcieIrq", "17\n", Channel::Of(17)},
                                         ChannelCase{"KernelsNone", "-1\n", Channel::NoChannel()},
                                         ChannelCase{"OtherNegative", "-2\n", Channel::NoChannel()},
                                         ChannelCase{"NoNewline", "5", Channel::Of(5)},
                                         ChannelCase{"Empty", "", Channel{}},
                                         ChannelCase{"Word", "none\n", Channel{}},
                                         ChannelCase{"TrailingJunk", "7x\n", Channel{}},
                                         ChannelCase{"TwoNumbers", "7 8\n", Channel{}},
                                         ChannelCase{"TooLarge", "99999999999\n", Channel{}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- modes ------------------------------------------------------------------------

struct ModesCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

class ModesFile : public testing::TestWithParam<ModesCase> {};

// Vector equality checks order and length as well as content, so a duplicate or a leftover empty
// item would fail.
TEST_P(ModesFile, ListsTheModesInOrder) {
    EXPECT_EQ(procfs::ParseModes(GetParam().text), GetParam().expected);
}

// Commas at either end or doubled yield no empty strings, and a lone newline yields an empty list.
// The escape byte is replaced by a single '?' while the printable "[2J" after it stays, giving
// "E?[2JCP".
INSTANTIATE_TEST_SUITE_P(
    Table, ModesFile,
    testing::Values(ModesCase{"Qemu", "PCSPP,TRISTATE\n", {"PCSPP", "TRISTATE"}},
                    ModesCase{"Full",
                              "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA\n",
                              {"PCSPP", "TRISTATE", "COMPAT", "EPP", "ECP", "DMA"}},
                    ModesCase{"One", "PCSPP\n", {"PCSPP"}}, ModesCase{"NoneListed", "\n", {}},
                    ModesCase{"Empty", "", {}},
                    ModesCase{"EmptyItemsDropped", ",PCSPP,,EPP,\n", {"PCSPP", "EPP"}},
                    ModesCase{"ControlCharactersShown", "EPP,E\x1b[2JCP\n", {"EPP", "E?[2JCP"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- devices/active -----------------------------------------------------------------

TEST(HolderFile, NoneIsEmptyAndANameIsKept) {
    // The word "none" and an empty file both come back as an empty string, so a caller cannot tell
    // them apart from the result.
    EXPECT_EQ(procfs::ParseHolder("none\n"), "");
    EXPECT_EQ(procfs::ParseHolder("ppdev0\n"), "ppdev0");
    EXPECT_EQ(procfs::ParseHolder("lp0"), "lp0");
    EXPECT_EQ(procfs::ParseHolder(""), "");
}

// --- autoprobe ----------------------------------------------------------------------

struct DeviceIdCase {
    const char* name;
    std::string text;
    // The rows fill this by position: manufacturer, model, class, description. Reordering the
    // members of DeviceId would silently change what the rows mean.
    DeviceId expected;
};

class AutoprobeFile : public testing::TestWithParam<DeviceIdCase> {};

TEST_P(AutoprobeFile, ReadsTheFourFields) {
    EXPECT_EQ(procfs::ParseDeviceId(GetParam().text), GetParam().expected);
}

// Long and short keys name the same field, so in "MODEL:A;MDL:B;" the second is a repeat and A
// stays. Only the first colon splits key from value. In the last row the semicolon inside the
// escape sequence ends the value at "\x1b]0", which becomes "?]0"; the remaining "x\a" has no
// colon and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoprobeFile,
    testing::Values(
        DeviceIdCase{"AsTheKernelWritesIt",
                     "CLASS:PRINTER;\nMODEL:LaserJet 4;\nMANUFACTURER:Hewlett-Packard;\n"
                     "DESCRIPTION:HP LaserJet 4;\nCOMMAND SET:PCL,PJL;\n",
                     {"Hewlett-Packard", "LaserJet 4", "PRINTER", "HP LaserJet 4"}},
        DeviceIdCase{"DevicesShortKeys",
                     "MFG:EPSON;CMD:ESCPL2;MDL:Stylus C42;CLS:PRINTER;DES:EPSON Stylus C42;",
                     {"EPSON", "Stylus C42", "PRINTER", "EPSON Stylus C42"}},
        DeviceIdCase{"NothingAnswered", "", {}},
        DeviceIdCase{"OnlySome", "MODEL:X1;\n", {"", "X1", "", ""}},
        DeviceIdCase{"ColonInValueKept", "DESCRIPTION:Plotter: A3;\n", {"", "", "", "Plotter: A3"}},
        DeviceIdCase{"KeysInAnyCase", "mfg:Acme;Model:Relay;", {"Acme", "Relay", "", ""}},
        DeviceIdCase{"FirstOfTwoKept", "MODEL:A;MDL:B;", {"", "A", "", ""}},
        DeviceIdCase{"FieldWithoutColonSkipped", "garbage;MODEL:A;", {"", "A", "", ""}},
        DeviceIdCase{"EscapesFromTheDeviceDefused", "MODEL:\x1b]0;x\a;", {"", "?]0", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- /proc/interrupts -------------------------------------------------------------

constexpr const char* kInterrupts = "           CPU0       CPU1       \n"
                                    "  0:         44          0   IO-APIC   2-edge      timer\n"
                                    "  7:         12          3   IO-APIC   7-edge      parport0\n"
                                    " 17:     100000    2000000   IO-APIC  17-fasteoi   parport1\n"
                                    "NMI:          0          0   Non-maskable interrupts\n";

struct InterruptsCase {
    const char* name;
    std::string text;
    int irq;
    // No value means the interrupt has no line; zero means it has a line without counts.
    std::optional<std::uint64_t> expected;
};

class InterruptsFile : public testing::TestWithParam<InterruptsCase> {};

TEST_P(InterruptsFile, SumsTheLinesCountsOverProcessors) {
    EXPECT_EQ(procfs::ParseInterruptCount(GetParam().text, GetParam().irq), GetParam().expected);
}

// Adding stops at the first word that is not a plain number, so IRQ 7 gives 12 + 3 = 15 and the 7
// of "7-edge" stays out. IRQ 1 must not match the start of "17:". In the last row, adding 5 to the
// largest 64-bit value would wrap to 4, so the sum stays at the maximum.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptsFile,
    testing::Values(InterruptsCase{"Irq7", kInterrupts, 7, 15},
                    InterruptsCase{"Irq17", kInterrupts, 17, 2100000},
                    InterruptsCase{"NotListed", kInterrupts, 5, std::nullopt},
                    InterruptsCase{"NotConfusedWithIrq17", kInterrupts, 1, std::nullopt},
                    InterruptsCase{"OneProcessor", "  7:  9  XT-PIC  parport0\n", 7, 9},
                    InterruptsCase{"NoCountsYet", "  7:\n", 7, 0},
                    InterruptsCase{"Empty", "", 7, std::nullopt},
                    InterruptsCase{"SaturatesInsteadOfWrapping", "7: 18446744073709551615 5 x\n", 7,
                                   18446744073709551615ULL}),
    [](const auto& info) { return std::string(info.param.name); });

// --- /sys, /proc/devices and the modules' lists -------------------------------------

const char* const kAliases =
    "alias pci:v00001415d0000C118sv*sd*bc*sc*i* parport_serial\n"
    "alias pci:v00009710d00009835sv00001000sd00000012bc*sc*i* parport_serial\n"
    "alias pci:v00009710d00009805sv00001000sd00000020bc*sc*i* parport_pc\n"
    "alias pci:v*d*sv*sd*bc02sc00i* e1000\n";

TEST(PciResource, EachLineIsARangeAndMalformedTextEndsTheList) {
    const std::vector<sysfs::Resource> r =
        sysfs::ParseResources("0x000000000000d010 0x000000000000d017 0x0000000000040101\n"
                              "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
                              "0x00000000fe000000 0x00000000fe000fff 0x0000000000040200\n"
                              "garbage\n"
                              "0x000000000000e000 0x000000000000e007 0x0000000000040101\n");
    // The all-zero line counts as an entry, which keeps later ranges at their line's index; the
    // range after "garbage" is not read. ASSERT stops the test here, before r[2] could be read out
    // of bounds.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (sysfs::Resource{0xD010, 0xD017, 0x40101}));
    EXPECT_EQ(r[2].flags & sysfs::kIoResource, 0u); // a memory range
    EXPECT_FALSE(sysfs::Unassigned(r[0]));
    EXPECT_TRUE(sysfs::Unassigned({0, 7, 0x20040101}));
    EXPECT_FALSE(sysfs::Unassigned(r[1])); // an unused line is no I/O range at all
}

// "io disabled" has no range and 0x10-0x1 ends before it starts, so both are dropped, as are the
// irq and dma lines. Two ranges remain, in file order.
TEST(PnpResources, OnlyEnabledIoRanges) {
    const std::vector<sysfs::Resource> io =
        sysfs::ParsePnpIo("state = active\nio 0x378-0x37f\nio disabled\nirq 7\ndma 3\n"
                          "io 0x778-0x77a\nio 0x10-0x1\n");
    ASSERT_EQ(io.size(), 2u);
    EXPECT_EQ(io[0].start, 0x378u);
    EXPECT_EQ(io[0].end, 0x37Fu);
    EXPECT_EQ(io[1].start, 0x778u);
}

// Only names are returned, without their numbers, and the block heading ends the collection, so
// "loop" is left out.
TEST(ProcDevices, OnlyCharacterDevicesCount) {
    EXPECT_EQ(sysfs::ParseCharDevices("Character devices:\n  1 mem\n 99 ppdev\n\n"
                                      "Block devices:\n  7 loop\n"),
              (std::vector<std::string>{"mem", "ppdev"}));
}

TEST(ModulesFiles, AliasesOfTheWantedModulesMatchAsModprobeDoes) {
    // The e1000 line is filtered out because its module is not in the wanted list; the other three
    // keep their file order, which the indexes below rely on.
    const std::vector<sysfs::Alias> aliases =
        sysfs::ParseAliases(kAliases, {"parport_pc", "parport_serial"});
    ASSERT_EQ(aliases.size(), 3u);
    EXPECT_EQ(aliases[0].module, "parport_serial");
    // The two device strings differ only in sd, 12 against 20. The pattern spells out 12, so only
    // the first matches, while its trailing stars accept whatever follows bc, sc and i.
    EXPECT_TRUE(sysfs::AliasMatches(aliases[1].pattern,
                                    "pci:v00009710d00009835sv00001000sd00000012bc07sc00i02"));
    EXPECT_FALSE(sysfs::AliasMatches(aliases[1].pattern,
                                     "pci:v00009710d00009835sv00001000sd00000020bc07sc00i02"));
    // Hyphen and underscore count as the same character in module names, but the whole name must
    // match: "parport" is not found through parport_pc.
    EXPECT_TRUE(sysfs::Builtin("kernel/drivers/parport/parport-pc.ko\n", "parport_pc"));
    EXPECT_FALSE(sysfs::Builtin("kernel/drivers/parport/parport_pc.ko\n", "parport"));
}

// A module file modprobe can load: the file before the colon, not its
// dependencies, compressed or not.
TEST(ModulesFiles, ModulesDepNamesTheFileNotItsDependencies) {
    EXPECT_TRUE(sysfs::InModulesDep("kernel/drivers/parport/parport.ko.xz:\n"
                                    "kernel/drivers/parport/parport_pc.ko.xz: "
                                    "kernel/drivers/parport/parport.ko.xz\n",
                                    "parport_pc"));
    EXPECT_TRUE(sysfs::InModulesDep("kernel/drivers/char/ppdev.ko:\n", "ppdev"));
    EXPECT_TRUE(sysfs::InModulesDep("kernel/drivers/parport/parport-pc.ko.gz:\n", "parport_pc"));
    // Here parport appears only after the colon, as a dependency of ppdev, so it does not count as
    // present.
    EXPECT_FALSE(sysfs::InModulesDep("kernel/drivers/char/ppdev.ko.xz: "
                                     "kernel/drivers/parport/parport.ko.xz\n",
                                     "parport"));
    // Finding ".ko" in the name is not enough: a further ending such as ".bak" disqualifies the
    // file, unlike ".xz" or ".gz".
    EXPECT_FALSE(sysfs::InModulesDep("kernel/drivers/parport/parport_pc.ko.bak:\n", "parport_pc"));
    EXPECT_FALSE(sysfs::InModulesDep("", "ppdev"));
}

// Digits are read as hexadecimal even without a prefix, so the leading zero of "067b" does not
// mean octal. A bare "0x" has no digits and "12 34" has text left over, so both give no value
// instead of a partial one.
TEST(HexFiles, WithOrWithoutPrefix) {
    EXPECT_EQ(sysfs::ParseHex("0x070100\n"), 0x070100u);
    EXPECT_EQ(sysfs::ParseHex("067b\n"), 0x067Bu);
    EXPECT_EQ(sysfs::ParseHex("0x\n"), std::nullopt);
    EXPECT_EQ(sysfs::ParseHex("12 34"), std::nullopt);
}

} // namespace
