#pragma once

// The port's outputs as our programs last wrote them, kept in a small file
// per port so that the next program (or the window's next claim) can put
// them back: the kernel resets the control register whenever a newly opened
// ppdev device claims the port.
//
// A record is one line:
//   "lpttest state 1: base 0378 control 2C\n"
// base: the port's data register address in upper-case hex, four digits, or
// as many as it needs beyond them (a PCI card's base on some machines lies
// above $FFFF); control: bits 0-3 (the control lines) and bit 5 (data
// direction), two upper-case hex digits. Nothing else is kept: the data register survives a
// claim, and the kernel drives the interrupt enable (bit 4) itself.

#include "Connector.h"

#include "System.h"
#include "UniqueFd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

namespace staterecord {

// The size of a record of a base up to $FFFF, and the largest there is.
constexpr std::size_t kSize = 38;
constexpr std::size_t kMaxSize = kSize + 4;
// The control register's bits a record keeps: the lines and the direction,
// not the interrupt enable, which the kernel sets at each claim.
constexpr std::uint8_t kKept = connector::kControlLines | connector::kDataDirectionIn;

struct Content {
    std::uint32_t base = 0;
    std::uint8_t control = 0; // within kKept
    bool operator==(const Content&) const = default;
};

// Control bits outside kKept are dropped.
std::string Format(Content content);
// The content of a well-formed record; nothing for any other text.
std::optional<Content> Parse(std::string_view text);

} // namespace staterecord

// Where the records live and whether to believe them.
class StateRecords {
public:
    // Shared by every member of group lp: root-owned, group lp, 2770.
    static constexpr const char* kSharedDirectory = "/run/lpttest";

    struct Place {
        std::string shared = kSharedDirectory;
        // When there is no shared directory: the user's own, made on demand
        // ($XDG_RUNTIME_DIR/lpttest); empty when the user has none.
        std::string user = DefaultUserDirectory();
        // The group whose members may write records in `shared`; nothing
        // when the system has no such group.
        std::optional<gid_t> group = RealSystem().groupId("lp");
    };

    enum class Scope { Shared, User, None };

    StateRecords(const System& system, Place place);

    Scope scope() const { return scope_; }
    // Empty when the state is shared; else what it means and how to share.
    const std::string& note() const { return note_; }
    // The control value to put back on port `name` at `base`: the record's,
    // or this program's own last write where no record could hold it;
    // nothing when there is none, or when the record may not be believed (a
    // warning then says why).
    std::optional<std::uint8_t> load(const std::string& name, std::uint32_t base);
    // Replaces the record; a failure adds a warning and is otherwise
    // ignored, the port's write having gone through. An older record is
    // then removed, or the warning says what the next program will apply.
    void store(const std::string& name, std::uint32_t base, std::uint8_t control);
    // Every warning so far, each once, in order.
    const std::vector<std::string>& warnings() const { return warnings_; }

    static std::string DefaultUserDirectory();
    // Whether the shared directory with status `st` may be believed: only
    // root and group `lp` can write in it.
    static bool TrustsShared(const struct stat& st, std::optional<gid_t> lp);

private:
    struct Known {
        std::string name;
        std::uint8_t control;
    };
    // Which file a record was: another program's record replaces it by a
    // new file.
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t seconds = 0;
        long nanoseconds = 0;
        static FileId Of(const struct stat& st);
        bool operator==(const FileId&) const = default;
    };
    // A control write that no record holds, and the file that was in its
    // place then (nothing when none was left).
    struct Unrecorded {
        std::string name;
        std::uint8_t control;
        std::optional<FileId> stale;
    };
    struct Examined {
        enum class Kind { None, Record, Refused } kind = Kind::None;
        std::uint8_t control = 0;
        std::string warning; // when refused
        std::optional<FileId> id;
    };

    bool openShared();
    bool makeShared();
    void warn(std::string text);
    std::string path(const std::string& name) const;
    // Whether a record's owner and mode rule out anyone but the people the
    // place trusts; why not otherwise.
    std::string distrust(const struct stat& st);
    bool mayWrite(uid_t uid);
    Examined examine(const std::string& name, std::uint32_t base);
    std::string directoryInTheWay(const std::string& name) const;
    void notRecorded(const std::string& name, std::uint32_t base, std::uint8_t control, int error);
    void remember(const std::string& name, std::uint8_t control);

    const System& system_;
    Place place_;
    Scope scope_ = Scope::None;
    std::string directory_;
    UniqueFd dir_;
    // Root, without the shared directory: it is made at the first write.
    bool makeSharedOnWrite_ = false;
    std::string note_;
    std::vector<std::string> warnings_;
    // What each port's record holds, as read or written by us while we held
    // the port: a write of the same value again is skipped.
    std::vector<Known> known_;
    std::vector<Unrecorded> unrecorded_;
    // Who may write shared records besides root, learnt once: a live reading
    // asks no user database.
    std::vector<uid_t> members_;
    std::vector<std::pair<uid_t, bool>> asked_;
};

} // namespace lpt
