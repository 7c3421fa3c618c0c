/*
 * Waits for one pin to meet a condition by sampling its port. WaitForPin() gives a sampler a sink
 * that follows the pin's level through the first sample, later changes and interrupts, and whose
 * done() tells that the condition is met. The outcome is then copied from the sink into the
 * result. Condition words are parsed and printed through one table.
 */
#include "PinWait.h"

#include "Seconds.h"

#include <iterator>
#include <string>

namespace lpt {

using connector::Pin;

namespace {

std::string Lower(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

class WaitSink final : public SampleSink {
public:
    // `pulses`: an interrupt that came with no change of the pin read is a
    // pulse of it (nAck) that came and went.
    WaitSink(const Pin& pin, Condition condition, bool pulses)
        : pin_(pin), condition_(condition), pulses_(pulses) {}

    // Only High and Low can be met here, and the time then stays 0; an edge or a change needs a
    // later sample.
    void begin(const Sample& first) override {
        high_ = connector::IsHigh(pin_, first.registers);
        if ((condition_ == Condition::High && high_) || (condition_ == Condition::Low && !high_))
            done_ = true;
    }
    void change(const Sample& sample) override {
        const bool high = connector::IsHigh(pin_, sample.registers);
        // The change may have been on other pins of the port.
        if (high == high_)
            return;
        changedAt_ = sample.time;
        to(high, sample.time);
    }
    void interrupts(std::int64_t time, std::uint32_t) override {
        // A change of the pin read at this same time already accounts for the interrupt; counting
        // it again would invent a pulse.
        if (!pulses_ || done_ || changedAt_ == time)
            return;
        // To the other level and back, both at the reading's time.
        const bool level = high_;
        to(!level, time);
        // to() sets done_ afresh, so the way back is taken only when still needed. For Falling
        // with the pin high, the first step meets the condition and a second would clear it; for
        // Rising with the pin high, only the second step meets it.
        if (!done_)
            to(level, time);
        byInterrupt_ = done_;
    }
    bool done() const override { return done_; }
    bool high() const { return high_; }
    std::int64_t time() const { return time_; }
    bool byInterrupt() const { return byInterrupt_; }

private:
    void to(bool high, std::int64_t time) {
        high_ = high;
        time_ = time;
        // A high level meets Change, High and Rising; a low one Change, Low and Falling.
        done_ = condition_ == Condition::Change ||
                (high && condition_ != Condition::Falling && condition_ != Condition::Low) ||
                (!high && condition_ != Condition::Rising && condition_ != Condition::High);
    }

    const Pin& pin_;
    Condition condition_;
    bool pulses_;
    bool high_ = false;
    bool done_ = false;
    bool byInterrupt_ = false;
    std::int64_t time_ = 0;
    // -1 keeps an interrupt at time 0 from matching a change that never was.
    std::int64_t changedAt_ = -1; // of the pin's last change read
};

} // namespace

namespace {
// Kept in the order of Condition's values: the two functions below go between index and enumerator
// by a cast, so "rising" at index 2 is Condition::Rising.
constexpr std::string_view kConditionWords[] = {"high", "low", "rising", "falling", "change"};
} // namespace

std::optional<Condition> ParseCondition(std::string_view word) {
    const std::string lower = Lower(word);
    for (std::size_t i = 0; i < std::size(kConditionWords); ++i)
        if (lower == kConditionWords[i])
            return static_cast<Condition>(i);
    return std::nullopt;
}

std::string_view ConditionWord(Condition condition) {
    return kConditionWords[static_cast<std::size_t>(condition)];
}

WaitResult WaitForPin(RegisterBackend& backend, std::size_t port, const Pin& pin,
                      Condition condition, Clock& clock, std::optional<std::int64_t> timeout,
                      bool (*stop)(), std::int64_t period, bool interrupts) {
    // Interrupts count as pulses only with a period; without one the sampler still gets the
    // option, but the sink ignores them.
    WaitSink sink(pin, condition, interrupts && period > 0);
    Sampler::Options options;
    options.period = period;
    options.interrupts = interrupts;
    Sampler sampler(backend, port, clock, options);
    WaitResult result;
    result.run = sampler.run(sink, timeout, stop);
    result.met = sink.done();
    result.time = sink.time();
    result.high = sink.high();
    result.byInterrupt = sink.byInterrupt();
    return result;
}

std::string NotMetMessage(const Pin& pin, Condition condition, std::int64_t timeout) {
    const char* what = condition == Condition::High      ? "go high"
                       : condition == Condition::Low     ? "go low"
                       : condition == Condition::Rising  ? "rise"
                       : condition == Condition::Falling ? "fall"
                                                         : "change";
    return connector::PinName(pin) + " did not " + what + " within " + FormatDuration(timeout);
}

} // namespace lpt
