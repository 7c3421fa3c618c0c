/*
 * Puts the machine's files, devices, users and groups behind one object, passing each question on
 * to the kernel or the C library. Filesystem lookups use the error_code overloads, so a missing
 * file gives an empty or false answer instead of an exception. The account lookups return pointers
 * into storage that a later lookup may overwrite, so names are copied out before the next one.
 * root_ is the only state and is set at construction, so the calls can come in any order.
 */
#include "System.h"

#include "PortFacts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace lpt {

namespace fs = std::filesystem;

System::System(std::string root) : root_(std::move(root)) {}

std::string System::read(const std::string& path) const {
    return procfs::ReadFile(root_ + path);
}

std::vector<std::string> System::list(const std::string& path) const {
    std::vector<std::string> names;
    std::error_code ec;
    // An error while opening or stepping ends the loop, and the names gathered until then are
    // still returned.
    for (fs::directory_iterator it(root_ + path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The filesystem gives entries in no fixed order. The sort is by character, so "lp10" comes
    // before "lp2".
    std::sort(names.begin(), names.end());
    return names;
}

bool System::exists(const std::string& path) const {
    std::error_code ec;
    return fs::exists(root_ + path, ec);
}

std::string System::linkName(const std::string& path) const {
    std::error_code ec;
    // Reads this one link without following it further, so its target need not exist.
    const fs::path target = fs::read_symlink(root_ + path, ec);
    return ec ? std::string{} : target.filename().string();
}

std::string System::resolve(const std::string& path) const {
    std::error_code ec;
    const std::string real = fs::canonical(root_ + path, ec).string();
    if (ec)
        return {};
    if (root_.empty())
        return real;
    // The root is made canonical too, so that both paths compare alike. With root "/tmp/t",
    // "/tmp/t/sys/devices/a" becomes "/sys/devices/a". The added "/" keeps "/tmp/t2" from passing
    // as below "/tmp/t", and a link that leads out of the root gives an empty string.
    const std::string base = fs::canonical(root_, ec).string();
    return !ec && real.starts_with(base + "/") ? real.substr(base.size()) : std::string{};
}

uid_t System::uid() const {
    return geteuid();
}

int System::openError(const std::string& device) const {
    // O_NOCTTY keeps a terminal device from becoming this program's controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool System::status(const std::string& path, struct stat& st) const {
    return ::lstat((root_ + path).c_str(), &st) == 0;
}

std::optional<gid_t> System::groupId(const std::string& name) const {
    if (const group* g = getgrnam(name.c_str()))
        return g->gr_gid;
    return std::nullopt;
}

std::string System::userName(uid_t uid) const {
    if (const passwd* p = getpwuid(uid))
        return p->pw_name;
    return std::to_string(uid);
}

std::string System::groupName(gid_t gid) const {
    if (const group* g = getgrgid(gid))
        return g->gr_name;
    return std::to_string(gid);
}

bool System::inGroup(uid_t uid, gid_t gid) const {
    const passwd* p = getpwuid(uid);
    if (p == nullptr)
        return false;
    const std::string name = p->pw_name;
    const gid_t primary = p->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small, getgrouplist returns -1 and sets count to the size needed, so
    // the next round fits. On success count is the number filled in, hence the trimming after the
    // loop.
    while (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0)
        groups.resize(static_cast<std::size_t>(count));
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool System::inLogin(gid_t gid) const {
    // getgroups may leave out the effective group, so that one is compared by itself.
    if (getegid() == gid)
        return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = getgroups(count, groups.data());
    // A failed call gives -1, which counts as not having the group.
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

std::vector<std::string> System::programsUsing(const std::string& device) const {
    return procfs::ProgramsUsing(root_ + device, root_ + "/proc");
}

std::string System::release() const {
    utsname name{};
    return uname(&name) == 0 ? std::string(name.release) : std::string{};
}

std::vector<uid_t> System::groupMembers(gid_t gid) const {
    std::vector<uid_t> members;
    const group* g = getgrgid(gid);
    if (g == nullptr)
        return members;
    std::vector<std::string> names;
    for (char** member = g->gr_mem; *member != nullptr; ++member)
        names.emplace_back(*member);
    for (const std::string& name : names)
        if (const passwd* user = getpwnam(name.c_str()))
            members.push_back(user->pw_uid);
    return members;
}

int System::openAt(int directory, const char* path, int flags, mode_t mode) const {
    return ::openat(directory, path, flags, mode);
}

int System::fstat(int fd, struct stat* st) const {
    return ::fstat(fd, st);
}

int System::unlinkAt(int directory, const char* path, int flags) const {
    return ::unlinkat(directory, path, flags);
}

int System::changeOwner(int fd, uid_t uid, gid_t gid) const {
    return ::fchown(fd, uid, gid);
}

int System::makeDirectory(const char* path, mode_t mode) const {
    return ::mkdir(path, mode);
}

// Made at the first call, with an empty root, and shared by every caller after that.
const System& RealSystem() {
    static const System real;
    return real;
}

// The mask drops the file type: a directory's 042770 gives "2770", and 0644 gives "0644".
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace lpt
