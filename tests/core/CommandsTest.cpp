/*
 * Feeds field texts to the functions of lpt::command and looks at what reaches a RecordingPort,
 * which notes port calls, answers with a preset value or refuses with a preset message. A table
 * wraps eight commands in one signature, so the checks on conversion order and on errors run over
 * the same list. The other suites call a single function and compare the text it returns for a
 * given register value or driver result. Tests refer to table entries by index, so the table's
 * order is part of the test data.
 */
#include "Commands.h"
#include "Conversions.h"
#include "MessageOf.h"
#include "RecordingPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lpt;

namespace {

using lpt::test::MessageOf;
using lpt::test::RecordingPort;

// A command with its two possible field texts: the port and one other.
using Run = std::function<void(PortIo&, const std::string& port, const std::string& other)>;

// One table entry. Commands without a second field ignore the other text, and results are dropped,
// so these entries serve to check calls and errors only.
struct Command {
    const char* name;
    Run run;
    bool readsOther; // a bit or data field, converted before the port
};

// The order matters: CallCase rows name a command by its index here, and EveryCommand runs over 0
// to 7. A new entry belongs at the end, with that range widened. Being a local static, the list is
// built on first use, whatever the order in which globals are initialised.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {"Data naar Poort", [](PortIo& io, auto& p, auto& o) { command::DataNaarPoort(io, p, o); },
         false},
        {"Set Bit", [](PortIo& io, auto& p, auto& o) { command::SetBit(io, p, o); }, true},
        {"Clr Bit", [](PortIo& io, auto& p, auto& o) { command::ClrBit(io, p, o); }, true},
        {"NotPortBit", [](PortIo& io, auto& p, auto& o) { command::NotPortBit(io, p, o); }, true},
        {"GetPortBit", [](PortIo& io, auto& p, auto& o) { command::GetPortBit(io, p, o); }, true},
        {"RightPortShift", [](PortIo& io, auto& p, auto&) { command::RightPortShift(io, p); },
         false},
        {"LeftPortShift", [](PortIo& io, auto& p, auto&) { command::LeftPortShift(io, p); }, false},
        {"Poort Uitlezen", [](PortIo& io, auto& p, auto&) { command::PoortUitlezen(io, p); },
         false},
    };
    return all;
}

} // namespace

// An index into commands(), the two field texts, and the one call expected in RecordingPort's
// notation.
struct CallCase {
    std::size_t command;
    std::string port;
    std::string other;
    std::string call;
};
void PrintTo(const CallCase& c, std::ostream* os) {
    *os << commands()[c.command].name << " \"" << c.port << "\" \"" << c.other << "\" -> "
        << c.call;
}

class CommandCalls : public testing::TestWithParam<CallCase> {};

// Comparing the whole list of calls, not just looking for one, also catches a second operation on
// the port.
TEST_P(CommandCalls, ExactlyOneOperationWithTheFieldValues) {
    const CallCase& c = GetParam();
    RecordingPort io;
    commands()[c.command].run(io, c.port, c.other);
    EXPECT_EQ(io.calls, std::vector<std::string>{c.call}) << commands()[c.command].name;
}

// Data is read as binary digits: 11111111 gives 255, and nine digits give 256, which is passed on
// without being cut to a byte. Empty text and "x" give 0 instead of an error. Bit numbers 9 and -1
// also reach the port unchanged, so the commands themselves do no range check. Both shifts pass -1
// as their second argument.
INSTANTIATE_TEST_SUITE_P(Fields, CommandCalls,
                         testing::Values(CallCase{0, "$378", "00000000", "PortOut(888,0)"},
                                         CallCase{0, "$378", "11111111", "PortOut(888,255)"},
                                         CallCase{0, "$378", "100000000", "PortOut(888,256)"},
                                         CallCase{0, "$378", "", "PortOut(888,0)"},
                                         CallCase{0, "888", "x", "PortOut(888,0)"},
                                         CallCase{1, "0x378", "3", "SetPortBit(888,3)"},
                                         CallCase{1, "$378", "9", "SetPortBit(888,9)"},
                                         CallCase{1, "$378", "-1", "SetPortBit(888,-1)"},
                                         CallCase{2, "888", "7", "ClrPortBit(888,7)"},
                                         CallCase{3, "$37A", "$5", "NotPortBit(890,5)"},
                                         CallCase{4, "$379", "6", "GetPortBit(889,6)"},
                                         CallCase{5, "888", "ignored", "RightPortShift(888,-1)"},
                                         CallCase{6, "0x378", "ignored", "LeftPortShift(888,-1)"},
                                         CallCase{7, "$378", "ignored", "PortIn(888)"}));

class EveryCommand : public testing::TestWithParam<std::size_t> {};

// The trailing space makes the port text invalid, while "0" is valid as a bit and as data, so the
// error can only come from the port field.
TEST_P(EveryCommand, BadPortTextStopsBeforeThePort) {
    RecordingPort io;
    const Command& c = commands()[GetParam()];
    EXPECT_EQ(MessageOf([&] { c.run(io, "$378 ", "0"); }), "'$378 ' is not a valid integer value");
    EXPECT_TRUE(io.calls.empty());
}

