/*
 * Reads decimal, hexadecimal and binary texts into integers and writes integers back as text.
 * StrToInt is strict and throws EConvertError with the whole text, while BinStrToInt accepts
 * whatever it is given. IntToBinStr relies on PadLeft for its minimum width.
 */
#include "Conversions.h"

#include <charconv>
#include <cstdio>

namespace lpt {

namespace {

std::string convertMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    return message;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error(convertMessage(text)), text_(text), message_(convertMessage(text)) {}

std::int32_t StrToInt(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Only leading spaces are skipped; a trailing one reaches the digit loops and is refused.
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    // The prefix follows the sign, so "-$10" is -16.
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    // Catches an empty or blank text, a lone sign and a bare prefix such as "0x".
    if (i == n)
        throw EConvertError(text);

    // Unsigned arithmetic throughout: the hex pattern and the negation wrap
    // in two's complement, which signed arithmetic would make undefined.
    std::uint32_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int digit = hexDigit(text[i]);
            // Tested before the multiplication: a value up to 0x0FFFFFFF has its top four bits
            // free, so eight significant digits fit and "$FFFFFFFF" gives -1.
            if (digit < 0 || value > 0x0FFFFFFFu)
                throw EConvertError(text);
            value = value * 16u + static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(negative ? 0u - value : value);
    }

    for (; i < n; ++i) {
        const char c = text[i];
        // At 214748364 the next step gives at most 2147483649, which still fits 32 unsigned bits;
        // the exact limit depends on the sign and is tested after the loop.
        if (c < '0' || c > '9' || value > 214748364u)
            throw EConvertError(text);
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) {
        // One more than the positive limit, so that -2147483648 is accepted.
        if (value > 2147483648u)
            throw EConvertError(text);
        return static_cast<std::int32_t>(0u - value);
    }
    if (value > 2147483647u)
        throw EConvertError(text);
    return static_cast<std::int32_t>(value);
}

std::string IntToStr(std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::uint16_t BinStrToInt(std::string_view text) {
    std::uint16_t sum = 0;
    std::uint16_t weight = 1; // the low 16 bits of 2^k: zero from the 17th digit on
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '1')
            sum = static_cast<std::uint16_t>(sum + weight);
        weight = static_cast<std::uint16_t>(weight << 1);
    }
    return sum;
}

std::string IntToBinStr(std::uint16_t value) {
    char buffer[16];
    char* begin = buffer + sizeof buffer;
    // Zero yields no digits here and becomes "00000000" by padding; 65535 fills all 16 places.
    for (unsigned v = value; v > 0; v /= 2)
        *--begin = static_cast<char>('0' + v % 2);
    return PadLeft(std::string(begin, buffer + sizeof buffer), 8, '0');
}

std::string PadLeft(std::string text, int count, char fill) {
    // A negative count would turn huge in the cast.
    if (count > 0 && text.size() < static_cast<std::size_t>(count))
        text.insert(0, static_cast<std::size_t>(count) - text.size(), fill);
    return text;
}

std::string HexAddress(std::uint32_t address) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%04X", address);
    return buffer;
}

} // namespace lpt
