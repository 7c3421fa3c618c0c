/*
 * Runs register reads, writes, bit operations and shifts against a virtual port, and checks both
 * the values read back and the messages of refused calls. Tests on the shared fixture get a new
 * port, write a known value, run one operation and read the register again, so they don't depend
 * on the order they run in. The tables supply the values for the parameterised tests. Later tests
 * build the register layer on a fixed port list to see what the user is told when no port can be
 * used, and the last table follows a command line word to the port it opens.
 */
#include "RegisterPortIo.h"
#include "ListedPorts.h"
#include "MessageOf.h"
#include "PortChoice.h"
#include "PortError.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace lpt;
using lpt::test::ListedPorts;
using lpt::test::MessageOf;

namespace {

// Offsets 0, 1 and 2 from the base $378. The addresses next to them, $377 and $37B, serve below as
// ones that must be refused.
constexpr std::int32_t kData = 0x378, kStatus = 0x379, kControl = 0x37A;

// GoogleTest constructs the fixture anew for each test, so a value written in one test can't reach
// another.
class VirtualPort : public testing::Test {
protected:
    std::unique_ptr<PortIo> owned = OpenVirtualPort();
    // Must stay below owned: members are initialised in the order they are declared, and this one
    // dereferences the pointer.
    PortIo& io = *owned;
};

} // namespace

TEST_F(VirtualPort, StartsIdle) {
    EXPECT_EQ(io.IsDriverInstalled(), 1);
    EXPECT_EQ(io.PortIn(kData), 0);
    EXPECT_EQ(io.PortIn(kStatus), VirtualBackend::kIdleStatus);
    // The top two control bits read as one, so the expected value is the initial latch with 0xC0
    // added.
    EXPECT_EQ(io.PortIn(kControl), 0xC0 | VirtualBackend::kInitialControl);
    EXPECT_NE(io.DriverDetail().find("$0378"), std::string::npos);
}

TEST_F(VirtualPort, DataLatchesWhatIsWritten) {
    for (int v : {0, 1, 0x5A, 0x80, 255}) {
        io.PortOut(kData, v);
        EXPECT_EQ(io.PortIn(kData), v);
    }
}

TEST_F(VirtualPort, StateBelongsToOneObject) {
    io.PortOut(kData, 0x42);
    // The second port is a temporary that is gone by the next line. Its data reads 0 although io
    // holds 0x42, so the registers can't be shared between objects.
    EXPECT_EQ(OpenVirtualPort()->PortIn(kData), 0);
    EXPECT_EQ(io.PortIn(kData), 0x42);
}

struct BitCase {
    const char* op;
    std::int32_t before;
    std::int32_t bit;
    std::int32_t after;
};
// GoogleTest finds this through the argument's namespace, so it has to be declared in the same
// namespace as the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const BitCase& c, std::ostream* os) {
    *os << c.op << " bit " << c.bit << ": " << c.before << " -> " << c.after;
}

class BitOperation : public VirtualPort, public testing::WithParamInterface<BitCase> {};

TEST_P(BitOperation, ChangesOneBitOfTheRegister) {
    const BitCase& c = GetParam();
    io.PortOut(kData, c.before);
    const std::string op = c.op;
    // The comparison needs the std::string made above: comparing two const char pointers would
    // compare addresses. A word other than "set" or "clr" falls through to the inverting call, so
    // a misspelt table entry would run as "not".
    if (op == "set")
        io.SetPortBit(kData, c.bit);
    else if (op == "clr")
        io.ClrPortBit(kData, c.bit);
    else
        io.NotPortBit(kData, c.bit);
    EXPECT_EQ(io.PortIn(kData), c.after);
    // Reads the result a second time, bit by bit. For 0x5B, binary 0101 1011, bit 0 must give 1
    // and bit 2 must give 0.
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(io.GetPortBit(kData, b), (c.after >> b) & 1) << "bit " << b;
}

// Covers both end bits and the operations that change nothing, such as setting bit 3 of 0x08.
// Inverting is tried both ways: 0x5A has bit 0 clear and becomes 0x5B, and has bit 1 set and
// becomes 0x58.
INSTANTIATE_TEST_SUITE_P(
    Table, BitOperation,
    testing::Values(BitCase{"set", 0x00, 0, 0x01}, BitCase{"set", 0x00, 7, 0x80},
                    BitCase{"set", 0x08, 3, 0x08}, BitCase{"clr", 0xFF, 0, 0xFE},
                    BitCase{"clr", 0xFF, 7, 0x7F}, BitCase{"clr", 0x00, 4, 0x00},
                    BitCase{"not", 0x5A, 0, 0x5B}, BitCase{"not", 0x5A, 1, 0x58},
                    BitCase{"not", 0x80, 7, 0x00}));

