/*
 * Turns the first SIGINT or SIGTERM into a flag that running commands poll, and removes registered
 * files when a signal ends the program. The constructor installs both handlers and the destructor
 * restores the earlier ones. The flag and the file slots are static, so they outlast the object,
 * and a stop stays requested until reset() is called.
 */
#include "StopSignal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace lpt::cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// Plain slots the handlers can walk without allocating or locking.
constexpr int kFiles = 64;
std::atomic<const char*> files[kFiles];

void removeFiles() {
    // exchange empties the slot as it reads it, so a handler interrupting this one does not unlink
    // the same path again.
    for (auto& file : files)
        if (const char* path = file.exchange(nullptr))
            unlink(path);
}

// Ends the program as the signal would have, once our files are gone.
void endBy(int signal) {
    removeFiles();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A signal is blocked while its own handler runs; without this, raise would leave it pending
    // and the default action would not happen yet.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Reached only if raise returns; SIGTERM (15) would give status 143.
    _exit(128 + signal);
}

void requestStop(int signal) {
    if (stopSignal != 0) {
        endBy(signal); // asked twice: whatever still blocks, the user means it
        return;
    }
    stopSignal = signal;
}

// A handler may only touch atomics that take no lock: the interrupted code could be holding it.
static_assert(std::atomic<const char*>::is_always_lock_free);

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
            // Undoes only the handlers already replaced: a failure at i = 1 restores entry 0.
            // errno was saved first because these calls may change it.
            while (i-- > 0)
                sigaction(kCaught[i], &previousCaught_[i], nullptr);
            throw std::system_error(error, std::generic_category(), "catching SIGINT and SIGTERM");
        }
    }
    struct sigaction fatal {};
    fatal.sa_handler = endBy;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kFatal); ++i) {
        struct sigaction now {};
        // With SA_SIGINFO the handler is in the other member, so sa_handler alone proves nothing.
        // Skipped signals keep fatalSet_ false, and the destructor leaves them alone.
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
    for (std::size_t i = std::size(kCaught); i-- > 0;)
        sigaction(kCaught[i], &previousCaught_[i], nullptr);
}

bool StopSignal::requested() noexcept {
    return stopSignal != 0;
}

void StopSignal::reset() noexcept {
    stopSignal = 0;
}

int StopSignal::signal() noexcept {
    return stopSignal;
}

const char* StopSignal::signalName() noexcept {
    switch (stopSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

bool StopSignal::removeOnSignal(const char* path) noexcept {
    for (auto& file : files) {
        const char* expected = nullptr;
        // Claims a slot only if it is still empty, so two callers cannot get the same one; a 65th
        // path is refused.
        if (file.compare_exchange_strong(expected, path))
            return true;
    }
    return false;
}

void StopSignal::withdraw(const char* path) noexcept {
    for (auto& file : files) {
        // Compares the pointer, not the text: pass the same pointer that was registered.
        const char* expected = path;
        file.compare_exchange_strong(expected, nullptr);
    }
}

} // namespace lpt::cli
