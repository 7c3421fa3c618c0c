#pragma once

// The machine's files, users and groups, as the port layer and the doctor
// ask about them: one seam, so that a test's tree and answers can stand in
// for the machine (another user, a refused open, a file of root's) without
// root. The kernel's files are read below `root` (empty: the real ones); the
// calls that take a descriptor or a full path do not.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lpt {

class System {
public:
    explicit System(std::string root = {});
    virtual ~System() = default;

    // --- The kernel's files, below root ---
    // `path` as the kernel names it ("/sys/bus/pci/devices").
    std::string read(const std::string& path) const;
    // The names in a directory, in order; none when it cannot be read.
    std::vector<std::string> list(const std::string& path) const;
    bool exists(const std::string& path) const;
    // The last part of where a symbolic link leads ("usblp"); empty when
    // it is none.
    std::string linkName(const std::string& path) const;
    // The directory a symbolic link leads to, as the kernel names it.
    std::string resolve(const std::string& path) const;
    const std::string& root() const { return root_; }
    // stat of a device node or directory below root (not following a link
    // at the end).
    virtual bool status(const std::string& path, struct stat& st) const;
    // 0 when this user can open `device` for reading and writing, else the
    // errno of the open. Opening a ppdev device claims nothing.
    virtual int openError(const std::string& device) const;
    // "lptport (pid 150)" for each program that has `device` open, as far
    // as this user may see.
    virtual std::vector<std::string> programsUsing(const std::string& device) const;
    // The running kernel's release, for its modules' directory.
    virtual std::string release() const;

    // --- Users and groups ---
    // This program's effective user.
    virtual uid_t uid() const;
    virtual std::optional<gid_t> groupId(const std::string& name) const;
    virtual std::string userName(uid_t uid) const;
    virtual std::string groupName(gid_t gid) const;
    // Whether `uid` belongs to `gid` by the user database (NSS included).
    virtual bool inGroup(uid_t uid, gid_t gid) const;
    // The users the group's entry lists as its members.
    virtual std::vector<uid_t> groupMembers(gid_t gid) const;
    // Whether this login's processes have `gid`.
    virtual bool inLogin(gid_t gid) const;

    // --- Files that the port's records make and trust ---
    // openat, fstat, unlinkat, fchown and mkdir: -1 with errno set on
    // failure, like the system calls.
    virtual int openAt(int directory, const char* path, int flags, mode_t mode) const;
    virtual int fstat(int fd, struct stat* st) const;
    virtual int unlinkAt(int directory, const char* path, int flags) const;
    virtual int changeOwner(int fd, uid_t uid, gid_t gid) const;
    virtual int makeDirectory(const char* path, mode_t mode) const;

private:
    std::string root_;
};

// The real machine.
const System& RealSystem();

// A file's permission bits as ls and chmod write them: "2770".
std::string Octal(mode_t mode);

} // namespace lpt
