#pragma once

// Ctrl-C and SIGTERM as a request to stop the whole run: the command in
// progress ends cleanly (files closed, registers put back, the port
// released) and no later command starts. A second one ends the program at
// once. A hang-up, Ctrl-\ and a lost reader of the output (SIGHUP, SIGQUIT,
// SIGPIPE) stop the run the same way, and the program then ends as the
// signal would have (endSignal): a driven pin is never left behind by an
// ending the program can see. Whatever ends the program short of SIGKILL,
// the hidden files of unfinished recordings go with it.

#include <poll.h>

#include <csignal>
#include <iterator>

namespace lpt::cli {

// Ends the program as `signal` would have with its default action; safe in a
// signal handler.
[[noreturn]] void EndAsSignalWould(int signal) noexcept;

class StopSignal {
public:
    // Catches SIGINT and SIGTERM, SIGHUP, SIGQUIT and SIGPIPE where they are
    // not ignored, and removes the registered files on the other signals
    // that end a program, until destroyed; then puts back exactly the
    // handling that was in place.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // True once a stopping signal arrived while an object was alive.
    static bool requested() noexcept;
    // The first of them that arrived; 0 when none did.
    static int signal() noexcept;
    // The signal the program must end by once the run has stopped cleanly
    // (SIGHUP, SIGQUIT, SIGPIPE); 0 when none, as after SIGINT and SIGTERM.
    static int endSignal() noexcept;
    // Ends the program as endSignal says, if it says one; else returns.
    static void endIfAsked() noexcept;
    // A stop asked for by the run itself: the output it watches by is lost
    // (a full disk, a reader gone where SIGPIPE is ignored). No signal to end
    // by; safe in a signal handler.
    static void requestForLostOutput() noexcept;
    // Forgets a stop that was asked for: at the prompt a stop ends one line,
    // not the session.
    static void reset() noexcept;
    // "SIGINT", "SIGTERM", "SIGHUP", ...
    static const char* signalName() noexcept;

    // A file to remove should a signal end the program; the path is copied.
    // There is room for any number; false only when memory ran out.
    static bool removeOnSignal(const char* path) noexcept;
    static void withdraw(const char* path) noexcept;

    // poll(), but a stop requested before or during the wait ends it: -1
    // with errno EINTR. The stopping signals are held back from the look at
    // the request until the wait begins, so none slips in between to leave
    // the wait blocked. `timeoutMs` as poll's; -1: no limit.
    static int pollUnlessStopped(pollfd* fds, nfds_t count, int timeoutMs) noexcept;

private:
    static constexpr int kCaught[] = {SIGINT, SIGTERM};
    // Stop the run, then end the program as they would; caught only where
    // they still have their default, so that an ignored one (nohup) stays
    // ignored.
    static constexpr int kEnding[] = {SIGHUP, SIGQUIT, SIGPIPE};
    // Signals whose default ends the program; caught only where they still
    // have that default.
    static constexpr int kFatal[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                     SIGPROF, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV};
    struct sigaction previousCaught_[std::size(kCaught)]{};
    struct sigaction previousEnding_[std::size(kEnding)]{};
    struct sigaction previousFatal_[std::size(kFatal)]{};
    bool endingSet_[std::size(kEnding)] = {};
    bool fatalSet_[std::size(kFatal)] = {};
};

} // namespace lpt::cli
