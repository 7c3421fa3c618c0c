// The port's state kept between programs: the record's text, where it goes,
// when it is written and restored, and when it is not trusted.

#include "StateRecord.h"
#include "DrivenClock.h"
#include "FakeMachine.h"
#include "MessageOf.h"
#include "PortError.h"
#include "RegisterPortIo.h"
#include "Sampler.h"
#include "TextSinks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lpt;
using lpt::test::CodeOf;
using lpt::test::FakeCalls;
using lpt::test::FakeMachine;
using lpt::test::FixtureSystem;
using lpt::test::MessageOf;
using lpt::test::Never;
using lpt::test::ReadFile;
using lpt::test::Record;
using lpt::test::Records;
namespace fs = std::filesystem;

// --- The port's state between programs ----------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    // Unset where the text must be refused.
    std::optional<staterecord::Content> content;
};
// GoogleTest finds this overload by the parameter's type and prints the case's name in failures
// instead of a dump of its bytes. The other case types below have one for the same reason.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}
class RecordText : public testing::TestWithParam<ParseCase> {};

// Comparing optionals covers both outcomes at once: a refused text must give no content, and an
// accepted one the right content. Formatting it back must then give the very text that was parsed,
// so one state cannot have two spellings.
TEST_P(RecordText, IsTakenOnlyInItsOneSpelling) {
    EXPECT_EQ(staterecord::Parse(GetParam().text), GetParam().content);
    if (GetParam().content) {
        EXPECT_EQ(staterecord::Format(*GetParam().content), GetParam().text);
    }
}

// The base has at least four hex digits and at most eight, and no nought in front beyond four:
// 0378 and 1D010 are taken, 0D010 and the nine digits of 10000000F are not. In the control byte
// bits 0 to 3 and bit 5 may be set. 1E is 0E with bit 4, the interrupt enable, and CE is 0E with
// the unused bits 6 and 7, so both are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordText,
    testing::Values(
        ParseCase{"Lines", "lpttest state 1: base 0378 control 0E\n", {{0x378, 0x0E}}},
        ParseCase{"LinesAndDirection", "lpttest state 1: base D010 control 2F\n", {{0xD010, 0x2F}}},
        ParseCase{"InterruptEnableIsNotKept", "lpttest state 1: base 0378 control 1E\n", {}},
        ParseCase{"UnusedBits", "lpttest state 1: base 0378 control CE\n", {}},
        ParseCase{"LowerCase", "lpttest state 1: base d010 control 0e\n", {}},
        ParseCase{"NoNewline", "lpttest state 1: base 0378 control 0E", {}},
        ParseCase{"Longer", "lpttest state 1: base 0378 control 0E\n\n", {}},
        ParseCase{"OtherVersion", "lpttest state 2: base 0378 control 0E\n", {}},
        ParseCase{"Sign", "lpttest state 1: base +378 control 0E\n", {}},
        ParseCase{"BaseAboveFFFF", "lpttest state 1: base 1D010 control 0E\n", {{0x1D010, 0x0E}}},
        ParseCase{
            "LargestBase", "lpttest state 1: base FFFFFFF0 control 0E\n", {{0xFFFFFFF0, 0x0E}}},
        ParseCase{"NoughtBeyondFourDigits", "lpttest state 1: base 0D010 control 0E\n", {}},
        ParseCase{"NineDigits", "lpttest state 1: base 10000000F control 0E\n", {}},
        ParseCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StoreCase {
    const char* name;
    std::vector<std::int32_t> writes; // to the control register, in order
    unsigned long failing;            // the request that fails for the last write; 0: none
    // What the record must hold at the end; unset if no file may exist at all.
    std::optional<std::uint8_t> recorded;
};
void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.name;
}
class Storing : public Records, public testing::WithParamInterface<StoreCase> {};

