#pragma once

// Reading a port address from a field text, with a hint for the slip that
// manuals invite: "378" copied from a text that means $378.

#include "Connector.h"
#include "PortIo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// A register of a port, as ADDR names it.
struct PortRegister {
    std::size_t port;        // the index in io.Ports(); its size where none lists it
    std::int32_t base;       // the port's data register
    std::int32_t address;    // the register named
    connector::Register reg; // which of the port's registers that is
};

// How every command reads ADDR into a port that can be used: PortAddress's
// reading, then the port with a register there. Throws what PortAddress
// throws, and what the port's operations throw for an address of no usable
// port. `listed`: any port io.Ports() lists, also one that cannot be used
// (for what is readable by all). Knowing the port is no work on it: nothing
// is claimed.
PortRegister ResolvePort(PortIo& io, std::string_view text, bool listed = false);
// The same for an address as a number.
PortRegister ResolvePort(PortIo& io, std::int32_t address, bool listed = false);
// The same, nothing where ResolvePort would throw: for a look ahead at an
// ADDR whose own command says what is wrong with it.
std::optional<PortRegister> FindPort(PortIo& io, std::string_view text);

} // namespace lpt
