#include "StopSignal.h"

#include <cerrno>
#include <system_error>

namespace lpt::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

} // namespace

StopSignal::StopSignal() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking write or sleep returns, and the loop sees the
    // request at once.
    if (sigaction(SIGINT, &action, &previousInt_) != 0)
        throw std::system_error(errno, std::generic_category(), "catching SIGINT");
    if (sigaction(SIGTERM, &action, &previousTerm_) != 0) {
        const int error = errno;
        sigaction(SIGINT, &previousInt_, nullptr);
        throw std::system_error(error, std::generic_category(), "catching SIGTERM");
    }
}

StopSignal::~StopSignal() {
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
}

bool StopSignal::requested() noexcept {
    return stopRequested != 0;
}

} // namespace lpt::cli
