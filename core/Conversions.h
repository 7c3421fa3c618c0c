#pragma once

// Conversions between the window's field texts and numbers. Field texts are
// byte strings; nothing here depends on a locale.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lpt {

// A field text that is not a number. The message quotes the text exactly as
// typed, so the user sees which field was wrong.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(std::string_view text);
    const std::string& text() const noexcept { return text_; }
    // what() ends at the first NUL byte; this does not.
    const std::string& message() const noexcept { return message_; }

private:
    std::string text_;
    std::string message_;
};

// Signed 32-bit, decimal or hexadecimal ("$", "x", "X" or "0x" prefix).
std::int32_t StrToInt(std::string_view text);

std::string IntToStr(std::int32_t value);

// Only '1' counts as a one; every other character is a zero digit.
std::uint16_t BinStrToInt(std::string_view text);

// At least 8 digits, most significant first.
std::string IntToBinStr(std::uint16_t value);

std::string PadLeft(std::string text, int count, char fill);

// "$0378": how the window writes an address.
std::string HexAddress(std::uint32_t address);

} // namespace lpt
