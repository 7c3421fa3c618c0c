/*
 * Passes register calls on to an inner backend while recording one port's pin changes and
 * interrupts, for a VCD writer, a watch output or both. registers_ holds the last known registers;
 * reads, writes and samples build a new set and hand it to note, which writes only when a pin
 * moved. Times are counted from start_, taken at the end of the first readings. SamplingClock
 * samples the port in place of idle sleeping, and finish takes the last sample and closes the run,
 * after which no changes or interrupts are added.
 */
#include "RunRecorder.h"

namespace lpt {

namespace {

using connector::kDataDirectionIn;

// Interrupts are looked for once in this many samples, as watch does.
constexpr unsigned kLookEvery = Sampler::Options{}.checkEvery;

bool SameRegisters(const connector::Registers& a, const connector::Registers& b) {
    return a.data == b.data && a.status == b.status && a.control == b.control;
}

} // namespace

void Describe(Recording& recording, const vcd::Writer& writer, vcd::Timescale timescale) {
    // Pins count from 1 and the array from 0, so pin 1 goes to changes[0].
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        recording.changes[static_cast<std::size_t>(pin - 1)] = writer.changesOf(pin);
    recording.end = writer.lastTime();
    recording.timescale = timescale;
    recording.hidden = writer.hidden();
    recording.showingAll = writer.showingAll();
}

// The inner backend is reached through this->inner() because the parameter of that name has been
// moved into the base class and is null by now.
RunRecorder::RunRecorder(std::unique_ptr<RegisterBackend> inner, std::size_t port, Clock& clock,
                         Outputs outputs, std::int64_t period, bool (*stop)())
    : LayeredBackend(std::move(inner)), port_(port), clock_(clock), outputs_(std::move(outputs)),
      period_(period), stop_(stop), irq_(this->inner().facts(port).irq),
      interrupts_(irq_.state != Channel::State::None) {
    registers_.control = this->inner().readControl(port_);
    registers_.data = this->inner().readData(port_);
    // Those that came before the run are not its own.
    if (interrupts_)
        this->inner().takeInterrupts(port_);
    registers_.status = this->inner().readStatus(port_);
    // Time zero, taken once the starting registers are read. The status reading just made counts
    // as the first sample.
    start_ = clock_.now();
    run_.samples = 1;
    levels_ = connector::HighPins(registers_);
    if (outputs_.vcd != nullptr) {
        writer_.emplace(*outputs_.vcd, outputs_.header, levels_);
        outputs_.vcd->flush();
    }
    if (outputs_.watch != nullptr)
        outputs_.watch->begin(Sample{0, registers_});
}

void RunRecorder::note(std::int64_t time, const connector::Registers& registers) {
    if (finished_ || SameRegisters(registers, registers_))
        return;
    // Kept even when no pin moves, since later calls compare against these registers and take the
    // data direction from them.
    registers_ = registers;
    const connector::PinSet levels = connector::HighPins(registers);
    const connector::PinSet changed = levels ^ levels_;
    if (changed.empty())
        return;
    // Never before what was noted last: the format has no going back.
    last_ = std::max(last_, time - start_);
    levels_ = levels;
    if (writer_)
        writer_->change(last_, levels);
    if (outputs_.watch != nullptr)
        outputs_.watch->change(Sample{last_, registers});
}

// An interrupt is never reported earlier than the last pin change: with that change at 500, one
// timed at 480 is given as 500. last_ itself does not move.
void RunRecorder::countInterrupts(std::int64_t time, std::uint32_t count) {
    if (finished_ || count == 0)
        return;
    run_.interrupts += count;
    if (outputs_.watch != nullptr)
        outputs_.watch->interrupts(std::max(last_, time - start_), count);
}

void RunRecorder::lookForInterrupts(std::int64_t time) {
    // Every look restarts the count, including those made after a write, so the next one due from
    // sampling comes a full interval later.
    sinceLook_ = 0;
    if (interrupts_)
        countInterrupts(time, this->inner().takeInterrupts(port_));
}

std::int64_t RunRecorder::sample() {
    connector::Registers now = registers_;
    now.status = this->inner().readStatus(port_);
    // Data is read only while the lines are inputs; as outputs they still show what was last
    // written, which registers_ already holds.
    if ((now.control & kDataDirectionIn) != 0)
        now.data = this->inner().readData(port_);
    // Taken after the readings and returned, so that the caller paces itself by the same time the
    // change was given.
    const std::int64_t time = clock_.now();
    ++run_.samples;
    note(time, now);
    // Each reading of a paced run is worth the look.
    if (++sinceLook_ >= (period_ > 0 ? 1 : kLookEvery))
        lookForInterrupts(time);
    return time;
}

std::uint8_t RunRecorder::readStatus(std::size_t port) {
    const std::uint8_t value = this->inner().readStatus(port);
    if (port == port_) {
        ++run_.samples;
        // The clock is read only when the status differs, which keeps a polling loop's repeated
        // readings cheap.
        if (value != registers_.status) [[unlikely]] {
            connector::Registers now = registers_;
            now.status = value;
            note(clock_.now(), now);
        }
    }
    return value;
}

std::uint8_t RunRecorder::readData(std::size_t port) {
    const std::uint8_t value = this->inner().readData(port);
    // While the lines are outputs, writeData keeps the recorded data up to date, so only a reading
    // of inputs can bring news.
    if (port == port_ && (registers_.control & kDataDirectionIn) != 0 && value != registers_.data) {
        connector::Registers now = registers_;
        now.data = value;
        note(clock_.now(), now);
    }
    return value;
}

void RunRecorder::writeData(std::size_t port, std::uint8_t value) {
    this->inner().writeData(port, value);
    if (port != port_)
        return;
    // The lines follow the latch only while they are outputs.
    connector::Registers now = registers_;
    // With direction bit 5 set, writing 0x55 leaves the recorded data as it was.
    if ((now.control & kDataDirectionIn) == 0)
        now.data = value;
    const std::int64_t time = clock_.now();
    note(time, now);
    // An interrupt the write set off. No read of the inputs here: a read of
    // QEMU's status register moves its printer's handshake on, so one that
    // the run would not have made changes what the next command sees.
    lookForInterrupts(time);
}

void RunRecorder::writeControl(std::size_t port, std::uint8_t value) {
    this->inner().writeControl(port, value);
    if (port != port_)
        return;
    connector::Registers now = registers_;
    // Bits 6 and 7 are not kept; the direction decides what the data
    // lines show.
    now.control = static_cast<std::uint8_t>(value & 0x3F);
    // Turning the lines round changes who drives them, so the data is read anew. After 0x0C, a
    // written 0xEC is kept as 0x2C: bit 5 differs, and the recorded data becomes what the inputs
    // show.
    if ((now.control & kDataDirectionIn) != (registers_.control & kDataDirectionIn))
        now.data = this->inner().readData(port_);
    const std::int64_t time = clock_.now();
    note(time, now);
    lookForInterrupts(time);
}

// Taking empties the inner count, so what a caller takes is added to the run here; a later look
// would not find it.
std::uint32_t RunRecorder::takeInterrupts(std::size_t port) {
    const std::uint32_t count = this->inner().takeInterrupts(port);
    if (port == port_)
        countInterrupts(clock_.now(), count);
    return count;
}

std::uint32_t RunRecorder::awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) {
    const std::uint32_t count = this->inner().awaitInterrupts(port, timeout);
    // Timed when the wait ended, not when it began.
    if (port == port_)
        countInterrupts(clock_.now(), count);
    return count;
}

