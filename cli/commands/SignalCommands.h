#pragma once

// watch and record: the port's signal pins over time. The work is done on a
// register backend with a clock and a stop request passed in, so that tests
// can script the readings and the time.

#include "CommandTable.h"
#include "Connector.h"
#include "RunRecorder.h"
#include "Sampler.h"
#include "TextSink.h"
#include "Vcd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lpt::cli {

// How often the sampler looks at the clock between changes.
inline constexpr Sampler::Options kSampling{};

// watch --share. A waiting lptport looks every 2 ms whether the port is
// free, then opens and claims it (well under a millisecond on hardware,
// a few under emulation): a 10 ms gap holds a look and the claim after it
// with room for a late wake-up. One whose claim still comes after the gap
// sleeps in the kernel's queue, which hands it the port at our next
// release, 90 ms on, far within the second it waits. 90 ms of
// watching then leaves 10 % of the time unseen, and a waiting command
// gets the port within 0.1 s.
inline constexpr Sampler::Sharing kSharing{90'000'000, 10'000'000};

// --every's DURATION: "0" (as fast as the port answers), or a duration as
// ParseDuration reads it; nothing for any other text.
std::optional<std::int64_t> ParseEvery(std::string_view text);
// What is wrong with a command's --every, empty when nothing is.
std::string CheckEvery(std::string_view command, std::optional<std::string_view> every);

// The period a command with --every `every` (checked) reads at: the run's
// while it is recorded or watched.
std::int64_t PeriodOf(const RunState& state, std::optional<std::string_view> every);

// ", a reading every 1 ms, longest gap between two readings 1.204 ms", for
// a run with a period; empty without one.
std::string GapText(const SampleRun& run, std::int64_t period);

struct SignalSource {
    RegisterBackend& backend;
    std::size_t port;
    Clock& clock;
    bool (*stopRequested)();
    Sampler::Options sampling = kSampling;
    // Interrupts are looked for unless the port has none.
    Channel irq = {};
};

// The levels of the signal pins as `pins` prints them, then one line per
// changed pin: seconds since the start with six decimals, pin, signal and
// the new level, separated by tabs. Each change is written in one piece.
// Interrupts get a line of their own: the time, "IRQ" and how many came
// since the line before. A gap in which the port was let go (sharing) is
// a line too: its start, "GAP" and its end. With a period in the source's
// sampling, the port's interrupt (where it has one) wakes the watch at once.
SampleRun Watch(const SignalSource& source, std::optional<std::int64_t> duration, TextSink& out);

// The signal pins as Value Change Dump, for `duration` nanoseconds or until
// a stop is asked for.
Recording Record(const SignalSource& source, std::int64_t duration, const vcd::Header& header,
                 TextSink& out);

// What record says at the end, on standard error: samples, duration, rate,
// the changes of every pin, and the interrupts.
std::string RecordSummary(const Recording& recording);

// Said once on standard error when interrupts cannot be seen: why, and how
// to give the port an IRQ; two lines.
std::string NoIrqNotice(const PortInfo& port);
// Says it, each line as every message of lptport starts.
void SayNoIrq(const PortInfo& port);

// True once a stop was asked for, or once standard output is a pipe or
// socket that nobody reads any more: watch and wait end then even with
// nothing to print. Looks at the output at most every 20 ms.
bool StopOrReaderGone();
// After a run that StopOrReaderGone ended: if the reader has gone, ends the
// program as a write to it would (SIGPIPE, or EPIPE where that is ignored).
void EndIfReaderGone();

} // namespace lpt::cli