// Runs the writes against the fake driver and then looks at the directory itself, so what counts
// is what another program would find there.
TEST_P(Storing, AControlWriteIsRecordedAndAFailedOneIsNot) {
    const StoreCase& c = GetParam();
    RegisterPortIo io = open();
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        // The error is armed just before the last write, so the earlier ones succeed and leave a
        // record that the failed one must not change.
        if (i + 1 == c.writes.size() && c.failing != 0)
            fake.ioctlError[c.failing] = EIO;
        try {
            io.PortOut(0x37A, c.writes[i]);
        } catch (const PortError&) {
            // A PortError is right only in a case that asked for a failure; otherwise it fails the
            // test here.
            EXPECT_NE(c.failing, 0u) << "write " << i;
        }
    }
    if (!c.recorded) {
        EXPECT_FALSE(fs::exists(record()));
        return;
    }
    EXPECT_EQ(ReadFile(record()), Record(0x378, *c.recorded));
    // Group lp must be able to write the record too, so that its members can carry on from each
    // other. The mask drops the set-id and sticky bits from the comparison.
    EXPECT_EQ(fs::status(record()).permissions() & fs::perms::all, fs::perms(0660));
    // The record must be the only entry in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(run), {}), 1) << "a temporary file is left";
    EXPECT_TRUE(warnings(io).empty());
}

