#pragma once

// Follows the lines that can change without us, as fast as the backend can
// read them or once a period: the status register, and the data register
// while the data lines are inputs (control bit 5). The control lines are
// outputs the kernel reports as last written, so they are read once. Only
// changes are passed on, each with its own time, and nothing is kept: a
// recording of an hour costs the memory of one of a second.

#include "Clock.h"
#include "Connector.h"
#include "PortClaim.h"
#include "RegisterBackend.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lpt {

// wait's and watch's time between readings unless --every says otherwise.
// A millisecond is what a limit switch or a handshake by hand needs, and
// what the kernel's own parallel-port code settles at once it stops polling
// fast; sleeping in between costs a thousand wake-ups a second, well under a
// percent of a core, where reading as fast as the port answers keeps one busy.
inline constexpr std::int64_t kDefaultPeriod = 1'000'000;

struct Sample {
    std::int64_t time = 0; // nanoseconds since the first sample
    connector::Registers registers;
};

class SampleSink {
public:
    virtual ~SampleSink() = default;
    // The first sample, at time 0.
    virtual void begin(const Sample& first) = 0;
    // A sample that differs from the one before it.
    virtual void change(const Sample& sample) = 0;
    // `count` interrupts arrived since the last look, seen at `time`.
    virtual void interrupts(std::int64_t /*time*/, std::uint32_t /*count*/) {}
    // The port was let go from `from` to `to`: changes in between could
    // not be seen. Told before the first change seen after it.
    virtual void gap(std::int64_t /*from*/, std::int64_t /*to*/) {}
    // Nothing is due for a while: what was passed on may go out now.
    virtual void flush() {}
    // True once the sink has what it waited for: the run ends after the
    // sample that made it so.
    virtual bool done() const { return false; }
};

struct SampleRun {
    std::uint64_t samples = 0;    // readings of the port, the first included
    std::int64_t duration = 0;    // nanoseconds from the first sample to the end
    std::uint64_t interrupts = 0; // arrived during the run, when looked for
    // With a period: the longest time between two readings (the gaps of
    // sharing aside), in which a pulse could come and go unseen; 0 without.
    std::int64_t longestGap = 0;
};

class Sampler {
public:
    // The clock is read on every change, and between changes once every
    // `checkEvery` samples to see whether time is up or a stop was asked
    // for; that bounds how late the run ends. Where the clock is no vDSO
    // call (QEMU without KVM), reading it on every sample would cost a
    // quarter of the sample rate.
    // With `interrupts`, the backend's count is looked at whenever the clock
    // is, and after each change: an interrupt is seen at most `checkEvery`
    // samples late, for one system call more in that many.
    // Sharing the port: it is let go for `gap` after every `burst` of
    // samples (nanoseconds), its device kept open, so that another program
    // can claim it in between. The registers are read anew after each gap,
    // the outputs too (another program may have written them), and what
    // differs is a change at the time it was seen. Interrupts in a gap go to
    // whoever holds the port then. A port held by another program at the
    // end of a gap is waited for, however long, until a stop is asked for.
    struct Sharing {
        std::int64_t burst = 0;
        std::int64_t gap = 0;
    };
    // With a period, readings are due at fixed times from the first, a
    // period apart, and the process sleeps in between: a late wake-up
    // reads once and the next reading is due at the next of those times, so
    // the readings do not drift. The clock is read at every reading. A
    // reading that saw a change is followed at once by another, so that the
    // end of a pulse that a reading found is seen without a period's delay
    // (QEMU's printer moves its handshake on at each status read). With
    // `interrupts` too, the sleep is the backend's wait for them (poll), so
    // that the port's interrupt wakes the process at once; the status is read
    // at every wake-up, and a count that came with no change read is passed
    // on at the reading's time all the same.
    struct Options {
        unsigned checkEvery = 64;
        bool interrupts = false;
        std::optional<Sharing> share = std::nullopt;
        std::int64_t period = 0; // nanoseconds; 0: as fast as the port answers
    };

    // `port` indexes the backend's ports() and names an accessible port.
    Sampler(RegisterBackend& backend, std::size_t port, Clock& clock, Options options);
    Sampler(RegisterBackend& backend, std::size_t port, Clock& clock)
        : Sampler(backend, port, clock, Options{}) {}

    // Samples until `duration` nanoseconds have passed (none: no end) or
    // stopRequested() is true; changes are passed on only before the end.
    // With a period, a stop is looked for at every wake-up: a signal ends
    // the sleep early.
    // Errors of the backend and the sink pass through. Sharing, the port is
    // left claimed or not as it was found, unless a stop ended a gap.
    SampleRun run(SampleSink& sink, std::optional<std::int64_t> duration, bool (*stopRequested)());

private:
    RegisterBackend& backend_;
    std::size_t port_;
    Clock& clock_;
    Options options_;
};

} // namespace lpt
