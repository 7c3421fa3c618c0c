/*
 * Turns port samples into tab-separated text lines and writes them to a sink. The first sample
 * gives a full listing and a stored set of high pins; each later one is compared with that set, so
 * only pins whose level moved are printed. begin has to come before change, or the first
 * comparison has no real levels to start from.
 */
#include "PinOutput.h"

#include "Conversions.h"
#include "Seconds.h"

namespace lpt::cli {

using connector::Pin;

std::string_view DirectionWord(connector::Direction dir) {
    return dir == connector::Direction::Out ? "out" : "in";
}

std::string PinLine(const Pin& pin, const pins::Snapshot& port) {
    std::string line = std::to_string(pin.number);
    line += '\t';
    line += pin.signal;
    line += '\t';
    line += HexAddress(static_cast<std::uint32_t>(port.base + connector::Offset(pin.reg)));
    line += '\t';
    line += std::to_string(pin.bit);
    line += '\t';
    // The direction comes from the control register of the same snapshot, so it belongs to the
    // level printed beside it.
    line += DirectionWord(connector::DirectionOf(pin, port.registers.control));
    line += '\t';
    line += pins::LevelWord(connector::IsHigh(pin, port.registers));
    return line;
}

std::string PinLines(const pins::Snapshot& port) {
    std::string lines;
    for (const Pin& pin : connector::Pins())
        if (!pin.ground())
            lines += PinLine(pin, port) + '\n';
    return lines;
}

void AppendChangeLines(std::string& text, std::int64_t time, const connector::PinSet& changed,
                       const connector::PinSet& levels) {
    const std::string when = FormatSeconds(time);
    for (const Pin& pin : connector::Pins()) {
        if (pin.ground() || !changed.contains(pin.number))
            continue;
        text += when;
        text += '\t';
        text += std::to_string(pin.number);
        text += '\t';
        text += pin.signal;
        text += '\t';
        text += pins::LevelWord(levels.contains(pin.number));
        text += '\n';
    }
}

std::string GapLine(std::int64_t from, std::int64_t to) {
    return FormatSeconds(from) + "\tGAP\t" + FormatSeconds(to) + '\n';
}

void WatchPrinter::begin(const Sample& first) {
    levels_ = connector::HighPins(first.registers);
    out_.write(PinLines(pins::Snapshot{base_, first.registers}));
}

void WatchPrinter::change(const Sample& sample) {
    const connector::PinSet levels = connector::HighPins(sample.registers);
    // Exclusive or keeps the pins found in one set only: with 2 and 3 high before and 3 and 4 high
    // now, pin 2 is printed as low and pin 4 as high.
    const connector::PinSet changed = levels ^ levels_;
    if (changed.empty())
        return;
    levels_ = levels;
    // AppendChangeLines only adds, so the previous sample's text has to go first.
    text_.clear();
    AppendChangeLines(text_, sample.time, changed, levels);
    out_.write(text_);
}

void WatchPrinter::interrupts(std::int64_t time, std::uint32_t count) {
    text_ = FormatSeconds(time);
    text_ += "\tIRQ\t";
    text_ += std::to_string(count);
    text_ += '\n';
    out_.write(text_);
}

void WatchPrinter::gap(std::int64_t from, std::int64_t to) {
    out_.write(GapLine(from, to));
}

} // namespace lpt::cli
