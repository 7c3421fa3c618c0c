#include "Sampler.h"

#include "PortError.h"

#include <algorithm>
#include <limits>

namespace lpt {

Sampler::Sampler(RegisterBackend& backend, std::size_t port, Clock& clock, Options options)
    : backend_(backend), port_(port), clock_(clock), options_(options) {
    options_.checkEvery = std::max(options_.checkEvery, 1U);
}

namespace {

// One run of a sampler: the start, the readings (paced, or as fast as the
// port answers) and the gaps of sharing, over the state they share.
class Pass {
public:
    Pass(RegisterBackend& backend, std::size_t port, Clock& clock, const Sampler::Options& options,
         SampleSink& sink, std::optional<std::int64_t> duration, bool (*stopRequested)())
        : backend_(backend), port_(port), clock_(clock), options_(options), sink_(sink),
          stopRequested_(stopRequested),
          end_(duration ? *duration : std::numeric_limits<std::int64_t>::max()),
          burstEnd_(options.share ? options.share->burst : end_) {}

    SampleRun run() {
        if (!begin())
            return result_;
        if (sink_.done())
            return finish();
        return options_.period > 0 ? paced(options_.period) : freeRunning();
    }

private:
    enum class AfterGap { Go, End, Stopped };

    // Claims the port, sharing, and takes the first sample; false when a
    // stop came before the claim.
    bool begin() {
        if (options_.share) {
            // Each claim then finds the lines as the last one left them, not
            // the kernel's initial value.
            backend_.keepOpenOnly(port_);
            if (wasClaimed_)
                claim_.emplace(PortClaim::Adopt(backend_, port_));
            else if (!take())
                return false;
        }
        now_.control = backend_.readControl(port_);
        now_.data = backend_.readData(port_);
        dataIn_ = (now_.control & connector::kDataDirectionIn) != 0;
        // Those that came before, during earlier commands, are not the run's.
        if (options_.interrupts)
            backend_.takeInterrupts(port_);
        now_.status = backend_.readStatus(port_);
        start_ = clock_.now();
        sink_.begin(Sample{0, now_});
        result_.samples = 1;
        last_ = now_;
        return true;
    }

    // Claims the port, waiting while another program holds it; false when
    // a stop came first.
    bool take() {
        for (;;) {
            try {
                claim_.emplace(backend_, port_);
                return true;
            } catch (const PortBusy&) {
                // Held for longer than a claim waits: the gap goes on.
            }
            if (stopRequested_())
                return false;
        }
    }

    // Leaves the port as it was found: it is claimed here in every burst,
    // and only a stop in a gap ends the run without one.
    SampleRun finish() {
        if (claim_ && wasClaimed_)
            claim_->keep();
        claim_.reset();
        return result_;
    }

    SampleRun ended(AfterGap after) { return after == AfterGap::End ? finish() : result_; }

    void passInterrupts(std::int64_t time, std::uint32_t count) {
        if (count != 0) {
            result_.interrupts += count;
            sink_.interrupts(time, count);
        }
    }
    void lookForInterrupts(std::int64_t time) {
        passInterrupts(time, backend_.takeInterrupts(port_));
    }
    void readInputs() {
        now_.status = backend_.readStatus(port_);
        if (dataIn_)
            now_.data = backend_.readData(port_);
        ++result_.samples;
    }
    bool inputsMoved() const { return now_.status != last_.status || now_.data != last_.data; }

    // The gap of sharing, from result_.duration on.
    AfterGap letGo() {
        const std::int64_t from = result_.duration;
        claim_.reset();
        clock_.sleepFor(std::min(options_.share->gap, end_ - from));
        if (stopRequested_() || !take()) {
            result_.duration = clock_.now() - start_;
            sink_.gap(from, result_.duration);
            return AfterGap::Stopped;
        }
        // Counted at the claim, they are the claim's own (QEMU's port
        // interrupts as the kernel sets the enable bit) or the gap's.
        if (options_.interrupts)
            backend_.takeInterrupts(port_);
        // Everything anew: another program may have written the outputs
        // and turned the data lines.
        now_.control = backend_.readControl(port_);
        dataIn_ = (now_.control & connector::kDataDirectionIn) != 0;
        now_.data = backend_.readData(port_);
        now_.status = backend_.readStatus(port_);
        ++result_.samples;
        const std::int64_t to = clock_.now() - start_;
        result_.duration = to;
        sink_.gap(from, to);
        if (to >= end_)
            return AfterGap::End;
        if (now_.status != last_.status || now_.data != last_.data ||
            now_.control != last_.control) {
            last_ = now_;
            sink_.change(Sample{to, now_});
            if (sink_.done())
                return AfterGap::End;
        }
        burstEnd_ = to + options_.share->burst;
        return AfterGap::Go;
    }

