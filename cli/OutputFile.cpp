/*
 * Writes a recording so that its name shows either the old content or the complete new one. FdSink
 * gathers text in a buffer and pushes it to a descriptor, resuming partial writes and giving up on
 * a stalled reader once a stop was asked for. OutputFile decides at construction whether the name
 * is written directly or through a temporary file in the target's folder, and registers what it
 * created with StopSignal for removal. Text then goes through sink(), and commit() must follow it:
 * an OutputFile destroyed uncommitted deletes the files it made. Failures are thrown as
 * std::runtime_error.
 */
#include "OutputFile.h"

#include "StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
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

// Lower-cases the first letter, since the text is set after a colon or in brackets: "Permission
// denied" becomes "permission denied".
std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The path of the file behind `fd`, as the kernel resolved it when it was
// opened; empty when that cannot be told.
std::string PathOf(int fd) {
    // readlink neither terminates the text nor says that it was cut, so a result that fills the
    // buffer counts as cut. A path of 300 bytes fills the first 256, the buffer grows to 512, and
    // the second call returns 300, which is less than 512 and therefore whole.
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
    // The cap keeps the scan short where the descriptor limit is huge. If sysconf reports -1 the
    // loop does not run and the answer is -1.
    const int limit = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 4096));
    for (int fd = 0; fd < limit; ++fd) {
        if (fd == except)
            continue;
        // fcntl fails for numbers that are not open, which skips them along with the read-only
        // ones.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            continue;
        // Device and inode together identify a file whatever name it was opened by.
        struct stat other {};
        if (fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return fd;
    }
    return -1;
}

std::string RandomSuffix() {
    // Seeded once per process; later calls continue the same sequence, so a retry after a name
    // clash gets a new suffix.
    static std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[random() % letters.size()];
    return suffix;
}

} // namespace

FdSink::FdSink(int fd, std::string name, std::size_t bufferSize)
    : fd_(fd), name_(std::move(name)), buffer_(bufferSize) {}

// Text that fits stays in the buffer, even when it fills it exactly. With 65536 bytes and 65000
// used, 600 more would make 65600, so the buffer is flushed first and the 600 are then kept. Text
// as large as the whole buffer goes straight out, after the flush so that the order holds; with a
// buffer of size 0 that is the path for any text that is not empty.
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
    // The count is cleared before writing, so a flush that throws is not repeated with the same
    // bytes by the next one.
    const std::size_t used = std::exchange(used_, 0);
    writeOut({buffer_.data(), used});
}

// Loops until the kernel has taken all of the text, since a write may accept only part of it. The
// stop request is looked at before each write, so a stop that arrives midway changes how the rest
// is written. The grace applies to each wait, not to the whole text: a reader that keeps reading
// still gets everything.
void FdSink::writeOut(std::string_view text) {
    while (!text.empty()) {
        std::size_t chunk = text.size();
        if (StopSignal::requested()) {
            // Stopping: a reader gets a moment, never for ever, and each
            // write is one a ready pipe takes without blocking.
            pollfd ready{fd_, POLLOUT, 0};
            const int polled = poll(&ready, 1, kStopGraceMs);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0 || (ready.revents & POLLOUT) == 0)
                throw std::runtime_error("Writing to " + name_ +
                                         " was given up when the run was stopped: nothing "
                                         "read it");
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, text.data(), chunk);
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        // A descriptor may have been set non-blocking by whoever handed it over. Without a stop
        // this waits as long as the reader needs; after one it returns at once, and the wait at
        // the top of the loop applies the grace limit.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd_, POLLOUT, 0};
            poll(&ready, 1, StopSignal::requested() ? 0 : -1);
            continue;
        }
        throw std::runtime_error("Writing to " + name_ + " failed: " + Reason(errno));
    }
}

// What the opening lambda found out, handed to the private constructor in one piece. A target and
// a temporary are set only for a regular file that is to be replaced; for direct writing both stay
// empty.
struct OutputFile::Opened {
    std::string name;
    std::string target;
    std::string temporary;
    bool createdTarget = false;
    UniqueFd fd;
    bool standardOutput = false;
};

