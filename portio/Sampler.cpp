#include "Sampler.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

namespace lpt {

std::int64_t MonotonicClock::now() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        throw std::system_error(errno, std::generic_category(), "reading the monotonic clock");
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

Sampler::Sampler(RegisterBackend& backend, std::size_t port, SampleClock& clock, Options options)
    : backend_(backend), port_(port), clock_(clock), options_(options) {
    options_.checkEvery = std::max(options_.checkEvery, 1U);
}

SampleRun Sampler::run(SampleSink& sink, std::optional<std::int64_t> duration,
                       bool (*stopRequested)()) {
    RegisterBackend& backend = backend_;
    const std::size_t port = port_;
    connector::Registers now;
    now.control = backend.readControl(port);
    now.data = backend.readData(port);
    const bool dataIn = (now.control & connector::kDataDirectionIn) != 0;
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
    const auto lookForInterrupts = [&](std::int64_t time) {
        if (const std::uint32_t count = backend.takeInterrupts(port); count != 0) {
            result.interrupts += count;
            sink.interrupts(time, count);
        }
    };
    connector::Registers last = now;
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
                    return result;
                }
                last = now;
                sink.change(Sample{time, now});
                if (interrupts)
                    lookForInterrupts(time);
                if (sink.done()) {
                    result.duration = time;
                    return result;
                }
            }
        }
        result.duration = clock_.now() - start;
        if (interrupts && result.duration < end)
            lookForInterrupts(result.duration);
        if (result.duration >= end || stopRequested())
            return result;
    }
}

} // namespace lpt