struct ShiftCase {
    bool right;
    std::int32_t before;
    // Goes into the freed bit: 0 leaves it clear, while 1 and -1 both set it.
    std::int32_t fill;
    std::int32_t after;
};
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << (c.right ? "right" : "left") << " fill " << c.fill << ": " << c.before << " -> "
        << c.after;
}

class Shift : public VirtualPort, public testing::WithParamInterface<ShiftCase> {};

TEST_P(Shift, MovesOnePlaceAndFillsTheFreeEnd) {
    const ShiftCase& c = GetParam();
    io.PortOut(kData, c.before);
    if (c.right)
        io.RightPortShift(kData, c.fill);
    else
        io.LeftPortShift(kData, c.fill);
    EXPECT_EQ(io.PortIn(kData), c.after);
}

// Right with 0x81 and fill 1: the shift gives 0x40, and the fill adds 0x80 for 0xC0. Left with the
// same input: 0x102 is cut to eight bits, 0x02, and the fill makes it 0x03.
INSTANTIATE_TEST_SUITE_P(
    Table, Shift,
    testing::Values(ShiftCase{true, 0x02, 0, 0x01}, ShiftCase{true, 0x01, 0, 0x00},
                    ShiftCase{true, 0x00, -1, 0x80}, ShiftCase{true, 0x81, 1, 0xC0},
                    ShiftCase{false, 0x40, 0, 0x80}, ShiftCase{false, 0x80, 0, 0x00},
                    ShiftCase{false, 0x00, -1, 0x01}, ShiftCase{false, 0x81, 1, 0x03}));

struct Refusal {
    const char* name;
    // Must throw PortError. It gets the fixture's port by reference, so a write that slipped
    // through would show in the registers checked afterwards.
    std::function<void(PortIo&)> run;
    std::vector<std::string> says; // parts of the message
};
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class Refuses : public VirtualPort, public testing::WithParamInterface<Refusal> {};

// Both registers get values other than their idle ones first, so a refused call that still wrote
// something would be noticed. Control is written as 0x05 and read as 0xC5 because of its two fixed
// top bits.
TEST_P(Refuses, WithAMessageAndNoChange) {
    io.PortOut(kData, 0x5A);
    io.PortOut(kControl, 0x05);
    const std::string message = MessageOf<PortError>([&] { GetParam().run(io); });
    for (const std::string& part : GetParam().says)
        EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
    EXPECT_EQ(io.PortIn(kData), 0x5A);
    EXPECT_EQ(io.PortIn(kControl), 0xC5);
}

