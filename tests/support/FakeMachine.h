#pragma once

// A machine of files for the ppdev backend's tests: the kernel's lists of
// ports and modules, device files and the shared records' directory in a
// folder of the test's own, and the device calls faked (FakePpdev.h).
// Records adds the one port whose state the record tests keep.

#include "FakePpdev.h"
#include "FixtureSystem.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "StateRecord.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace lpt::test {

// A record's text for the port at `base`, as the backend writes it.
inline std::string Record(std::uint32_t base, std::uint8_t control) {
    return staterecord::Format({base, control});
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The errno behind the PortError that `action` throws.
inline std::error_code CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PortError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no PortError";
    return {};
}

class FakeMachine : public testing::Test {
protected:
    std::filesystem::path root;
    std::filesystem::path proc;
    std::filesystem::path dev;
    std::filesystem::path run; // the shared records' directory
    FakeCalls fake;
    // The reasons are looked for in the test's tree, never the machine's.
    std::optional<FixtureSystem> system;

    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ppdev-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        proc = root / "proc";
        dev = root / "dev";
        run = root / "run";
        std::filesystem::create_directories(proc);
        std::filesystem::create_directories(dev);
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms(02770));
        system.emplace(root.string());
        // A kernel whose parallel-port modules can be loaded.
        write(root / "lib" / "modules" / FixtureSystem::kRelease / "modules.dep",
              "kernel/drivers/parport/parport.ko.xz:\n"
              "kernel/drivers/parport/parport_pc.ko.xz: kernel/drivers/parport/parport.ko.xz\n"
              "kernel/drivers/char/ppdev.ko.xz: kernel/drivers/parport/parport.ko.xz\n");
        write(proc / "modules", "");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // A port as the kernel lists it, with a file standing in for its device.
    void addPort(const std::string& name, const std::string& baseAddr,
                 const std::string& active = "none\n") {
        write(proc / name / "base-addr", baseAddr);
        write(proc / name / "devices" / "active", active);
        write(dev / name, "");
    }

    PpdevBackend::Options options(bool faked = true) {
        PpdevBackend::Options o{proc.string(),
                                dev.string(),
                                std::chrono::milliseconds(100),
                                faked ? &fake : nullptr,
                                false,
                                StateRecords::Place{run.string(), {}, FixtureSystem::kLp}};
        o.system = &*system;
        return o;
    }
    RegisterPortIo open(bool faked = true) {
        return RegisterPortIo(std::make_unique<PpdevBackend>(options(faked)));
    }
};

class Records : public FakeMachine {
protected:
    void SetUp() override {
        FakeMachine::SetUp();
        addPort("parport0", "888\t0\n");
    }
    std::filesystem::path record() const { return run / "parport0"; }
    std::vector<FakeCalls::Call> since(std::size_t first) const {
        return {fake.calls.begin() + static_cast<std::ptrdiff_t>(first), fake.calls.end()};
    }
    std::vector<std::string> warnings(RegisterPortIo& io) { return io.Warnings(); }
};

} // namespace lpt::test
