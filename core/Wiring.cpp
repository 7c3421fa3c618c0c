/*
 * Turns the text of a loopback plug's wiring into pairs of pins and back. Parse cuts the text at
 * its commas, ReadPin makes a signal pin of each number, and Orient settles which end of a pair
 * drives; Parse then compares the pair with the pins that earlier pairs took. A refusal is thrown
 * as a WiringError with its Fault, and the first pair at fault ends the reading, so no partial
 * wiring comes out. Pairs point at the connector's own pins instead of holding copies.
 */
#include "Wiring.h"

#include <array>
#include <optional>

namespace lpt::wiring {

using connector::Pin;
using connector::PinName;
using connector::Register;

namespace {

// The number must be one the connector has, since FindPin's pointer is dereferenced unchecked; the
// calls here pass constants from 2 to 15.
const Pin& P(int number) {
    return *connector::FindPin(number);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Empty text is no number, which is how "2-" and "-15" end up as syntax errors.
bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

WiringError SyntaxError(std::string_view piece) {
    return WiringError(Fault::Syntax,
                       "'" + std::string(piece) +
                           "' in the wiring is not a pair: write two pin numbers joined by '-', "
                           "such as 2-15, and separate pairs with ','.");
}

// Expects text that passed AllDigits. Leading zeros are dropped but the last digit stays, so "002"
// is pin 2 and "0" is still looked up, as 0.
const Pin& ReadPin(std::string_view digits) {
    std::size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == '0')
        ++first;
    const std::string_view significant = digits.substr(first);
    const Pin* pin = nullptr;
    // Longer numbers are not converted at all: they cannot be a pin, and a long run of digits
    // would overflow the int.
    if (significant.size() <= 2) {
        int number = 0;
        for (char c : significant)
            number = number * 10 + (c - '0');
        pin = connector::FindPin(number);
    }
    if (pin == nullptr)
        throw WiringError(Fault::NoSuchPin, "There is no pin " + std::string(digits) +
                                                " in the wiring: the connector has pins 1 to 25.");
    if (pin->ground())
        throw WiringError(Fault::GroundPin,
                          "Pin " + std::to_string(pin->number) +
                              " in the wiring is a ground (GND) pin: it can neither drive nor "
                              "sense a level.");
    return *pin;
}

std::string PairText(const Pin& a, const Pin& b) {
    return std::to_string(a.number) + "-" + std::to_string(b.number);
}

// Comes first because a status pin tied to itself would otherwise be reported as two inputs. Once
// the register checks below have passed, the two ends lie in different registers.
Pair Orient(const Pin& a, const Pin& b) {
    const std::string both = PinName(a) + " and " + PinName(b);
    if (&a == &b)
        throw WiringError(Fault::UsedTwice,
                          "Pair " + PairText(a, b) + " ties " + PinName(a) + " to itself.");
    if (a.reg == Register::Status && b.reg == Register::Status)
        throw WiringError(Fault::TwoInputs, "Pair " + PairText(a, b) + " ties two inputs, " + both +
                                                ": one end must be a data or control pin that "
                                                "drives.");
    if (a.reg == Register::Control && b.reg == Register::Control)
        throw WiringError(Fault::TwoOutputs, "Pair " + PairText(a, b) + " ties two outputs, " +
                                                 both +
                                                 ": one end must be a status or data pin that "
                                                 "senses.");
    if (a.reg == Register::Data && b.reg == Register::Data)
        throw WiringError(Fault::DataBothWays,
                          "Pair " + PairText(a, b) + " ties two data pins, " + both +
                              ": the data lines are all outputs or all inputs, so one cannot "
                              "drive the other.");
    // Control drives whatever it meets; data drives only a status pin.
    if (b.reg == Register::Control || (b.reg == Register::Data && a.reg == Register::Status))
        return {&b, &a};
    // Left here are a control pin written first, or a data pin written before a status pin. "15-2"
    // took the branch above and became 2 driving 15.
    return {&a, &b};
}

} // namespace

const Wiring& Standard() {
    static const Wiring standard{
        {&P(2), &P(15)}, {&P(3), &P(13)}, {&P(4), &P(12)}, {&P(5), &P(10)}, {&P(6), &P(11)},
    };
    return standard;
}

Wiring Parse(std::string_view text) {
    const std::string_view whole = Trim(text);
    if (whole.empty())
        throw WiringError(Fault::Empty,
                          "The wiring is empty: give pairs such as 2-15,3-13, or \"standard\".");
    if (whole == kStandardName)
        return Standard();

    // One slot per pin number, with slot 0 idle, remembering the pair that took the pin so that a
    // later clash can quote both.
    struct Use {
        std::optional<Pair> pair;
        bool drives = false;
    };
    std::array<Use, connector::kPinCount + 1> uses{};
    Wiring wiring;
    // The <= gives a trailing comma one more, empty piece: in "2-15," the next start is 5, equal
    // to the size, and the piece is refused. Without a comma, start passes the size and the loop
    // ends.
    for (std::size_t start = 0; start <= whole.size();) {
        const std::size_t comma = std::min(whole.find(',', start), whole.size());
        const std::string_view piece = Trim(whole.substr(start, comma - start));
        start = comma + 1;

        if (piece.empty())
            throw WiringError(Fault::Syntax, "The wiring has an empty pair: every ',' must "
                                             "stand between two pairs such as 2-15.");
        // Only the first dash splits, so "1-2-3" leaves "2-3" on the right, which is not all
        // digits.
        const std::size_t dash = piece.find('-');
        if (dash == std::string_view::npos)
            throw SyntaxError(piece);
        const std::string_view left = Trim(piece.substr(0, dash));
        const std::string_view right = Trim(piece.substr(dash + 1));
        if (!AllDigits(left) || !AllDigits(right))
            throw SyntaxError(piece);
        const Pair pair = Orient(ReadPin(left), ReadPin(right));

        for (const Pin* pin : {pair.drive, pair.sense}) {
            const Use& earlier = uses[static_cast<std::size_t>(pin->number)];
            if (!earlier.pair)
                continue;
            const bool drives = pin == pair.drive;
            const std::string here = PairText(*pair.drive, *pair.sense);
            const std::string there = PairText(*earlier.pair->drive, *earlier.pair->sense);
            // Tested before the general case to give the more exact fault: in "2-15,1-2" pin 2
            // drives 15 and then would have to sense 1. "2-15,2-13" falls through to UsedTwice.
            if (pin->reg == Register::Data && drives != earlier.drives)
                throw WiringError(Fault::DataBothWays,
                                  "The wiring has " + PinName(*pin) + " drive in " +
                                      (drives ? here : there) + " and sense in " +
                                      (drives ? there : here) +
                                      ": a data pin can do one or the other, not both.");
            throw WiringError(Fault::UsedTwice, "The wiring uses " + PinName(*pin) + " twice, in " +
                                                    there + " and " + here +
                                                    ": each pin takes one wire.");
        }
        wiring.push_back(pair);
        for (const Pin* pin : {pair.drive, pair.sense})
            uses[static_cast<std::size_t>(pin->number)] = {pair, pin == pair.drive};
    }
    return wiring;
}

// An empty wiring gives empty text, which Parse refuses.
std::string Format(const Wiring& wiring) {
    std::string text;
    for (const Pair& pair : wiring) {
        if (!text.empty())
            text += ',';
        text += PairText(*pair.drive, *pair.sense);
    }
    return text;
}

} // namespace lpt::wiring
