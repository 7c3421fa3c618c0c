/*
 * Claims a port unless the backend has it claimed already, and keeps in one flag, handed over on a
 * move, whether to release it.
 */
#include "PortClaim.h"

namespace lpt {

PortClaim::PortClaim(PortClaims& backend, std::size_t port, Wait wait)
    : backend_(backend), port_(port), holds_(false) {
    if (backend_.claimed(port_))
        return;
    backend_.claim(port_, wait);
    holds_ = true;
}

PortClaim PortClaim::Adopt(PortClaims& backend, std::size_t port) {
    return PortClaim(backend, port, backend.claimed(port));
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : backend_(other.backend_), port_(other.port_), holds_(other.holds_) {
    other.holds_ = false;
}

void PortClaim::release() {
    if (!holds_)
        return;
    // Cleared first, so that a second call does nothing.
    holds_ = false;
    backend_.release(port_);
}

} // namespace lpt