std::optional<std::uint32_t> RunRecorder::sleepOnInterrupts(std::size_t port,
                                                            std::int64_t nanoseconds) {
    const std::optional<std::uint32_t> count = this->inner().sleepOnInterrupts(port, nanoseconds);
    // An empty result means the inner backend cannot sleep on interrupts. It is passed on
    // uncounted, and the caller sleeps on its own clock.
    if (count && port == port_)
        countInterrupts(clock_.now(), *count);
    return count;
}

std::int64_t RunRecorder::SamplingClock::now() {
    return recorder_.clock_.now();
}

void RunRecorder::SamplingClock::sleepUntil(std::int64_t time) {
    // Whoever reads the lines gets them while nothing is due.
    if (recorder_.outputs_.watch != nullptr)
        recorder_.outputs_.watch->flush();
    const std::int64_t period = recorder_.period_;
    // Samples at least once, even when the time has already passed or a stop is asked for. With a
    // period of 0 it samples back to back without sleeping.
    for (std::int64_t t = recorder_.sample();
         t < time && (recorder_.stop_ == nullptr || !recorder_.stop_());) {
        if (period > 0) {
            // The next of the run's fixed times, or the time asked for.
            const std::int64_t due =
                recorder_.start_ + ((t - recorder_.start_) / period + 1) * period;
            // With a start of 0, a period of 100 and t at 250, the next due time is 300; if 280
            // was asked for, it sleeps 30. Times missed by a slow reading are skipped, not made
            // up: from 430 the next is 500.
            recorder_.clock_.sleepFor(std::min(due, time) - t);
        }
        t = recorder_.sample();
    }
}

Recording RunRecorder::finish() {
    // The last sample and look must come before finished_ is set, because note and countInterrupts
    // drop everything after it. The look is made whether or not one was due.
    const std::int64_t time = sample();
    lookForInterrupts(time);
    finished_ = true;
    // At least the time of the last change, so the end never lies before it.
    run_.duration = std::max(last_, time - start_);
    Recording recording;
    recording.run = run_;
    recording.irq = irq_;
    // Without a VCD output the recording carries only the run's figures and the IRQ. The writer is
    // finished first, so that Describe reads its final state.
    if (writer_) {
        writer_->finish(run_.duration);
        Describe(recording, *writer_, outputs_.header.timescale);
    }
    if (outputs_.watch != nullptr)
        outputs_.watch->flush();
    return recording;
}

} // namespace lpt
