#pragma once

// A machine for the doctor and the port's records: a tree laid out as the
// kernel lays out /sys, /proc and /dev, in a temporary directory, and
// answers for the system calls that a test run as root cannot provoke (a
// refused open, another user's groups, the programs holding a device, files
// of root's).

#include "System.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lpt::test {

// The name of the file behind a descriptor, also one a program has moved.
inline std::string NameOf(int fd) {
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename();
}

class FixtureSystem final : public System {
public:
    static constexpr gid_t kLp = 7;
    static constexpr const char* kRelease = "6.1.0-test";

    // What geteuid says; also the owner the kernel gives the files this
    // program makes, with `group` (a directory with the setgid bit gives
    // its own).
    uid_t user = 0;
    gid_t group = kLp;
    bool lpInLogin = false;
    std::map<std::string, int> openErrors;                    // by device ("/dev/parport0")
    std::map<std::string, struct stat> nodes;                 // stat answers by path
    std::map<std::string, std::vector<std::string>> programs; // by device

    // The records' files are real, in a test's directory; their owners are
    // what the test says, so that a test needs no root to make root's files.
    struct Owner {
        uid_t uid = 0;
        gid_t gid = kLp;
        mode_t mode = 0; // permission bits; 0: the file's own
    };
    std::map<std::string, Owner> owners; // by file name; root's, group kLp otherwise
    // The members of group lp by the user database.
    std::vector<uid_t> lpMembers;
    // Those of lpMembers whose membership the group's entry lists; the
    // others have lp as their own group. Empty: all are listed.
    std::vector<uid_t> listedMembers;
    int createError = 0; // a new file in a records' directory cannot be made
    int unlinkError = 0; // nothing in a records' directory can be removed
    int statError = 0;   // fstat of the file named so fails
    std::string statFails;
    mutable int lookups = 0; // of the user database
    mutable std::map<ino_t, Owner> made;

    explicit FixtureSystem(const std::string& root) : System(root) {}

    uid_t uid() const override { return user; }
    int openError(const std::string& device) const override {
        const std::string path = device.substr(root().size());
        const auto e = openErrors.find(path);
        return e == openErrors.end() ? 0 : e->second;
    }
    bool status(const std::string& path, struct stat& st) const override {
        if (const auto n = nodes.find(path); n != nodes.end()) {
            st = n->second;
            return true;
        }
        return System::status(path, st);
    }
    std::optional<gid_t> groupId(const std::string& name) const override {
        return name == "lp" ? std::optional<gid_t>(kLp) : std::nullopt;
    }
    std::string userName(uid_t uid) const override {
        return uid == 0 ? "root" : "user" + std::to_string(uid);
    }
    std::string groupName(gid_t gid) const override {
        return gid == kLp ? "lp" : gid == 0 ? "root" : std::to_string(gid);
    }
    bool inGroup(uid_t uid, gid_t gid) const override {
        ++lookups;
        return gid == kLp && std::find(lpMembers.begin(), lpMembers.end(), uid) != lpMembers.end();
    }
    std::vector<uid_t> groupMembers(gid_t gid) const override {
        ++lookups;
        if (gid != kLp)
            return {};
        return listedMembers.empty() ? lpMembers : listedMembers;
    }
    bool inLogin(gid_t gid) const override { return gid == kLp && lpInLogin; }
    std::vector<std::string> programsUsing(const std::string& device) const override {
        const auto p = programs.find(device);
        return p == programs.end() ? std::vector<std::string>{} : p->second;
    }
    std::string release() const override { return kRelease; }

    int openAt(int directory, const char* path, int flags, mode_t mode) const override {
        if ((flags & O_CREAT) != 0 && createError != 0)
            return errno = createError, -1;
        const int fd = System::openAt(directory, path, flags, mode);
        if (fd >= 0 && (flags & O_CREAT) != 0) {
            struct stat in {};
            fstat(directory, &in);
            made[Inode(fd)] = {user, (in.st_mode & S_ISGID) != 0 ? in.st_gid : group, 0};
        }
        return fd;
    }
    int fstat(int fd, struct stat* st) const override {
        if (::fstat(fd, st) != 0)
            return -1;
        const std::string name = NameOf(fd);
        if (statError != 0 && name == statFails)
            return errno = statError, -1;
        const auto o = owners.find(name);
        const auto m = made.find(st->st_ino);
        const Owner owner = o != owners.end() ? o->second : m != made.end() ? m->second : Owner{};
        st->st_uid = owner.uid;
        st->st_gid = owner.gid;
        if (owner.mode != 0)
            st->st_mode = (st->st_mode & S_IFMT) | owner.mode;
        return 0;
    }
    int unlinkAt(int directory, const char* path, int flags) const override {
        if (unlinkError != 0)
            return errno = unlinkError, -1;
        return System::unlinkAt(directory, path, flags);
    }
    // As the kernel allows it: root gives any owner and group; others keep
    // the owner and give only a group of their own.
    int changeOwner(int fd, uid_t newUid, gid_t newGid) const override {
        const bool member = newGid == group ||
                            (newGid == kLp && std::find(lpMembers.begin(), lpMembers.end(), user) !=
                                                  lpMembers.end());
        if (user != 0 && ((newUid != static_cast<uid_t>(-1) && newUid != user) || !member))
            return errno = EPERM, -1;
        Owner& owner = made[Inode(fd)];
        if (newUid != static_cast<uid_t>(-1))
            owner.uid = newUid;
        owner.gid = newGid;
        return 0;
    }
    int makeDirectory(const char* path, mode_t mode) const override {
        if (::mkdir(path, mode) != 0)
            return -1;
        struct stat st {};
        ::stat(path, &st);
        made[st.st_ino] = {user, group, 0};
        return 0;
    }

