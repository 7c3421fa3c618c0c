#pragma once

// Ctrl-C and SIGTERM as a request to stop the whole run: the command in
// progress ends cleanly (files closed, registers put back, the port
// released) and no later command starts. A second one ends the program at
// once. Whatever ends the program short of SIGKILL, the hidden files of
// unfinished recordings go with it.

#include <csignal>
#include <iterator>

namespace lpt::cli {

class StopSignal {
public:
    // Catches SIGINT and SIGTERM, and removes the registered files on the
    // signals that end a program, until destroyed; then puts back exactly the
    // handling that was in place.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // True once SIGINT or SIGTERM arrived while an object was alive.
    static bool requested() noexcept;
    // The first of them that arrived; 0 when none did.
    static int signal() noexcept;
    // Forgets a stop that was asked for: at the prompt a stop ends one line,
    // not the session.
    static void reset() noexcept;
    // "SIGINT", "SIGTERM".
    static const char* signalName() noexcept;

    // A file to remove should a signal end the program. `path` must stay
    // valid until withdrawn. False when no room is left.
    static bool removeOnSignal(const char* path) noexcept;
    static void withdraw(const char* path) noexcept;

private:
    static constexpr int kCaught[] = {SIGINT, SIGTERM};
    // Signals whose default ends the program; caught only where they still
    // have that default, so that an ignored one stays ignored.
    static constexpr int kFatal[] = {SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM,   SIGUSR1,
                                     SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                     SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGSEGV};
    struct sigaction previousCaught_[std::size(kCaught)]{};
    struct sigaction previousFatal_[std::size(kFatal)]{};
    bool fatalSet_[std::size(kFatal)] = {};
};

} // namespace lpt::cli
