#pragma once

// Value Change Dump of the connector's signal pins, the text format that
// GTKWave, PulseView and sigrok-cli read: a header naming one 1-bit wire per
// signal pin ("pin10_nAck"), the levels at time 0, then only the changes, in
// nanoseconds. Written as it goes to a sink, so a long recording needs no
// more memory than a short one.

#include "PinSet.h"
#include "TextSink.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lpt::vcd {

// "pin10_nAck"
std::string WireName(const connector::Pin& pin);

struct Header {
    std::string date;    // none when empty
    std::string version; // the writing program
    std::string comment; // none when empty
};

class Writer {
public:
    // Writes the header and the levels at time 0: `initial` holds the pins
    // that are high.
    Writer(TextSink& out, const Header& header, connector::PinSet initial);

    // The pins high at `nanoseconds` since time 0; writes the pins that
    // changed.
    // A time before the last one written is taken as that time, since the
    // format has no going back.
    void change(std::int64_t nanoseconds, connector::PinSet levels);
    // Marks the end of the recording, so that a viewer shows its full length.
    void finish(std::int64_t nanoseconds);

    // Pin 1 to 17.
    std::uint64_t changesOf(int pin) const;
    connector::PinSet levels() const { return levels_; }

private:
    void stamp(std::int64_t nanoseconds);

    TextSink& out_;
    connector::PinSet levels_;
    std::int64_t time_ = 0; // of the last timestamp written
    std::array<std::uint64_t, connector::kSignalPins> changes_{};
    std::string line_; // reused for every change
};

} // namespace lpt::vcd