// Both texts are bad, so the one named in the message was converted first. Data naar Poort counts
// as not reading the other field, because bad data gives it no error and only the port text can
// fail.
TEST_P(EveryCommand, BitFieldIsReadBeforeThePort) {
    RecordingPort io;
    const Command& c = commands()[GetParam()];
    const std::string expected =
        c.readsOther ? "'a' is not a valid integer value" : "'b' is not a valid integer value";
    EXPECT_EQ(MessageOf([&] { c.run(io, "b", "a"); }), expected);
    EXPECT_TRUE(io.calls.empty());
}

// Both fields are valid here, so the message comes from the port itself and must pass through the
// command unchanged.
TEST_P(EveryCommand, PortErrorGoesUp) {
    RecordingPort io;
    io.refusal = "port refused";
    EXPECT_EQ(MessageOf([&] { commands()[GetParam()].run(io, "$378", "0"); }), "port refused");
}

// The end is exclusive and must equal the table's size: a smaller one would silently leave out
// commands, a larger one would index past the vector.
INSTANTIATE_TEST_SUITE_P(All, EveryCommand, testing::Range<std::size_t>(0, 8));

// Here port is the value that the port returns, not its address.
struct ReadCase {
    std::int32_t port;
    std::string decimal;
    std::string binary;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.port << " -> " << c.decimal << ' ' << c.binary;
}

class PoortUitlezenShows : public testing::TestWithParam<ReadCase> {};

TEST_P(PoortUitlezenShows, OneReadingBothWays) {
    RecordingPort io;
    io.value = GetParam().port;
    const command::Reading r = command::PoortUitlezen(io, "$378");
    EXPECT_EQ(r.decimal, GetParam().decimal);
    EXPECT_EQ(r.binary, GetParam().binary);
    EXPECT_EQ(io.calls.size(), 1u); // a second read could disagree or clear a pending ack
}

// 90 is 64 + 16 + 8 + 2, hence 01011010. Only the low byte is shown, in both forms: 0x15A loses
// its upper bit and gives 90 again, and -1 gives 255.
INSTANTIATE_TEST_SUITE_P(Values, PoortUitlezenShows,
                         testing::Values(ReadCase{90, "90", "01011010"},
                                         ReadCase{0, "0", "00000000"},
                                         ReadCase{255, "255", "11111111"},
                                         ReadCase{0x15A, "90", "01011010"},
                                         ReadCase{-1, "255", "11111111"}));

// The bit is kept as field text, so that a prefixed form such as "$7" is covered too.
struct BitCase {
    std::int32_t value; // the register
    const char* bit;
    const char* shown;
};
void PrintTo(const BitCase& c, std::ostream* os) {
    *os << "bit " << c.bit << " of " << c.value << " -> " << c.shown;
}

class GetPortBitCommand : public testing::TestWithParam<BitCase> {};

// The register holds other ones and zeros around the bit, so asking for the
// wrong bit shows.
TEST_P(GetPortBitCommand, ShowsTheBitAskedFor) {
    RecordingPort io;
    io.value = GetParam().value;
    EXPECT_EQ(command::GetPortBit(io, "$378", GetParam().bit), GetParam().shown);
}

// The rows come in pairs: 0x04 has only bit 2 set and 0xFB has every bit but that one, so reading
// a neighbouring bit gives the wrong digit in both.
INSTANTIATE_TEST_SUITE_P(Bits, GetPortBitCommand,
                         testing::Values(BitCase{0x04, "2", "1"}, BitCase{0xFB, "2", "0"},
                                         BitCase{0x01, "0", "1"}, BitCase{0xFE, "0", "0"},
                                         BitCase{0x80, "$7", "1"}, BitCase{0x7F, "7", "0"}),
                         [](const auto& info) {
                             // A test name may not contain '$', so it is removed: value 0x80 with
                             // bit "$7" becomes Bit7Of128. The value keeps this apart from
                             // Bit7Of127.
                             std::string bit = info.param.bit;
                             std::erase(bit, '$');
                             return "Bit" + bit + "Of" + std::to_string(info.param.value);
                         });

class DriverStatusReads : public testing::TestWithParam<std::pair<std::int32_t, const char*>> {};

// The driver is asked exactly once, and no port operation is made to find out.
TEST_P(DriverStatusReads, LowByteDecides) {
    RecordingPort io;
    io.driver = GetParam().first;
    EXPECT_EQ(command::DriverStatus(io), GetParam().second);
    EXPECT_EQ(io.driverChecks, 1);
    EXPECT_TRUE(io.calls.empty());
}

// 0x100 is not zero but its low byte is, so it counts as not running; -1 and 0x80 have a low byte
// other than 0 and count as running.
INSTANTIATE_TEST_SUITE_P(Results, DriverStatusReads,
                         testing::Values(std::pair{1, "Driver Running"},
                                         std::pair{-1, "Driver Running"},
                                         std::pair{0x80, "Driver Running"},
                                         std::pair{0, "Driver Error (not Running)"},
                                         std::pair{0x100, "Driver Error (not Running)"}));
