/*
 * Carries out the commands that depend on time or on a level: sleep, wait, pulse, toggle and
 * expect. Each entry of the command table pairs a check of the argument text with a run function,
 * and the run functions dereference the parsed values without testing them, so a check must accept
 * only what its run can parse. Pulse and toggle leave the edges to a PinTrain and turn its report
 * into one line; wait samples the port with the period, stop test and gap text it shares with
 * watch. A stop that leaves work undone, or a condition not met, leaves the run function as an
 * exception.
 */
#include "TimedCommands.h"

#include "Address.h"
#include "CommandTable.h"
#include "Conversions.h"
#include "PinCommands.h"
#include "PinOutput.h"
#include "Seconds.h"
#include "SignalCommands.h"
#include "StopSignal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace lpt::cli {

using connector::Pin;
using connector::Register;

namespace {

// A measured time in the unit of the asked one or of itself, whichever is
// smaller, three decimals, cut: "1.000 ms", "999.998 \u00b5s". Divides only,
// so that no time overflows.
std::string Measured(std::int64_t measured, std::int64_t asked) {
    // Taking the smaller of the two keeps a shortfall visible: 999998 ns measured for 1 ms asked
    // is shown in microseconds as 999.998, not cut to 0.999 ms.
    const DurationUnit* unit = &UnitOf(std::min(measured, asked));
    // A measured time far above the asked one would give a very long number, so it moves to its
    // own unit: 2 s measured for 1 us asked is 2000000 us, which reaches the limit.
    if (measured / unit->nanoseconds >= 1'000'000)
        unit = &UnitOf(measured);
    // Nanoseconds have no decimals to show, and the division by 1000 below would give 0 and then
    // be divided by.
    if (unit->nanoseconds == 1)
        return std::to_string(measured) + " " + std::string(unit->shown);
    // For milliseconds this is 1000 ns. A time of 1002500 ns leaves a remainder of 2500, thus 2
    // thousandths, padded to "002": the result is 1.002, cut and not rounded.
    const std::int64_t thousandth = unit->nanoseconds / 1'000;
    std::string thousandths = std::to_string(measured % unit->nanoseconds / thousandth);
    thousandths.insert(0, 3 - thousandths.size(), '0');
    return std::to_string(measured / unit->nanoseconds) + "." + thousandths + " " +
           std::string(unit->shown);
}

// The latest edge; the late ones and where they left the train; what helps.
std::string Lateness(const edges::Report& report, bool realtime, std::int64_t shortest) {
    const edges::Options options;
    // Without an edge there is no latest one to name, so the summary stays as it is.
    if (report.edges == 0)
        return {};
    std::string text = "; latest edge " + FormatDuration(report.latest) + " late";
    if (report.late > 0)
        text += ", " + std::to_string(report.late) + " more than " +
                FormatDuration(options.lateAfter) + " late";
    // Edges asked faster than the port takes them fall behind by design.
    if (report.behind > options.lateAfter && shortest >= report.write)
        text += "; the last edge came " + FormatDuration(report.behind) +
                " behind the timetable, as a late edge moves those after it";
    // The hint is given only where it can still help: something was late and the run is not at
    // real-time priority already.
    if (report.late > 0 && !realtime)
        text += " (--realtime helps)";
    return text;
}

// Said when an interval asked is shorter than one write of the port.
std::string ShorterThanAWrite(const edges::Report& report, std::int64_t shortest) {
    // A write time of 0 means there is no figure to compare with. An interval equal to one write
    // is not called shorter.
    if (report.write == 0 || shortest >= report.write)
        return {};
    return "; " + FormatDuration(shortest) + " is shorter than one write of the port (" +
           FormatDuration(report.write) + " here), so such edges came one write apart";
}

// --- The command line ------------------------------------------------------

Clock& RunClock(const RunState& state, MonotonicClock& monotonic) {
    // The run's clock, where there is one, else the caller's own. The result may refer to the
    // argument, so the caller keeps its MonotonicClock alive as long as it uses the clock.
    return state.clock != nullptr ? *state.clock : monotonic;
}

} // namespace

