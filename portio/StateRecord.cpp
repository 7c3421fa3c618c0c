#include "StateRecord.h"

#include "Conversions.h"
#include "PpdevBackend.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
    char text[kSize + 1];
    std::snprintf(text, sizeof text, "%.*s%04X%.*s%02X\n", static_cast<int>(kHead.size()),
                  kHead.data(), static_cast<unsigned>(content.base & 0xFFFF),
                  static_cast<int>(kMiddle.size()), kMiddle.data(),
                  static_cast<unsigned>(content.control & kKept));
    return std::string(text, kSize);
}

std::optional<Content> Parse(std::string_view text) {
    if (text.size() != kSize || !text.starts_with(kHead) || text.back() != '\n')
        return std::nullopt;
    text.remove_prefix(kHead.size());
    const auto base = hex(text.substr(0, 4));
    text.remove_prefix(4);
    if (!base || !text.starts_with(kMiddle))
        return std::nullopt;
    text.remove_prefix(kMiddle.size());
    const auto control = hex(text.substr(0, 2));
    if (!control || (*control & ~std::uint32_t{kKept}) != 0)
        return std::nullopt;
    return Content{*base, static_cast<std::uint8_t>(*control)};
}

} // namespace staterecord

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string owner(const struct stat& st) {
    return "owner " + std::to_string(st.st_uid) + ", group " + std::to_string(st.st_gid) +
           ", mode " + octal(st.st_mode);
}

constexpr std::string_view kStartsFresh =
    ": not applied, so the control lines start as the kernel sets them; the next control "
    "write replaces the record.";

} // namespace

std::string StateRecords::DefaultUserDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return std::string(runtime) + "/lpttest";
}

std::optional<gid_t> StateRecords::LpGroup() {
    if (const group* lp = getgrnam("lp"))
        return lp->gr_gid;
    return std::nullopt;
}

bool StateRecords::TrustsShared(const struct stat& st, std::optional<gid_t> lp) {
    // Anyone who could write into it could plant a record.
    const bool groupOk = (st.st_mode & S_IWGRP) == 0 || (lp && st.st_gid == *lp) || st.st_gid == 0;
    return st.st_uid == 0 && (st.st_mode & S_IWOTH) == 0 && groupOk;
}

StateRecords::StateRecords(PpdevCalls& calls, Place place)
    : calls_(calls), place_(std::move(place)) {
    const std::string share =
        "create " + place_.shared +
        " owned by root, group lp, mode 2770 (the README says how; the Debian package does it "
        "at boot) to share it with every member of group lp.";
    if (!place_.shared.empty()) {
        UniqueFd shared(AboveStandardStreams(calls_.openAt(
            AT_FDCWD, place_.shared.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)));
        if (shared) {
            struct stat st {};
            calls_.fstat(shared.get(), &st);
            if (TrustsShared(st, place_.group)) {
                scope_ = Scope::Shared;
                directory_ = place_.shared;
                dir_ = std::move(shared);
                return;
            }
            warn(place_.shared +
                 " is not used: only root and group lp may be able to write in it (" + owner(st) +
                 "); make it root's, group lp, mode 2770.");
            note_ = "The port's state is not kept between programs: " + place_.shared +
                    " may be written by others.";
            return;
        }
        if (errno == EACCES) {
            note_ = "The port's state is not kept between programs: " + place_.shared +
                    " is open to group lp only; add your user to it (sudo usermod -aG lp "
                    "$USER) and log in again.";
            return;
        }
        if (errno == ELOOP || errno == ENOTDIR) {
            warn(place_.shared + " is not used: it is not a directory but " +
                 (errno == ELOOP ? "a symbolic link" : "a file") + ".");
            note_ = "The port's state is not kept between programs: " + place_.shared +
                    " is no directory.";
            return;
        }
    }
    if (!place_.user.empty()) {
        ::mkdir(place_.user.c_str(), 0700); // exists already, or cannot be: the open says
        UniqueFd own(AboveStandardStreams(calls_.openAt(
            AT_FDCWD, place_.user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)));
        struct stat st {};
        if (own && calls_.fstat(own.get(), &st) == 0 && st.st_uid == geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            scope_ = Scope::User;
            directory_ = place_.user;
            dir_ = std::move(own);
            note_ = "The port's state is kept for this user only (in " + place_.user +
                    "): other users' programs start from the kernel's reset; " + share;
            return;
        }
        if (own)
            warn(place_.user + " is not used: only you may be able to write in it (" + owner(st) +
                 ").");
    }
    note_ = "The port's state is not kept between programs: each start resets the control "
            "lines; " +
            share;
}

