/*
 * Keeps a one-line record per port of the control bits last written, and decides whether a record
 * found on disk may be believed. The constructor settles on one directory, the shared one or the
 * user's own, or on none; root without a shared one puts off making it until the first store().
 * load() passes a record through examine(), distrust() and Parse() before handing out its value,
 * while store() writes a new file, renames it over the old one and turns to notRecorded() on
 * failure. The two share known_, what the records hold, and unrecorded_, writes that no record
 * holds. File failures end as warnings, not as errors to the caller.
 */
#include "StateRecord.h"

#include "Conversions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lpt {

namespace staterecord {

namespace {

constexpr std::string_view kHead = "lpttest state 1: base ";
constexpr std::string_view kMiddle = " control ";

// Upper-case hex digits only, so that every record has one spelling.
std::optional<std::uint32_t> hex(std::string_view digits) {
    // Cannot overflow as used here: Parse() passes at most eight digits for a base and two for the
    // control.
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

} // namespace

std::string Format(Content content) {
    // Room for the longest record and the terminating NUL: a base of eight digits gives 22 + 8 + 9
    // + 2 + 1 = 42 characters.
    char text[kMaxSize + 1];
    const int n = std::snprintf(
        text, sizeof text, "%.*s%04X%.*s%02X\n", static_cast<int>(kHead.size()), kHead.data(),
        static_cast<unsigned>(content.base), static_cast<int>(kMiddle.size()), kMiddle.data(),
        static_cast<unsigned>(content.control & kKept));
    return std::string(text, static_cast<std::size_t>(n));
}

std::optional<Content> Parse(std::string_view text) {
    // The size is checked first, so the fixed-width cuts below cannot run past the text.
    if (text.size() < kSize || text.size() > kMaxSize || !text.starts_with(kHead) ||
        text.back() != '\n')
        return std::nullopt;
    text.remove_prefix(kHead.size());
    // What is neither head nor base takes 38 - 22 - 4 = 12 characters: the middle (9), the control
    // (2) and the newline (1). A 38-byte record thus leaves 16 - 12 = 4 digits, a 42-byte one 20 -
    // 12 = 8.
    const std::size_t digits = text.size() - (kSize - kHead.size() - 4);
    // Beyond four digits, no leading zero: one spelling for each base.
    if (digits > 4 && text.front() == '0')
        return std::nullopt;
    const auto base = hex(text.substr(0, digits));
    text.remove_prefix(digits);
    if (!base || !text.starts_with(kMiddle))
        return std::nullopt;
    text.remove_prefix(kMiddle.size());
    const auto control = hex(text.substr(0, 2));
    // A bit outside kKept refuses the whole record instead of being masked away: 2C passes, 3C
    // does not, because bit 4 is set.
    if (!control || (*control & ~std::uint32_t{kKept}) != 0)
        return std::nullopt;
    return Content{*base, static_cast<std::uint8_t>(*control)};
}

} // namespace staterecord

namespace {

std::string owner(const struct stat& st) {
    return "owner " + std::to_string(st.st_uid) + ", group " + std::to_string(st.st_gid) +
           ", mode " + Octal(st.st_mode);
}

// Follows the reason in the warnings made by refused() in examine(). A directory in the record's
// place gets another text, since a later write cannot replace that.
constexpr std::string_view kStartsFresh =
    ": not applied, so the control lines start as the kernel sets them; the next control "
    "write replaces the record.";

} // namespace

// An unset variable or a relative path gives an empty string, which makes the constructor skip the
// user's directory.
std::string StateRecords::DefaultUserDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return std::string(runtime) + "/lpttest";
}

// The inode alone would not do, as a file system may give a removed file's number to the next one;
// the modification time tells the two apart.
StateRecords::FileId StateRecords::FileId::Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

bool StateRecords::TrustsShared(const struct stat& st, std::optional<gid_t> lp) {
    // Anyone who could write into it could plant a record.
    const bool groupOk = (st.st_mode & S_IWGRP) == 0 || (lp && st.st_gid == *lp) || st.st_gid == 0;
    // Root's directory with mode 0755 passes whatever its group, and 2770 passes with group lp or
    // group 0. Mode 2777 fails for any group.
    return st.st_uid == 0 && (st.st_mode & S_IWOTH) == 0 && groupOk;
}

