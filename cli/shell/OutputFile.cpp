#include "OutputFile.h"

#include "StopSignal.h"
#include "Vcd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

namespace lpt::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// How long output may wait for its reader once a stop was asked for.
constexpr int kStopGraceMs = 1000;

std::string Quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

[[noreturn]] void Refuse(std::string_view name, const std::string& why) {
    throw std::runtime_error("Cannot write the recording to " + Quoted(name) + ": " + why);
}

std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The path of the file behind `fd`, as the kernel resolved it when it was
// opened; empty when that cannot be told.
std::string PathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> target(256);
    for (;;) {
        const ssize_t n = readlink(link.c_str(), target.data(), target.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < target.size())
            return std::string(target.data(), static_cast<std::size_t>(n));
        target.resize(target.size() * 2);
    }
}

// A descriptor this program was given (by a shell's redirection, a process
// substitution) that is open for writing on the same file as `st`; -1 when
// none is.
int GivenDescriptorFor(const struct stat& st, int except) {
    const int limit = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 4096));
    for (int fd = 0; fd < limit; ++fd) {
        if (fd == except)
            continue;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            continue;
        struct stat other {};
        if (fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return fd;
    }
    return -1;
}

// Every signal that can be held back, for as long as a file is made and
// noted for removal, or renamed and withdrawn: none ends the program between
// the two and leaves a file behind.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Standard input, output and error are never a recording's: a program
// started with one of them closed would get it as its next file, and write
// other commands' text into the recording.
UniqueFd ClearOfStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO)
        return UniqueFd(fd);
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return UniqueFd(moved);
}

// Opens `name` for writing as a shell's redirection would, except that a
// FIFO's wait for its reader ends when a stop is asked for (errno EINTR).
// Opened without waiting, and looked at again every 10 ms, because a stop
// that came just before a blocking open would not end it.
UniqueFd OpenForWriting(const std::string& name) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        const int fd = open(name.c_str(), kFlags | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return ClearOfStandard(fd);
        }
        struct stat st {};
        if (errno != ENXIO || stat(name.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
            errno = errno == 0 ? ENXIO : errno;
            return UniqueFd();
        }
        if (StopSignal::pollUnlessStopped(nullptr, 0, 10) < 0 && StopSignal::requested()) {
            errno = EINTR;
            return UniqueFd();
        }
    }
}

std::string RandomSuffix() {
    static std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[random() % letters.size()];
    return suffix;
}

} // namespace

