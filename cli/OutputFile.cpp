#include "OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

namespace lpt::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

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

// The path a chain of symbolic links ends at; the name itself when it is no
// link. The end need not exist yet.
std::string FollowLinks(const std::string& name) {
    fs::path path = name;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path.string();
        if (hops == kMaxLinks)
            Refuse(name, Reason(ELOOP));
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        for (;;) {
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                Refuse(name, "cannot read the link " + Quoted(path.string()) + " (" +
                                 Reason(errno) + ")");
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        const fs::path next(std::string(target.begin(), target.end()));
        path = next.is_absolute() ? next : path.parent_path() / next;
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
    : fd_(fd), name_(std::move(name)), buffer_(bufferSize) {}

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
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd_, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        throw std::runtime_error("Writing to " + name_ + " failed: " + Reason(errno));
    }
}

struct OutputFile::Opened {
    std::string name;
    std::string target;
    std::string temporary;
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
          o.target = FollowLinks(o.name);

          struct stat st {};
          const bool exists = stat(o.target.c_str(), &st) == 0;
          if (!exists && errno != ENOENT)
              Refuse(name, Reason(errno));
          if (exists && S_ISDIR(st.st_mode))
              Refuse(name, "it is a folder");
          if (exists && !S_ISREG(st.st_mode)) {
              // A FIFO or a device: whoever made it reads from it.
              o.fd = UniqueFd(open(o.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
              if (!o.fd)
                  Refuse(name, Reason(errno));
              return o;
          }
          if (exists && faccessat(AT_FDCWD, o.target.c_str(), W_OK, AT_EACCESS) != 0)
              Refuse(name, Reason(errno));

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
              if (error == EEXIST && attempt < 100)
                  continue;
              o.temporary.clear();
              const std::string where = folder.empty() ? "." : folder.string();
              struct stat folderStat {};
              if (error == ENOENT && stat(where.c_str(), &folderStat) != 0)
                  Refuse(name, "the folder " + Quoted(where) + " does not exist");
              if (error == ENOTDIR)
                  Refuse(name, Quoted(where) + " is not a folder");
              Refuse(name, "cannot create a file in " + Quoted(where) + " (" + Reason(error) + ")");
          }
          if (exists && fchmod(o.fd.get(), st.st_mode & 07777) != 0) {
              const int error = errno;
              unlink(o.temporary.c_str());
              o.temporary.clear();
              Refuse(name, "cannot give the new file the mode of the old (" + Reason(error) + ")");
          }
          return o;
      }()) {}

OutputFile::OutputFile(Opened opened)
    : name_(std::move(opened.name)), target_(std::move(opened.target)),
      temporary_(std::move(opened.temporary)), fd_(std::move(opened.fd)),
      standardOutput_(opened.standardOutput),
      sink_(standardOutput_ ? STDOUT_FILENO : fd_.get(),
            standardOutput_ ? std::string("standard output") : Quoted(name_), kBufferSize) {}

OutputFile::~OutputFile() {
    if (!committed_ && !temporary_.empty())
        unlink(temporary_.c_str());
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
    if (!temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
        failed("rename");
    committed_ = true;
}

} // namespace lpt::cli