// 3B loses bit 4 and is recorded as 2B. Going from 0E to 23 takes two requests, PPDATADIR for bit
// 5 and PPWCONTROL for the lines. If either fails the record stays at 0E, even when the direction
// has already been changed.
INSTANTIATE_TEST_SUITE_P(
    Table, Storing,
    testing::Values(StoreCase{"Lines", {0x0E}, 0, 0x0E},
                    StoreCase{"DirectionAndLinesNotInterruptEnable", {0x3B}, 0, 0x2B},
                    StoreCase{"TheLastOne", {0x2B, 0x01}, 0, 0x01},
                    StoreCase{"FailedFirstWrite", {0x0E}, PPWCONTROL, std::nullopt},
                    StoreCase{"FailedLines", {0x0E, 0x03}, PPWCONTROL, 0x0E},
                    StoreCase{"FailedDirection", {0x0E, 0x23}, PPDATADIR, 0x0E},
                    StoreCase{"LinesFailedAfterDirection", {0x0E, 0x23}, PPWCONTROL, 0x0E}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestoreCase {
    const char* name;
    std::uint8_t recorded;
    std::vector<FakeCalls::Call> afterClaim; // up to the first read
    // The recorded byte with bits 6 and 7 read as ones: 0A gives CA, and 2E gives EE.
    std::int32_t reads;                      // the control register
};
void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}
class Restoring : public Records, public testing::WithParamInterface<RestoreCase> {};

// Compares the complete list of driver requests, so a read that slipped in between the claim and
// the restoring writes would show up as an extra or misplaced entry.
TEST_P(Restoring, TheRecordIsTheFirstWriteAfterEachClaimBeforeAnyRead) {
    const RestoreCase& c = GetParam();
    std::ofstream(record()) << Record(0x378, c.recorded);
    // A port that is not shared is claimed once, in the constructor, and keeps the claim; a shared
    // one claims and releases around the reading. Where the restoring writes appear in the log
    // differs accordingly.
    for (const bool share : {false, true}) {
        SCOPED_TRACE(share ? "window" : "lptport");
        auto o = options();
        o.share = share;
        RegisterPortIo io(std::make_unique<PpdevBackend>(o));
        // Splits the log: requests before this index came from the constructor, those after it
        // from the reading.
        const std::size_t before = fake.calls.size();
        EXPECT_EQ(io.PortIn(0x37A), c.reads);
        // For the window the list becomes PPCLAIM, the restoring writes, PPRCONTROL, PPRELEASE.
        // For the other port it starts as the restoring writes and PPRCONTROL.
        std::vector<FakeCalls::Call> expected = c.afterClaim;
        if (share)
            expected.insert(expected.begin(), {"parport0", PPCLAIM, -1});
        expected.push_back({"parport0", PPRCONTROL, -1});
        if (share)
            expected.push_back({"parport0", PPRELEASE, -1});
        if (!share) {
            // Claimed at start: the writes came right after that claim.
            std::vector<FakeCalls::Call> start(fake.calls.begin(),
                                               fake.calls.begin() + static_cast<long>(before));
            std::vector<FakeCalls::Call> tail = c.afterClaim;
            tail.insert(tail.begin(), {"parport0", PPCLAIM, -1});
            EXPECT_EQ(start, tail);
            // The restoring writes were already checked as part of the start, so the reading
            // itself may consist of PPRCONTROL alone. A second restore under the same claim would
            // fail here.
            expected.erase(expected.begin(),
                           expected.begin() + static_cast<long>(c.afterClaim.size()));
        }
        EXPECT_EQ(since(before), expected);
        // The driver keeps the four lines and the direction apart, so 2E must arrive as control 0E
        // and reverse 1.
        EXPECT_EQ(fake.control, c.recorded & 0x0F);
        EXPECT_EQ(fake.reverse, (c.recorded & 0x20) != 0 ? 1 : 0);
        EXPECT_TRUE(io.Warnings().empty());
    }
}

// 0C is the state the fake driver resets to, yet it must still be written: the restore may not be
// skipped because the value looks unchanged. With 2E the data lines become inputs before the
// control lines are set.
INSTANTIATE_TEST_SUITE_P(
    Table, Restoring,
    testing::Values(RestoreCase{"Lines", 0x0A, {{"parport0", PPWCONTROL, 0x0A}}, 0xCA},
                    RestoreCase{
                        "TheKernelsValueAgain", 0x0C, {{"parport0", PPWCONTROL, 0x0C}}, 0xCC},
                    RestoreCase{"InputsFirstThenLines",
                                0x2E,
                                {{"parport0", PPDATADIR, 1}, {"parport0", PPWCONTROL, 0x0E}},
                                0xEE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Records, NoRecordLeavesTheKernelsStateAndTheWindowsClaimsFollowOtherPrograms) {
    auto o = options();
    o.share = true;
    RegisterPortIo window(std::make_unique<PpdevBackend>(o));
    // CC is the kernel's own 0C with bits 6 and 7 read as ones, so nothing was restored.
    EXPECT_EQ(window.PortIn(0x37A), 0xCC);
    {
        // Another of our programs, between two of the window's readings.
        RegisterPortIo other = open();
        other.PortOut(0x37A, 0x25);
    }
    const std::size_t before = fake.calls.size();
    EXPECT_EQ(window.PortIn(0x37A), 0xE5);
    // Entry 0 is the window's claim. Entry 1 being the direction shows that the new record was
    // applied before the reading, although the window was opened when there was none.
    EXPECT_EQ(since(before).at(1), (FakeCalls::Call{"parport0", PPDATADIR, 1}));
}

struct DistrustCase {
    const char* name;
    std::function<void(Records&)> make; // puts the untrusted record in place
    const char* says;
};
void PrintTo(const DistrustCase& c, std::ostream* out) {
    *out << c.name;
}
// The cases are lambdas outside any fixture and get a Records&. They cast it to this class to
// reach the fixture through its public members, which is valid because the test passes its own
// *this.
class Untrusted : public Records, public testing::WithParamInterface<DistrustCase> {
public:
    void put(const std::string& text) { std::ofstream(record()) << text; }
    FixtureSystem& machine() { return *system; }
    fs::path place() const { return run; }
};

TEST_P(Untrusted, IsRefusedWithOneWarningAndReplacedByTheNextControlWrite) {
    // The good record that the symbolic link leads to. Its 2E differs from the kernel's state in
    // both lines and direction, so following the link could not go unnoticed.
    const fs::path target = root / "elsewhere";
    std::ofstream(target) << Record(0x378, 0x2E);
    GetParam().make(*this);
    RegisterPortIo io = open();
    io.PortIn(0x37A);
    io.PortIn(0x378);
    const std::vector<unsigned long> requests = fake.requests();
    // The claim and the two readings, with no PPDATADIR or PPWCONTROL between them: nothing was
    // restored.
    EXPECT_EQ(requests, (std::vector<unsigned long>{PPCLAIM, PPRCONTROL, PPRDATA}));
    EXPECT_EQ(fake.control, 0x0C);
    EXPECT_EQ(fake.reverse, 0);
    // Opening and reading twice gives one warning, not one per access.
    ASSERT_EQ(io.Warnings().size(), 1u);
    const std::string warning = io.Warnings()[0];
    EXPECT_NE(warning.find(GetParam().says), std::string::npos) << warning;
    EXPECT_NE(warning.find("not applied"), std::string::npos) << warning;

    // Drops the owner and mode the case invented for the name "parport0"; otherwise the file that
    // the next write makes would be judged by them too.
    system->owners.clear();
    io.PortOut(0x37A, 0x04);
    // The record is replaced, not written through, so a link must be gone and a plain file stand
    // in its place.
    EXPECT_FALSE(fs::is_symlink(record()));
    EXPECT_EQ(ReadFile(record()), Record(0x378, 0x04));
    EXPECT_EQ(ReadFile(target), Record(0x378, 0x2E)) << "written through a link";
    EXPECT_EQ(io.Warnings().size(), 1u);
}

// Apart from WrongSize, WrongContent and Fifo the cases use a well-formed record, so it is where
// the file lies, whose it is or which port it names that must be noticed.
INSTANTIATE_TEST_SUITE_P(
    Table, Untrusted,
    testing::Values(
        DistrustCase{"SymbolicLink",
                     [](Records& r) {
                         // A relative link is resolved from the directory that holds it, hence the
                         // step up to reach `elsewhere`.
                         fs::create_symlink("../elsewhere",
                                            static_cast<Untrusted&>(r).place() / "parport0");
                     },
                     "is a symbolic link"},
        DistrustCase{
            "WrongSize",
            [](Records& r) { static_cast<Untrusted&>(r).put(Record(0x378, 0x2E) + "\n\n\n\n\n"); },
            "wrong size"},
        DistrustCase{"WrongContent",
                     [](Records& r) {
                         // Just as long as a good record, so the size check passes and the text
                         // itself must be refused: 3E has the interrupt enable bit, 10, set.
                         static_cast<Untrusted&>(r).put("lpttest state 1: base 0378 control 3E\n");
                     },
                     "not a record"},
        DistrustCase{"AnotherPort",
                     [](Records& r) { static_cast<Untrusted&>(r).put(Record(0x278, 0x2E)); },
                     "another port (at $0278"},
        DistrustCase{"AnyoneMayWrite",
                     [](Records& r) {
                         auto& u = static_cast<Untrusted&>(r);
                         u.put(Record(0x378, 0x2E));
                         // Owner, group and mode as the fixture reports them for this name. The
                         // tests need not run as root to show a file owned by somebody else.
                         u.machine().owners["parport0"] = {0, FixtureSystem::kLp, 0666};
                     },
                     "anyone may write"},
        DistrustCase{"AnotherGroupMayWrite",
                     [](Records& r) {
                         auto& u = static_cast<Untrusted&>(r);
                         u.put(Record(0x378, 0x2E));
                         u.machine().owners["parport0"] = {0, 100, 0660};
                     },
                     "group other than lp"},
        DistrustCase{"OwnerOutsideGroupLp",
                     [](Records& r) {
                         auto& u = static_cast<Untrusted&>(r);
                         u.put(Record(0x378, 0x2E));
                         // With 0640 neither the group nor others may write, which leaves the
                         // owner as the one ground for refusal.
                         u.machine().owners["parport0"] = {1000, FixtureSystem::kLp, 0640};
                     },
                     "neither root nor a member of group lp"},
        // Opened without waiting for a writer.
        DistrustCase{"Fifo",
                     [](Records& r) {
                         ASSERT_EQ(mkfifo((static_cast<Untrusted&>(r).place() / "parport0").c_str(),
                                          0660),
                                   0);
                     },
                     "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Records, AMemberOfGroupLpContinuesWhereRootLeftOff) {
    std::ofstream(record()) << Record(0x378, 0x0A);
    system->owners["parport0"] = {1001, FixtureSystem::kLp, 0660};
    // The difference from the OwnerOutsideGroupLp case above: the same kind of owner is accepted
    // once listed as a member.
    system->lpMembers = {1001};
    RegisterPortIo io = open();
    EXPECT_EQ(io.PortIn(0x37A), 0xCA);
    EXPECT_TRUE(io.Warnings().empty());
}

TEST_F(Records, ADirectoryOthersMayWriteIsNotUsed) {
    std::ofstream(record()) << Record(0x378, 0x0A);
    // The record inside is good and would read as CA. In a directory open to everyone it can be
    // swapped at will, so the directory alone decides.
    system->owners["run"] = {1000, 1000, 02777};
    RegisterPortIo io = open();
    EXPECT_EQ(io.PortIn(0x37A), 0xCC);
    io.PortOut(0x37A, 0x04);
    // The write reaches the port but not the file: the old 0A is neither replaced nor removed.
    EXPECT_EQ(ReadFile(record()), Record(0x378, 0x0A));
    // Refused for reading and again for writing, yet mentioned once.
    ASSERT_EQ(io.Warnings().size(), 1u);
    EXPECT_NE(io.Warnings()[0].find("is not used"), std::string::npos) << io.Warnings()[0];
    EXPECT_NE(io.DriverDetail().find("not kept between programs"), std::string::npos);
}

struct PlaceCase {
    const char* name;
    // Whether the shared directory exists.
    bool shared;
    // Whether a directory of the user's own is given as the second choice.
    bool user;
    const char* says; // in DriverDetail; empty: nothing beyond the port
};
void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}
class Places : public Records, public testing::WithParamInterface<PlaceCase> {};

TEST_P(Places, StatusSaysWhoseStateIsKeptAndTheRecordGoesThere) {
    const PlaceCase& c = GetParam();
    system->user = 1000; // root would make the shared directory at the first write
    if (!c.shared)
        fs::remove(run);
    const fs::path user = root / "user" / "lpttest";
    // Makes the parent only. The directory `lpttest` itself has to appear with the first record,
    // as the check of `where` shows in the UsersOwn case.
    fs::create_directories(user.parent_path());
    system->owners["lpttest"] = {geteuid(), getegid(), 0700};
    auto o = options();
    // An empty path stands for having no directory of the user's own.
    o.records.user = c.user ? user.string() : std::string{};
    RegisterPortIo io(std::make_unique<PpdevBackend>(o));
    const std::string detail = io.DriverDetail();
    EXPECT_TRUE(detail.starts_with("Port in use: parport0 at $0378")) << detail;
    if (std::string(c.says).empty()) {
        // The text must stop right after the device's path, so no remark about where the state is
        // kept follows when it is shared.
        EXPECT_TRUE(detail.ends_with("(" + (dev / "parport0").string() + ").")) << detail;
    } else {
        EXPECT_NE(detail.find(c.says), std::string::npos) << detail;
    }
    if (!c.shared) { // and how to share it
        EXPECT_NE(detail.find("create " + run.string() + " owned by root, group lp, mode 2770"),
                  std::string::npos)
            << detail;
    }
    io.PortOut(0x37A, 0x0E);
    const fs::path where = c.shared ? run / "parport0" : user / "parport0";
    // With neither place the write still succeeds and leaves no file. The shared directory wins
    // when both are there.
    EXPECT_EQ(fs::exists(where), c.shared || c.user);
    if (!c.shared && c.user) {
        // Nobody else continues from this record, so it is closed to the group, unlike the 0660 of
        // a shared one.
        EXPECT_EQ(fs::status(where).permissions() & fs::perms::all, fs::perms(0600));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Places,
    testing::Values(PlaceCase{"Shared", true, true, ""},
                    PlaceCase{"UsersOwn", false, true, "kept for this user only"},
                    PlaceCase{"Nowhere", false, false, "not kept between programs"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write no record could hold: neither this program's next claim nor the
// next program may put back the older record over it.
struct UnrecordedCase {
    const char* name;
    int unlinkError;     // the old record cannot be removed either; 0: it can
    std::int32_t next;   // the control register as the next program reads it
    const char* warning; // what the warning says of the next program
};
void PrintTo(const UnrecordedCase& c, std::ostream* out) {
    *out << c.name;
}
class Unrecorded : public Records, public testing::WithParamInterface<UnrecordedCase> {};

// The record says 0E while the port is set to 05 and then 0D, with no way to record either. Each
// reading below would show another value if the stale 0E were put back or the kernel's reset 0C
// were left standing.
TEST_P(Unrecorded, ARecordThatCannotBeWrittenIsAWarningNotAFailure) {
    const UnrecordedCase& c = GetParam();
    std::ofstream(record()) << Record(0x378, 0x0E);
    auto o = options();
    o.share = true;
    RegisterPortIo window(std::make_unique<PpdevBackend>(o));
    // Keeps the device open between operations, so that the lines are not reset at each claim and
    // stay as last written.
    window.KeepOpenOnly(0x378);
    EXPECT_EQ(window.PortIn(0x37A), 0xCE);
    // From here on no new record can be created, as on a full disk.
    system->createError = ENOSPC;
    system->unlinkError = c.unlinkError;
    window.PortOut(0x37A, 0x05);
    EXPECT_EQ(fake.control, 0x05);
    // The next live reading, then a command that starts from what it finds.
    EXPECT_EQ(window.PortIn(0x37A), 0xC5);
    // Toggles bit 3 of what the port now holds: 05 becomes 0D. Starting from the old record
    // instead, 0E would become 06.
    window.NotPortBit(0x37A, 3);
    EXPECT_EQ(fake.control, 0x0D);
    // Without the kept device the kernel resets the lines at each claim.
    window.KeepOpenOnly(std::nullopt);
    // The kernel's reset alone would read as CC. CD shows that the window puts back the value it
    // last wrote itself, since the file does not have it.
    EXPECT_EQ(window.PortIn(0x37A), 0xCD);
    const std::vector<std::string> warnings = window.Warnings();
    // Two writes could not be recorded, 05 and 0D, but there is one warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("could not be recorded"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(std::strerror(ENOSPC)), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];

    // The next program, once more able to write: as the warning said.
    system->createError = 0;
    system->unlinkError = 0;
    RegisterPortIo next = open();
    // The warning made a promise about the next program; this checks that it comes true.
    EXPECT_EQ(next.PortIn(0x37A), c.next);
    EXPECT_TRUE(next.Warnings().empty());
}

// If the old record can be removed, the next program finds none and reads the reset 0C as CC. If
// it cannot, the old 0E is applied again and read as CE. The warning has to tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    Table, Unrecorded,
    testing::Values(UnrecordedCase{"OldRecordRemoved", 0, 0xCC,
                                   "no older record is left, so the next program starts from "
                                   "the kernel's reset"},
                    UnrecordedCase{"OldRecordKept", EACCES, 0xCE,
                                   "so the next program starts from control $0E"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the setgid bit a new file gets its writer's own group; the next
// member of lp must still take it.
TEST_F(Records, ARecordBelongsToGroupLpWhateverTheDirectory) {
    // 0770 lacks the setgid bit 02000, so the group does not come from the directory and the
    // record has to be given to lp explicitly.
    system->owners["run"] = {0, FixtureSystem::kLp, 0770};
    system->lpMembers = {1001, 1002};
    system->user = 1001;
    system->group = 1001;
    {
        RegisterPortIo first = open();
        first.PortOut(0x37A, 0x0A);
        EXPECT_TRUE(first.Warnings().empty());
    }
    struct stat st {};
    ASSERT_EQ(::stat(record().c_str(), &st), 0);
    // The fixture notes the owner and group of the files made through it by inode number, so stat
    // is needed first to find the entry.
    EXPECT_EQ(system->made[st.st_ino].gid, FixtureSystem::kLp);
    EXPECT_EQ(system->made[st.st_ino].uid, 1001u);
    system->user = 1002;
    system->group = 1002;
    RegisterPortIo second = open();
    EXPECT_EQ(second.PortIn(0x37A), 0xCA);
    // The streamed operand is evaluated only when the check fails, that is when there is a
    // warning, so index 0 is not touched on an empty list.
    EXPECT_TRUE(second.Warnings().empty()) << second.Warnings()[0];
}

// x86 I/O space ends at $FFFF, a PCI card's base elsewhere need not.
TEST_F(Records, APortAboveFFFFKeepsItsWholeBase) {
    // 118800 is 1D010 in hex, as the driver lists bases in decimal.
    addPort("parport1", "118800\t0\n"); // $1D010
    {
        RegisterPortIo first = open();
        // The control register is at base + 2. Cut to 16 bits the base would be recorded as D010,
        // and the file would then name another port.
        first.PortOut(0x1D012, 0x0A);
    }
    EXPECT_EQ(ReadFile(run / "parport1"), "lpttest state 1: base 1D010 control 0A\n");
    RegisterPortIo second = open();
    EXPECT_EQ(second.PortIn(0x1D012), 0xCA);
    EXPECT_TRUE(second.Warnings().empty()) << second.Warnings()[0];
}

struct InTheWayCase {
    const char* name;
    bool empty;
};
void PrintTo(const InTheWayCase& c, std::ostream* out) {
    *out << c.name;
}
class DirectoryInTheWay : public Records, public testing::WithParamInterface<InTheWayCase> {};

// A directory stands where the record belongs. An empty one may be removed to make room, but one
// with something in it must be left alone and the user told.
TEST_P(DirectoryInTheWay, IsRemovedWhenEmptyElseNamedOnce) {
    fs::create_directory(record());
    if (!GetParam().empty)
        std::ofstream(record() / "someones") << "x";
    RegisterPortIo io = open();
    EXPECT_EQ(io.PortIn(0x37A), 0xCC);
    io.PortOut(0x37A, 0x0A);
    // The second write shows that the empty directory's place now holds a replaceable record, and
    // that the full one is not warned about again.
    io.PortOut(0x37A, 0x0B);
    if (GetParam().empty) {
        EXPECT_TRUE(io.Warnings().empty()) << io.Warnings()[0];
        EXPECT_EQ(ReadFile(record()), Record(0x378, 0x0B));
        return;
    }
    EXPECT_TRUE(fs::exists(record() / "someones"));
    ASSERT_EQ(io.Warnings().size(), 1u);
    EXPECT_NE(io.Warnings()[0].find("is a directory"), std::string::npos) << io.Warnings()[0];
    // The warning has to give the complete command, path included, that clears the way.
    EXPECT_NE(io.Warnings()[0].find("rm -r " + record().string()), std::string::npos)
        << io.Warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(Table, DirectoryInTheWay,
                         testing::Values(InTheWayCase{"Empty", true},
                                         InTheWayCase{"WithAFileInIt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Twenty live readings a second: none of them may wait for a user database
// on the network.
struct LookupCase {
    const char* name;
    std::vector<uid_t> listed; // in the group's entry; the others have lp as their own group
    std::size_t lookups;       // while reading
};
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}
class Lookups : public Records, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookups, AreMadeOncePerProgramNotAtEveryReading) {
    std::ofstream(record()) << Record(0x378, 0x0A);
    // The record belongs to user 1001, not root, so accepting it depends on knowing that 1001 is
    // in lp. That is the question that could cost a lookup at each reading.
    system->owners["parport0"] = {1001, FixtureSystem::kLp, 0660};
    system->lpMembers = {1001, 1002};
    // In the OwnGroup case 1001 is missing from the group's entry and is a member only through its
    // own group, which the entry alone cannot tell.
    system->listedMembers = GetParam().listed;
    auto o = options();
    o.share = true;
    RegisterPortIo window(std::make_unique<PpdevBackend>(o));
    // Counted from after the opening: a lookup made by the constructor is allowed, one made while
    // reading is not.
    const int before = system->lookups;
    for (int i = 0; i < 20; ++i) {
        const PortWork work(window, false);
        // CA in all twenty rounds means that the record was accepted each time, so the lookups
        // were not saved by ignoring it.
        EXPECT_EQ(window.PortIn(0x37A), 0xCA);
    }
    EXPECT_EQ(static_cast<std::size_t>(system->lookups - before), GetParam().lookups);
    EXPECT_TRUE(window.Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Lookups,
                         testing::Values(LookupCase{"Listed", {1001, 1002}, 0},
                                         LookupCase{"OwnGroup", {1002}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Records, ADirectoryThatCannotBeExaminedIsNotUsed) {
    std::ofstream(record()) << Record(0x378, 0x0A);
    system->statError = EIO;
    // The error applies to the directory alone. The record in it is good, so reading CC and not CA
    // shows that a directory whose owner cannot be learned is treated as unusable.
    system->statFails = "run";
    RegisterPortIo io = open();
    EXPECT_EQ(io.PortIn(0x37A), 0xCC);
    ASSERT_EQ(io.Warnings().size(), 1u);
    EXPECT_NE(io.Warnings()[0].find("cannot be examined"), std::string::npos) << io.Warnings()[0];
    EXPECT_NE(io.DriverDetail().find("not kept between programs"), std::string::npos);
}

// Root, on a machine where no package made the shared directory: the first
// record written makes it as the package would.
struct RootCase {
    const char* name;
    bool lpGroup; // the machine has one
};
void PrintTo(const RootCase& c, std::ostream* out) {
    *out << c.name;
}
class AsRoot : public Records, public testing::WithParamInterface<RootCase> {};

// Goes from a missing directory through root's first writes to another member of lp who continues
// from them. The first port sits in its own block because it holds its claim until destroyed.
TEST_P(AsRoot, MakesTheSharedDirectoryAtTheFirstWriteAndSaysSoOnce) {
    fs::remove_all(run);
    system->user = 0;
    system->user = 0;
    system->group = 0;
    auto o = options();
    // Without a group to give the directory to, none is made and the state is simply not kept.
    if (!GetParam().lpGroup)
        o.records.group = std::nullopt;
    {
        RegisterPortIo io(std::make_unique<PpdevBackend>(o));
        EXPECT_EQ(io.PortIn(0x37A), 0xCC);
        EXPECT_FALSE(fs::exists(run)) << "made without a write";
        io.PortOut(0x37A, 0x0A);
        // A second write, so that the count of warnings below can show that the message is not
        // repeated.
        io.PortOut(0x37A, 0x0B);
        if (!GetParam().lpGroup) {
            EXPECT_FALSE(fs::exists(run));
            EXPECT_NE(io.DriverDetail().find("not kept between programs"), std::string::npos);
            return;
        }
        ASSERT_TRUE(fs::is_directory(run));
        struct stat st {};
        ASSERT_EQ(::stat(run.c_str(), &st), 0);
        // The leading 2 is the setgid bit, which gives files created in the directory its group,
        // lp, and not that of the writer.
        EXPECT_EQ(st.st_mode & 07777, 02770u);
        EXPECT_EQ(system->made[st.st_ino].uid, 0u);
        EXPECT_EQ(system->made[st.st_ino].gid, FixtureSystem::kLp);
        ASSERT_EQ(io.Warnings().size(), 1u);
        EXPECT_NE(
            io.Warnings()[0].find("Made " + run.string() + " (owner root, group lp, mode 2770)"),
            std::string::npos)
            << io.Warnings()[0];
        // Once the directory is made the state is shared, so the remark that it is not kept must
        // be gone.
        EXPECT_EQ(io.DriverDetail().find("kept"), std::string::npos) << io.DriverDetail();
    }
    // A member of lp, next.
    system->user = 1001;
    system->lpMembers = {1001};
    RegisterPortIo next = open();
    // CB is root's last write, 0B, restored for an ordinary member of the group.
    EXPECT_EQ(next.PortIn(0x37A), 0xCB);
    EXPECT_TRUE(next.Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AsRoot,
                         testing::Values(RootCase{"WithGroupLp", true},
                                         RootCase{"WithoutGroupLp", false}),
                         [](const auto& info) { return std::string(info.param.name); });