FdSink::FdSink(int fd, std::string name, std::size_t bufferSize)
    : fd_(fd), name_(std::move(name)), buffer_(bufferSize) {
    struct stat st {};
    // A write to a regular file or a disk ends by itself; one to a pipe, a
    // terminal or a socket waits for its reader.
    waits_ = fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

void FdSink::write(std::string_view text) {
    if (used_ + text.size() > buffer_.size()) {
        flush();
        if (text.size() >= buffer_.size()) {
            writeOut(text);
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void FdSink::flush() {
    const std::size_t used = std::exchange(used_, 0);
    writeOut({buffer_.data(), used});
}

void FdSink::writeOut(std::string_view text) {
    while (!text.empty()) {
        std::size_t chunk = text.size();
        if (waits_) {
            // Each write is one the reader's room takes without blocking, so
            // a stop is seen while waiting for that room. Until a stop the
            // reader may take its time; after it, a reader gets a moment at
            // each wait, never for ever.
            pollfd ready{fd_, POLLOUT, 0};
            const bool stopping = StopSignal::requested();
            const int polled = stopping ? poll(&ready, 1, kStopGraceMs)
                                        : StopSignal::pollUnlessStopped(&ready, 1, -1);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled < 0)
                throw WriteFailed("Writing to " + name_ + " failed: " + Reason(errno), errno);
            if (polled == 0)
                throw WriteFailed("Writing to " + name_ +
                                      " was given up when the run was stopped: nothing read it",
                                  0);
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, text.data(), chunk);
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // Cut by a signal, or a descriptor handed over non-blocking: the
        // wait above comes again.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        throw WriteFailed("Writing to " + name_ + " failed: " + Reason(errno), errno);
    }
}

struct OutputFile::Opened {
    std::string name;
    std::string target;
    std::string temporary;
    bool createdTarget = false;
    UniqueFd fd;
    bool standardOutput = false;
};

namespace {

using Opened = OutputFile::Opened;

constexpr const char* kLinkUntold = "it is a link, and where it leads cannot be told without /proc";

// A link to a file not there yet: the kernel makes it, with its rules for
// links in shared folders.
UniqueFd CreateThroughLink(Opened& o) {
    const SignalsHeld held;
    UniqueFd made =
        ClearOfStandard(open(o.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!made)
        Refuse(o.name, Reason(errno));
    o.createdTarget = true;
    // Removed by the path it resolved to: removing the name would take the
    // link away and leave the file.
    o.target = PathOf(made.get());
    if (o.target.empty())
        Refuse(o.name, kLinkUntold);
    if (!StopSignal::removeOnSignal(o.target.c_str())) {
        unlink(o.target.c_str());
        o.createdTarget = false;
        Refuse(o.name, "no memory left to note it for removal");
    }
    return made;
}

// The name opened as the kernel sees it; nothing when there is no file yet.
UniqueFd Probe(Opened& o) {
    // A FIFO waits here for its reader; a stop ends the wait.
    UniqueFd probe = OpenForWriting(o.name);
    if (probe)
        return probe;
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && lstat(o.name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return CreateThroughLink(o);
    if (error == EISDIR)
        Refuse(o.name, "it is a folder");
    if (error == EINTR)
        Refuse(o.name, "stopped while waiting for a reader");
    if (error != ENOENT)
        Refuse(o.name, Reason(error));
    return {};
}

// What was opened and is no regular file of its own, written directly:
// true when `o.fd` is that. Otherwise `o.target` is the file to replace.
bool TakeProbed(Opened& o, UniqueFd probe, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        o.fd = std::move(probe);
        return true;
    }
    if (const int given = GivenDescriptorFor(st, probe.get()); given >= 0) {
        o.fd = UniqueFd(fcntl(given, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (!o.fd)
            Refuse(o.name, Reason(errno));
        return true;
    }
    if (!o.createdTarget)
        o.target = PathOf(probe.get());
    if (o.target.empty()) {
        struct stat link {};
        if (lstat(o.name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            Refuse(o.name, kLinkUntold);
        o.target = o.name;
    }
    return false;
}

// The hidden file beside the target, under a name no other file has.
void CreateHidden(Opened& o) {
    const fs::path target(o.target);
    const fs::path folder = target.parent_path();
    for (int attempt = 0;; ++attempt) {
        o.temporary = (folder / ("." + target.filename().string() + "." + RandomSuffix())).string();
        // 0666 and the umask, as any new file; a replaced file keeps its mode.
        {
            const SignalsHeld held;
            o.fd = ClearOfStandard(open(o.temporary.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
            if (o.fd && !StopSignal::removeOnSignal(o.temporary.c_str())) {
                unlink(o.temporary.c_str());
                o.temporary.clear();
                Refuse(o.name, "no memory left to note its hidden file for removal");
            }
        }
        if (o.fd)
            return;
        const int error = errno;
        if (error == EEXIST && attempt < 100)
            continue;
        o.temporary.clear();
        const std::string where = folder.empty() ? "." : folder.string();
        struct stat folderStat {};
        if (error == ENOENT && stat(where.c_str(), &folderStat) != 0)
            Refuse(o.name, "the folder " + Quoted(where) + " does not exist");
        if (error == ENOTDIR)
            Refuse(o.name, Quoted(where) + " is not a folder");
        Refuse(o.name, "cannot create a file in " + Quoted(where) + " (" + Reason(error) + ")");
    }
}

void KeepMode(Opened& o, const struct stat& old) {
    if (fchmod(o.fd.get(), old.st_mode & 07777) == 0)
        return;
    const int error = errno;
    unlink(o.temporary.c_str());
    StopSignal::withdraw(o.temporary.c_str());
    o.temporary.clear();
    Refuse(o.name, "cannot give the new file the mode of the old (" + Reason(error) + ")");
}

Opened Open(std::string_view name) {
    Opened o;
    o.name = std::string(name);
    if (name == "-") {
        o.standardOutput = true;
        return o;
    }
    if (name.empty())
        Refuse(name, "the name is empty");
    try {
        UniqueFd probe = Probe(o);
        struct stat st {};
        if (probe && fstat(probe.get(), &st) != 0)
            Refuse(name, Reason(errno));
        const bool exists = probe && !o.createdTarget;
        if (!probe)
            o.target = o.name;
        else if (TakeProbed(o, std::move(probe), st))
            return o;
        CreateHidden(o);
        if (exists)
            KeepMode(o, st);
        return o;
    } catch (...) {
        // The file a link names, made here, goes with the refusal.
        if (o.createdTarget) {
            unlink(o.target.c_str());
            StopSignal::withdraw(o.target.c_str());
        }
        throw;
    }
}

} // namespace

OutputFile::OutputFile(std::string_view name) : OutputFile(Open(name)) {}

OutputFile::OutputFile(Opened opened)
    : name_(std::move(opened.name)), target_(std::move(opened.target)),
      temporary_(std::move(opened.temporary)), createdTarget_(opened.createdTarget),
      fd_(std::move(opened.fd)), standardOutput_(opened.standardOutput),
      sink_(standardOutput_ ? STDOUT_FILENO : fd_.get(),
            standardOutput_ ? std::string("standard output") : Quoted(name_), kBufferSize) {}

// Removed before they are withdrawn: a signal in between finds nothing left.
OutputFile::~OutputFile() {
    if (committed_)
        return;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        StopSignal::withdraw(temporary_.c_str());
    }
    if (createdTarget_) {
        unlink(target_.c_str());
        StopSignal::withdraw(target_.c_str());
    }
}

void OutputFile::commit() {
    sink_.flush();
    if (standardOutput_) {
        committed_ = true;
        return;
    }
    const auto failed = [&](const char* step) {
        throw std::runtime_error("Writing the recording to " + Quoted(name_) + " failed: " + step +
                                 ": " + Reason(errno));
    };
    // On disk before it takes the name, so that a crash leaves the old file
    // or the new one, never an empty one. That also reports what a close
    // could, so the close after it is not checked.
    if (!temporary_.empty() && fsync(fd_.get()) != 0)
        failed("fsync");
    fd_.reset();
    // A signal between the rename and the withdrawal would remove the
    // finished recording.
    const SignalsHeld held;
    if (!temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
        failed("rename");
    committed_ = true;
    StopSignal::withdraw(temporary_.c_str());
    StopSignal::withdraw(target_.c_str());
}

bool HasSaveFile(std::string_view file) {
    if (file == "-" || file.starts_with("/dev/") || file.starts_with("/proc/"))
        return false;
    struct stat info {};
    const bool save =
        stat(std::string(file).c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    if (save) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (const std::string why =
                vcd::DumpfileRefusal(error ? file : std::string_view(absolute.native()));
            !why.empty()) {
            std::string shown;
            for (const char c : file)
                shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
            Refuse(shown, why);
        }
    }
    return save;
}

void CommitGtkwaveSave(OutputFile& save, const std::string& dumpfile, std::int64_t end,
                       vcd::Timescale timescale) {
    std::error_code error;
    const fs::path absolute = fs::absolute(dumpfile, error);
    save.sink().write(vcd::GtkwaveSave(error ? dumpfile : absolute.string(), end, timescale));
    save.commit();
}

} // namespace lpt::cli
