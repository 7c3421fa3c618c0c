/*
 * Records what happens on one port during a run, as a VCD, as watch's lines or both. RecordedRun
 * opens the files, and begin() wraps the port's backend in a RunRecorder and installs its sampling
 * clock for the timed commands. Register accesses then pass through the recorder, which compares
 * them with the last known registers and notes pin changes, while waits on the sampling clock are
 * filled with readings. finish() detaches the clock, takes a last reading and commits the files.
 * Begin must come before finish, and the RecordedRun has to outlive the recording.
 */
#include "RunRecording.h"

#include "Address.h"
#include "Conversions.h"
#include "OutputFile.h"
#include "PinCommands.h"
#include "Seconds.h"
#include "StopSignal.h"
#include "TimedCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace lpt::cli {

namespace {

using connector::kDataDirectionIn;

// Interrupts are looked for once in this many samples, as watch does.
constexpr unsigned kLookEvery = kSampling.checkEvery;

bool SameRegisters(const connector::Registers& a, const connector::Registers& b) {
    return a.data == b.data && a.status == b.status && a.control == b.control;
}

} // namespace

RunRecorder::RunRecorder(std::unique_ptr<RegisterBackend> inner, std::size_t port,
                         SampleClock& clock, Outputs outputs, std::int64_t period)
    : inner_(std::move(inner)), port_(port), clock_(clock), outputs_(std::move(outputs)),
      period_(period), irq_(inner_->facts(port).irq),
      interrupts_(irq_.state != Channel::State::None) {
    // These first readings are the state that later ones are compared with, and they count as one
    // sample. Time zero is taken after them.
    registers_.control = inner_->readControl(port_);
    registers_.data = inner_->readData(port_);
    // Those that came before the run are not its own.
    if (interrupts_)
        inner_->takeInterrupts(port_);
    registers_.status = inner_->readStatus(port_);
    start_ = clock_.now();
    run_.samples = 1;
    levels_ = connector::HighPins(registers_);
    if (outputs_.vcd != nullptr) {
        writer_.emplace(*outputs_.vcd, outputs_.header, levels_);
        outputs_.vcd->flush();
    }
    if (outputs_.watch != nullptr)
        outputs_.watch->write(pins::PinLines(
            pins::Snapshot{static_cast<std::int32_t>(inner_->ports()[port_].base), registers_}));
}

void RunRecorder::note(std::int64_t time, const connector::Registers& registers) {
    if (finished_ || SameRegisters(registers, registers_))
        return;
    // The registers are remembered even when no pin moves, so that the next comparison starts from
    // the latest values.
    registers_ = registers;
    const connector::PinSet levels = connector::HighPins(registers);
    const connector::PinSet changed = levels ^ levels_;
    if (changed.empty())
        return;
    // Never before what was noted last: the format has no going back.
    last_ = std::max(last_, time - start_);
    // Times are relative to the start and never decrease: if the last change was noted at 500 ns
    // and this one was timed at 480, it is written at 500 as well.
    levels_ = levels;
    if (writer_)
        writer_->change(last_, levels);
    if (outputs_.watch == nullptr)
        return;
    text_.clear();
    pins::AppendChangeLines(text_, last_, changed, levels);
    outputs_.watch->write(text_);
}

void RunRecorder::countInterrupts(std::int64_t time, std::uint32_t count) {
    if (finished_ || count == 0)
        return;
    // Interrupts go into the run's total and the watch lines; the VCD writer is not told of them.
    run_.interrupts += count;
    if (outputs_.watch != nullptr)
        outputs_.watch->write(FormatSeconds(std::max(last_, time - start_)) + "\tIRQ\t" +
                              std::to_string(count) + '\n');
}

void RunRecorder::lookForInterrupts(std::int64_t time) {
    sinceLook_ = 0;
    if (interrupts_)
        countInterrupts(time, inner_->takeInterrupts(port_));
}

// Takes one reading and returns the time it was given, which sleepUntil() uses to pace itself.
// Data is read only while control bit 5 makes the lines inputs; as outputs they show what was last
// written, which registers_ already holds.
std::int64_t RunRecorder::sample() {
    connector::Registers now = registers_;
    now.status = inner_->readStatus(port_);
    if ((now.control & kDataDirectionIn) != 0)
        now.data = inner_->readData(port_);
    const std::int64_t time = clock_.now();
    ++run_.samples;
    note(time, now);
    // Each reading of a paced run is worth the look.
    if (++sinceLook_ >= (period_ > 0 ? 1 : kLookEvery))
        lookForInterrupts(time);
    return time;
}

