/*
 * Tests a virtual parallel port whose state is a line of text in a file, so that VirtualBackend
 * objects given the same name act like programs sharing one port. The record parser and the name
 * check are tested directly, on plain strings. The fixture then gives each of its tests a private
 * directory, where backends made by `open` meet through the file. Without `share` a backend takes
 * the port at its first operation and keeps it until destroyed; with it, the caller claims and
 * releases. Further tests spoil the file or its directory and expect a PortError.
 */
#include "SharedVirtual.h"

#include "PortError.h"
#include "VirtualBackend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using lpt::PortBusy;
using lpt::PortError;
using lpt::VirtualBackend;
using lpt::sharedvirtual::Fitted;
namespace sv = lpt::sharedvirtual;
namespace fs = std::filesystem;

constexpr std::uint8_t kSelect = 0x10; // status bit 4, pin 13
constexpr std::uint8_t kBusy = 0x80;   // status bit 7, pin 11 inverted

// --- The record, as outside text ---------------------------------------

const std::string kWellFormed =
    "lpttest virtual 1: fitted loopback data 5A control 2C low 00001000 "
    "ack 1 pending 2 total 7 acks 0 printer 0C 0 -1 0 0 holder 150\n";

TEST(SharedVirtualRecord, ReadsWhatItWrites) {
    const auto state = sv::Parse(kWellFormed);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->fitted, Fitted::Loopback);
    EXPECT_EQ(state->data, 0x5A);
    EXPECT_EQ(state->control, 0x2C);
    // Bit n of the mask stands for pin n + 1: 0x1000 is bit 12, so pin 13 is the one held low.
    EXPECT_EQ(state->low, 0x1000u); // pin 13
    EXPECT_EQ(state->pending, 2u);
    EXPECT_EQ(state->total, 7u);
    EXPECT_EQ(state->holder, 150);
    // Formatting the parsed state must give the same bytes back. This catches a field that is
    // parsed but dropped or spelled differently when written.
    EXPECT_EQ(sv::Format(*state), kWellFormed);
}

struct BadRecord {
    const char* name;
    std::string from; // replaced in kWellFormed
    std::string to;
};

class SharedVirtualBadRecord : public testing::TestWithParam<BadRecord> {};

// Each case changes one spot of the good record, so a refusal can only come from that change. The
// ASSERT on `at` keeps a case whose `from` text is no longer in the record from passing by testing
// nothing.
TEST_P(SharedVirtualBadRecord, IsRefused) {
    std::string text = kWellFormed;
    const std::size_t at = text.find(GetParam().from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, GetParam().from.size(), GetParam().to);
    EXPECT_FALSE(sv::Parse(text)) << text;
}

