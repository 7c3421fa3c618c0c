#include "PortFacts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;

namespace {

// --- irq and dma ----------------------------------------------------------------

struct ChannelCase {
    const char* name;
    std::string text;
    Channel expected;
};

class ChannelFile : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelFile, ReadsTheNumberOrNone) {
    const Channel c = procfs::ParseChannel(GetParam().text);
    EXPECT_EQ(c.state, GetParam().expected.state);
    EXPECT_EQ(c.number, GetParam().expected.number);
}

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

TEST_P(ModesFile, ListsTheModesInOrder) {
    EXPECT_EQ(procfs::ParseModes(GetParam().text), GetParam().expected);
}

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

// The names the kernel's parport procfs code can write into `modes`.
TEST(ModeExplanation, EveryModeTheKernelNamesIsExplained) {
    for (const char* mode : {"PCSPP", "TRISTATE", "COMPAT", "EPP", "ECP", "DMA"}) {
        EXPECT_FALSE(ModeExplanation(mode).empty()) << mode;
        EXPECT_NE(ModesText({mode}).find(std::string(mode) + " ("), std::string::npos) << mode;
    }
}

TEST(ModeExplanation, UnknownModesAreShownAsTheyAre) {
    for (const char* mode : {"SAFEININT", "pcspp", "ECP2", "E?[2JCP"})
        EXPECT_EQ(ModesText({"EPP", mode}), std::string(ModesText({"EPP"})) + ", " + mode);
    EXPECT_EQ(ModesText({}), "unknown");
}

// --- devices/active -----------------------------------------------------------------

TEST(HolderFile, NoneIsEmptyAndANameIsKept) {
    EXPECT_EQ(procfs::ParseHolder("none\n"), "");
    EXPECT_EQ(procfs::ParseHolder("ppdev0\n"), "ppdev0");
    EXPECT_EQ(procfs::ParseHolder("lp0"), "lp0");
    EXPECT_EQ(procfs::ParseHolder(""), "");
}

// --- autoprobe ----------------------------------------------------------------------

struct DeviceIdCase {
    const char* name;
    std::string text;
    DeviceId expected;
};

class AutoprobeFile : public testing::TestWithParam<DeviceIdCase> {};

TEST_P(AutoprobeFile, ReadsTheFourFields) {
    EXPECT_EQ(procfs::ParseDeviceId(GetParam().text), GetParam().expected);
}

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
    std::optional<std::uint64_t> expected;
};

class InterruptsFile : public testing::TestWithParam<InterruptsCase> {};

TEST_P(InterruptsFile, SumsTheLinesCountsOverProcessors) {
    EXPECT_EQ(procfs::ParseInterruptCount(GetParam().text, GetParam().irq), GetParam().expected);
}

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

// --- reading a file of a tree laid out by someone else ------------------------------

struct ReadCase {
    const char* name;
    // Makes `path` (in an empty folder); returns what ReadFile gives.
    std::function<void(const std::filesystem::path& path)> make;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadKernelFile : public testing::TestWithParam<ReadCase> {};

// What is not a small regular file reads as nothing, at once: a FIFO with no
// writer would block the open and the read, a device never ends.
TEST_P(ReadKernelFile, TakesOnlyASmallRegularFile) {
    std::string folder = (std::filesystem::temp_directory_path() / "read-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path path = std::filesystem::path(folder) / "irq";
    GetParam().make(path);
    EXPECT_EQ(procfs::ReadFile(path), GetParam().expected);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadKernelFile,
    testing::Values(
        ReadCase{"RegularFile", [](const auto& p) { std::ofstream(p) << "7\n"; }, "7\n"},
        ReadCase{"Missing", [](const auto&) {}, ""},
        ReadCase{"Fifo", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, ""},
        ReadCase{"EndlessDevice",
                 [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, ""},
        ReadCase{"Folder", [](const auto& p) { std::filesystem::create_directory(p); }, ""},
        ReadCase{"AtTheLimit",
                 [](const auto& p) {
                     std::ofstream(p).close();
                     std::filesystem::resize_file(p, procfs::kMaxFileSize);
                 },
                 std::string(procfs::kMaxFileSize, '\0')},
        ReadCase{"OverTheLimit",
                 [](const auto& p) {
                     std::ofstream(p).close();
                     std::filesystem::resize_file(p, procfs::kMaxFileSize + 1);
                 },
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
