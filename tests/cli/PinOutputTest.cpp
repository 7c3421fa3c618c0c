// The lines of pins and read, from a port as it reads.

#include "PinOutput.h"

#include "RegisterPortIo.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

namespace {

using lpt::connector::FindPin;

TEST(PinsOnVirtualPort, LinesOfAFreshPort) {
    const auto io = lpt::OpenVirtualPort();
    // Any register's address will do: $37A is the control register, base + 2, and the snapshot
    // still starts at $378.
    const lpt::pins::Snapshot port = lpt::pins::ReadPort(*io, "$37A");
    EXPECT_EQ(port.base, 0x378);
    EXPECT_EQ(lpt::cli::PinLine(*FindPin(1), port), "1\tnStrobe\t$037A\t0\tout\thigh");
    EXPECT_EQ(lpt::cli::PinLine(*FindPin(9), port), "9\tD7\t$0378\t7\tout\tlow");
    EXPECT_EQ(lpt::cli::PinLine(*FindPin(11), port), "11\tBusy\t$0379\t7\tin\thigh");
    EXPECT_EQ(lpt::cli::PinLine(*FindPin(17), port), "17\tnSelectIn\t$037A\t3\tout\tlow");
    // Control bit 5 turns the data pins into inputs, so D0, no longer driven low, is listed as
    // "in" and high.
    io->SetPortBit(0x37A, 5);
    // 888 is $378 in decimal.
    EXPECT_EQ(lpt::cli::PinLine(*FindPin(2), lpt::pins::ReadPort(*io, "888")),
              "2\tD0\t$0378\t0\tin\thigh");
}

} // namespace
