#pragma once

// Ctrl-C and SIGTERM as a request to stop, for commands that run until told
// (watch, record, selftest): they finish cleanly instead of dying half-way,
// so files are closed, registers put back and the port released.

#include <csignal>

namespace lpt::cli {

class StopSignal {
public:
    // Catches SIGINT and SIGTERM until destroyed, then puts back exactly the
    // handling that was in place.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // True once either signal arrived while an object was alive.
    static bool requested() noexcept;

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

} // namespace lpt::cli
