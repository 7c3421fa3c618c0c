/*
 * Collects a recording's text in memory and writes it in large pieces to a temporary file in the
 * target's own directory, which a rename then puts under the final name. The descriptor carries
 * the state: while fd_ is open the hidden file is still the object's to remove, and commit() ends
 * that.
 */
#include "RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace lpt::capi {

namespace {

constexpr std::size_t kBuffer = 1 << 16;

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void Failed(const std::string& what, const std::string& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name);
}

// The process's umask, read without changing it: umask() would change it
// for the caller's other threads in between.
mode_t Umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The value is octal text after the six characters of "Umask:"; 0022 turns 0666 into 0644.
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

} // namespace

RecordFile::RecordFile(std::string name) : name_(std::move(name)) {
    const std::filesystem::path path(name_);
    // A name of /a/run.csv gives /a/.run.csv.XXXXXX; staying in one directory lets rename()
    // replace the target in a single step.
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    fd_ = mkostemp(text.data(), O_CLOEXEC);
    if (fd_ < 0)
        Failed("cannot write", name_);
    hidden_ = text.data();
    // A recording is the user's file: as a new file would be, not 0600.
    fchmod(fd_, 0666 & ~Umask());
}

// Text still in the buffer is dropped here, not written.
RecordFile::~RecordFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(hidden_.c_str());
    }
}

void RecordFile::Sink::write(std::string_view text) {
    file_.buffer_ += text;
    if (file_.buffer_.size() >= kBuffer)
        flush();
}

void RecordFile::Sink::flush() {
    std::string_view left = file_.buffer_;
    // write() may take only part of the text, so the loop goes on with what is left.
    while (!left.empty()) {
        const ssize_t n = ::write(file_.fd_, left.data(), left.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Failed("cannot write", file_.name_);
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    file_.buffer_.clear();
}

void RecordFile::commit() {
    sink_.flush();
    if (close(fd_) != 0) {
        fd_ = -1;
        unlink(hidden_.c_str());
        Failed("cannot write", name_);
    }
    // From here the destructor does nothing, so a failed rename has to remove the hidden file
    // itself.
    fd_ = -1;
    if (rename(hidden_.c_str(), name_.c_str()) != 0) {
        // unlink() may change errno, and the error to report is the rename's.
        const int error = errno;
        unlink(hidden_.c_str());
        errno = error;
        Failed("cannot put in place", name_);
    }
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

} // namespace lpt::capi