// Keeps a reference to `system`, which must therefore outlive this object. Leaves one of three
// outcomes: a directory open in dir_, a shared directory still to be made at the first write, or
// neither, in which case load() finds nothing and store() does nothing.
StateRecords::StateRecords(const System& system, Place place)
    : system_(system), place_(std::move(place)) {
    const std::string share =
        "create " + place_.shared +
        " owned by root, group lp, mode 2770 (the README says how; the Debian package does it "
        "at boot) to share it with every member of group lp.";
    if (!place_.shared.empty()) {
        if (openShared()) {
            if (place_.group)
                members_ = system_.groupMembers(*place_.group);
            return;
        }
        // A note from openShared() means that the shared directory is there but was turned down or
        // is closed to this user. The user's own directory is then not tried, and the scope stays
        // None.
        if (!note_.empty())
            return;
        // Root makes it as the package would, at the first record written.
        if (errno == ENOENT && place_.group && system_.uid() == 0) {
            makeSharedOnWrite_ = true;
            scope_ = Scope::Shared;
            return;
        }
    }
    if (!place_.user.empty()) {
        ::mkdir(place_.user.c_str(), 0700); // exists already, or cannot be: the open says
        UniqueFd own(AboveStandardStreams(system_.openAt(
            AT_FDCWD, place_.user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)));
        struct stat st {};
        const bool examined = own && system_.fstat(own.get(), &st) == 0;
        // The checks are made on the opened descriptor, so the directory judged is the very one
        // that dir_ goes on using, even if the path is replaced meanwhile.
        if (examined && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            scope_ = Scope::User;
            directory_ = place_.user;
            dir_ = std::move(own);
            note_ = "The port's state is kept for this user only (in " + place_.user +
                    "): other users' programs start from the kernel's reset; " + share;
            return;
        }
        if (own)
            warn(place_.user + " is not used: " +
                 (examined ? "only you may be able to write in it (" + owner(st) + ")."
                           : "it cannot be examined (" + std::string(std::strerror(errno)) + ")."));
    }
    note_ = "The port's state is not kept between programs: each start resets the control "
            "lines; " +
            share;
}

// False with errno set, or with a note saying why the directory is not used.
bool StateRecords::openShared() {
    UniqueFd shared(AboveStandardStreams(system_.openAt(
        AT_FDCWD, place_.shared.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)));
    if (shared) {
        struct stat st {};
        if (system_.fstat(shared.get(), &st) != 0) {
            warn(place_.shared + " is not used: it cannot be examined (" + std::strerror(errno) +
                 ").");
            note_ = "The port's state is not kept between programs: " + place_.shared +
                    " cannot be examined.";
            return false;
        }
        if (TrustsShared(st, place_.group)) {
            scope_ = Scope::Shared;
            directory_ = place_.shared;
            dir_ = std::move(shared);
            return true;
        }
        warn(place_.shared + " is not used: only root and group lp may be able to write in it (" +
             owner(st) + "); make it root's, group lp, mode 2770.");
        note_ = "The port's state is not kept between programs: " + place_.shared +
                " may be written by others.";
        return false;
    }
    // Saved because building the messages below may change errno, which the constructor reads
    // afterwards to recognise ENOENT. That case leaves no note, so the constructor can go on to
    // its other choices.
    const int error = errno;
    if (error == EACCES) {
        note_ = "The port's state is not kept between programs: " + place_.shared +
                " is open to group lp only; add your user to it (sudo usermod -aG lp "
                "$USER) and log in again.";
    } else if (error == ELOOP || error == ENOTDIR) {
        warn(place_.shared + " is not used: it is not a directory but " +
             (error == ELOOP ? "a symbolic link" : "a file") + ".");
        note_ =
            "The port's state is not kept between programs: " + place_.shared + " is no directory.";
    }
    errno = error;
    return false;
}

