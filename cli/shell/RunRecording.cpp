/*
 * Records a run by slipping a RunRecorder between the port and its backend, so that it sees the
 * accesses the commands make. The constructor opens the files, begin() installs the recorder and
 * lends its clock to the commands' RunState, and finish() takes the loan back, ends the recording
 * and commits the files. Destroyed without finish(), a RecordedRun still takes back the loan but
 * commits nothing.
 */
#include "RunRecording.h"

#include "Address.h"
#include "Conversions.h"
#include "OutputFile.h"
#include "PinOutput.h"
#include "Seconds.h"
#include "StopSignal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace lpt::cli {

std::size_t RecordedPort(RegisterPortIo& io, const std::vector<const Step*>& steps) {
    for (const Step* step : steps) {
        const std::string_view* address = AddressOf(*step->command, step->arguments);
        if (address == nullptr)
            continue;
        // Its command says what is wrong with its ADDR when it runs.
        if (const std::optional<PortRegister> found = FindPort(io, *address))
            return found->port;
    }
    // No step named an address that a port has, so the first accessible port is followed; with
    // none, the reason comes from the catalog.
    const std::vector<PortInfo>& ports = io.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].accessible)
            return i;
    throw std::runtime_error("Nothing to record: " + io.Catalog()->unavailableReason());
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
    // A failed write leaves std::cout in a failed state, so the loss is still seen here at a later
    // write or flush.
    static void check() {
        if (!std::cout)
            StopSignal::requestForLostOutput();
    }
};

} // namespace

RecordedRun::RecordedRun(const CommandLine& line)
    : name_(line.record), timescale_(line.timescale), period_(line.period), watch_(line.watchRun) {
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
    takeBack();
}

// The lent clock belongs to the recorder and runTime calls into it, so neither may stay in the
// state once the recorder ends. A null lent_ makes a second call harmless, as when the destructor
// follows finish().
void RecordedRun::takeBack() {
    if (lent_ == nullptr)
        return;
    lent_->clock = nullptr;
    lent_->period.reset();
    lent_->runTime = {};
    lent_ = nullptr;
}

void RecordedRun::begin(RegisterPortIo& io, const std::vector<const Step*>& steps,
                        RunState& state) {
    const std::size_t port = RecordedPort(io, steps);
    const PortInfo& info = io.Ports()[port];
    RunRecorder::Outputs outputs;
    if (file_) {
        outputs.vcd = &file_->sink();
        outputs.header = vcd::Header{
            LocalTime(), "lptport",
            info.name + " at " + HexAddress(info.base) + " (" + info.device + ")", timescale_};
    }
    if (watch_) {
        watchLines_ =
            std::make_unique<WatchPrinter>(*standardOutput_, static_cast<std::int32_t>(info.base));
        outputs.watch = watchLines_.get();
    }
    if (watch_ && io.Catalog()->facts(port).irq.state == Channel::State::None)
        SayNoIrq(info);
    // The recorder takes over the old backend and is itself owned by the port, so recorder_ is
    // only a borrowed pointer: the port must live until finish() has run.
    io.wrapBackend([&](std::unique_ptr<RegisterBackend> inner) {
        auto recorder = std::make_unique<RunRecorder>(std::move(inner), port, clock_, outputs,
                                                      period_, &StopSignal::requested);
        recorder_ = recorder.get();
        return recorder;
    });
    lent_ = &state;
    state.clock = &recorder_->samplingClock();
    state.period = period_;
    if (watch_) {
        state.watchedPort = port;
        // The lambda holds the bare recorder pointer, and takeBack() empties it before the
        // recorder is finished.
        state.runTime = [recorder = recorder_] { return recorder->sinceStart(); };
    }
}

void RecordedRun::finish() {
    if (recorder_ == nullptr)
        return;
    takeBack();
    const Recording recording = recorder_->finish();
    // Makes a second finish() do nothing.
    recorder_ = nullptr;
    if (!file_)
        return;
    file_->commit();
    // Written last because it needs the recording's end time.
    if (save_)
        CommitGtkwaveSave(*save_, name_, recording.end, timescale_);
    // Flushed first so that the commands' output comes ahead of the summary on standard error.
    std::cout.flush();
    std::cerr << RecordSummary(recording) << std::flush;
}

} // namespace lpt::cli
