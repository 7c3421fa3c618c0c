/*
 * Keeps a virtual parallel port's state as one line of text in a file, so that several programs
 * can work on the same port. Opening it checks the name, the directory and the file, then writes a
 * fresh record into an empty file or compares what is fitted with the stored one. From then on the
 * state is reached through Locked, which locks, loads and parses on construction, and stores a
 * changed state and unlocks on destruction. The claim on the port is a second, longer-held lock in
 * the same file, and the record notes the pid of its holder.
 */
#include "SharedVirtual.h"

#include "Connector.h"
#include "PinSet.h"
#include "PortError.h"
#include "StateRecord.h"
#include "System.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace lpt {

namespace sharedvirtual {

namespace {

constexpr std::string_view kHead = "lpttest virtual 1:";

// The pins a device on the connector may drive: the data lines (while they
// are inputs) and the five status lines.
constexpr connector::PinSet kInputCapable{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};

// Splits at every single blank: two in a row give an empty word between them, which shifts Parse's
// positions and fails its count. The words are views into `text` and live no longer than it.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        words.push_back(text.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        text.remove_prefix(blank + 1);
    }
    return words;
}

// The whole word has to be the number: "12x" and an empty word give none, and so does a value too
// large for T, such as 256 for a uint8_t.
template <typename T> std::optional<T> Number(std::string_view word, int base = 10) {
    T value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (error != std::errc{} || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<bool> Flag(std::string_view word) {
    if (word == "0" || word == "1")
        return word == "1";
    return std::nullopt;
}

} // namespace

std::string NameProblem(std::string_view name) {
    if (name.empty())
        return "a shared virtual port needs a NAME";
    if (name.size() > kMaxName)
        return "a shared virtual port's NAME has at most " + std::to_string(kMaxName) +
               " characters";
    if (name.front() == '.')
        return "a shared virtual port's NAME does not start with '.'";
    // Spelled out as ranges so that the locale has no say. '/' is not among them, which keeps the
    // file made from the name inside its directory.
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.'))
            return "a shared virtual port's NAME is letters, digits, '-', '_' and '.', not '" +
                   std::string(name) + "'";
    return {};
}

// These words are part of the file's format, and Parse compares against the same spellings:
// changing one here alone makes stored records unreadable.
std::string_view FittedWord(Fitted fitted) {
    switch (fitted) {
    case Fitted::Nothing:
        break;
    case Fitted::Loopback:
        return "loopback";
    case Fitted::Printer:
        return "printer";
    }
    return "nothing";
}

std::string Format(const State& s) {
    char text[kMaxRecord];
    // The views are not zero-terminated, so each goes in as a length and a pointer. snprintf
    // returns the length the whole record needs, so kMaxRecord must hold the longest one and its
    // terminating zero.
    const int n = std::snprintf(
        text, sizeof text,
        "%.*s fitted %.*s data %02X control %02X low %08" PRIX32 " ack %d pending %" PRIu32
        " total %" PRIu64 " acks %" PRIu64 " printer %02X %d %" PRId64 " %" PRIu64
        " %d holder %" PRId64 "\n",
        static_cast<int>(kHead.size()), kHead.data(), static_cast<int>(FittedWord(s.fitted).size()),
        FittedWord(s.fitted).data(), static_cast<unsigned>(s.data),
        static_cast<unsigned>(s.control), s.low, s.ackHigh ? 1 : 0, s.pending, s.total, s.acks,
        static_cast<unsigned>(s.printer.control), s.printer.busy ? 1 : 0, s.printer.released,
        s.printer.acknowledged, s.printer.ackSeen ? 1 : 0, s.holder);
    return std::string(text, static_cast<std::size_t>(std::max(n, 0)));
}

// Accepts only what Format would write: after the fields are read, the state is formatted again
// and compared. "data f" reads as 15, for example, but Format writes 0F, so the record is refused.
// A new field has to be added to both functions, in the same place.
std::optional<State> Parse(std::string_view text) {
    if (text.size() > kMaxRecord || !text.starts_with(kHead) || !text.ends_with('\n'))
        return std::nullopt;
    text.remove_prefix(kHead.size());
    text.remove_suffix(1);
    if (!text.starts_with(' '))
        return std::nullopt;
    text.remove_prefix(1);
    const std::vector<std::string_view> w = Words(text);
    constexpr std::string_view kKeys[] = {"fitted",  "data",  "control", "low",     "ack",
                                          "pending", "total", "acks",    "printer", "holder"};
    // fitted F data D control C low L ack A pending P total T acks K
    // printer C B R N S holder H
    if (w.size() != 24)
        return std::nullopt;
    // Where each key stands among the words. Each has one value after it except printer, which has
    // five: the key at 16, its values at 17 to 21, so holder follows at 22 and its value at 23.
    constexpr std::size_t kAt[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 22};
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (w[kAt[i]] != kKeys[i])
            return std::nullopt;
    State s;
    if (w[1] == "loopback")
        s.fitted = Fitted::Loopback;
    else if (w[1] == "printer")
        s.fitted = Fitted::Printer;
    else if (w[1] != "nothing")
        return std::nullopt;
    const auto data = Number<std::uint8_t>(w[3], 16);
    const auto control = Number<std::uint8_t>(w[5], 16);
    const auto low = Number<std::uint32_t>(w[7], 16);
    const auto ack = Flag(w[9]);
    const auto pending = Number<std::uint32_t>(w[11]);
    const auto total = Number<std::uint64_t>(w[13]);
    const auto acks = Number<std::uint64_t>(w[15]);
    const auto printerControl = Number<std::uint8_t>(w[17], 16);
    const auto busy = Flag(w[18]);
    const auto released = Number<std::int64_t>(w[19]);
    const auto acknowledged = Number<std::uint64_t>(w[20]);
    const auto seen = Flag(w[21]);
    const auto holder = Number<std::int64_t>(w[23]);
    if (!data || !control || !low || !ack || !pending || !total || !acks || !printerControl ||
        !busy || !released || !acknowledged || !seen || !holder)
        return std::nullopt;
    // Values no program of ours writes.
    if ((*control & connector::kControlUnused) != 0 ||
        (*printerControl & connector::kControlUnused) != 0 || (*low & ~kInputCapable.bits()) != 0 ||
        *released < -1 || *holder < 0 || *holder > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    s.data = *data;
    s.control = *control;
    s.low = *low;
    s.ackHigh = *ack;
    s.pending = *pending;
    s.total = *total;
    s.acks = *acks;
    s.printer = {*printerControl, *busy, *released, *acknowledged, *seen};
    s.holder = *holder;
    // One spelling: no leading zeros or signs, upper-case hex, single blanks.
    if (Format(s).substr(kHead.size() + 1) != std::string(text) + "\n")
        return std::nullopt;
    return s;
}

std::string DefaultDirectory() {
    // The fallback carries the effective user's id because the constructor accepts only a
    // directory which that user owns.
    std::string directory = StateRecords::DefaultUserDirectory();
    if (directory.empty())
        directory = "/tmp/lpttest-" + std::to_string(geteuid());
    return directory;
}

} // namespace sharedvirtual

namespace {

using sharedvirtual::State;

// One byte of the file each: the state's lock and the claim.
constexpr off_t kStateLock = 0;
// Separate bytes make the locks independent: a program can keep the claim for long while others
// still read and change the state. A lock may lie past the end of the file, so an empty one can be
// locked too.
constexpr off_t kClaimLock = 1;

// Open file description locks belong to the opened file, not to the process: two objects in one
// process exclude each other as two programs would. Without `wait`, a lock held elsewhere fails at
// once. The braces also zero l_pid, which these commands require.
int Lock(int fd, short type, off_t at, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    int result = 0;
    // A signal (Ctrl-C) while another program writes is no reason to give
    // up: the lock is held for a moment only.
    do
        result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

SharedVirtualFile::SharedVirtualFile(std::string name, sharedvirtual::Fitted fitted,
                                     std::string directory)
    : name_(std::move(name)) {
    if (const std::string problem = sharedvirtual::NameProblem(name_); !problem.empty())
        throw PortError(problem + ".");
    path_ = directory + "/virtual-" + name_;
    ::mkdir(directory.c_str(), 0700); // there already, or the open says why not
    // The checks are made on the opened directory and the file is opened relative to it, so both
    // concern the same directory even if the path is renamed in between.
    const UniqueFd dir(AboveStandardStreams(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0)
        refuse(directory + " cannot be used (" + std::strerror(errno) + ")");
    // Whoever may write to a directory can replace the files in it. Mode 0755 passes, 0775 does
    // not.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refuse(directory + " may be written by others (owner " + std::to_string(st.st_uid) +
               ", mode " + Octal(st.st_mode) + "); it must be yours alone");
    // O_NONBLOCK keeps the open from waiting on a special file of that name; that it is a regular
    // file can be checked only once it is open.
    fd_ = UniqueFd(AboveStandardStreams(
        ::openat(dir.get(), ("virtual-" + name_).c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)));
    if (!fd_)
        refuse(errno == ELOOP ? path_ + " is a symbolic link"
                              : path_ + " cannot be opened (" + std::strerror(errno) + ")");
    if (::fstat(fd_.get(), &st) != 0)
        refuse(path_ + " cannot be examined (" + std::strerror(errno) + ")");
    // Reading by others is refused as well: 0600 passes, 0640 does not. A link count other than 1
    // means the file has a second name or has been removed since it was opened.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
        st.st_nlink != 1)
        refuse(path_ + " is not a file of yours alone (owner " + std::to_string(st.st_uid) +
               ", mode " + Octal(st.st_mode) + ", " + std::to_string(st.st_nlink) + " links)");
    // Locked before the first read: of two programs starting on a new file, one writes the fresh
    // record and the other waits, then finds it.
    if (Lock(fd_.get(), F_WRLCK, kStateLock, true) != 0)
        refuse(path_ + " cannot be locked (" + std::strerror(errno) + ")");
    // One byte more than the longest record, so that a longer file shows as too long and Parse
    // refuses it instead of seeing a cut-off part.
    char text[sharedvirtual::kMaxRecord + 1];
    const ssize_t n = ::pread(fd_.get(), text, sizeof text, 0);
    // Reasons are collected, not thrown on the spot, so that the one unlock below serves every
    // outcome.
    std::string why;
    if (n == 0) {
        State fresh;
        fresh.fitted = fitted;
        try {
            store(fresh);
        } catch (const PortError& e) {
            why = e.what();
        }
    } else if (const auto state = n < 0 ? std::nullopt
                                        : sharedvirtual::Parse(
                                              std::string_view(text, static_cast<std::size_t>(n)));
               !state) {
        why = path_ + " holds no shared virtual port's state; remove it (rm " + path_ +
              ") to start the port afresh.";
    } else if (state->fitted != fitted) {
        const std::string has = state->fitted == sharedvirtual::Fitted::Nothing ? "nothing fitted"
                                : state->fitted == sharedvirtual::Fitted::Loopback
                                    ? "the loopback plug fitted"
                                    : "a printer attached";
        why = "The shared virtual port '" + name_ + "' has " + has + ": name it with --virtual" +
              (state->fitted == sharedvirtual::Fitted::Nothing
                   ? std::string()
                   : "=" + std::string(sharedvirtual::FittedWord(state->fitted))) +
              ", or choose another name (rm " + path_ + " starts it afresh).";
    }
    Lock(fd_.get(), F_UNLCK, kStateLock, false);
    if (!why.empty())
        throw PortError(why);
}

// Closing the file would drop the claim's lock but leave this program's pid in the record.
SharedVirtualFile::~SharedVirtualFile() {
    release();
}

void SharedVirtualFile::refuse(const std::string& why) const {
    throw PortError("The shared virtual port '" + name_ + "' cannot be used: " + why + ".");
}

// Call with the state's lock held, as Locked does. An empty file is an error here, unlike in the
// constructor, which has already put a record into it.
State SharedVirtualFile::load() {
    char text[sharedvirtual::kMaxRecord + 1];
    const ssize_t n = ::pread(fd_.get(), text, sizeof text, 0);
    if (n < 0)
        refuse(path_ + " cannot be read (" + std::strerror(errno) + ")");
    const auto state = sharedvirtual::Parse(std::string_view(text, static_cast<std::size_t>(n)));
    if (!state)
        throw PortError(path_ + " no longer holds the shared virtual port's state: another " +
                        "program changed it. Remove it (rm " + path_ +
                        ") to start the port afresh.");
    return *state;
}

// Call with the state's lock held. The cut after the write matters when the record gets shorter:
// going from holder 12345 to holder 0 would leave four bytes of the old one behind, and Parse
// would refuse the file.
void SharedVirtualFile::store(const State& state) {
    const std::string text = sharedvirtual::Format(state);
    if (::pwrite(fd_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::ftruncate(fd_.get(), static_cast<off_t>(text.size())) != 0)
        refuse(path_ + " cannot be written (" + std::strerror(errno != 0 ? errno : EIO) + ")");
}

SharedVirtualFile::Locked::Locked(SharedVirtualFile& file) : file_(file) {
    if (Lock(file_.fd_.get(), F_WRLCK, kStateLock, true) != 0)
        file_.refuse(file_.path_ + " cannot be locked (" + std::strerror(errno) + ")");
    try {
        state_ = read_ = file_.load();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the lock has to be
        // let go here.
        Lock(file_.fd_.get(), F_UNLCK, kStateLock, false);
        throw;
    }
}

SharedVirtualFile::Locked::~Locked() {
    // A write that fails leaves the state as it was; the next operation
    // that reads it says so, if the file has gone bad.
    if (state_ != read_) {
        // An exception leaving a destructor would end the program.
        try {
            file_.store(state_);
        } catch (const PortError&) {
        }
    }
    Lock(file_.fd_.get(), F_UNLCK, kStateLock, false);
}

bool SharedVirtualFile::tryClaim() {
    if (claimed_)
        return true;
    // Does not wait: a port held elsewhere gives false at once, and trying again is up to the
    // caller.
    if (Lock(fd_.get(), F_WRLCK, kClaimLock, false) != 0)
        return false;
    claimed_ = true;
    // Both changes reach the file together, when `locked` goes out of scope at the return.
    Locked locked(*this);
    locked.state().holder = ::getpid();
    // Interrupts belong to the program that holds the port.
    locked.state().pending = 0;
    return true;
}

void SharedVirtualFile::release() {
    if (!claimed_)
        return;
    // The holder is cleared while the claim is still locked. The other way round, the next program
    // could claim the port in between and this would work on a record already naming that one.
    try {
        Locked locked(*this);
        if (locked.state().holder == ::getpid())
            locked.state().holder = 0;
    } catch (const PortError&) {
        // The claim goes all the same; only the name of its holder stays.
    }
    Lock(fd_.get(), F_UNLCK, kClaimLock, false);
    claimed_ = false;
}

bool SharedVirtualFile::heldByAnyone() {
    if (claimed_)
        return true;
    // Asks which lock would stand in the way, without taking one. This object's own lock never
    // does, which is why claimed_ is looked at first.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kClaimLock;
    lock.l_len = 1;
    return ::fcntl(fd_.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::string SharedVirtualFile::holder() {
    if (!heldByAnyone())
        return {};
    std::int64_t pid = 0;
    try {
        Locked locked(*this);
        pid = locked.state().holder;
    } catch (const PortError&) {
    }
    // The holder may have let go since the check above, or its pid may not be noted yet.
    if (pid <= 0)
        return {};
    // If the process is gone, the read fails and leaves `program` empty: the answer is then "pid
    // 1234" rather than "name (pid 1234)".
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string program;
    std::getline(comm, program);
    const std::string id = "pid " + std::to_string(pid);
    return program.empty() ? id : program + " (" + id + ")";
}

} // namespace lpt
