#pragma once

// The lines lptport prints for the pins: pins and read list them, watch and
// --watch say each change, interrupt and gap as it comes. Tab-separated, one
// fact a field, so that a script can cut them.

#include "Connector.h"
#include "PinCommands.h"
#include "PinSet.h"
#include "Sampler.h"
#include "TextSink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lpt::cli {

std::string_view DirectionWord(connector::Direction dir); // "in", "out"

// "2\tD0\t$0378\t0\tout\tlow": pin, signal, register, bit, direction, level.
std::string PinLine(const connector::Pin& pin, const pins::Snapshot& port);
// PinLine of every signal pin, 1 to 17, each ending in a newline.
std::string PinLines(const pins::Snapshot& port);
// Appends "12.003456\t2\tD0\thigh\n" for each signal pin in `changed`, in
// pin order, with its level in `levels`: changes as watch prints them,
// `time` nanoseconds after the start.
void AppendChangeLines(std::string& text, std::int64_t time, const connector::PinSet& changed,
                       const connector::PinSet& levels);
// "12.003456\tGAP\t12.093456\n": the port was let go from `from` to `to`.
std::string GapLine(std::int64_t from, std::int64_t to);

// Watch's lines of the samples of the port at `base`: the levels at the
// first, then each change, interrupt and gap.
class WatchPrinter final : public SampleSink {
public:
    WatchPrinter(TextSink& out, std::int32_t base) : out_(out), base_(base) {}

    void begin(const Sample& first) override;
    void change(const Sample& sample) override;
    void interrupts(std::int64_t time, std::uint32_t count) override;
    void gap(std::int64_t from, std::int64_t to) override;
    void flush() override { out_.flush(); }

private:
    TextSink& out_;
    std::int32_t base_;
    connector::PinSet levels_;
    std::string text_;
};

} // namespace lpt::cli
