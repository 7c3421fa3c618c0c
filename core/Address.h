#pragma once

// Reading a port address from a field text, with a hint for the slip that
// manuals invite: "378" copied from a text that means $378.

#include "PortIo.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lpt {

// An address that names no register, when the same digits read as
// hexadecimal would. message() is the port's own refusal, hint() the second
// sentence; what() holds both.
class AddressError : public std::runtime_error {
public:
    AddressError(std::string message, std::string hint);
    const std::string& message() const noexcept { return message_; }
    const std::string& hint() const noexcept { return hint_; }

private:
    std::string message_;
    std::string hint_;
};

// StrToInt(text). A text of decimal digits only (blanks before them
// allowed) whose number is no register of a known port, while those digits
// read as hexadecimal are, is refused with an AddressError before any port
// access. Any other address is passed on for the port to judge.
std::int32_t PortAddress(PortIo& io, std::string_view text);

} // namespace lpt
