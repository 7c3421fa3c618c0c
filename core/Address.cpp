/*
 * Turns the text of an address into a register of a port in two stages: PortAddress reads the
 * number and catches decimal digits meant as hexadecimal, then ResolvePort finds the port that
 * holds it. Both leave the verdict to io.PortBase, where an exception means that the address is
 * not usable. FindPort takes the same path and turns a std::exception into an empty result.
 */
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
    // For a text of blanks alone the search gives npos; min brings that down to the size, so
    // substr yields an empty view instead of throwing.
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
    // "378" is decimal 378, or $17A; if that is refused while $378 (888) is accepted, the error
    // proposes $378. If both are refused, the decimal number goes back and the caller's own port
    // call reports it.
    const std::string hex = "$" + std::string(digits);
    if (!Base(io, StrToInt(hex)))
        return address;
    throw AddressError(std::move(refusal),
                       std::string(digits) + " is read as decimal; did you mean " + hex + "?");
}

PortRegister ResolvePort(PortIo& io, std::string_view text, bool listed) {
    return ResolvePort(io, PortAddress(io, text), listed);
}

PortRegister ResolvePort(PortIo& io, std::int32_t address, bool listed) {
    const auto where = static_cast<std::uint32_t>(address);
    const std::vector<PortInfo>& ports = io.Ports();
    std::optional<std::size_t> port = PortAt(ports, where, /*any=*/true);
    std::uint32_t base = 0;
    // A listed port gives its base from the table without asking PortBase, which could refuse it.
    if (listed && port) {
        base = ports[*port].base;
    } else {
        // The port layer is the judge of what can be used.
        base = static_cast<std::uint32_t>(io.PortBase(address));
        port = PortAt(ports, base);
    }
    return {port.value_or(ports.size()), static_cast<std::int32_t>(base), address,
            connector::RegisterOf(base, where).value_or(connector::Register::Data)};
}

std::optional<PortRegister> FindPort(PortIo& io, std::string_view text) {
    try {
        return ResolvePort(io, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace lpt