std::string DurationRule() {
    std::string units;
    // The list is read from the unit table, so the messages and help texts that use this rule name
    // a new unit without further change.
    for (const DurationUnit& unit : kDurationUnits)
        units += (units.empty() ? "" : ", ") + std::string(unit.name);
    return "a duration above 0 such as 500us, 2ms, 0.25 or 1s (a bare number is seconds; units " +
           units + ")";
}

std::string CheckDuration(std::string_view command, std::string_view what, std::string_view text) {
    // An empty string means the text is good. Run functions rely on that when they dereference
    // ParseDuration.
    if (ParseDuration(text))
        return {};
    return "'" + std::string(command) + "' takes " + std::string(what) + " as " + DurationRule() +
           ", not '" + std::string(text) + "'";
}

namespace {

std::optional<std::uint64_t> ParseCount(std::string_view text) {
    // Only digits pass, so a sign, blank or unit is refused. Nine digits at most make 999999999
    // the largest count and keep stoull from throwing. Leading zeros are allowed: 007 is 7, while
    // 000 is refused below as a count of zero.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::uint64_t count = std::stoull(std::string(text));
    if (count == 0)
        return std::nullopt;
    return count;
}

// The port's index is for the backend, its base for the checks of direction that take an address.
// The pin is held by reference and not copied.
struct PinOfPort {
    std::size_t index;
    std::int32_t base;
    const Pin& pin;
};

PinOfPort FindPin(RegisterPortIo& io, std::string_view address, std::string_view pinText) {
    const Pin& pin = pins::SignalPin(pinText);
    const PortRegister port = ResolvePort(io, address);
    return {port.port, port.base, pin};
}

// Each stopped command that leaves work undone says so; main names the stop.
[[noreturn]] void Stopped(const std::string& what) {
    throw std::runtime_error(what);
}

void RunSleep(RegisterPortIo&, const Arguments& a, const RunState& state) {
    const std::int64_t duration = *ParseDuration(a[0]);
    MonotonicClock monotonic;
    Clock& clock = RunClock(state, monotonic);
    const std::int64_t start = clock.now();
    // Sleeps in steps of at most 50 ms and looks for a stop before each, so a long sleep still
    // ends soon after Ctrl-C. 120 ms is slept as 50, 50 and 20 ms when each wake-up is on time.
    for (std::int64_t t = start; t < start + duration; t = clock.now()) {
        if (StopSignal::requested())
            Stopped("'sleep' stopped after " + FormatDuration(t - start) + " of " +
                    FormatDuration(duration));
        // The min makes the last step end at the asked time and not at a full 50 ms. Both times
        // are absolute, so the steps do not add up their delays.
        clock.sleepUntil(std::min(start + duration, t + 50'000'000));
    }
}

const CommandShape& WaitShape();

void RunWait(RegisterPortIo& io, const Arguments& all, const RunState& state) {
    const std::int64_t period = PeriodOf(state, OptionValue(WaitShape(), all, "--every"));
    // Drops the option words, so that a[0] is the address whether or not --every was given.
    const Arguments a(all.begin() + static_cast<std::ptrdiff_t>(OptionWords(WaitShape(), all)),
                      all.end());
    const PinOfPort p = FindPin(io, a[0], a[1]);
    const Condition condition = *ParseCondition(a[2]);
    const std::optional<std::int64_t> timeout =
        a.size() > 3 ? ParseDuration(a[3]) : std::optional<std::int64_t>{};
    // Refuses an output pin before anything is waited for.
    pins::RequireInput(io, p.base, p.pin);
    // Only nAck interrupts, and only a sleep between readings gains by it.
    bool interrupts = false;
    if (p.pin.number == connector::kInterruptPin && period > 0) {
        // An IRQ whose number is not known still counts as one, so only the state None brings the
        // notice.
        interrupts = io.Catalog()->facts(p.index).irq.state != Channel::State::None;
        if (!interrupts)
            SayNoIrq(io.Ports()[p.index]);
    }
    std::cout.flush();
    MonotonicClock clock;
    const WaitResult result = WaitForPin(io.backend(), p.index, p.pin, condition, clock, timeout,
                                         &StopOrReaderGone, period, interrupts);
    // Goes before the result is looked at: with the reader gone, neither a line nor a message
    // about a stop is wanted.
    EndIfReaderGone();
    // Looked at before the stop signal, so a condition that was met still counts when a stop came
    // as well.
    if (result.met) {
        std::string line;
        // The first set names the pin that changed, the second the pins that are high, so an empty
        // second set prints it as low.
        AppendChangeLines(line, result.time, connector::PinSet{p.pin.number},
                          result.high ? connector::PinSet{p.pin.number} : connector::PinSet{});
        // The line ends in a newline, so the note goes in one place before it, as a fifth field
        // after a tab.
        if (const std::string note = WaitNote(result, condition, period); !note.empty())
            line.insert(line.size() - 1, "\t" + note);
        std::cout << line << std::flush;
        return;
    }
    if (StopSignal::requested())
        Stopped("'wait' stopped before " + connector::PinName(p.pin) + " was " +
                std::string(ConditionWord(condition)));
    // By now the condition was not met, no stop was asked for and the reader is there. That leaves
    // the timeout as the end of the wait, which is why it can be dereferenced.
    Say(NotMetMessage(p.pin, condition, *timeout) + GapText(result.run, period));
    throw CommandFailed{};
}

void RunPulse(RegisterPortIo& io, const Arguments& a, const RunState& state) {
    const PinOfPort p = FindPin(io, a[0], a[1]);
    const std::int64_t width = *ParseDuration(a[2]);
    const std::uint64_t count = a.size() > 3 ? *ParseCount(a[3]) : 1;
    // By default pulse and gap are equally long: a WIDTH of 1 ms gives a PERIOD of 2 ms.
    // CheckPulse bounds WIDTH at half the longest duration, so the doubled value stays in range.
    const std::int64_t period = a.size() > 4 ? *ParseDuration(a[4]) : 2 * width;
    pins::RequireOutput(io, p.base, p.pin);
    MonotonicClock monotonic;
    Clock& clock = RunClock(state, monotonic);
    PinTrain train(io.backend(), p.index, p.pin);
    const edges::Report report = train.pulses(clock, width, count, period, &StopSignal::requested);
    std::cout.flush();
    // Said before the stop is looked at, so a stopped train still reports what it measured.
    Say(PulseSummary(report, width, count, period, state.realtime));
    // A whole pulse takes two edges. A stop after 7 edges is told as 3 pulses, and PulseSummary
    // mentions the one that was cut.
    if (report.stopped)
        Stopped("'pulse' stopped after " + std::to_string(report.edges / 2) + " of " +
                std::to_string(count) + " pulses; " + connector::PinName(p.pin) +
                " is back at its level");
}

void RunToggle(RegisterPortIo& io, const Arguments& a, const RunState& state) {
    const PinOfPort p = FindPin(io, a[0], a[1]);
    const std::vector<std::int64_t> periods = *ParsePeriods(a[2]);
    const std::optional<std::int64_t> duration =
        a.size() > 3 ? ParseDuration(a[3]) : std::optional<std::int64_t>{};
    pins::RequireOutput(io, p.base, p.pin);
    MonotonicClock monotonic;
    Clock& clock = RunClock(state, monotonic);
    PinTrain train(io.backend(), p.index, p.pin);
    // The list is handed over as parsed; without a duration the optional is empty and the train
    // runs until the stop signal.
    const edges::Report report = train.toggle(clock, periods, duration, &StopSignal::requested);
    std::cout.flush();
    Say(ToggleSummary(report, periods, state.realtime));
    // Without SECONDS it runs until stopped, as watch does: that is its end.
    if (report.stopped && duration)
        Stopped("'toggle' stopped before its " + FormatDuration(*duration) + " were up; " +
                connector::PinName(p.pin) + " is back at its level");
}

void RunExpect(RegisterPortIo& io, const Arguments& a) {
    std::string mismatch;
    // Two arguments are the form ADDR BITS. There the address names the very register to read,
    // while in the pin form any register of the port will do.
    if (a.size() == 2) {
        const std::int32_t address = PortAddress(io, a[0]);
        const auto value = static_cast<std::uint8_t>(io.PortIn(address));
        mismatch = BitMismatch(address, value, a[1]);
    } else {
        // CheckExpect has let only high and low through, so whatever is not High here is Low.
        const bool expected = *pins::ParseDrive(a[2]) == pins::Drive::High;
        mismatch =
            pins::LevelMismatch(pins::SignalPin(a[1]), pins::PinLevel(io, a[0], a[1]), expected);
    }
    if (mismatch.empty())
        return;
    // What differs goes to the user as a message first; the exception then ends the run without
    // needing a text.
    Say(mismatch);
    throw CommandFailed{};
}

std::string CheckWait(const Arguments& all) {
    // The option is checked before the words are split, and the shape tells which words belong to
    // it. The address and pin are not looked at here; their kinds stand in the command's Takes
    // list.
    if (std::string why = CheckEvery("wait", OptionValue(WaitShape(), all, "--every"));
        !why.empty())
        return why;
    const Arguments a(all.begin() + static_cast<std::ptrdiff_t>(OptionWords(WaitShape(), all)),
                      all.end());
    if (!ParseCondition(a[2]))
        return "'wait' takes the condition high, low, rising, falling or change, not '" +
               std::string(a[2]) + "'";
    return a.size() > 3 ? CheckDuration("wait", "TIMEOUT", a[3]) : std::string{};
}

// Checks in the order of the arguments, because the later tests dereference durations that the
// earlier ones have passed.
std::string CheckPulse(const Arguments& a) {
    if (std::string why = CheckDuration("pulse", "WIDTH", a[2]); !why.empty())
        return why;
    if (a.size() > 3 && !ParseCount(a[3]))
        return "'pulse' takes COUNT as a whole number from 1 to 999999999, not '" +
               std::string(a[3]) + "'";
    if (a.size() > 4) {
        if (std::string why = CheckDuration("pulse", "PERIOD", a[4]); !why.empty())
            return why;
        // Equal values are refused too: the gap is PERIOD less WIDTH and must be above 0, or two
        // pulses would run into one.
        if (*ParseDuration(a[4]) <= *ParseDuration(a[2]))
            return "'pulse' needs a PERIOD longer than WIDTH, not " +
                   FormatDuration(*ParseDuration(a[4])) + " for " +
                   FormatDuration(*ParseDuration(a[2]));
    }
    // Applies even when a PERIOD is given. It is what allows RunPulse to double WIDTH for the
    // default period.
    if (*ParseDuration(a[2]) > kMaxSeconds * kNanosPerSecond / 2)
        return "'pulse' takes WIDTH up to half a year";
    return {};
}

std::string CheckToggle(const Arguments& a) {
    if (!ParsePeriods(a[2]))
        return "'toggle' takes PERIOD[,PERIOD]... as durations separated by commas, each " +
               DurationRule() + ", not '" + std::string(a[2]) + "'";
    return a.size() > 3 ? CheckDuration("toggle", "SECONDS", a[3]) : std::string{};
}

std::string CheckExpect(const Arguments& a) {
    if (a.size() == 2) {
        if (ParseBitPattern(a[1]))
            return {};
        return "'expect' takes BITS as exactly eight of 0, 1 and x, bit 7 first (such as "
               "1x0xx111), or a PIN and LEVEL, not '" +
               std::string(a[1]) + "'";
    }
    // Eight characters in the place of the pin are taken for BITS with a LEVEL added by mistake,
    // so this message comes before any about the level.
    if (a[1].size() == 8)
        return "'expect' with eight characters compares BITS and takes no LEVEL; for a pin, give "
               "its number";
    const std::optional<pins::Drive> level = pins::ParseDrive(a[2]);
    // ParseDrive also reads toggle, which says what to do with a pin and is no level to compare
    // with.
    if (level && *level != pins::Drive::Toggle)
        return {};
    return "'expect' takes the level high or low, not '" + std::string(a[2]) + "'";
}

constexpr Option kWaitOptions[] = {{"--every", "DURATION", Kind::Every}};

// Positions matter: WaitShape takes the second entry. The table is constexpr, so its help texts
// are literals and spell out figures such as the 1 ms default; a change of kDefaultPeriod has to
// be repeated in them by hand.
constexpr CommandShape kCommands[] = {
    {"sleep", "SECONDS", Takes({Kind::Duration}),
     "wait SECONDS (a duration) before the next command; the port stays as it is. Ctrl-C ends "
     "the run with status 1",
     nullptr, [](const Arguments& a) { return CheckDuration("sleep", "SECONDS", a[0]); },
     &PrepareWith<RunSleep>},
    {"wait", "ADDR PIN CONDITION [TIMEOUT]",
     Takes({Kind::Port, Kind::InputPin, Kind::Condition}, {Kind::Duration}),
     "wait until input PIN is high or low, or until it is rising, falling or has any change "
     "after the command starts, then print one line as watch does: seconds since the start, "
     "pin, signal, level; with a period, a fifth field gives the period and the longest gap "
     "between two readings. It reads the port as watch does, once every DURATION of --every (1 "
     "ms by default; 0: as fast as the port answers, which keeps a processor core busy), so a "
     "pulse longer than the gap between two readings is always caught. On nAck (pin 10) a port "
     "with an IRQ wakes it at once with its interrupt, which it holds the port for (only the "
     "holder is told): a pulse that came and went between two readings is still seen by its "
     "count, and the fifth field says so; the port interrupts as nAck rises, so falling and "
     "change found that way are known only at the pulse's end. The time printed is that of the "
     "reading or wake-up that saw it. After TIMEOUT (a duration) without it: exit status 1 and "
     "a message giving the longest gap, and nothing after it runs. An output pin is refused "
     "with status 1",
     nullptr, &CheckWait, &PrepareWith<RunWait>, kWaitOptions},
    {"pulse", "ADDR PIN WIDTH [COUNT [PERIOD]]",
     Takes({Kind::Port, Kind::OutputPin, Kind::Duration}, {Kind::Count, Kind::Duration}),
     "drive output PIN to the opposite of its level for WIDTH, COUNT times (1 by default), one "
     "pulse every PERIOD (twice WIDTH by default); the pin ends at the level it had, also when "
     "stopped. No pulse is narrower than WIDTH and no gap shorter than PERIOD less WIDTH: a late "
     "edge moves those after it. Then one line on standard error: pulses, the narrowest pulse "
     "and gap and the mean period measured, the latest edge, and how many edges were late and "
     "how far behind they left the train",
     nullptr, &CheckPulse, &PrepareWith<RunPulse>},
    {"toggle", "ADDR PIN PERIOD[,PERIOD]... [SECONDS]",
     Takes({Kind::Port, Kind::OutputPin, Kind::Periods}, {Kind::Duration}),
     "invert output PIN after each period of the list in turn, repeating the list, for SECONDS "
     "or without it until Ctrl-C; then put the pin back to the level it had, also on Ctrl-C and "
     "SIGTERM; SECONDS end on the clock. Then one line on standard error: edges, the periods "
     "asked and the narrowest measured, the latest edge and how many were late",
     nullptr, &CheckToggle, &PrepareWith<RunToggle>},
    {"expect", "ADDR PIN LEVEL | ADDR BITS", Takes({Kind::Port, Kind::PinOrBits}, {Kind::Steady}),
     "compare, and end the run with status 1 naming what differs: PIN's level at the connector "
     "(high or low, as pin shows it), or the register ADDR as read (as in shows it) with BITS, "
     "exactly eight of 0, 1 and x (any), bit 7 first",
     &RunExpect, &CheckExpect},
};

// Must follow wait if the table is reordered, since both the check and the run split their options
// by this shape.
const CommandShape& WaitShape() {
    return kCommands[1];
}

} // namespace

