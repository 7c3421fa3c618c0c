#pragma once

// A run recorded (--record=FILE, --watch): the whole run on one time axis from its start,
// what it writes and what the port answers. It stands between the port's
// operations and the backend, so every write of the run passes it, the
// register writes of pulse and toggle included, and is noted at the time it
// was made: outputs need no sampling. Inputs are seen at every read any
// command makes (wait and watch read as fast as the port answers), and
// while sleep, pulse and toggle would sleep: they sample instead. It adds
// no read where the run would not wait anyway (after a write, between
// commands, in the last moments before an edge), because a read can change
// what the port shows next: QEMU's printer port moves its handshake on at
// each read of the status register. An input's change is stamped when a read
// first saw it.

#include "Connector.h"
#include "EdgeSchedule.h"
#include "PortFacts.h"
#include "RegisterBackend.h"
#include "Sampler.h"
#include "TextSink.h"
#include "Vcd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lpt {

// What a recording of the signal pins holds, as record says it at the end.
struct Recording {
    SampleRun run;
    Channel irq;
    std::array<std::uint64_t, connector::kSignalPins> changes{}; // index: pin - 1, as written
    std::int64_t end = 0;                     // the file's last time, nanoseconds
    vcd::Timescale timescale;                 // of the file
    std::uint64_t hidden = 0;                 // changes within one unit of another of their wire
    std::optional<vcd::Timescale> showingAll; // that would have shown them
};

// Fills in what the written file holds.
void Describe(Recording& recording, const vcd::Writer& writer, vcd::Timescale timescale);

class RunRecorder final : public LayeredBackend {
public:
    struct Outputs {
        TextSink* vcd = nullptr; // a VCD of the port's signal pins, or none
        vcd::Header header;      // of the VCD
        // Told the levels at the start, then each change and interrupt as
        // watch's sink is, or none.
        SampleSink* watch = nullptr;
    };

    // Follows `port` of `inner` from now on: the levels now are time 0.
    // With a period (nanoseconds; --rate), sleep, pulse and toggle read the
    // inputs once a period where they would sleep, not as fast as the port
    // answers.
    // A sleep of samplingClock() ends early once `stop` says so (none:
    // never).
    RunRecorder(std::unique_ptr<RegisterBackend> inner, std::size_t port, Clock& clock,
                Outputs outputs, std::int64_t period = 0, bool (*stop)() = nullptr);

    // Reads the inputs once; returns the time on the clock it was read at.
    std::int64_t sample();
    // A clock for sleep, pulse and toggle whose sleeps are samples until the
    // time has come; the wait on the clock before an edge reads nothing, so
    // that no read delays an edge.
    Clock& samplingClock() { return samplingClock_; }
    // Nanoseconds since the run's start now, never before a change noted.
    std::int64_t sinceStart() { return std::max(last_, clock_.now() - start_); }
    // The last look; the end of the VCD. Returns what record would say of
    // it: samples, changes per pin, interrupts.
    Recording finish();

    // --- What the run's recording changes; the rest is passed on --------
    std::uint8_t readData(std::size_t port) override;
    void writeData(std::size_t port, std::uint8_t value) override;
    std::uint8_t readStatus(std::size_t port) override;
    void writeControl(std::size_t port, std::uint8_t value) override;
    std::uint32_t takeInterrupts(std::size_t port) override;
    std::uint32_t awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) override;
    std::optional<std::uint32_t> sleepOnInterrupts(std::size_t port,
                                                   std::int64_t nanoseconds) override;

private:
    class SamplingClock final : public Clock {
    public:
        explicit SamplingClock(RunRecorder& recorder) : recorder_(recorder) {}
        std::int64_t now() override;
        void sleepUntil(std::int64_t time) override;

    private:
        RunRecorder& recorder_;
    };

    // The registers as they are now, seen at `time` on the clock.
    void note(std::int64_t time, const connector::Registers& registers);
    void countInterrupts(std::int64_t time, std::uint32_t count);
    void lookForInterrupts(std::int64_t time);

    std::size_t port_;
    Clock& clock_;
    Outputs outputs_;
    std::int64_t period_;
    bool (*stop_)();
    SamplingClock samplingClock_{*this};
    Channel irq_;
    bool interrupts_;
    bool finished_ = false; // after finish(), only passed on
    std::int64_t start_;
    std::int64_t last_ = 0; // since the start, of the last note
    connector::Registers registers_;
    std::optional<vcd::Writer> writer_;
    connector::PinSet levels_;
    SampleRun run_;
    unsigned sinceLook_ = 0; // samples since interrupts were looked for
};

} // namespace lpt