std::uint8_t RunRecorder::readStatus(std::size_t port) {
    const std::uint8_t value = inner_->readStatus(port);
    if (port == port_) {
        ++run_.samples;
        // The clock is read only when the value differs, which keeps a command's tight polling
        // loop cheap.
        if (value != registers_.status) [[unlikely]] {
            connector::Registers now = registers_;
            now.status = value;
            note(clock_.now(), now);
        }
    }
    return value;
}

std::uint8_t RunRecorder::readData(std::size_t port) {
    const std::uint8_t value = inner_->readData(port);
    // While the lines are outputs, a value read back is passed on to the caller but not recorded.
    if (port == port_ && (registers_.control & kDataDirectionIn) != 0 && value != registers_.data) {
        connector::Registers now = registers_;
        now.data = value;
        note(clock_.now(), now);
    }
    return value;
}

void RunRecorder::writeData(std::size_t port, std::uint8_t value) {
    // The write goes to the port first, so the time noted is one at which the new level was
    // already there.
    inner_->writeData(port, value);
    if (port != port_)
        return;
    // The lines follow the latch only while they are outputs.
    connector::Registers now = registers_;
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
    inner_->writeControl(port, value);
    if (port != port_)
        return;
    connector::Registers now = registers_;
    // Bits 6 and 7 are not kept; the direction decides what the data
    // lines show.
    now.control = static_cast<std::uint8_t>(value & 0x3F);
    // A change of direction changes what the data lines show, so they are read again. This also
    // picks up a byte written while they were inputs, which writeData() did not note. Writing 0xE4
    // keeps 0x24, which has bit 5 set: coming from 0x04, the data is read anew.
    if ((now.control & kDataDirectionIn) != (registers_.control & kDataDirectionIn))
        now.data = inner_->readData(port_);
    const std::int64_t time = clock_.now();
    note(time, now);
    lookForInterrupts(time);
}

std::uint32_t RunRecorder::takeInterrupts(std::size_t port) {
    const std::uint32_t count = inner_->takeInterrupts(port);
    // Taken interrupts are gone from the inner backend, so those a command collects have to be
    // counted here or the recording would miss them.
    if (port == port_)
        countInterrupts(clock_.now(), count);
    return count;
}

std::uint32_t RunRecorder::awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) {
    const std::uint32_t count = inner_->awaitInterrupts(port, timeout);
    if (port == port_)
        countInterrupts(clock_.now(), count);
    return count;
}

std::optional<std::uint32_t> RunRecorder::sleepOnInterrupts(std::size_t port,
                                                            std::int64_t nanoseconds) {
    const std::optional<std::uint32_t> count = inner_->sleepOnInterrupts(port, nanoseconds);
    // An empty result is handed on as it is and counts nothing.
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
    // At least one reading is taken, even when the time has already passed. With a period of 0 the
    // port is read without pause until then.
    for (std::int64_t t = recorder_.sample(); t < time && !StopSignal::requested();) {
        if (period > 0) {
            // The next of the run's fixed times, or the time asked for.
            const std::int64_t due =
                recorder_.start_ + ((t - recorder_.start_) / period + 1) * period;
            recorder_.clock_.sleepFor(std::min(due, time) - t);
        }
        t = recorder_.sample();
    }
}

Recording RunRecorder::finish() {
    // The last reading must come before finished_ is set, since note() and countInterrupts()
    // ignore what arrives after that.
    const std::int64_t time = sample();
    lookForInterrupts(time);
    finished_ = true;
    // The end is not allowed to fall before the last change noted.
    run_.duration = std::max(last_, time - start_);
    Recording recording;
    recording.run = run_;
    recording.irq = irq_;
    if (writer_) {
        writer_->finish(run_.duration);
        Describe(recording, *writer_, outputs_.header.timescale);
    }
    if (outputs_.watch != nullptr)
        outputs_.watch->flush();
    return recording;
}

