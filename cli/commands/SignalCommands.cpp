/*
 * Provides the watch and record commands, which follow a port's signal pins over time, and the
 * reader-gone test that the wait command shares. A checked command line becomes a SignalSource of
 * backend, port, clock and stop test. Watch and Record hand it to a Sampler, which reports first
 * levels, changes, interrupts and gaps to a sink, either a line printer or the VCD recorder here.
 * The SampleRun that comes back feeds the closing message on standard error. The flag for a lost
 * reader belongs to the process, so a command that samples with StopOrReaderGone must call
 * EndIfReaderGone before it reports a result.
 */
#include "SignalCommands.h"

#include "Address.h"
#include "CommandTable.h"
#include "Conversions.h"
#include "OutputFile.h"
#include "PinOutput.h"
#include "PinSet.h"
#include "Seconds.h"
#include "StopSignal.h"
#include "TimedCommands.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>

namespace lpt::cli {

using connector::PinSet;

namespace {

// Turns the sampler's callbacks into VCD. The writer can be made only in begin, since it needs the
// first levels, so change and writer() may be used only after begin has run; before that the
// optional is empty.
class VcdRecorder final : public SampleSink {
public:
    // Both arguments are kept by reference, so the sink and the header must outlive the recorder.
    VcdRecorder(TextSink& out, const vcd::Header& header) : out_(out), header_(header) {}

    void begin(const Sample& first) override {
        writer_.emplace(out_, header_, connector::HighPins(first.registers));
        // A reader at the other end of a pipe sees at once that the
        // recording runs.
        out_.flush();
    }
    void change(const Sample& sample) override {
        // The set of all high pins is handed over, not just the pin that moved.
        writer_->change(sample.time, connector::HighPins(sample.registers));
    }
    vcd::Writer& writer() { return *writer_; }

private:
    TextSink& out_;
    const vcd::Header& header_;
    std::optional<vcd::Writer> writer_;
};

// watch under --watch: the run's own lines say each change as the reads of
// the watch see it; this only sends them on at once, and says the gaps on
// the run's axis.
class WatchedRunPrinter final : public SampleSink {
public:
    explicit WatchedRunPrinter(std::int64_t start) : start_(start) {}
    void begin(const Sample&) override { std::cout.flush(); }
    void change(const Sample&) override { std::cout.flush(); }
    void interrupts(std::int64_t, std::uint32_t) override { std::cout.flush(); }
    void gap(std::int64_t from, std::int64_t to) override {
        // The watch counts from its own start, so both ends are shifted. With start_ at 5 s, a gap
        // from 0.09 s to 0.1 s is printed as 5.09 s to 5.1 s.
        std::cout << GapLine(start_ + from, start_ + to) << std::flush;
    }

private:
    std::int64_t start_; // on the run's axis, of the watch's time 0
};

// Whether the reader of the process's standard output has gone: a fact of
// the process, found by StopOrReaderGone, which the sampler calls as a bare
// function with no state of its own.
bool gReaderGone = false;

// What an address on the command line leads to. The info member is a reference to the entry in the
// port list of io, not a copy, so a Port should stay within the run that looked it up.
struct Port {
    std::int32_t base;
    std::size_t index;
    const PortInfo& info;
    Channel irq;
};

// Any register address of the port will do: ResolvePort turns it into an index, and the base comes
// from the port list, not from the address given.
Port FindPort(RegisterPortIo& io, std::string_view addressText) {
    const std::size_t index = ResolvePort(io, addressText).port;
    const PortInfo& info = io.Ports()[index];
    return {static_cast<std::int32_t>(info.base), index, info, io.Catalog()->facts(index).irq};
}

Sampler::Options Sampling(const SignalSource& source) {
    Sampler::Options options = source.sampling;
    // Only a port known to have no IRQ switches this off. With an Unknown channel the interrupts
    // are still looked for and counted.
    options.interrupts = source.irq.state != Channel::State::None;
    return options;
}

// A record command split in two: the constructor sets up the output files while the command line
// is prepared, and run does the port work later. The address is kept as a view, so the argument
// text has to live until run.
class PreparedRecord final : public PreparedRun {
public:
    PreparedRecord(std::string_view address, std::int64_t duration, std::string_view file,
                   vcd::Timescale timescale, std::int64_t period)
        : address_(address), duration_(duration), file_(file), timescale_(timescale),
          period_(period), name_(file) {
        // The name is extended, not changed, so run.vcd gets run.vcd.gtkw beside it.
        if (HasSaveFile(file))
            save_.emplace(std::string(file) + ".gtkw");
    }

