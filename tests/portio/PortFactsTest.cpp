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