// As the package's tmpfiles entry makes it: root's, group lp, 2770.
bool StateRecords::makeShared() {
    // Cleared before anything can fail, so the making is tried once per object. The flag is set
    // only when place_.group has a value, which the dereferences below rely on.
    makeSharedOnWrite_ = false;
    // Made closed to everyone but root, and opened to the group only once it belongs to lp.
    const int made = system_.makeDirectory(place_.shared.c_str(), 0700);
    const int error = made == 0 ? 0 : errno;
    // EEXIST is no failure: another program may have made the directory since the constructor
    // looked. It is left as it is, and openShared() judges it like any other.
    if (made != 0 && error != EEXIST) {
        warn("The port's state could not be recorded: " + place_.shared + " could not be made (" +
             std::strerror(error) + "); each program starts from the kernel's reset.");
        scope_ = Scope::None;
        return false;
    }
    if (made == 0) {
        UniqueFd fd(AboveStandardStreams(system_.openAt(
            AT_FDCWD, place_.shared.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)));
        // The owner is changed before the mode, because changing the owner may clear the setgid
        // bit that 02770 sets.
        if (!fd || system_.changeOwner(fd.get(), 0, *place_.group) != 0 ||
            ::fchmod(fd.get(), 02770) != 0) {
            warn("The port's state could not be recorded: " + place_.shared +
                 " was made but could not be given to group lp with mode 2770 (" +
                 std::strerror(errno) + "); remove it and try again.");
            scope_ = Scope::None;
            return false;
        }
    }
    if (!openShared()) {
        scope_ = Scope::None;
        return false;
    }
    members_ = system_.groupMembers(*place_.group);
    if (made == 0)
        warn("Made " + place_.shared +
             " (owner root, group lp, mode 2770) to keep the port's state for every member of "
             "group lp, as the package does at boot.");
    return true;
}

void StateRecords::warn(std::string text) {
    // Compares the whole text, so a failure that repeats at every write is listed once, while the
    // same failure with another error is listed again.
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
        warnings_.push_back(std::move(text));
}

// Serves the messages only; the files themselves are reached by name relative to dir_.
std::string StateRecords::path(const std::string& name) const {
    return directory_ + "/" + name;
}

// Says whether `uid` may own a shared record: root, a listed member of the group, or a user whom
// the system places in it when asked.
bool StateRecords::mayWrite(uid_t uid) {
    if (uid == 0 || std::find(members_.begin(), members_.end(), uid) != members_.end())
        return true;
    // Not listed in the group's entry (lp may be the user's own group): asked
    // once.
    for (const auto& [asked, answer] : asked_)
        if (asked == uid)
            return answer;
    // A "no" is remembered as well, so a user who joins the group later is still refused for the
    // life of this object.
    const bool answer = place_.group && system_.inGroup(uid, *place_.group);
    asked_.emplace_back(uid, answer);
    return answer;
}

// An empty answer means that the owner and mode are acceptable. In the user's scope the file must
// be the user's or root's with no group write; in the shared scope group write is accepted for lp
// or group 0, and the owner must pass mayWrite().
std::string StateRecords::distrust(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if ((st.st_mode & S_IWOTH) != 0)
        return "anyone may write it (" + owner(st) + ")";
    if (scope_ == Scope::User) {
        if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & S_IWGRP) != 0)
            return "someone else may write it (" + owner(st) + ")";
        return {};
    }
    const bool lpGroup = place_.group && st.st_gid == *place_.group;
    if ((st.st_mode & S_IWGRP) != 0 && !lpGroup && st.st_gid != 0)
        return "a group other than lp may write it (" + owner(st) + ")";
    if (!mayWrite(st.st_uid))
        return "its owner is neither root nor a member of group lp (" + owner(st) + ")";
    return {};
}

// Keeps at most one entry per name, which the early return in store() counts on.
void StateRecords::remember(const std::string& name, std::uint8_t control) {
    for (Known& k : known_)
        if (k.name == name) {
            k.control = control;
            return;
        }
    known_.push_back({name, control});
}

std::string StateRecords::directoryInTheWay(const std::string& name) const {
    return path(name) +
           " is a directory, not a record: the port's state cannot be kept until "
           "it is removed (rm -r " +
           path(name) + "); until then each program starts from the kernel's reset.";
}