std::string WaitNote(const WaitResult& result, Condition condition, std::int64_t period) {
    std::string note;
    // Falling and change get the longer wording because the interrupt comes as nAck rises again,
    // so the moment printed is the end of the pulse and not its start.
    if (result.byInterrupt)
        note = condition == Condition::Falling || condition == Condition::Change
                   ? "a pulse seen by its interrupt at its end"
                   : "a pulse seen by its interrupt";
    // Met at the first reading, there was no gap.
    if (period > 0 && result.run.samples > 1) {
        const std::string gaps = GapText(result.run, period);
        // Alone, the text loses its leading comma and blank and starts with "a reading every";
        // after the interrupt note it keeps them as the separator.
        note += note.empty() ? gaps.substr(2) : gaps;
    }
    return note;
}

// Builds the line from the report alone, so it holds for a stopped train as well. The measured
// part depends on what was completed: one pulse by itself is given in brackets, several as the
// narrowest pulse, with gap and mean period once a gap was measured.
std::string PulseSummary(const edges::Report& report, std::int64_t width, std::uint64_t count,
                         std::int64_t period, bool realtime) {
    // Integer division leaves out a pulse that was begun but not ended: 7 edges of 10 pulses asked
    // read "3 of 10".
    const std::uint64_t pulses = report.edges / 2;
    std::string text = std::to_string(pulses);
    if (pulses != count)
        text += " of " + std::to_string(count);
    text += (count == 1 ? " pulse of " : " pulses of ") + FormatDuration(width);
    if (count > 1)
        text += " every " + FormatDuration(period);
    if (report.edges % 2 == 1)
        text += "; the stop cut the pulse under way short";
    // The train alternates two intervals, so index 0 is the pulse and index 1 the gap after it.
    // Both entries must exist even if nothing was measured, as at() throws otherwise.
    const edges::Measured& pulse = report.intervals.at(0);
    const edges::Measured& gap = report.intervals.at(1);
    if (pulse.count == 1 && gap.count == 0) {
        text += " (measured " + Measured(pulse.narrowest, width) + ")";
    } else if (pulse.count > 0) {
        text += "; narrowest pulse " + Measured(pulse.narrowest, width);
        // The mean period is the mean pulse plus the mean gap, so it needs at least one of each.
        if (gap.count > 0)
            text += ", gap " + Measured(gap.narrowest, period - width) + ", mean period " +
                    Measured(pulse.mean() + gap.mean(), period);
    }
    // The tighter of pulse and gap decides whether the port can keep up: WIDTH 4 ms in a PERIOD of
    // 5 ms leaves a gap of 1 ms, and that is compared with the write time.
    const std::int64_t shortest = std::min(width, period - width);
    return text + Lateness(report, realtime, shortest) + ShorterThanAWrite(report, shortest);
}

