/*
 * Holds back all signals on the calling thread while a library call runs, yet lets the call notice
 * one the caller would want to act on and end early. HeldSignals sets the mask, Interrupted()
 * looks for pending signals, and the two waits let signals in only while they sleep. The state is
 * per thread, and once an interruption is noted it stays noted until the next outermost
 * HeldSignals begins.
 */
#include "Signals.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace lpt::capi {

namespace {

thread_local HeldSignals* tCall = nullptr;
thread_local bool tInterrupted = false;
thread_local std::int64_t tNextLook = 0; // on the coarse clock

// A signal whose arrival the caller would see: one it handles, or one whose
// default ends or stops the process (it acts once the call lets it in).
bool Counts(int signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0)
        return false;
    // Tested first because sa_handler holds no valid value when the handler was set through
    // sa_sigaction.
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return true;
    if (action.sa_handler == SIG_IGN)
        return false;
    if (action.sa_handler != SIG_DFL)
        return true;
    switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
        return false; // ignored by default
    default:
        return true;
    }
}

timespec Span(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / 1'000'000'000),
            static_cast<long>(nanoseconds % 1'000'000'000)};
}

} // namespace

// Objects nest on one thread and must end in reverse order; only the outermost clears the flag, so
// an inner call cannot lose an interruption already seen.
HeldSignals::HeldSignals() : outer_(tCall) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &original_);
    if (outer_ == nullptr)
        tInterrupted = false;
    tCall = this;
}

HeldSignals::~HeldSignals() {
    tCall = outer_;
    // A signal held back runs its handler here, before the call returns.
    pthread_sigmask(SIG_SETMASK, &original_, nullptr);
}

std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Interrupted() {
    if (tCall == nullptr)
        return false;
    if (tInterrupted)
        return true;
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const std::int64_t now =
        static_cast<std::int64_t>(coarse.tv_sec) * 1'000'000'000 + coarse.tv_nsec;
    // Looks at most about once a millisecond, which spares a busy loop a sigpending() call on each
    // pass.
    if (now < tNextLook)
        return false;
    tNextLook = now + 1'000'000;
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    // A signal the caller had blocked itself does not count, as it would not be delivered after
    // the call either.
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&pending, signal) == 1 && sigismember(&tCall->original(), signal) == 0 &&
            Counts(signal)) {
            tInterrupted = true;
            break;
        }
    return tInterrupted;
}

// May return before `time` when a signal arrives, so the caller has to ask Interrupted()
// afterwards.
void SleepUntil(std::int64_t time) {
    tNextLook = 0; // before a sleep, always look
    if (Interrupted())
        return;
    const std::int64_t left = time - Now();
    if (left <= 0)
        return;
    const timespec span = Span(left);
    // ppoll swaps the mask and sleeps in one step, so a signal arriving just after the check still
    // ends the sleep. Its handler has then run and it is no longer pending, so the flag is the
    // only trace of it.
    if (ppoll(nullptr, 0, &span, tCall != nullptr ? &tCall->original() : nullptr) < 0 &&
        errno == EINTR)
        tInterrupted = tCall != nullptr;
}

// A negative timeout waits without limit. False means either time up or interrupted, which
// Interrupted() tells apart.
bool AwaitReadable(int fd, std::int64_t timeout) {
    const std::int64_t end = timeout < 0 ? -1 : Now() + timeout;
    for (;;) {
        tNextLook = 0;
        if (Interrupted())
            return false;
        pollfd ready{fd, POLLIN, 0};
        // Worked out anew on each pass, so a wait resumed after a signal does not start its
        // timeout over.
        const std::int64_t left = end < 0 ? -1 : end - Now();
        if (end >= 0 && left < 0)
            return false;
        const timespec span = Span(left < 0 ? 0 : left);
        const int n = ppoll(&ready, 1, end < 0 ? nullptr : &span,
                            tCall != nullptr ? &tCall->original() : nullptr);
        // A hang-up or an error on the descriptor also counts as ready.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno == EINTR && tCall != nullptr) {
            tInterrupted = true;
            return false;
        }
    }
}

} // namespace lpt::capi
