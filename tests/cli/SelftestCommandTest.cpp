// Ctrl-C during lptport's self-test, in-process: the signal arrives at a
// chosen moment of the run, as it cannot from outside a run this short.

#include "CommandTable.h"
#include "MessageOf.h"
#include "StopSignal.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace lpt;

namespace {

// The virtual port with the standard plug; SIGINT arrives while the status
// register is read for the `at`th time.
class InterruptedPort final : public LayeredBackend {
public:
    InterruptedPort(std::unique_ptr<VirtualBackend> port, int at)
        : LayeredBackend(std::move(port)), at_(at) {}
    int statusReads = 0;

    std::uint8_t readStatus(std::size_t p) override {
        if (++statusReads == at_)
            std::raise(SIGINT);
        return LayeredBackend::readStatus(p);
    }

private:
    int at_;
};

TEST(SelftestCommand, CtrlCStopsAtTheNextPatternAndPutsTheRegistersBack) {
    auto loopback = std::make_unique<VirtualBackend>(VirtualPlug::Loopback());
    const VirtualBackend& inner = *loopback;
    auto* port = new InterruptedPort(std::move(loopback), 3);
    RegisterPortIo io{std::unique_ptr<RegisterBackend>(port)};
    io.PortOut(0x378, 0xA5);
    io.PortOut(0x37A, 0x1B);
    // Caught for the whole run, as lptport does.
    const cli::StopSignal stop;
    testing::internal::CaptureStdout();
    EXPECT_EQ(test::MessageOf([&] { cli::FindCommand("selftest")->run(io, {"$378"}); }),
              "The self-test was stopped before its end; the port's registers are as they "
              "were before it");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(port->statusReads, 3);
    EXPECT_EQ(inner.latch(), 0xA5);
    EXPECT_EQ(io.PortIn(0x37A), 0xC0 | 0x1B);
}

} // namespace