std::string ToggleSummary(const edges::Report& report, const std::vector<std::int64_t>& periods,
                          bool realtime) {
    std::string asked;
    std::string narrowest;
    bool measured = false;
    // A long list would make a line nobody reads: its closest call instead.
    constexpr std::size_t kListed = 8;
    // Index of the period whose narrowest measurement exceeds it by the least. It starts at 0 even
    // when that one has no measurement yet, which the test on c.count makes up for.
    std::size_t closest = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const edges::Measured& m = report.intervals.at(i);
        measured = measured || m.count > 0;
        const edges::Measured& c = report.intervals.at(closest);
        // The excess is compared, not the time itself: 1.002 ms for 1 ms is 2 us over and 5.001 ms
        // for 5 ms only 1 us, so the second is closer. On a tie the earlier period stays.
        if (m.count > 0 &&
            (c.count == 0 || m.narrowest - periods[i] < c.narrowest - periods[closest]))
            closest = i;
        // Only the listing stops after eight entries; the loop goes on, since the closest period
        // may come later.
        if (i >= kListed)
            continue;
        asked += (i == 0 ? "" : ", ") + FormatDuration(periods[i]);
        narrowest += (i == 0 ? "" : ", ") +
                     (m.count > 0 ? Measured(m.narrowest, periods[i]) : std::string("none yet"));
    }
    std::string text = std::to_string(report.edges) + (report.edges == 1 ? " edge" : " edges");
    if (periods.size() > kListed) {
        text += ", " + std::to_string(periods.size()) + " periods";
        // With no interval measured, closest still points at an entry without figures, so nothing
        // is said of it.
        if (measured)
            text += " (closest to its period: " +
                    Measured(report.intervals[closest].narrowest, periods[closest]) + " for " +
                    FormatDuration(periods[closest]) + ")";
    } else {
        text += (periods.size() == 1 ? ", period " : ", periods ") + asked;
        if (measured)
            text += " (narrowest " + narrowest + ")";
    }
    // Needs at least one period, which ParsePeriods ensures: it returns a list only after adding
    // to it.
    const std::int64_t shortest = *std::min_element(periods.begin(), periods.end());
    return text + Lateness(report, realtime, shortest) + ShorterThanAWrite(report, shortest);
}