OutputFile::OutputFile(std::string_view name)
    : OutputFile([&] {
          Opened o;
          o.name = std::string(name);
          if (name == "-") {
              o.standardOutput = true;
              return o;
          }
          if (name.empty())
              Refuse(name, "the name is empty");

          // Opened without O_CREAT or O_TRUNC, so that looking at the name neither makes a file
          // nor empties an old one.
          struct stat st {};
          bool exists = false;
          // A FIFO waits here for its reader; a stop ends the wait.
          UniqueFd probe(open(o.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
          if (!probe) {
              const int error = errno;
              struct stat link {};
              if (error == ENOENT && lstat(o.name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                  // A link to a file not there yet: the kernel makes it,
                  // with its rules for links in shared folders.
                  probe = UniqueFd(
                      open(o.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
                  if (!probe)
                      Refuse(name, Reason(errno));
                  // The file now exists only because of this run, so a failure or a missing commit
                  // has to remove it again.
                  o.createdTarget = true;
              } else if (error == EISDIR) {
                  Refuse(name, "it is a folder");
              } else if (error == EINTR) {
                  Refuse(name, "stopped while waiting for a reader");
              } else if (error != ENOENT) {
                  Refuse(name, Reason(error));
              }
          }
          if (probe) {
              if (fstat(probe.get(), &st) != 0)
                  Refuse(name, Reason(errno));
              exists = !o.createdTarget;
              // Pipes and devices are written through the probe itself: there is no file to rename
              // over them.
              if (!S_ISREG(st.st_mode)) {
                  o.fd = std::move(probe);
                  return o;
              }
              // When the name leads to a file already open for writing here, as /dev/stdout does
              // under a redirection, a rename would leave that descriptor on the old file. A
              // duplicate shares its offset and append mode, so both writers continue one another.
              // It is numbered 3 or higher, to stay clear of the standard streams.
              if (const int given = GivenDescriptorFor(st, probe.get()); given >= 0) {
                  o.fd = UniqueFd(fcntl(given, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
                  if (!o.fd)
                      Refuse(name, Reason(errno));
                  return o;
              }
              // Taking the resolved path makes the later rename replace the file a link leads to,
              // not the link.
              o.target = PathOf(probe.get());
              if (o.target.empty()) {
                  struct stat link {};
                  if (lstat(o.name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                      Refuse(name, "it is a link, and where it leads cannot be told without /proc");
                  o.target = o.name;
              }
          } else {
              o.target = o.name;
          }

          // The temporary goes in the target's own folder because rename cannot cross file
          // systems. For "run.vcd" it is named like ".run.vcd.k3x9q0ab".
          const fs::path target(o.target);
          const fs::path folder = target.parent_path();
          for (int attempt = 0; !o.fd; ++attempt) {
              o.temporary =
                  (folder / ("." + target.filename().string() + "." + RandomSuffix())).string();
              // 0666 and the umask, as any new file; a replaced file keeps its mode.
              o.fd = UniqueFd(open(o.temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
              if (o.fd)
                  break;
              const int error = errno;
              // O_EXCL refuses a name already in use; another suffix is tried up to 100 times
              // before the error is reported.
              if (error == EEXIST && attempt < 100)
                  continue;
              // No OutputFile exists yet whose destructor could tidy up, so the file made through
              // a dangling link is removed here before Refuse throws.
              o.temporary.clear();
              if (o.createdTarget)
                  unlink(o.target.c_str());
              const std::string where = folder.empty() ? "." : folder.string();
              struct stat folderStat {};
              if (error == ENOENT && stat(where.c_str(), &folderStat) != 0)
                  Refuse(name, "the folder " + Quoted(where) + " does not exist");
              if (error == ENOTDIR)
                  Refuse(name, Quoted(where) + " is not a folder");
              Refuse(name, "cannot create a file in " + Quoted(where) + " (" + Reason(error) + ")");
          }
          // Only an existing file has a mode to carry over. In that case createdTarget is false,
          // so the temporary is the only thing to remove on failure.
          if (exists && fchmod(o.fd.get(), st.st_mode & 07777) != 0) {
              const int error = errno;
              unlink(o.temporary.c_str());
              o.temporary.clear();
              Refuse(name, "cannot give the new file the mode of the old (" + Reason(error) + ")");
          }
          return o;
      }()) {}

// sink_ is built from fd_ and name_, which works because the class declares it after them.
// StopSignal is given pointers into temporary_ and target_, so these strings must not change while
// they are registered.
OutputFile::OutputFile(Opened opened)
    : name_(std::move(opened.name)), target_(std::move(opened.target)),
      temporary_(std::move(opened.temporary)), createdTarget_(opened.createdTarget),
      fd_(std::move(opened.fd)), standardOutput_(opened.standardOutput),
      sink_(standardOutput_ ? STDOUT_FILENO : fd_.get(),
            standardOutput_ ? std::string("standard output") : Quoted(name_), kBufferSize) {
    if (!temporary_.empty())
        StopSignal::removeOnSignal(temporary_.c_str());
    if (createdTarget_)
        StopSignal::removeOnSignal(target_.c_str());
}

OutputFile::~OutputFile() {
    if (committed_)
        return;
    // Each name is withdrawn from StopSignal before its file is unlinked.
    if (!temporary_.empty()) {
        StopSignal::withdraw(temporary_.c_str());
        unlink(temporary_.c_str());
    }
    if (createdTarget_) {
        StopSignal::withdraw(target_.c_str());
        unlink(target_.c_str());
    }
}

// committed_ is set only after the last step that can fail, so an exception on the way leaves the
// destructor to delete the temporary and the old file stays as it was. The sink must not be used
// afterwards, because its descriptor is closed here.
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
    if (!temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
        failed("rename");
    committed_ = true;
    StopSignal::withdraw(temporary_.c_str());
    StopSignal::withdraw(target_.c_str());
}

} // namespace lpt::cli