// Picks the one port to record: that of the first step whose ADDR belongs to a known port,
// otherwise the first accessible port. For "--every 1ms 0x378" two option words are skipped and
// the third is taken as the address.
std::size_t RecordedPort(RegisterPortIo& io, const std::vector<const Step*>& steps) {
    for (const Step* step : steps) {
        // A command's own options (watch --share) come before its ADDR.
        const auto address =
            step->arguments.begin() +
            static_cast<std::ptrdiff_t>(OptionWords(*step->command, step->arguments));
        if (!step->command->arguments.starts_with("ADDR") || address == step->arguments.end())
            continue;
        // Its command says what is wrong with its ADDR when it runs.
        if (const std::optional<PortRegister> found = FindPort(io, *address))
            return found->port;
    }
    const std::vector<PortInfo>& ports = io.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].accessible)
            return i;
    throw std::runtime_error("Nothing to record: " + io.backend().unavailableReason());
}

// --- The run -----------------------------------------------------------------

namespace {

// Lines of --watch go with the commands' own output, in the order made.
// Lost, they stop the run: a toggle would otherwise go on unwatched.
class StandardOutputSink final : public TextSink {
public:
    void write(std::string_view text) override {
        std::cout << text;
        check();
    }
    void flush() override {
        std::cout.flush();
        check();
    }

private:
    static void check() {
        // Asks for a stop instead of throwing, so the run ends by the same path as any other stop.
        if (!std::cout)
            StopSignal::requestForLostOutput();
    }
};

} // namespace

RecordedRun::RecordedRun(const CommandLine& line)
    : name_(line.record), timescale_(line.timescale), period_(line.period), watch_(line.watchRun) {
    // The files are opened here, before begin() is given a port, so a name that cannot be written
    // ends the run early.
    if (!name_.empty()) {
        const bool save = HasSaveFile(name_);
        file_.emplace(name_);
        if (save)
            save_.emplace(name_ + ".gtkw");
    }
    if (watch_)
        standardOutput_ = std::make_unique<StandardOutputSink>();
}

RecordedRun::~RecordedRun() {
    // Reached with a recorder only when finish() did not complete. The run's clock and watch
    // callback point into the recorder, so they are cleared before this object's sinks go; the
    // uncommitted files remove themselves.
    if (recorder_ != nullptr) {
        SetRunClock(nullptr);
        SetRunPeriod(std::nullopt);
        SetWatchedRun(0, {});
    }
}

void RecordedRun::begin(RegisterPortIo& io, const std::vector<const Step*>& steps) {
    const std::size_t port = RecordedPort(io, steps);
    const PortInfo& info = io.Ports()[port];
    RunRecorder::Outputs outputs;
    if (file_) {
        outputs.vcd = &file_->sink();
        outputs.header = vcd::Header{
            LocalTime(), "lptport",
            info.name + " at " + HexAddress(info.base) + " (" + info.device + ")", timescale_};
    }
    outputs.watch = standardOutput_.get();
    if (watch_ && io.backend().facts(port).irq.state == Channel::State::None)
        std::cerr << NoIrqNotice(info) << std::flush;
    // The wrapped backend owns the recorder, and recorder_ only borrows it. The recorder in turn
    // uses this object's clock and sinks.
    io.wrapBackend([&](std::unique_ptr<RegisterBackend> inner) {
        auto recorder =
            std::make_unique<RunRecorder>(std::move(inner), port, clock_, outputs, period_);
        recorder_ = recorder.get();
        return recorder;
    });
    SetRunClock(&recorder_->samplingClock());
    SetRunPeriod(period_);
    if (watch_)
        SetWatchedRun(port, [recorder = recorder_] { return recorder->sinceStart(); });
}

void RecordedRun::finish() {
    if (recorder_ == nullptr)
        return;
    // Detached first, so that no timed command can reach the recorder once it is finished. Without
    // a begin(), or on a second call, there is nothing to do.
    SetRunClock(nullptr);
    SetRunPeriod(std::nullopt);
    SetWatchedRun(0, {});
    const Recording recording = recorder_->finish();
    recorder_ = nullptr;
    if (!file_)
        return;
    // The recording is put in place before its save file, so a failed commit leaves no new save
    // file pointing at it.
    file_->commit();
    if (save_) {
        std::error_code error;
        // The save file names the recording by its absolute path, or as given if that cannot be
        // worked out.
        const std::filesystem::path absolute = std::filesystem::absolute(name_, error);
        save_->sink().write(
            vcd::GtkwaveSave(error ? name_ : absolute.string(), recording.end, timescale_));
        save_->commit();
    }
    // The summary goes to standard error, which keeps it out of a recording or command output on
    // standard output.
    std::cout.flush();
    std::cerr << RecordSummary(recording) << std::flush;
}

} // namespace lpt::cli
