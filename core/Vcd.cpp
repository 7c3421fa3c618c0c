#include "Vcd.h"

#include <charconv>

namespace lpt::vcd {

namespace {

// One printable character per wire, '!' for pin 1 onwards, as the format's
// identifier codes are usually chosen.
char Code(int pin) {
    return static_cast<char>('!' + pin - 1);
}

void AppendValue(std::string& text, bool high, int pin) {
    text += high ? '1' : '0';
    text += Code(pin);
    text += '\n';
}

void AppendTime(std::string& text, std::int64_t nanoseconds) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, nanoseconds).ptr;
    text += '#';
    text.append(digits, end);
    text += '\n';
}

void AppendSection(std::string& text, std::string_view keyword, std::string_view value) {
    if (value.empty())
        return;
    text += keyword;
    text += ' ';
    text += value;
    text += " $end\n";
}

} // namespace

std::string WireName(const connector::Pin& pin) {
    return "pin" + std::to_string(pin.number) + "_" + std::string(pin.signal);
}

Writer::Writer(TextSink& out, const Header& header, connector::PinSet initial)
    : out_(out), levels_(initial) {
    std::string text;
    AppendSection(text, "$date", header.date);
    AppendSection(text, "$version", header.version);
    AppendSection(text, "$comment", header.comment);
    text += "$timescale 1 ns $end\n$scope module lpt $end\n";
    for (const connector::Pin& pin : connector::Pins())
        if (!pin.ground())
            text +=
                "$var wire 1 " + std::string(1, Code(pin.number)) + " " + WireName(pin) + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        AppendValue(text, initial.contains(pin), pin);
    text += "$end\n";
    out_.write(text);
}

void Writer::stamp(std::int64_t nanoseconds) {
    if (nanoseconds > time_) {
        time_ = nanoseconds;
        AppendTime(line_, nanoseconds);
    }
}

void Writer::change(std::int64_t nanoseconds, connector::PinSet levels) {
    const connector::PinSet changed = (levels ^ levels_) & connector::kSignalPinSet;
    if (changed.empty())
        return;
    line_.clear();
    stamp(nanoseconds);
    for (int pin = 1; pin <= connector::kSignalPins; ++pin)
        if (changed.contains(pin)) {
            AppendValue(line_, levels.contains(pin), pin);
            ++changes_[static_cast<std::size_t>(pin - 1)];
        }
    levels_ = levels;
    out_.write(line_);
}

void Writer::finish(std::int64_t nanoseconds) {
    line_.clear();
    stamp(nanoseconds);
    if (!line_.empty())
        out_.write(line_);
}

std::uint64_t Writer::changesOf(int pin) const {
    return changes_.at(static_cast<std::size_t>(pin - 1));
}

} // namespace lpt::vcd