// Opens, judges and reads the record through one descriptor, so the file whose owner was checked
// is the file whose text is used. None means that nothing is there, Refused carries a warning, and
// the file's id goes along whenever its status could be read.
StateRecords::Examined StateRecords::examine(const std::string& name, std::uint32_t base) {
    using Kind = Examined::Kind;
    const auto refused = [&](std::string why, std::optional<FileId> id = {}) {
        return Examined{Kind::Refused, 0, path(name) + why + std::string(kStartsFresh), id};
    };
    // O_NONBLOCK keeps a FIFO under this name from hanging the open until a writer comes;
    // distrust() then refuses it as no regular file.
    UniqueFd fd(AboveStandardStreams(system_.openAt(
        dir_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0)));
    if (!fd) {
        if (errno == ENOENT)
            return {};
        return refused(errno == ELOOP
                           ? " is a symbolic link"
                           : " cannot be read (" + std::string(std::strerror(errno)) + ")");
    }
    struct stat st {};
    if (system_.fstat(fd.get(), &st) != 0)
        return refused(" cannot be examined (" + std::string(std::strerror(errno)) + ")");
    const FileId id = FileId::Of(st);
    if (S_ISDIR(st.st_mode)) {
        fd.reset();
        // An empty one is safe to take away; anything in it is someone's.
        if (system_.unlinkAt(dir_.get(), name.c_str(), AT_REMOVEDIR) == 0)
            return {};
        return {Kind::Refused, 0, directoryInTheWay(name), id};
    }
    if (const std::string why = distrust(st); !why.empty())
        return refused(": " + why, id);
    // One byte more than the longest record, so a file that is too long shows as 43 bytes read
    // instead of passing as a cut-off record of 42.
    char text[staterecord::kMaxSize + 1];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n < static_cast<ssize_t>(staterecord::kSize) ||
        n > static_cast<ssize_t>(staterecord::kMaxSize))
        return refused(
            " has the wrong size (" +
                (n < 0 ? std::string(std::strerror(errno)) : std::to_string(n) + " bytes") +
                ", a record has " + std::to_string(staterecord::kSize) + " to " +
                std::to_string(staterecord::kMaxSize) + ")",
            id);
    const auto content = staterecord::Parse(std::string_view(text, static_cast<std::size_t>(n)));
    if (!content)
        return refused(" is not a record of the port's state", id);
    // The same name can stand for a port at another address, whose control bits must not be
    // applied to this one.
    if (content->base != base)
        return refused(" is the record of another port (at " + HexAddress(content->base) +
                           ", not " + HexAddress(base) + ")",
                       id);
    return {Kind::Record, content->control, {}, id};
}

// Reads the file anew at each call and weighs it against this program's own unrecorded write. Only
// a value taken from the record enters known_, so after any other outcome the next store() writes
// even an unchanged value.
std::optional<std::uint8_t> StateRecords::load(const std::string& name, std::uint32_t base) {
    // Whatever we knew may have been replaced by another program since.
    std::erase_if(known_, [&](const Known& k) { return k.name == name; });
    if (!dir_)
        return std::nullopt;
    const Examined found = examine(name, base);
    const auto own = std::find_if(unrecorded_.begin(), unrecorded_.end(),
                                  [&](const Unrecorded& u) { return u.name == name; });
    if (own != unrecorded_.end()) {
        // Our own last write, which no record holds: an older record must
        // not undo it. A newer one is another program's, and wins.
        if (found.kind == Examined::Kind::None || (own->stale && own->stale == found.id))
            return own->control;
        unrecorded_.erase(own);
    }
    if (found.kind == Examined::Kind::Refused) {
        warn(found.warning);
        return std::nullopt;
    }
    if (found.kind == Examined::Kind::None)
        return std::nullopt;
    remember(name, found.control);
    return found.control;
}

