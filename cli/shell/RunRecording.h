#pragma once

// --record=FILE and --watch: the run recorded by a RunRecorder, into the
// files and lines lptport names.

#include "CommandTable.h"
#include "EdgeSchedule.h"
#include "OutputFile.h"
#include "RegisterBackend.h"
#include "RunRecorder.h"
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

    // Starts following the port that `steps` use, from now on, and lends
    // the commands its clock, its period and, under --watch, its time in
    // `state` until it finishes.
    void begin(RegisterPortIo& io, const std::vector<const Step*>& steps, RunState& state);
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
    std::unique_ptr<SampleSink> watchLines_; // on standardOutput_
    MonotonicClock clock_;
    RunRecorder* recorder_ = nullptr; // owned by the port's operations
    RunState* lent_ = nullptr;        // what begin lent its clock to
    void takeBack();
};

} // namespace lpt::cli
