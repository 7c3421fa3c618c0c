#pragma once

// A blocking call of the library and the caller's signals: the library has
// no handler of its own, so it learns of a signal only from a sleep that
// ends early (EINTR) or from one held back and pending. While a call blocks,
// the calling thread's signals are held back except inside its sleeps, so
// that one arriving between two sleeps (while an edge is waited out on the
// clock, or written) is found pending before the next sleep instead of
// running its handler unseen.

#include "Clock.h"

#include <signal.h>

#include <cstdint>

namespace lpt::capi {

class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    // The mask the thread had before the call.
    const sigset_t& original() const { return original_; }

private:
    sigset_t original_;
    HeldSignals* outer_;
};

// Whether a signal the caller handles arrived during the present blocking
// call of this thread; false outside one. Looks at the pending signals at
// most once a clock tick, so that it can be asked at every sample.
bool Interrupted();
// Sleeps until `time` on CLOCK_MONOTONIC with the caller's mask in place,
// at once back when Interrupted().
void SleepUntil(std::int64_t time);
// Waits until `fd` is readable, or `timeout` nanoseconds (negative: none)
// have passed, as SleepUntil sleeps. False when it did not become readable.
bool AwaitReadable(int fd, std::int64_t timeout);
std::int64_t Now();

// The clock of edges and samples, sleeping as SleepUntil does.
class SignalClock final : public Clock {
public:
    std::int64_t now() override { return Now(); }
    void sleepUntil(std::int64_t time) override { SleepUntil(time); }
};

} // namespace lpt::capi