// Splits at commas and keeps the order: "1ms,2ms" gives 1000000 and 2000000 ns. One piece that is
// no duration makes the whole text invalid, so a caller does not see part of a list.
std::optional<std::vector<std::int64_t>> ParsePeriods(std::string_view text) {
    std::vector<std::int64_t> periods;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::optional<std::int64_t> period = ParseDuration(text.substr(0, comma));
        // The size is tested before the push, so 1000 periods are accepted and the 1001st refuses
        // the list.
        if (!period || periods.size() >= 1000)
            return std::nullopt;
        periods.push_back(*period);
        // No comma was found, so the piece just added was the whole rest of the text and the list
        // is complete.
        if (comma == std::string_view::npos)
            return periods;
        text.remove_prefix(comma + 1);
    }
}

CommandGroup TimedCommands() {
    return {"Commands in time (ADDR is any register of the port, except for expect's BITS form):",
            kCommands,
            R"(A duration is a number with a unit: 500us, 2ms, 0.25s, 1s; a bare number
is seconds (watch and record read theirs the same way). Each edge of pulse and
toggle is timed on the monotonic clock from the end of the write of the edge
before it, so no pulse is narrower and no gap shorter than asked, whatever
delays the machine; at the wire an interval is longer than asked by up to one
write. A late edge is written late, never dropped, and moves those after it,
so a delayed train ends late by the delay. The process sleeps until just before an edge and waits out the rest. A
stopped pulse or toggle puts its pin back; a stopped wait, pulse or sleep ends
the run with status 1, a stopped toggle without SECONDS that is the last
command with status 0, as watch does. --realtime runs the whole run, these
commands included, at real-time priority (SCHED_FIFO) with memory locked,
where the user may (RLIMIT_RTPRIO or CAP_SYS_NICE).
)"};
}

} // namespace lpt::cli
