#include "StopSignal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

namespace lpt::cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
// In stopSignal: no signal, the run's output was lost.
constexpr int kLostOutput = -1;

// Slots the handlers can walk without allocating or locking: a chain of
// blocks, each made whole before it is linked in and never freed, so the
// table grows while a handler may be walking it.
struct Block {
    std::atomic<char*> paths[64] = {};
    std::atomic<Block*> next = nullptr;
};
Block files;

void removeFiles() {
    for (Block* block = &files; block != nullptr; block = block->next.load())
        for (auto& slot : block->paths)
            if (char* path = slot.exchange(nullptr))
                unlink(path);
}

// Ends the program as the signal would have, once our files are gone.
void endBy(int signal) {
    removeFiles();
    EndAsSignalWould(signal);
}

void requestStop(int signal) {
    if (stopSignal != 0) {
        // A lost reader is no one asking twice: each later write to it
        // raises the signal again, and the run is putting the port back.
        if (signal == SIGPIPE)
            return;
        endBy(signal); // asked twice: whatever still blocks, the user means it
        return;
    }
    stopSignal = signal;
}

bool Ends(int signal) {
    return signal == SIGHUP || signal == SIGQUIT || signal == SIGPIPE;
}

static_assert(std::atomic<char*>::is_always_lock_free);
static_assert(std::atomic<Block*>::is_always_lock_free);

} // namespace

StopSignal::StopSignal() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking open, write, claim or sleep returns, and the
    // run sees the request at once.
    for (std::size_t i = 0; i < std::size(kCaught); ++i) {
        if (sigaction(kCaught[i], &action, &previousCaught_[i]) != 0) {
            const int error = errno;
            while (i-- > 0)
                sigaction(kCaught[i], &previousCaught_[i], nullptr);
            throw std::system_error(error, std::generic_category(), "catching SIGINT and SIGTERM");
        }
    }
    for (std::size_t i = 0; i < std::size(kEnding); ++i) {
        struct sigaction now {};
        if (sigaction(kEnding[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
            (now.sa_flags & SA_SIGINFO) != 0)
            continue;
        endingSet_[i] = sigaction(kEnding[i], &action, &previousEnding_[i]) == 0;
    }
    struct sigaction fatal {};
    fatal.sa_handler = endBy;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kFatal); ++i) {
        struct sigaction now {};
        if (sigaction(kFatal[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
            (now.sa_flags & SA_SIGINFO) != 0)
            continue;
        fatalSet_[i] = sigaction(kFatal[i], &fatal, &previousFatal_[i]) == 0;
    }
}

StopSignal::~StopSignal() {
    for (std::size_t i = std::size(kFatal); i-- > 0;)
        if (fatalSet_[i])
            sigaction(kFatal[i], &previousFatal_[i], nullptr);
    for (std::size_t i = std::size(kEnding); i-- > 0;)
        if (endingSet_[i])
            sigaction(kEnding[i], &previousEnding_[i], nullptr);
    for (std::size_t i = std::size(kCaught); i-- > 0;)
        sigaction(kCaught[i], &previousCaught_[i], nullptr);
}

bool StopSignal::requested() noexcept {
    return stopSignal != 0;
}

void StopSignal::requestForLostOutput() noexcept {
    if (stopSignal == 0)
        stopSignal = kLostOutput;
}

void StopSignal::reset() noexcept {
    stopSignal = 0;
}

int StopSignal::signal() noexcept {
    return stopSignal;
}

int StopSignal::endSignal() noexcept {
    return Ends(stopSignal) ? static_cast<int>(stopSignal) : 0;
}

void StopSignal::endIfAsked() noexcept {
    if (const int signal = endSignal(); signal != 0)
        endBy(signal);
}

const char* StopSignal::signalName() noexcept {
    switch (stopSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGPIPE:
        return "SIGPIPE (the reader of the output went away)";
    case kLostOutput:
        return "output that could not be written";
    default:
        return "a signal";
    }
}

bool StopSignal::removeOnSignal(const char* path) noexcept {
    char* copy = strdup(path);
    if (copy == nullptr)
        return false;
    for (Block* block = &files;; block = block->next.load()) {
        for (auto& slot : block->paths) {
            char* expected = nullptr;
            if (slot.compare_exchange_strong(expected, copy))
                return true;
        }
        if (block->next.load() == nullptr) {
            Block* grown = new (std::nothrow) Block;
            if (grown == nullptr) {
                free(copy);
                return false;
            }
            Block* none = nullptr;
            if (!block->next.compare_exchange_strong(none, grown))
                delete grown; // another thread linked one first
        }
    }
}

void StopSignal::withdraw(const char* path) noexcept {
    for (Block* block = &files; block != nullptr; block = block->next.load()) {
        for (auto& slot : block->paths) {
            char* held = slot.load();
            if (held != nullptr && std::strcmp(held, path) == 0 &&
                slot.compare_exchange_strong(held, nullptr)) {
                free(held);
                return;
            }
        }
    }
}

int StopSignal::pollUnlessStopped(pollfd* fds, nfds_t count, int timeoutMs) noexcept {
    sigset_t held, before;
    sigemptyset(&held);
    for (const int caught : kCaught)
        sigaddset(&held, caught);
    for (const int ending : kEnding)
        sigaddset(&held, ending);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    int result = -1;
    if (requested()) {
        errno = EINTR;
    } else {
        // ppoll lets them through only while it waits, so one that came
        // after the look above ends the wait at once.
        sigset_t during = before;
        for (const int caught : kCaught)
            sigdelset(&during, caught);
        for (const int ending : kEnding)
            sigdelset(&during, ending);
        timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
        result = ppoll(fds, count, timeoutMs < 0 ? nullptr : &limit, &during);
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return result;
}

void EndAsSignalWould(int signal) noexcept {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

} // namespace lpt::cli
