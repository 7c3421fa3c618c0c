#include "Address.h"

#include "Conversions.h"

#include <algorithm>
#include <optional>

namespace lpt {

namespace {

std::optional<std::int32_t> Base(PortIo& io, std::int32_t address) {
    try {
        return io.PortBase(address);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

AddressError::AddressError(std::string message, std::string hint)
    : std::runtime_error(message + " " + hint), message_(std::move(message)),
      hint_(std::move(hint)) {}

std::int32_t PortAddress(PortIo& io, std::string_view text) {
    const std::int32_t address = StrToInt(text);
    const std::string_view digits = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    // Eight digits at most, so that they read as hexadecimal too.
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return address;
    std::string refusal;
    try {
        io.PortBase(address);
        return address;
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    const std::string hex = "$" + std::string(digits);
    if (!Base(io, StrToInt(hex)))
        return address;
    throw AddressError(std::move(refusal),
                       std::string(digits) + " is read as decimal; did you mean " + hex + "?");
}

} // namespace lpt
