#pragma once

// Value Change Dump of the connector's signal pins, the text format that
// GTKWave, PulseView and sigrok-cli read: a header naming one 1-bit wire per
// signal pin ("pin10_nAck"), the levels at time 0, then only the changes, in
// units of the timescale. Written as it goes to a sink, so a long recording
// needs no more memory than a short one.

#include "PinSet.h"
#include "TextSink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpt::vcd {

// "pin10_nAck"
std::string WireName(const connector::Pin& pin);

// The unit of a recording's times: 1, 10 or 100 s, ms, us or ns.
struct Timescale {
    std::int64_t nanoseconds;
    bool operator==(const Timescale&) const = default;
};

// Readers make one sample per unit (sigrok-cli and PulseView do), so a unit
// finer than needed costs them time and memory in proportion: 1 ns made a
// half-second recording a half-billion samples. A sampler on real hardware
// reads no faster than about once a microsecond, so 1 us loses nothing it
// could have seen.
inline constexpr Timescale kDefaultTimescale{1000};

// "1us", "10 ns", "100ms", "s" (1 is implied); "µs" as "us". Nothing for any
// other text, finer units included: times are taken in nanoseconds.
std::optional<Timescale> ParseTimescale(std::string_view text);
// "1 us", as the header writes it.
std::string TimescaleText(Timescale timescale);
// The coarsest unit no longer than `period` (nanoseconds between readings):
// a reader then makes about one sample per reading.
Timescale TimescaleFor(std::int64_t period);

struct Header {
    std::string date;    // none when empty
    std::string version; // the writing program
    std::string comment; // none when empty
    Timescale timescale = kDefaultTimescale;
};

class Writer {
public:
    // Writes the header and the levels at time 0: `initial` holds the pins
    // that are high.
    Writer(TextSink& out, const Header& header, connector::PinSet initial);

    // The pins high at `nanoseconds` since time 0, at the time rounded down
    // to the unit, so that no time in the file is later than the real one;
    // a change in the first unit is at 1, since time 0 holds the levels at
    // the start. A unit is written once a change comes after it, or at the
    // end: where a wire changed more than once
    // within it, only its last level is written (a reader keeps only the
    // last value of a wire at one time anyway), and the others are counted
    // as hidden. The format has no going back: a time before the unit of
    // the last change counts in that unit.
    void change(std::int64_t nanoseconds, connector::PinSet levels);
    // Writes the unit still open and marks the end of the recording, so
    // that a viewer shows its full length: the time rounded up to the unit,
    // and after the last change written.
    void finish(std::int64_t nanoseconds);

    // Changes of pin 1 to 17 written to the file.
    std::uint64_t changesOf(int pin) const;
    // Changes seen but not written: more than one of a wire within a unit.
    std::uint64_t hidden() const;
    // The coarsest timescale that would have shown every change seen; none
    // when two changes of a wire came within one nanosecond, or none came.
    std::optional<Timescale> showingAll() const;
    // The last time in the file, in nanoseconds: the end once finished.
    std::int64_t lastTime() const { return time_ * unit_; }
    connector::PinSet levels() const { return levels_; }

private:
    void writeOpenUnit();

    TextSink& out_;
    std::int64_t unit_;         // nanoseconds
    connector::PinSet levels_;  // now
    connector::PinSet written_; // as the file has them
    std::int64_t open_ = 1;     // the unit changes are gathered in
    std::int64_t time_ = 0;     // of the last timestamp written, in units
    std::array<std::uint64_t, connector::kSignalPins> changes_{};
    std::array<std::uint64_t, connector::kSignalPins> seen_{};
    std::array<std::int64_t, connector::kSignalPins> lastSeen_{}; // nanoseconds; -1: none
    std::int64_t shortest_ = -1; // between two changes of a wire; -1: none
    std::string line_;           // reused for every unit
};

// A GTKWave save file for a recording: every wire shown, in pin order, and
// the view zoomed to the whole of its `duration` (nanoseconds; the file's
// last time), since GTKWave
// opens a bare VCD with no signal shown and a view of a few units.
// `dumpfile` is the recording's name as the save file should give it;
// throws std::invalid_argument for one DumpfileRefusal refuses.
std::string GtkwaveSave(std::string_view dumpfile, std::int64_t duration, Timescale timescale);

// Why a save file cannot name `dumpfile`, empty when it can. GTKWave takes
// the [dumpfile] name between the line's first and last '"', with no escape,
// so a '"' inside is read back as written; but a line ends at a line feed or
// carriage return, and at a NUL.
std::string DumpfileRefusal(std::string_view dumpfile);

// Now, as a recording's header gives its date: "2026-12-16 15:40:44 +0000".
std::string LocalTime();

} // namespace lpt::vcd