// Called by store() when the new record could not be put in place. Forgetting the known_ entry
// makes the next store() try again even with the same value; the unrecorded_ entry lets load()
// still return this write.
void StateRecords::notRecorded(const std::string& name, std::uint32_t base, std::uint8_t control,
                               int error) {
    std::erase_if(known_, [&](const Known& k) { return k.name == name; });
    std::erase_if(unrecorded_, [&](const Unrecorded& u) { return u.name == name; });
    const std::string head = "The port's state could not be recorded in " + path(name) + " (" +
                             std::strerror(error) + "): ";
    // The old record would put back what this write replaced, here at the
    // next claim and in the next program: it goes.
    if (system_.unlinkAt(dir_.get(), name.c_str(), 0) == 0 || errno == ENOENT) {
        // No file is left to compare with, so any that turns up later counts as newer than this
        // write.
        unrecorded_.push_back({name, control, std::nullopt});
        warn(head + "no older record is left, so the next program starts from the kernel's "
                    "reset.");
        return;
    }
    // Saved before examine(), whose own calls change errno; the last warning needs the reason why
    // the removal failed.
    const int kept = errno;
    const Examined old = examine(name, base);
    // The id marks the leftover as older than our write, even when it is a file that examine()
    // refuses.
    unrecorded_.push_back({name, control, old.id});
    // The kind alone does not tell a directory from other refusals, so the warning's text is
    // compared. It already says what to do, and the general message is left out.
    if (old.kind == Examined::Kind::Refused && old.warning == directoryInTheWay(name)) {
        warn(old.warning);
        return;
    }
    if (old.kind != Examined::Kind::Record) {
        warn(head + "the next program starts from the kernel's reset.");
        return;
    }
    char value[4];
    std::snprintf(value, sizeof value, "%02X", static_cast<unsigned>(old.control));
    warn(head + "nor could the old record be removed (" + std::strerror(kept) +
         "), so the next program starts from control $" + value +
         " as it says, not from this program's last write.");
}

void StateRecords::store(const std::string& name, std::uint32_t base, std::uint8_t control) {
    // Masked before the comparison with known_, whose values hold kept bits only: $3C becomes $2C
    // and matches a record of 2C, so a change of the interrupt enable alone writes nothing.
    control &= staterecord::kKept;
    if (makeSharedOnWrite_)
        makeShared();
    // Also covers a makeShared() that failed just above, which leaves dir_ empty.
    if (!dir_)
        return;
    for (const Known& k : known_)
        if (k.name == name && k.control == control)
            return;
    const std::string text = staterecord::Format({base, control});
    const mode_t mode = scope_ == Scope::Shared ? 0660 : 0600;
    // Written beside it and renamed over it: a reader sees the old record or
    // the new one, and a link or a stranger's file in its place is replaced,
    // never written through.
    static unsigned counter = 0;
    // The process id keeps programs apart and the counter keeps writes within one program apart:
    // the first write for a port "x" by process 150 goes to ".x.150.1". O_EXCL below makes the
    // open fail if that name is taken.
    const std::string temporary =
        "." + name + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
    UniqueFd fd(AboveStandardStreams(
        system_.openAt(dir_.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)));
    int error = fd ? 0 : errno;
    // A short write sets no errno. With it cleared here, such a write is reported as EIO and not
    // under some earlier error.
    errno = 0;
    // The umask may have taken the group's write.
    if (fd && (::fchmod(fd.get(), mode) != 0 ||
               ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())))
        error = errno != 0 ? errno : EIO;
    // A directory without the setgid bit gives the file the writer's own
    // group, and the next member of lp would refuse it.
    struct stat st {};
    // An owner of -1 leaves the owner as it is and changes the group alone. This comes before the
    // rename, so no reader meets a record with the wrong group.
    if (fd && error == 0 && scope_ == Scope::Shared && place_.group &&
        (system_.fstat(fd.get(), &st) != 0 ||
         (st.st_gid != *place_.group &&
          system_.changeOwner(fd.get(), static_cast<uid_t>(-1), *place_.group) != 0)))
        error = errno != 0 ? errno : EIO;
    if (fd && error == 0 &&
        ::renameat(dir_.get(), temporary.c_str(), dir_.get(), name.c_str()) != 0) {
        // The rename is tried once more, and only if the directory could be removed; otherwise the
        // first error stands for the warning.
        error = errno;
        // An empty directory in its place is taken away; anything in it is
        // someone's.
        if ((error == EISDIR || error == ENOTEMPTY || error == EEXIST) &&
            system_.unlinkAt(dir_.get(), name.c_str(), AT_REMOVEDIR) == 0)
            error = ::renameat(dir_.get(), temporary.c_str(), dir_.get(), name.c_str()) == 0
                        ? 0
                        : errno;
    }
    if (error != 0) {
        // Without a descriptor this call made no temporary file, and one of that name would be
        // someone else's.
        if (fd)
            ::unlinkat(dir_.get(), temporary.c_str(), 0);
        notRecorded(name, base, control, error);
        return;
    }
    // The record now holds the newest value, so an older unrecorded write must not come back
    // through load().
    std::erase_if(unrecorded_, [&](const Unrecorded& u) { return u.name == name; });
    remember(name, control);
}

} // namespace lpt