    void run(RegisterPortIo& io, const RunState&) override {
        const Port port = FindPort(io, address_);
        // Text of earlier commands may still sit in the buffer of cout, and it has to come out
        // ahead of the recording that goes to the same output.
        if (file_.isStandardOutput())
            std::cout.flush();
        MonotonicClock clock;
        const vcd::Header header{LocalTime(), "lptport",
                                 port.info.name + " at " +
                                     HexAddress(static_cast<std::uint32_t>(port.base)) + " (" +
                                     port.info.device + ")",
                                 timescale_};
        Sampler::Options sampling = kSampling;
        // Only the period differs from the defaults; nothing sets sharing here, so record takes no
        // --share.
        sampling.period = period_;
        const Recording recording =
            Record({io.backend(), port.index, clock, &StopSignal::requested, sampling, port.irq},
                   duration_, header, file_.sink());
        // Reached only when Record returned normally; an exception leaves both files uncommitted.
        // The recording goes first, so that the save file is not put in place for a recording that
        // failed to commit.
        file_.commit();
        if (save_)
            CommitGtkwaveSave(*save_, name_, recording.end, timescale_);
        std::cerr << RecordSummary(recording) << std::flush;
    }

private:
    std::string_view address_;
    std::int64_t duration_;
    OutputFile file_;
    vcd::Timescale timescale_;
    std::int64_t period_; // 0: as fast as the port answers
    std::string name_;
    std::optional<OutputFile> save_; // FILE.gtkw, beside a regular file
};

// watch's arguments without its options, and what they say.
struct WatchArguments {
    bool share = false;
    std::optional<std::string_view> every;
    Arguments rest;
};
// Parts the leading options from the positional words, so that rest[0] is the address and rest[1],
// if there, the duration. For "--share --every 5ms 0x378 10" three words are options and rest
// holds 0x378 and 10. The check and the run both split this way, so they agree on the positions.
WatchArguments SplitWatch(const CommandShape& watch, const Arguments& a) {
    WatchArguments w;
    const std::size_t options = OptionWords(watch, a);
    for (std::size_t i = 0; i < options; ++i)
        w.share = w.share || a[i] == "--share";
    w.every = OptionValue(watch, a, "--every");
    w.rest.assign(a.begin() + static_cast<std::ptrdiff_t>(options), a.end());
    return w;
}

// `text` broken at blanks into lines of at most 78 columns, as the help's
// notes are.
std::string Wrapped(std::string_view text) {
    constexpr std::size_t kWidth = 78;
    std::string out;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        // The 1 is the blank before the word. After 70 columns a word of 7 still fits, as 70 + 1 +
        // 7 is 78, while one of 8 starts a new line. A word longer than the width is not cut, but
        // gets a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    return out + line + '\n';
}

// watch's help, with the figures of its sharing.
std::string WatchHelp() {
    // One full turn of sharing. With 90 ms of watching and a 10 ms gap it is 100 ms, and the share
    // unseen comes out as 10 * 100 / 100, so 10 %. The help follows when kSharing is changed.
    const std::int64_t cycle = kSharing.burst + kSharing.gap;
    return "print the levels as \"pins\" does, then one line per change as it happens, fields "
           "separated by tabs: seconds since the start (\"12.003456\"), pin, signal, \"high\" or "
           "\"low\"; for SECONDS, or without it until Ctrl-C; interrupts of the port as "
           "\"0.008445<TAB>IRQ<TAB>1\": the time, and how many arrived since the line before (a "
           "port without an IRQ gets a notice on standard error instead). It reads the port once "
           "every DURATION of --every (" +
           FormatDuration(kDefaultPeriod) +
           " by default; 0: as fast as the port answers, which keeps a processor core busy) and "
           "sleeps in between, so a pulse longer than the gap between two readings is always seen "
           "and a shorter one may not be; a port with an IRQ wakes it at once with its interrupt "
           "(nAck, pin 10), and a pulse of nAck that came and went between two readings is still "
           "counted on an IRQ line. A change's time is that of the reading that saw it. With a "
           "period it ends with a line on standard error giving the longest gap between two "
           "readings. With --share the port is let go for " +
           FormatDuration(kSharing.gap) + " after every " + FormatDuration(kSharing.burst) +
           " of watching, its device kept open, so that another program (lptport drive in a "
           "second terminal, the window's commands) gets it within " +
           FormatDuration(cycle) +
           "; each gap is a line \"0.090012<TAB>GAP<TAB>0.100345\": changes from the one time to "
           "the other could not be seen, and what differs after it is a change at the second "
           "time, the outputs included, as the other program left them. That costs " +
           std::to_string(kSharing.gap * 100 / cycle) +
           " % of the time unseen, the interrupts that arrive in a gap (only the holder is told of "
           "them), and at every claim our recorded control lines are put back, undoing those a "
           "ppdev program that keeps no record set. A port held by another program is waited "
           "for; the gap lasts until it is let go.";
}

// Built at the first use: texts made from the constants.
const CommandShape& WatchShape();

void RunWatch(RegisterPortIo& io, const Arguments& all, const RunState& state) {
    const WatchArguments a = SplitWatch(WatchShape(), all);
    const Port port = FindPort(io, a.rest[0]);
    const std::optional<std::int64_t> duration =
        a.rest.size() > 1 ? ParseDuration(a.rest[1]) : std::nullopt;
    // The watch may write to the descriptor directly, past cout, so what is buffered must leave
    // first to keep the order.
    std::cout.flush();
    MonotonicClock clock;
    Sampler::Options sampling = kSampling;
    if (a.share)
        sampling.share = kSharing;
    // PeriodOf lets the period of a recorded or watched run win over this command's own --every.
    sampling.period = PeriodOf(state, a.every);
    const SignalSource source{io.backend(),      port.index, clock,
                              &StopOrReaderGone, sampling,   port.irq};
    SampleRun run;
    // Under --watch, the run already prints the changes of this one port, and a second printer
    // would say each of them twice. A watch on another port takes the branch below and prints for
    // itself.
    if (state.runTime && port.index == state.watchedPort) {
        // The run said the pins, and the missing IRQ, at its start.
        WatchedRunPrinter printer(state.runTime());
        run = Sampler(source.backend, source.port, source.clock, Sampling(source))
                  .run(printer, duration, source.stopRequested);
    } else {
        // Unbuffered, so that a reader of a pipe sees every change at once.
        FdSink out(STDOUT_FILENO, "standard output", 0);
        if (port.irq.state == Channel::State::None)
            SayNoIrq(port.info);
        run = Watch(source, duration, out);
    }
    // Comes before the closing message, so that a run whose reader left ends as a broken pipe and
    // not as a finished watch.
    EndIfReaderGone();
    // With period 0 there is no closing line, as GapText would have nothing to say either.
    if (sampling.period > 0)
        Say("watched " + FormatDuration(run.duration) + GapText(run, sampling.period));
}

constexpr Option kWatchOptions[] = {{"--share"}, {"--every", "DURATION", Kind::Every}};

// Builds the shapes once. The help text is a static declared ahead of the table that refers to it,
// so it is ready first and stays alive. The check calls WatchShape, which comes back here, but
// only when a command line is checked and not while the table is being built.
std::span<const CommandShape> Commands() {
    static const std::string watchHelp = WatchHelp();
    static const CommandShape commands[] = {
        {"watch", "ADDR [SECONDS]", Takes({Kind::Port}, {Kind::Duration}), watchHelp, nullptr,
         [](const Arguments& all) {
             const WatchArguments a = SplitWatch(WatchShape(), all);
             if (std::string why = CheckEvery("watch", a.every); !why.empty())
                 return why;
             return a.rest.size() > 1 ? CheckDuration("watch", "SECONDS", a.rest[1])
                                      : std::string{};
         },
         &PrepareWith<RunWatch>, kWatchOptions},
        {"record", "ADDR SECONDS FILE", Takes({Kind::Port, Kind::Duration, Kind::File}),
         "record the 17 signal pins for SECONDS into FILE as a Value Change Dump (VCD, in "
         "microseconds unless --timescale or --rate says otherwise) for GTKWave, PulseView or "
         "sigrok-cli, which open it without options; \"-\" is standard output; then print the "
         "samples, duration, sample rate, changes per pin and interrupts on standard error. It "
         "reads as fast as the port answers, as a logic analyser does, unless --rate (before the "
         "command) gives the readings a second; then it sleeps in between, and the summary gives "
         "the longest gap between two readings",
         nullptr, [](const Arguments& a) { return CheckDuration("record", "SECONDS", a[1]); },
         [](const Arguments& a, const CommandLine& line) -> std::unique_ptr<PreparedRun> {
             // ParseDuration is dereferenced without a test because the check of this shape has
             // refused any SECONDS it cannot read.
             return std::make_unique<PreparedRecord>(a[0], *ParseDuration(a[1]), a[2],
                                                     line.timescale, line.period);
         }},
    };
    return commands;
}

// Picks watch by position, so it has to stay the first entry of the table in Commands.
const CommandShape& WatchShape() {
    return Commands()[0];
}

} // namespace

std::optional<std::int64_t> ParseEvery(std::string_view text) {
    // Zero needs a case of its own, since ParseDuration takes only durations above 0. The match is
    // on the exact text "0".
    if (text == "0")
        return 0;
    return ParseDuration(text);
}

std::string CheckEvery(std::string_view command, std::optional<std::string_view> every) {
    // An absent --every is fine too, and the default then applies.
    if (!every || ParseEvery(*every))
        return {};
    return "'" + std::string(command) +
           "' takes --every DURATION as 0 (as fast as the port answers) or " + DurationRule() +
           ", not '" + std::string(*every) + "'";
}

std::int64_t PeriodOf(const RunState& state, std::optional<std::string_view> every) {
    // The order is the run's period, then --every, then the default. The dereference of ParseEvery
    // below relies on CheckEvery having passed the text.
    if (state.period)
        return *state.period;
    return every ? *ParseEvery(*every) : kDefaultPeriod;
}

std::string GapText(const SampleRun& run, std::int64_t period) {
    if (period <= 0)
        return {};
    // The leading comma lets callers append this to a sentence; WaitNote cuts those two characters
    // off when the text stands alone.
    return ", a reading every " + FormatDuration(period) + ", longest gap between two readings " +
           FormatDuration(run.longestGap);
}

// The base address comes from the backend's own port list, at the index in source.port, so that
// index must be valid for this backend.
SampleRun Watch(const SignalSource& source, std::optional<std::int64_t> duration, TextSink& out) {
    WatchPrinter printer(out, static_cast<std::int32_t>(source.backend.ports()[source.port].base));
    Sampler sampler(source.backend, source.port, source.clock, Sampling(source));
    return sampler.run(printer, duration, source.stopRequested);
}

// Runs the sampler into a recorder, then closes the dump. The port's IRQ channel is copied into
// the result, so that RecordSummary can tell a port without interrupts from one where none came.
Recording Record(const SignalSource& source, std::int64_t duration, const vcd::Header& header,
                 TextSink& out) {
    VcdRecorder recorder(out, header);
    Sampler sampler(source.backend, source.port, source.clock, Sampling(source));
    Recording recording;
    recording.irq = source.irq;
    recording.run = sampler.run(recorder, duration, source.stopRequested);
    // Gives the dump its end time, which may lie after the last change. It has to come before
    // Describe, which takes its figures from the finished writer.
    recorder.writer().finish(recording.run.duration);
    Describe(recording, recorder.writer(), header.timescale);
    return recording;
}

std::string RecordSummary(const Recording& recording) {
    const SampleRun& run = recording.run;
    const double seconds = static_cast<double>(run.duration) / 1e9;
    // Adding 0.5 rounds to the nearest whole number: 1000 samples in 0.3 s give 3333. A run of no
    // length gives 0 instead of a division by zero.
    const auto rate =
        seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(run.samples) / seconds + 0.5)
                    : 0;
    std::string text = std::to_string(run.samples) + " samples in " + FormatSeconds(run.duration) +
                       " s, " + std::to_string(rate) + " samples per second\nchanges per pin:\n";
    for (const connector::Pin& pin : connector::Pins()) {
        if (pin.ground())
            continue;
        std::string line = "  " + std::to_string(pin.number);
        // Right-aligns the number in four columns: "  1" gets one more blank, "  10" none. The min
        // keeps the subtraction from wrapping around for a longer text.
        line.insert(0, 4 - std::min<std::size_t>(line.size(), 4), ' ');
        line += ' ';
        line += pin.signal;
        // Pads up to column 15 so that the counts line up. The max keeps a longer signal name
        // whole, as resize would otherwise cut it.
        line.resize(std::max<std::size_t>(line.size(), 15), ' ');
        // Counts are stored by pin number less one, so pin 10 is at index 9.
        line += std::to_string(recording.changes[static_cast<std::size_t>(pin.number - 1)]);
        text += line + '\n';
    }
    if (run.longestGap > 0)
        text += "longest gap between two readings: " + FormatDuration(run.longestGap) + '\n';
    if (recording.hidden > 0) {
        const std::string unit = vcd::TimescaleText(recording.timescale);
        text += "hidden: " + std::to_string(recording.hidden) +
                (recording.hidden == 1 ? " change" : " changes") + " in a unit (" + unit +
                ") with another of the same pin; the file has each pin's last level of a unit";
        if (recording.showingAll) {
            std::string finer = vcd::TimescaleText(*recording.showingAll);
            // Blanks are taken out so that the option is a single word on a command line: "100 ns"
            // becomes 100ns.
            finer.erase(std::remove(finer.begin(), finer.end(), ' '), finer.end());
            text += ", --timescale=" + finer + " would show them all\n";
        } else {
            text += ", and two came within a nanosecond: no timescale shows them all\n";
        }
    }
    switch (recording.irq.state) {
    case Channel::State::Number:
        text += "interrupts (IRQ " + std::to_string(recording.irq.number) +
                "): " + std::to_string(run.interrupts) + '\n';
        break;
    // No count is printed here, since a 0 would read as if interrupts had been looked for and none
    // had come. Unknown does print its count.
    case Channel::State::None:
        text += "interrupts: not seen, the port has no IRQ\n";
        break;
    case Channel::State::Unknown:
        text += "interrupts: " + std::to_string(run.interrupts) + '\n';
        break;
    }
    return text;
}