// The numbers sit just outside what is taken. Control EC is 2C with bits 6 and 7 added, low
// 00000001 is pin 1, an output, and 4294967296 is 2^32, one more than 32 bits can count.
// LeadingZero, PlusSign and TwoBlanks would read as the same values to a lenient parser, but the
// record has just one spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVirtualBadRecord,
    testing::Values(
        BadRecord{"LowerCaseHex", "data 5A", "data 5a"}, BadRecord{"ShortHex", "data 5A", "data A"},
        BadRecord{"LeadingZero", "pending 2", "pending 02"},
        BadRecord{"PlusSign", "total 7", "total +7"}, BadRecord{"TwoBlanks", "ack 1", "ack  1"},
        BadRecord{"UnknownFitting", "loopback", "scanner"},
        BadRecord{"ControlBitsNoPortHas", "control 2C", "control EC"},
        BadRecord{"OutputPinHeldLow", "low 00001000", "low 00000001"},
        BadRecord{"FlagNotABit", "ack 1", "ack 2"},
        BadRecord{"TimeBeforeNone", "0C 0 -1", "0C 0 -2"},
        BadRecord{"NegativeHolder", "holder 150", "holder -1"},
        BadRecord{"HolderNoProcess", "holder 150", "holder 99999999999"},
        BadRecord{"CountTooBig", "pending 2", "pending 4294967296"},
        BadRecord{"MissingField", " acks 0", ""}, BadRecord{"Trailing", "150\n", "150 \n"},
        BadRecord{"NoNewline", "150\n", "150"},
        BadRecord{"OtherVersion", "virtual 1:", "virtual 2:"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    std::string text;
    bool taken;
};

class SharedVirtualName : public testing::TestWithParam<NameCase> {};

// NameProblem returns the complaint as text, so an empty answer means that the name is taken.
TEST_P(SharedVirtualName, IsCheckedBeforeItNamesAFile) {
    EXPECT_EQ(sv::NameProblem(GetParam().text).empty(), GetParam().taken) << GetParam().text;
}

// The limit is tested from both sides: kMaxName characters pass and one more fails. The names with
// a leading dot or a slash are refused because the name becomes part of a file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVirtualName,
    testing::Values(NameCase{"Word", "rig", true}, NameCase{"Punctuated", "bench-2_a.b", true},
                    NameCase{"Longest", std::string(sv::kMaxName, 'x'), true},
                    NameCase{"TooLong", std::string(sv::kMaxName + 1, 'x'), false},
                    NameCase{"Empty", "", false}, NameCase{"Hidden", ".rig", false},
                    NameCase{"Parent", "..", false}, NameCase{"Slash", "a/b", false},
                    NameCase{"Blank", "a b", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Ports in a directory of the test's own -----------------------------

class SharedVirtual : public testing::Test {
protected:
    // mkdtemp writes the unique suffix over the X's in place, so it needs the writable buffer, and
    // directory_ may only be copied afterwards. It makes the directory with mode 0700, which
    // matters here: one that others may write is refused.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "shared-virtual-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    // Ports are locals of the test bodies, so they are already destroyed when the directory goes.
    void TearDown() override { fs::remove_all(directory_); }

    // A program's port: it holds the port from its first operation on,
    // unless it `share`s it as the window does.
    std::unique_ptr<VirtualBackend> open(const std::string& name, Fitted fitted = Fitted::Nothing,
                                         bool share = false) {
        VirtualBackend::SharedPort port;
        port.name = name;
        port.share = share;
        port.directory = directory_;
        // With no time to wait, an operation on a held port throws PortBusy at once instead of
        // stalling the test.
        port.claimTimeout = std::chrono::milliseconds(0);
        return std::make_unique<VirtualBackend>(fitted, port);
    }
    // Must match the name the backend gives its file, since tests plant and inspect files under
    // this path before or behind a backend's back.
    std::string file(const std::string& name) const { return directory_ + "/virtual-" + name; }

    std::string directory_;
};

TEST_F(SharedVirtual, AnInputSetOutsideIsSeenByTheProgramThatHoldsThePort) {
    auto waiting = open("rig");
    auto outside = open("rig");
    // This read does two things: it shows Select high at the start and makes `waiting` the holder,
    // so that setInput below really meets a held port.
    EXPECT_NE(waiting->readStatus(0) & kSelect, 0);
    // The holder keeps the port; the device needs no claim.
    outside->setInput(0, 13, false);
    EXPECT_EQ(waiting->readStatus(0) & kSelect, 0);
    outside->setInput(0, 13, true);
    EXPECT_NE(waiting->readStatus(0) & kSelect, 0);
}

TEST_F(SharedVirtual, OutputsOutliveTheProgramThatWroteThem) {
    // The temporary backend dies at the end of this statement and lets the port go. The next
    // line's new object can therefore know A5 from the file alone.
    open("rig")->writeData(0, 0xA5);
    EXPECT_EQ(open("rig")->readData(0), 0xA5);
}

TEST_F(SharedVirtual, TwoNamesDoNotSeeEachOther) {
    auto a = open("a");
    auto b = open("b");
    a->writeData(0, 0x81);
    b->setInput(0, 13, false);
    // Data written under one name stays 0 under the other, and in the next line pin 13 pulled low
    // on b leaves a's Select high.
    EXPECT_EQ(b->readData(0), 0);
    EXPECT_NE(a->readStatus(0) & kSelect, 0);
}

TEST_F(SharedVirtual, AHeldPortIsRefusedNamingItsHolder) {
    auto holder = open("rig");
    // Opening alone does not take the port; this first operation does.
    holder->readStatus(0);
    auto other = open("rig");
    try {
        other->readStatus(0);
        FAIL() << "read a held port";
    } catch (const PortBusy& e) {
        EXPECT_NE(std::string(e.what()).find("held by another program"), std::string::npos)
            << e.what();
        // Both backends live in this process, so the holder that is named is the test's own pid.
        EXPECT_NE(e.holder().find("pid " + std::to_string(getpid())), std::string::npos)
            << e.holder();
    }
    auto window = open("rig", Fitted::Nothing, true);
    // A sharing port is refused too while another holds it. Once the holder is destroyed, the same
    // claim succeeds on the same object, so a refused claim leaves it usable.
    EXPECT_THROW(window->claim(0, lpt::RegisterBackend::Wait::Never), PortBusy);
    holder.reset();
    EXPECT_NO_THROW(window->claim(0, lpt::RegisterBackend::Wait::Never));
}

TEST_F(SharedVirtual, ABoundedClaimWaitsForTheHolderToLetGo) {
    auto holder = open("rig");
    holder->writeData(0, 0x0F);
    VirtualBackend::SharedPort port;
    port.name = "rig";
    port.directory = directory_;
    port.share = true;
    port.claimTimeout = std::chrono::hours(1); // ended by the holder, not by time
    VirtualBackend waiter(Fitted::Nothing, port);
    int waited = 0;
    // The backend calls this between its attempts. The third call destroys the holder, so the
    // claim must succeed after exactly three; a claim that missed the release would go on waiting
    // for up to the hour set above.
    waiter.whileWaiting([&] {
        if (++waited == 3)
            holder.reset();
    });
    waiter.claim(0, lpt::RegisterBackend::Wait::Bounded);
    EXPECT_EQ(waited, 3);
    EXPECT_EQ(waiter.readData(0), 0x0F);
}

TEST_F(SharedVirtual, APulseOnNAckFromOutsideInterruptsTheHolder) {
    auto holder = open("rig");
    // Takes the port as its first operation and empties the pending count, so that the 1 expected
    // below is the pulse alone.
    holder->takeInterrupts(0);
    auto outside = open("rig");
    outside->setInput(0, 10, false);
    outside->setInput(0, 10, true);
    // Low and then high again counts once, not once per edge. Taking the interrupts clears the
    // pending count, while the total on the next line keeps it.
    EXPECT_EQ(holder->takeInterrupts(0), 1u);
    EXPECT_EQ(holder->interruptTotal(0), 1u);
}

TEST_F(SharedVirtual, ThePrinterAnswersWhicheverProgramReads) {
    auto writer = open("lp", Fitted::Printer, true);
    writer->claim(0, lpt::RegisterBackend::Wait::Never);
    writer->writeData(0, 'A');
    // Bit 0 of the control register is inverted at the pin, so 0x0D, with that bit set, pulls
    // nStrobe low and hands over the byte.
    writer->writeControl(0, 0x0D); // nStrobe low
    // The reader claims with Wait::Never and would get PortBusy if the writer still held the port.
    writer->release(0);
    auto reader = open("lp", Fitted::Printer, true);
    reader->claim(0, lpt::RegisterBackend::Wait::Never);
    EXPECT_EQ(reader->readStatus(0) & kBusy, 0) << "Busy high, as the register reads it";
    ASSERT_NE(writer->printer(), nullptr);
    EXPECT_EQ(writer->printer()->received(), std::vector<std::uint8_t>{'A'});
}

struct Refusal {
    const char* name;
    Fitted fitted;
    int pin;
    std::uint8_t control; // written first
    std::string reason;
};

// Takes the parameter through WithParamInterface because SharedVirtual already brings the
// testing::Test base; TestWithParam would add a second one.
class SharedVirtualRefusal : public SharedVirtual, public testing::WithParamInterface<Refusal> {};

TEST_P(SharedVirtualRefusal, SaysWhyAndChangesNothing) {
    auto port = open("rig", GetParam().fitted);
    port->writeControl(0, GetParam().control);
    // Read after the control write and before the refused call, so the comparisons at the end show
    // what setInput alone did.
    const std::uint8_t status = port->readStatus(0);
    const std::uint8_t data = port->readData(0);
    try {
        port->setInput(0, GetParam().pin, false);
        FAIL() << "pin " << GetParam().pin << " set";
    } catch (const PortError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(port->readStatus(0), status);
    EXPECT_EQ(port->readData(0), data);
}

// Control 0x0C has bit 5 clear, so the port drives its data lines and pin 9 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVirtualRefusal,
    testing::Values(
        Refusal{"WiredByTheLoopbackPlug", Fitted::Loopback, 13, 0x0C,
                "Pin 13 (Select) is wired by the loopback plug to pin 3 (D1), which drives it"},
        Refusal{"DrivenByThePrinter", Fitted::Printer, 10, 0x0C, "driven by the printer"},
        Refusal{"ControlLine", Fitted::Nothing, 1, 0x0C, "is an output"},
        Refusal{"DataLineWhileOutput", Fitted::Nothing, 9, 0x0C, "is an output now"},
        Refusal{"Ground", Fitted::Nothing, 18, 0x0C, "carries no signal"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedVirtual, ADataLineIsSetWhileTheDataLinesAreInputs) {
    auto port = open("rig");
    // 0x2C is 0x0C with bit 5 (0x20) set, which turns the data lines into inputs. With D7 pulled
    // low the eight high lines read FF - 80 = 7F. Once bit 5 is cleared the port's own data byte,
    // still 0, is read again.
    port->writeControl(0, 0x2C);
    port->setInput(0, 9, false); // D7
    EXPECT_EQ(port->readData(0), 0x7F);
    port->writeControl(0, 0x0C);
    EXPECT_EQ(port->readData(0), 0x00) << "the port drives them again";
}

TEST_F(SharedVirtual, AnotherFittingIsRefused) {
    open("rig", Fitted::Loopback);
    try {
        // The fitting is kept in the file after the first backend has gone, and the constructor
        // itself refuses a different one, before any operation.
        open("rig", Fitted::Nothing);
        FAIL() << "opened with nothing fitted";
    } catch (const PortError& e) {
        EXPECT_NE(std::string(e.what()).find("has the loopback plug fitted: name it with "
                                             "--virtual=loopback"),
                  std::string::npos)
            << e.what();
    }
}

struct Planted {
    const char* name;
    std::function<void(const std::string& path)> plant;
    std::string reason;
};

class SharedVirtualPlanted : public SharedVirtual, public testing::WithParamInterface<Planted> {};

// The file is planted before the backend exists, so the refusal must come from the constructor.
TEST_P(SharedVirtualPlanted, IsNotBelieved) {
    GetParam().plant(file("rig"));
    try {
        open("rig");
        FAIL() << "used " << file("rig");
    } catch (const PortError& e) {
        // The reason has to match, not just the type: kWellFormed has a loopback plug while `open`
        // asks for nothing fitted, so a planted copy would also be refused for its fitting if the
        // file checks let it through.
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

// The mode given to ::open is cut down by the umask, so fchmod sets it again exactly; otherwise
// 0666 would commonly end up as 0644. A failed ASSERT leaves only this helper, not the test that
// called it.
void Write(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// OpenToOthers and the two links hold a well-formed record, so it is the kind of file that is
// refused, not its text. The Fifo has no writer, so an opening that waited for one would hang the
// test.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVirtualPlanted,
    testing::Values(Planted{"Garbage", [](const std::string& p) { Write(p, "rm -rf /\n", 0600); },
                            "holds no shared virtual port's state"},
                    Planted{"OpenToOthers",
                            [](const std::string& p) { Write(p, kWellFormed, 0666); },
                            "is not a file of yours alone"},
                    Planted{"SymbolicLink",
                            [](const std::string& p) {
                                Write(p + ".target", kWellFormed, 0600);
                                ASSERT_EQ(::symlink((p + ".target").c_str(), p.c_str()), 0);
                            },
                            "is a symbolic link"},
                    Planted{"HardLink",
                            [](const std::string& p) {
                                Write(p + ".other", kWellFormed, 0600);
                                ASSERT_EQ(::link((p + ".other").c_str(), p.c_str()), 0);
                            },
                            "2 links"},
                    Planted{"Fifo",
                            [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                            "is not a file of yours alone"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedVirtual, ADirectoryOthersMayWriteIsNotUsed) {
    ASSERT_EQ(::chmod(directory_.c_str(), 0777), 0);
    EXPECT_THROW(open("rig"), PortError);
}

TEST_F(SharedVirtual, AFileSpoiledWhileInUseIsSaid) {
    auto port = open("rig");
    // Overwrites the same file in place after it was accepted at opening. The error on the next
    // line shows that it is read and checked again at an operation.
    Write(file("rig"), "spoiled\n", 0600);
    EXPECT_THROW(port->readStatus(0), PortError);
}

TEST_F(SharedVirtual, TheFileIsTheUsersAlone) {
    // Creating the backend is enough to create the file, even though it is destroyed at once.
    open("rig");
    struct stat st {};
    ASSERT_EQ(::stat(file("rig").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(SharedVirtualPlace, WithoutARuntimeDirectoryTheUidNamesTheFallback) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the setenv and unsetenv calls below may invalidate the pointer getenv
    // returned.
    const std::string kept = before != nullptr ? before : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(sv::DefaultDirectory(), "/tmp/lpttest-" + std::to_string(::geteuid()));
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(sv::DefaultDirectory(), "/run/user/1000/lpttest");
    // The environment belongs to the whole process, so it is put back for later tests, with a
    // variable that was unset kept apart from one that was empty.
    if (before != nullptr)
        ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