// Addresses are reported in hexadecimal as unsigned 32-bit numbers, which is why -1 is expected as
// $FFFFFFFF. Values and bit numbers appear in decimal with their sign.
INSTANTIATE_TEST_SUITE_P(
    Table, Refuses,
    testing::Values(
        Refusal{"unknown", [](PortIo& p) { p.PortOut(0x400, 1); }, {"$0400", "$0378", "$037A"}},
        Refusal{"below", [](PortIo& p) { p.PortIn(0x377); }, {"$0377"}},
        Refusal{"above", [](PortIo& p) { p.SetPortBit(0x37B, 0); }, {"$037B"}},
        Refusal{"negative", [](PortIo& p) { p.PortIn(-1); }, {"$FFFFFFFF"}},
        Refusal{"value 256", [](PortIo& p) { p.PortOut(kData, 256); }, {"256", "0 to 255"}},
        Refusal{"value -1", [](PortIo& p) { p.PortOut(kData, -1); }, {"-1", "0 to 255"}},
        Refusal{"control 256", [](PortIo& p) { p.PortOut(kControl, 256); }, {"256"}},
        Refusal{"bit 8", [](PortIo& p) { p.SetPortBit(kData, 8); }, {"Bit number 8", "0 to 7"}},
        Refusal{"bit -1", [](PortIo& p) { p.ClrPortBit(kData, -1); }, {"Bit number -1"}},
        Refusal{"not bit 8", [](PortIo& p) { p.NotPortBit(kData, 8); }, {"Bit number 8"}},
        Refusal{"get bit 8", [](PortIo& p) { p.GetPortBit(kData, 8); }, {"Bit number 8"}},
        Refusal{"status out", [](PortIo& p) { p.PortOut(kStatus, 0); }, {"$0379", "read-only"}},
        Refusal{"status set", [](PortIo& p) { p.SetPortBit(kStatus, 0); }, {"read-only"}},
        Refusal{"status clr", [](PortIo& p) { p.ClrPortBit(kStatus, 0); }, {"read-only"}},
        Refusal{"status not", [](PortIo& p) { p.NotPortBit(kStatus, 0); }, {"read-only"}},
        Refusal{"status shr", [](PortIo& p) { p.RightPortShift(kStatus, -1); }, {"read-only"}},
        Refusal{"status shl", [](PortIo& p) { p.LeftPortShift(kStatus, -1); }, {"read-only"}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, and the results
        // must differ within the suite: "bit 8" becomes bit_8 and "bit -1" becomes bit__1.
        std::string name = info.param.name;
        // The cast in the loop matters because isalnum is undefined for a negative char.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(VirtualPort, ControlKeepsSixBitsAndReadsTopTwoAsOne) {
    io.PortOut(kControl, 0x00);
    EXPECT_EQ(io.PortIn(kControl), 0xC0);
    io.PortOut(kControl, 0x3F);
    EXPECT_EQ(io.PortIn(kControl), 0xFF);
    // Writing only bits 6 and 7 leaves the six kept bits at zero. Setting bit 2 next therefore
    // gives 0x04, read as 0xC4.
    io.PortOut(kControl, 0xC0);
    EXPECT_EQ(io.PortIn(kControl), 0xC0);
    io.SetPortBit(kControl, 2);
    EXPECT_EQ(io.PortIn(kControl), 0xC4);
    EXPECT_EQ(io.GetPortBit(kControl, 7), 1);
}

TEST_F(VirtualPort, DirectionBitTurnsDataIntoFloatingInputs) {
    io.PortOut(kData, 0x12);
    io.SetPortBit(kControl, 5);
    // Bit 5 hides the data latch but doesn't clear it: 0x12 is back as soon as the bit is cleared.
    EXPECT_EQ(io.PortIn(kData), 0xFF);
    io.ClrPortBit(kControl, 5);
    EXPECT_EQ(io.PortIn(kData), 0x12);
}

namespace {

std::string portErrorOf(PortIo& io, std::int32_t address) {
    return MessageOf<PortError>([&] { io.PortIn(address); });
}

} // namespace

TEST(NoPort, DriverNotRunningAndTheReasonReachesTheUser) {
    RegisterPortIo io(std::make_unique<ListedPorts>(std::vector<PortInfo>{}));
    EXPECT_EQ(io.IsDriverInstalled(), 0);
    EXPECT_EQ(io.DriverDetail(), "Load the parport_pc module.");
    EXPECT_EQ(portErrorOf(io, kData), "There is no parallel port register at $0378: no parallel "
                                      "port was found. Load the parport_pc module.");
}

TEST(InaccessiblePort, ItsProblemIsTheError) {
    RegisterPortIo io(std::make_unique<ListedPorts>(std::vector<PortInfo>{
        PortInfo{"parport0", 0xD010, "/dev/parport0", false, "Join group lp."}}));
    EXPECT_EQ(io.IsDriverInstalled(), 0);
    EXPECT_EQ(io.DriverDetail(), "Join group lp.");
    // $D012 lies within this port, at its base plus 2, so the port's own problem is the whole
    // message. $378 belongs to no port, and there the message names the port that was found.
    EXPECT_EQ(portErrorOf(io, 0xD012), "Join group lp.");
    EXPECT_NE(portErrorOf(io, 0x378).find("parport0 at $D010"), std::string::npos);
}

// --virtual, as both programs read it.
struct VirtualOptionCase {
    const char* word;
    // Empty with refused false means that the word is a different option, which is not an error
    // here. Empty with refused true means a bad value for this one.
    std::optional<PortChoice> choice;
    bool refused; // with the one message both programs give
};
class VirtualOptions : public testing::TestWithParam<VirtualOptionCase> {};

TEST_P(VirtualOptions, AreReadOnceForBothPrograms) {
    const VirtualOption option = ParseVirtualOption(GetParam().word);
    EXPECT_EQ(option.choice, GetParam().choice);
    EXPECT_EQ(!option.error.empty(), GetParam().refused) << option.error;
    if (GetParam().refused) {
        EXPECT_TRUE(option.error.starts_with("'--virtual' takes no value")) << option.error;
    }
    // Nothing was chosen, so there is no port to open, and the dereference below would be
    // undefined.
    if (!option.choice)
        return;
    const OpenedPorts opened = OpenPorts(*option.choice, false);
    ASSERT_EQ(opened.io->Ports().size(), 1u);
    EXPECT_EQ(opened.io->Ports()[0].base, 0x378u);
    EXPECT_EQ(opened.printer != nullptr, *option.choice == PortChoice::Printer);
}

// Values are matched by case, so "Printer" is refused. "--virtuals" shares the prefix but is
// another word, so it gives neither a choice nor an error.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualOptions,
    testing::Values(VirtualOptionCase{"--virtual", PortChoice::Virtual, false},
                    VirtualOptionCase{"--virtual=loopback", PortChoice::Loopback, false},
                    VirtualOptionCase{"--virtual=printer", PortChoice::Printer, false},
                    VirtualOptionCase{"--virtual=", std::nullopt, true},
                    VirtualOptionCase{"--virtual=Printer", std::nullopt, true},
                    VirtualOptionCase{"--virtuals", std::nullopt, false},
                    VirtualOptionCase{"--timescale=1us", std::nullopt, false}));
