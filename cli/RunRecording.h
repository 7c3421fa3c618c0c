#pragma once

// --record=FILE and --watch: the whole run on one time axis from its start,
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

#include "CommandTable.h"
#include "EdgeSchedule.h"
#include "OutputFile.h"
#include "RegisterBackend.h"
#include "Sampler.h"
#include "SignalCommands.h"
#include "TextSink.h"
#include "Vcd.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lpt::cli {

class RunRecorder final : public RegisterBackend {
public:
    struct Outputs {
        TextSink* vcd = nullptr;   // a VCD of the port's signal pins, or none
        vcd::Header header;        // of the VCD
        TextSink* watch = nullptr; // lines as watch prints them, or none
    };

    // Follows `port` of `inner` from now on: the levels now are time 0.
    // With a period (nanoseconds; --rate), sleep, pulse and toggle read the
    // inputs once a period where they would sleep, not as fast as the port
    // answers.
    RunRecorder(std::unique_ptr<RegisterBackend> inner, std::size_t port, SampleClock& clock,
                Outputs outputs, std::int64_t period = 0);

    // Reads the inputs once; returns the time on the clock it was read at.
    std::int64_t sample();
    // A clock for sleep, pulse and toggle whose sleeps are samples until the
    // time has come; the wait on the clock before an edge reads nothing, so
    // that no read delays an edge.
    edges::Clock& samplingClock() { return samplingClock_; }
    // Nanoseconds since the run's start now, never before a change noted.
    std::int64_t sinceStart() { return std::max(last_, clock_.now() - start_); }
    // The last look; the end of the VCD. Returns what record would say of
    // it: samples, changes per pin, interrupts.
    Recording finish();

    // --- RegisterBackend, passed on to the backend it stands for ---------
    const std::vector<PortInfo>& ports() const override { return inner_->ports(); }
    std::string unavailableReason() const override { return inner_->unavailableReason(); }
    std::optional<doctor::Reason> unavailableCause() const override {
        return inner_->unavailableCause();
    }
    std::uint8_t readData(std::size_t port) override;
    void writeData(std::size_t port, std::uint8_t value) override;
    std::uint8_t readStatus(std::size_t port) override;
    std::uint8_t readControl(std::size_t port) override { return inner_->readControl(port); }
    void writeControl(std::size_t port, std::uint8_t value) override;
    PortFacts facts(std::size_t port) const override { return inner_->facts(port); }
    std::uint32_t takeInterrupts(std::size_t port) override;
    std::uint32_t awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) override;
    std::optional<std::uint32_t> sleepOnInterrupts(std::size_t port,
                                                   std::int64_t nanoseconds) override;
    std::optional<std::uint64_t> interruptTotal(std::size_t port) const override {
        return inner_->interruptTotal(port);
    }
    bool shares() const override { return inner_->shares(); }
    bool claimed(std::size_t port) const override { return inner_->claimed(port); }
    void claim(std::size_t port, Wait wait) override { inner_->claim(port, wait); }
    void release(std::size_t port) override { inner_->release(port); }
    void keepOpenOnly(std::optional<std::size_t> port) override { inner_->keepOpenOnly(port); }
    void whileWaiting(std::function<void()> idle) override {
        inner_->whileWaiting(std::move(idle));
    }
    void deferRecords(bool defer) override { inner_->deferRecords(defer); }
    void setInput(std::size_t port, int pin, bool high) override {
        inner_->setInput(port, pin, high);
    }
    bool setsInputs() const override { return inner_->setsInputs(); }
    std::string stateNote() const override { return inner_->stateNote(); }
    std::vector<std::string> warnings() const override { return inner_->warnings(); }

private:
    class SamplingClock final : public edges::Clock {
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

    std::unique_ptr<RegisterBackend> inner_;
    std::size_t port_;
    SampleClock& clock_;
    Outputs outputs_;
    std::int64_t period_;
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
    std::string text_;
};

// The port a recording of the run follows: that of the first command naming
// an ADDR the port has, else the first port that can be used.
std::size_t RecordedPort(RegisterPortIo& io, const std::vector<const Step*>& steps);

// A run recorded as --record=FILE and --watch ask, from the files made
// ready before the port is opened to the summary at the end.
class RecordedRun {
public:
    // Opens FILE (and FILE.gtkw beside a regular file) at once; throws
    // std::runtime_error naming the file and why when it cannot be written.
    explicit RecordedRun(const CommandLine& line);
    ~RecordedRun();
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;

    // Starts following the port that `steps` use, from now on.
    void begin(RegisterPortIo& io, const std::vector<const Step*>& steps);
    // Ends the recording, puts the file in place and says the summary on
    // standard error; nothing when the run never opened the port.
    void finish();

private:
    std::optional<OutputFile> file_;
    std::optional<OutputFile> save_; // FILE.gtkw
    std::string name_;
    vcd::Timescale timescale_;
    std::int64_t period_; // --rate's; 0: as fast as the port answers
    bool watch_;
    std::unique_ptr<TextSink> standardOutput_;
    MonotonicClock clock_;
    RunRecorder* recorder_ = nullptr; // owned by the port's operations
};

} // namespace lpt::cli