bool StopOrReaderGone() {
    // The flag is sticky: once the reader is found gone, each later call returns true without
    // polling again.
    if (StopSignal::requested() || gReaderGone)
        return true;
    static std::int64_t next = 0;
    timespec t{};
    // The coarse clock is cheap to read, which counts because the sampler may call this between
    // readings. Its resolution of some milliseconds is fine for a 20 ms interval.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    const std::int64_t now = static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    if (now < next)
        return false;
    // The first look comes on the first call, as next starts at 0, and later ones at least 20 ms
    // apart. The static is shared by all commands of the process.
    next = now + 20'000'000;
    // A pipe whose reader has gone polls as an error, a socket as hung up;
    // a terminal or a file never does.
    pollfd out{STDOUT_FILENO, 0, 0};
    // No events are asked for, since poll reports POLLERR and POLLHUP regardless. The timeout of 0
    // keeps the call from blocking, and a failed poll counts as a reader still there.
    gReaderGone = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
    return gReaderGone;
}

void EndIfReaderGone() {
    if (!gReaderGone)
        return;
    // With the default action the process ends here. The throw below is reached only when SIGPIPE
    // is ignored, blocked or handled.
    std::raise(SIGPIPE);
    throw std::system_error(EPIPE, std::generic_category(), "writing standard output");
}