void StateRecords::warn(std::string text) {
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
        warnings_.push_back(std::move(text));
}

std::string StateRecords::path(const std::string& name) const {
    return directory_ + "/" + name;
}

std::string StateRecords::distrust(const struct stat& st) const {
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
    if (st.st_uid != 0 && !(place_.group && calls_.inGroup(st.st_uid, *place_.group)))
        return "its owner is neither root nor a member of group lp (" + owner(st) + ")";
    return {};
}

void StateRecords::remember(const std::string& name, std::uint8_t control) {
    for (Known& k : known_)
        if (k.name == name) {
            k.control = control;
            return;
        }
    known_.push_back({name, control});
}

std::optional<std::uint8_t> StateRecords::load(const std::string& name, std::uint32_t base) {
    // Whatever we knew may have been replaced by another program since.
    std::erase_if(known_, [&](const Known& k) { return k.name == name; });
    if (!dir_)
        return std::nullopt;
    UniqueFd fd(AboveStandardStreams(calls_.openAt(
        dir_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0)));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        warn(path(name) +
             (errno == ELOOP ? " is a symbolic link"
                             : " cannot be read (" + std::string(std::strerror(errno)) + ")") +
             std::string(kStartsFresh));
        return std::nullopt;
    }
    struct stat st {};
    if (calls_.fstat(fd.get(), &st) != 0) {
        warn(path(name) + " cannot be examined (" + std::strerror(errno) + ")" +
             std::string(kStartsFresh));
        return std::nullopt;
    }
    if (const std::string why = distrust(st); !why.empty()) {
        warn(path(name) + ": " + why + std::string(kStartsFresh));
        return std::nullopt;
    }
    char text[staterecord::kSize + 1];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n != static_cast<ssize_t>(staterecord::kSize)) {
        warn(path(name) + " has the wrong size (" +
             (n < 0 ? std::strerror(errno) : std::to_string(n) + " bytes") + ", a record has " +
             std::to_string(staterecord::kSize) + ")" + std::string(kStartsFresh));
        return std::nullopt;
    }
    const auto content = staterecord::Parse(std::string_view(text, staterecord::kSize));
    if (!content) {
        warn(path(name) + " is not a record of the port's state" + std::string(kStartsFresh));
        return std::nullopt;
    }
    if (content->base != base) {
        warn(path(name) + " is the record of another port (at " + HexAddress(content->base) +
             ", not " + HexAddress(base) + ")" + std::string(kStartsFresh));
        return std::nullopt;
    }
    remember(name, content->control);
    return content->control;
}

void StateRecords::store(const std::string& name, std::uint32_t base, std::uint8_t control) {
    control &= staterecord::kKept;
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
    const std::string temporary =
        "." + name + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
    UniqueFd fd(AboveStandardStreams(
        calls_.openAt(dir_.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)));
    int error = fd ? 0 : errno;
    errno = 0;
    // The umask may have taken the group's write.
    if (fd && (::fchmod(fd.get(), mode) != 0 ||
               ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())))
        error = errno != 0 ? errno : EIO;
    if (fd && error == 0 &&
        ::renameat(dir_.get(), temporary.c_str(), dir_.get(), name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        if (fd)
            ::unlinkat(dir_.get(), temporary.c_str(), 0);
        std::erase_if(known_, [&](const Known& k) { return k.name == name; });
        warn("The port's state could not be recorded in " + path(name) + " (" +
             std::strerror(error) + "): the next program starts from the kernel's reset.");
        return;
    }
    remember(name, control);
}

} // namespace lpt