    static ino_t Inode(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        return st.st_ino;
    }

    // A device node or directory as stat shows it.
    static struct stat Node(mode_t mode, uid_t uid, gid_t gid) {
        struct stat st {};
        st.st_mode = mode;
        st.st_uid = uid;
        st.st_gid = gid;
        return st;
    }
};

// Writes the kernel's files into a temporary directory, removed at the end.
class FixtureTree {
public:
    FixtureTree() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "doctor-tree-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
    }
    ~FixtureTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return root_; }

    void write(const std::string& path, const std::string& text) const {
        const std::filesystem::path file = root_ + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void remove(const std::string& path) const { std::filesystem::remove_all(root_ + path); }
    void directory(const std::string& path) const {
        std::filesystem::create_directories(root_ + path);
    }
    // A symbolic link at `path` to `target`, relative as the kernel's are.
    void link(const std::string& path, const std::string& target) const {
        const std::filesystem::path at = root_ + path;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_directory_symlink(target, at);
    }

    void modules(std::initializer_list<const char*> names) const {
        for (const char* name : names)
            directory(std::string("/sys/module/") + name);
    }
    // A port as parport_pc lists it, with its device node when `node`.
    void port(const std::string& name, unsigned base, const std::string& irq = "7",
              const std::string& active = "none", bool node = true) const {
        const std::string dir = "/proc/sys/dev/parport/" + name + "/";
        write(dir + "base-addr", std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
        write(dir + "irq", irq + "\n");
        write(dir + "dma", "-1\n");
        write(dir + "modes", "PCSPP,TRISTATE\n");
        write(dir + "devices/active", active + "\n");
        if (node)
            write("/dev/" + name, "");
    }
    // A device the firmware lists, with its PNP IDs and resources.
    void pnp(const std::string& name, const std::string& id, const std::string& resources) const {
        write("/sys/devices/pnp0/" + name + "/id", id + "\n");
        write("/sys/devices/pnp0/" + name + "/resources", resources);
        link("/sys/bus/pnp/devices/" + name, "../../../devices/pnp0/" + name);
    }
    // A PCI function: class as "0x070100", resource lines "start end flags".
    void pci(const std::string& slot, const std::string& cls, const std::string& vendor,
             const std::string& device, const std::string& resource,
             const std::string& modalias = {}, const std::string& driver = {}) const {
        const std::string dir = "/sys/devices/pci0000:00/" + slot;
        write(dir + "/class", cls + "\n");
        write(dir + "/vendor", vendor + "\n");
        write(dir + "/device", device + "\n");
        write(dir + "/resource", resource);
        if (!modalias.empty())
            write(dir + "/modalias", modalias + "\n");
        if (!driver.empty()) {
            directory("/sys/bus/pci/drivers/" + driver);
            link(dir + "/driver", "../../../bus/pci/drivers/" + driver);
        }
        link("/sys/bus/pci/devices/" + slot, "../../../devices/pci0000:00/" + slot);
    }
    // A USB printer adapter as usblp makes it: /sys/class/usbmisc/lpN.
    void usbPrinter(const std::string& name, const std::string& vendor,
                    const std::string& product) const {
        const std::string device = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
        const std::string iface = device + "/1-2:1.0";
        write(device + "/idVendor", vendor + "\n");
        write(device + "/idProduct", product + "\n");
        directory("/sys/bus/usb/drivers/usblp");
        link(iface + "/driver", "../../../../../../bus/usb/drivers/usblp");
        directory(iface + "/usbmisc/" + name);
        link(iface + "/usbmisc/" + name + "/device", "../../../1-2:1.0");
        link("/sys/class/usbmisc/" + name,
             "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/usbmisc/" + name);
    }

private:
    std::string root_;
};

} // namespace lpt::test
