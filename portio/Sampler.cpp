#include "Sampler.h"

#include "PortError.h"

#include <algorithm>
#include <limits>

namespace lpt {

Sampler::Sampler(RegisterBackend& backend, std::size_t port, Clock& clock, Options options)
    : backend_(backend), port_(port), clock_(clock), options_(options) {
    options_.checkEvery = std::max(options_.checkEvery, 1U);
}

bool Sampler::take(std::optional<PortClaim>& claim, bool (*stopRequested)()) {
    for (;;) {
        try {
            claim.emplace(backend_, port_);
            return true;
        } catch (const PortBusy&) {
            // Held for longer than a claim waits: the gap goes on.
        }
        if (stopRequested())
            return false;
    }
}

SampleRun Sampler::run(SampleSink& sink, std::optional<std::int64_t> duration,
                       bool (*stopRequested)()) {
    RegisterBackend& backend = backend_;
    const std::size_t port = port_;
    const std::optional<Sharing> share = options_.share;
    const bool wasClaimed = backend.claimed(port);
    std::optional<PortClaim> claim; // sharing, for the burst under way
    if (share) {
        // Each claim then finds the lines as the last one left them, not
        // the kernel's initial value.
        backend.keepOpenOnly(port);
        if (wasClaimed)
            claim.emplace(PortClaim::Adopt(backend, port));
        else if (!take(claim, stopRequested))
            return SampleRun{};
    }
    connector::Registers now;
    now.control = backend.readControl(port);
    now.data = backend.readData(port);
    bool dataIn = (now.control & connector::kDataDirectionIn) != 0;
    const bool interrupts = options_.interrupts;
    // Those that came before, during earlier commands, are not the run's.
    if (interrupts)
        backend.takeInterrupts(port);
    now.status = backend.readStatus(port);
    const std::int64_t start = clock_.now();
    sink.begin(Sample{0, now});
    if (sink.done())
        return SampleRun{1, 0, 0};

    const std::int64_t end = duration ? *duration : std::numeric_limits<std::int64_t>::max();
    SampleRun result{1, 0, 0};
    const auto passInterrupts = [&](std::int64_t time, std::uint32_t count) {
        if (count != 0) {
            result.interrupts += count;
            sink.interrupts(time, count);
        }
    };
    const auto lookForInterrupts = [&](std::int64_t time) {
        passInterrupts(time, backend.takeInterrupts(port));
    };
    // Leaves the port as it was found: it is claimed here in every burst,
    // and only a stop in a gap ends the run without one.
    const auto finish = [&] {
        if (claim && wasClaimed)
            claim->keep();
        claim.reset();
        return result;
    };
    std::int64_t burstEnd = share ? share->burst : end;
    connector::Registers last = now;
    // The gap of sharing, from result.duration on.
    enum class AfterGap { Go, End, Stopped };
    const auto letGo = [&]() -> AfterGap {
        const std::int64_t from = result.duration;
        claim.reset();
        clock_.sleepFor(std::min(share->gap, end - from));
        if (stopRequested() || !take(claim, stopRequested)) {
            result.duration = clock_.now() - start;
            sink.gap(from, result.duration);
            return AfterGap::Stopped;
        }
        // Counted at the claim, they are the claim's own (QEMU's port
        // interrupts as the kernel sets the enable bit) or the gap's.
        if (interrupts)
            backend.takeInterrupts(port);
        // Everything anew: another program may have written the outputs
        // and turned the data lines.
        now.control = backend.readControl(port);
        dataIn = (now.control & connector::kDataDirectionIn) != 0;
        now.data = backend.readData(port);
        now.status = backend.readStatus(port);
        ++result.samples;
        const std::int64_t to = clock_.now() - start;
        result.duration = to;
        sink.gap(from, to);
        if (to >= end)
            return AfterGap::End;
        if (now.status != last.status || now.data != last.data || now.control != last.control) {
            last = now;
            sink.change(Sample{to, now});
            if (sink.done())
                return AfterGap::End;
        }
        burstEnd = to + share->burst;
        return AfterGap::Go;
    };

    if (const std::int64_t period = options_.period; period > 0) {
        std::int64_t due = period; // since the start
        std::int64_t previous = 0; // the reading before, since the start
        bool again = false;        // the last reading saw a change
        for (;;) {
            std::optional<std::uint32_t> woke;
            if (!again) {
                const std::int64_t left = std::min(due, end) - (clock_.now() - start);
                if (left > 0 && interrupts)
                    woke = backend.sleepOnInterrupts(port, left);
                if (left > 0 && !woke)
                    clock_.sleepFor(left);
            }
            const std::uint32_t count =
                interrupts ? (woke ? *woke : backend.takeInterrupts(port)) : 0;
            if (stopRequested()) {
                result.duration = clock_.now() - start;
                passInterrupts(result.duration, count);
                return finish();
            }
            now.status = backend.readStatus(port);
            if (dataIn)
                now.data = backend.readData(port);
            ++result.samples;
            const std::int64_t time = clock_.now() - start;
            result.duration = time;
            result.longestGap = std::max(result.longestGap, time - previous);
            previous = time;
            if (time >= end)
                return finish();
            again = now.status != last.status || now.data != last.data;
            if (again) {
                last = now;
                sink.change(Sample{time, now});
            }
            passInterrupts(time, count);
            if (sink.done())
                return finish();
            // The next of the fixed times, however late this wake-up was.
            if (!again && time >= due)
                due += ((time - due) / period + 1) * period;
            if (time >= burstEnd) {
                if (const AfterGap after = letGo(); after != AfterGap::Go)
                    return after == AfterGap::End ? finish() : result;
                previous = result.duration;
                due = previous + period;
                again = false;
            }
        }
    }

    for (;;) {
        for (unsigned i = 0; i < options_.checkEvery; ++i) {
            now.status = backend.readStatus(port);
            if (dataIn)
                now.data = backend.readData(port);
            ++result.samples;
            if (now.status != last.status || now.data != last.data) [[unlikely]] {
                const std::int64_t time = clock_.now() - start;
                // A change at the end or after it is outside the run, however
                // often the clock is looked at.
                if (time >= end) {
                    result.duration = time;
                    return finish();
                }
                last = now;
                sink.change(Sample{time, now});
                if (interrupts)
                    lookForInterrupts(time);
                if (sink.done()) {
                    result.duration = time;
                    return finish();
                }
            }
        }
        result.duration = clock_.now() - start;
        if (interrupts && result.duration < end)
            lookForInterrupts(result.duration);
        if (result.duration >= end || stopRequested())
            return finish();
        if (result.duration < burstEnd) [[likely]]
            continue;
        if (const AfterGap after = letGo(); after != AfterGap::Go)
            return after == AfterGap::End ? finish() : result;
    }
}

} // namespace lpt
