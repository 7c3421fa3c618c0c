#pragma once

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lpt {

// A port operation that cannot be done: an address or value the port does
// not have, a port the user may not open, or a failing system call. The
// message is a sentence the user can act on.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string& message, std::error_code code = {})
        : std::runtime_error(message), code_(code) {}

    // The system's reason, as std::system_error keeps it, when a system call
    // failed (EBUSY for a port another program holds); empty otherwise.
    const std::error_code& code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// The port is held by another program, as the kernel names it (empty when
// it named none); the program shares the port and gave up at once.
class PortBusy : public PortError {
public:
    PortBusy(const std::string& message, std::string holder);
    const std::string& holder() const noexcept { return holder_; }

private:
    std::string holder_;
};

// An address that is no register of any port found; `address` as read.
class NoRegisterError : public PortError {
public:
    NoRegisterError(const std::string& message, std::uint32_t address)
        : PortError(message), address_(address) {}
    std::uint32_t address() const noexcept { return address_; }

private:
    std::uint32_t address_;
};

// errno as a PortError carries it.
inline std::error_code SystemErrorCode(int error) {
    return {error, std::system_category()};
}

inline PortBusy::PortBusy(const std::string& message, std::string holder)
    : PortError(message, SystemErrorCode(EBUSY)), holder_(std::move(holder)) {}

} // namespace lpt
