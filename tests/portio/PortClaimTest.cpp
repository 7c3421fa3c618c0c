// The port as ADDR names it, and the claim as an object whose life is the
// claim: what it claims, what it lets go, and what it leaves as it found.

#include "PortClaim.h"
#include "Address.h"
#include "ListedPorts.h"
#include "MessageOf.h"
#include "PortError.h"
#include "RegisterPortIo.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;
using lpt::test::ListedPorts;
using lpt::test::MessageOf;

namespace {

// Two ports, the second listed but not usable, shared: claims are counted.
std::unique_ptr<ListedPorts> TwoListed() {
    return std::make_unique<ListedPorts>(
        std::vector<PortInfo>{
            PortInfo{"parport0", 0x378, "/dev/parport0", true, "", 0},
            PortInfo{"parport1", 0xD010, "/dev/parport1", false, "Join group lp.", 13}},
        true);
}

struct ResolveCase {
    const char* text;
    // Passed on as the last argument of ResolvePort: true accepts a port that is listed but not
    // usable, false refuses it with that port's own problem.
    bool listed;
    std::optional<PortRegister> expected; // none: refused with `refusal` in its message
    const char* refusal = "";
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, GivesThePortAndRegisterOrSaysWhyNot) {
    const ResolveCase& c = GetParam();
    auto backend = TwoListed();
    // Taken before the move below: the unique_ptr is empty afterwards, but the object lives on
    // inside `io`, so its counters can still be read.
    ListedPorts& counts = *backend;
    RegisterPortIo io(std::move(backend));
    if (c.expected) {
        const PortRegister r = ResolvePort(io, c.text, c.listed);
        EXPECT_EQ(r.port, c.expected->port);
        EXPECT_EQ(r.base, c.expected->base);
        EXPECT_EQ(r.address, c.expected->address);
        EXPECT_EQ(r.reg, c.expected->reg);
    } else {
        EXPECT_NE(MessageOf([&] { ResolvePort(io, c.text, c.listed); }).find(c.refusal),
                  std::string::npos);
        // FindPort has no switch for listed ports: it gives nothing for $D012 too, whose port is
        // listed but not usable.
        EXPECT_EQ(FindPort(io, c.text), std::nullopt);
    }
    // Naming a port must not touch it, whether the address was accepted or refused.
    EXPECT_EQ(counts.claims, 0);
}

using connector::Register;
// The register is the distance from the base: decimal 890 is $37A, two above $378, so Control.
// Decimal 378 is $17A, which is no port, while the same digits read as hexadecimal are parport0's
// base; hence the hint.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Resolve,
    testing::Values(ResolveCase{"$378", false, PortRegister{0, 0x378, 0x378, Register::Data}},
                    ResolveCase{"$379", false, PortRegister{0, 0x378, 0x379, Register::Status}},
                    ResolveCase{"890", false, PortRegister{0, 0x378, 0x37A, Register::Control}},
                    ResolveCase{"0x37B", false, std::nullopt, "no parallel port register at $037B"},
                    // Digits that are a port only as hexadecimal get the hint.
                    ResolveCase{"378", false, std::nullopt, "did you mean $378?"},
                    // A listed port that cannot be used: its problem, unless any listed will do.
                    ResolveCase{"$D012", false, std::nullopt, "Join group lp."},
                    ResolveCase{"$D012", true, PortRegister{1, 0xD010, 0xD012, Register::Control}},
                    ResolveCase{"$400", true, std::nullopt, "Known ports: parport0 at $0378"},
                    ResolveCase{"$37G", false, std::nullopt, "$37G"}));

TEST(PortClaim, HoldsThePortForItsLifeOnly) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    {
        const PortClaim claim(backend, 0);
        EXPECT_TRUE(claim.holds());
        EXPECT_TRUE(backend.held[0]);
        EXPECT_EQ(backend.releases, 0);
    }
    EXPECT_FALSE(backend.held[0]);
    EXPECT_EQ(backend.claims, 1);
    EXPECT_EQ(backend.releases, 1);
}

// The flag is set by hand, so the claim count starts at 0. A claim object that finds the port held
// must report that it holds nothing, and its end must not release what somebody else claimed.
TEST(PortClaim, LeavesAPortClaimedAlreadyAsItFoundIt) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    backend.held[0] = true;
    {
        const PortClaim claim(backend, 0);
        EXPECT_FALSE(claim.holds());
    }
    EXPECT_TRUE(backend.held[0]);
    EXPECT_EQ(backend.claims + backend.releases, 0);
}

// The constructor throws, so no PortClaim exists and no destructor runs; a release here would let
// go of a claim that was never made.
TEST(PortClaim, AHeldPortIsAnErrorAndNothingIsLetGo) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    backend.busy = true;
    EXPECT_THROW(PortClaim(backend, 0, PortClaim::Wait::Never), PortBusy);
    EXPECT_EQ(backend.releases, 0);
}

TEST(PortClaim, AMovedClaimIsLetGoOnce) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    {
        std::vector<PortClaim> claims;
        claims.emplace_back(backend, 0);
        // Growing the vector builds the element anew in larger storage and destroys the old one.
        // The moved-from object must have given up its claim, or its destructor would release the
        // port while claims.front() still counts on it.
        claims.reserve(16); // moves it
        EXPECT_TRUE(claims.front().holds());
    }
    EXPECT_EQ(backend.releases, 1);
}

// Adopt takes over a port that is held already, without claiming it. The first block ends in a
// release; the second calls keep(), which gives up the duty to release, so the total stays at 1.
TEST(PortClaim, AnAdoptedClaimIsLetGoUnlessKept) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    backend.held[0] = true;
    { const PortClaim adopted = PortClaim::Adopt(backend, 0); }
    EXPECT_FALSE(backend.held[0]);
    // The first block's release cleared the flag, so the port has to be marked held again before
    // the second adoption.
    backend.held[0] = true;
    {
        PortClaim adopted = PortClaim::Adopt(backend, 0);
        adopted.keep();
    }
    EXPECT_TRUE(backend.held[0]);
    EXPECT_EQ(backend.releases, 1);
}

TEST(PortClaim, ReleasedEarlyIsNotLetGoAgain) {
    const std::unique_ptr<ListedPorts> owned = TwoListed();
    ListedPorts& backend = *owned;
    PortClaim claim(backend, 0);
    claim.release();
    EXPECT_FALSE(backend.held[0]);
    // The object remembers that it has let go: the second call must not reach the backend, where
    // it could drop a claim made by someone else since.
    claim.release();
    EXPECT_EQ(backend.releases, 1);
}

} // namespace