std::string NoIrqNotice(const PortInfo& port) {
    char io[16];
    // The module option is written without padding, so base 0x378 gives io=0x378. The longest
    // text, 0x with eight digits and the end mark, takes 11 of the 16 bytes.
    std::snprintf(io, sizeof io, "0x%x", static_cast<unsigned>(port.base));
    return port.name + " (" + HexAddress(port.base) +
           ") has no IRQ, so its interrupts cannot be seen; the pins are watched all the same.\n"
           "to give the port an IRQ, set one for it in the BIOS setup, or load "
           "parport_pc with one (its irq= option counts only beside io=): sudo modprobe -r ppdev "
           "parport_pc && sudo modprobe parport_pc io=" +
           io + " irq=7 && sudo modprobe ppdev";
}

// Depends on NoIrqNotice holding a newline between its two sentences: the text is cut there and
// each half goes through Say by itself.
void SayNoIrq(const PortInfo& port) {
    const std::string notice = NoIrqNotice(port);
    const std::size_t end = notice.find('\n');
    Say(std::string_view(notice).substr(0, end));
    Say(std::string_view(notice).substr(end + 1));
}

CommandGroup SignalCommands() {
    // Static, like the tables behind Commands, so that the texts stay alive however long the
    // returned group is used. The figures come from the constants, so the notes follow a change of
    // the default period.
    static const std::string notes = Wrapped(
        "SECONDS is " + DurationRule() +
        ". Both read the status lines, and the data lines while they are inputs; the control "
        "lines are outputs and keep their levels. watch reads once every " +
        FormatDuration(kDefaultPeriod) +
        " unless --every says otherwise: readings are due at fixed times from the first, so they "
        "do not drift, and a late one is read once and said as the longest gap. record reads as "
        "fast as the port answers unless --rate says otherwise, which keeps one processor core "
        "busy for as long as it runs (0.9 s of CPU time a second on the virtual port, 3.2 "
        "million reads a second; 0.98 s in a QEMU guest, about 0.3 to 0.5 million), as watch "
        "--every 0 does. Ctrl-C or SIGTERM ends either early and cleanly: every line out, the "
        "recording complete; output that nobody reads is given up instead. A regular FILE is "
        "written beside its name and renamed over it when complete; a FIFO, device (/dev/null) "
        "or pipe, and a file handed over open (/dev/stdout, /dev/fd/N), are written directly; a "
        "symbolic link stays a link. A FILE that cannot be written is refused before the port "
        "is opened.");
    return {"Commands on the pins over time (ADDR is any register of the port):", Commands(),
            notes};
}

} // namespace lpt::cli