    // Sleeps until the next reading is due, on the port's interrupts when
    // they are looked for; the interrupts that came meanwhile.
    std::uint32_t sleepUntilDue(std::int64_t due) {
        const std::int64_t left = std::min(due, end_) - (clock_.now() - start_);
        std::optional<std::uint32_t> woke;
        if (left > 0 && options_.interrupts)
            woke = backend_.sleepOnInterrupts(port_, left);
        if (left > 0 && !woke)
            clock_.sleepFor(left);
        return options_.interrupts ? (woke ? *woke : backend_.takeInterrupts(port_)) : 0;
    }

    SampleRun paced(std::int64_t period) {
        std::int64_t due = period; // since the start
        std::int64_t previous = 0; // the reading before, since the start
        bool again = false;        // the last reading saw a change
        for (;;) {
            const std::uint32_t count =
                again ? (options_.interrupts ? backend_.takeInterrupts(port_) : 0)
                      : sleepUntilDue(due);
            if (stopRequested_()) {
                result_.duration = clock_.now() - start_;
                passInterrupts(result_.duration, count);
                return finish();
            }
            readInputs();
            const std::int64_t time = clock_.now() - start_;
            result_.duration = time;
            result_.longestGap = std::max(result_.longestGap, time - previous);
            previous = time;
            if (time >= end_)
                return finish();
            again = inputsMoved();
            if (again) {
                last_ = now_;
                sink_.change(Sample{time, now_});
            }
            passInterrupts(time, count);
            if (sink_.done())
                return finish();
            // The next of the fixed times, however late this wake-up was.
            if (!again && time >= due)
                due += ((time - due) / period + 1) * period;
            if (time >= burstEnd_) {
                if (const AfterGap after = letGo(); after != AfterGap::Go)
                    return ended(after);
                previous = result_.duration;
                due = previous + period;
                again = false;
            }
        }
    }

    SampleRun freeRunning() {
        for (;;) {
            for (unsigned i = 0; i < options_.checkEvery; ++i) {
                readInputs();
                if (inputsMoved()) [[unlikely]] {
                    const std::int64_t time = clock_.now() - start_;
                    // A change at the end or after it is outside the run,
                    // however often the clock is looked at.
                    if (time >= end_) {
                        result_.duration = time;
                        return finish();
                    }
                    last_ = now_;
                    sink_.change(Sample{time, now_});
                    if (options_.interrupts)
                        lookForInterrupts(time);
                    if (sink_.done()) {
                        result_.duration = time;
                        return finish();
                    }
                }
            }
            result_.duration = clock_.now() - start_;
            if (options_.interrupts && result_.duration < end_)
                lookForInterrupts(result_.duration);
            if (result_.duration >= end_ || stopRequested_())
                return finish();
            if (result_.duration < burstEnd_) [[likely]]
                continue;
            if (const AfterGap after = letGo(); after != AfterGap::Go)
                return ended(after);
        }
    }

    RegisterBackend& backend_;
    const std::size_t port_;
    Clock& clock_;
    const Sampler::Options options_;
    SampleSink& sink_;
    bool (*const stopRequested_)();
    const std::int64_t end_;
    std::int64_t burstEnd_;
    const bool wasClaimed_ = backend_.claimed(port_);
    std::optional<PortClaim> claim_; // sharing, for the burst under way
    connector::Registers now_;
    connector::Registers last_;
    bool dataIn_ = false;
    std::int64_t start_ = 0;
    SampleRun result_;
};

} // namespace

SampleRun Sampler::run(SampleSink& sink, std::optional<std::int64_t> duration,
                       bool (*stopRequested)()) {
    return Pass(backend_, port_, clock_, options_, sink, duration, stopRequested).run();
}

} // namespace lpt
