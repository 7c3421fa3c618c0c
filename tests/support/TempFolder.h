#pragma once

// A folder of the test's own under /tmp, taken away with all it holds after
// the test, and the names a folder holds.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

namespace lpt::test {

inline std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lpttest-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string root;   // made for the test, and removed after it
    std::string folder; // where the test works: `root` unless it says otherwise
};

} // namespace lpt::test
