#pragma once

// A port held for an object's life. A backend that shares its ports with
// other programs claims one only while there is work for it: each operation
// is a claim of its own, and a PortWork (PortIo.h) makes several one piece
// of work. A PortClaim holds the port beyond that, from its making to its
// end, for a program that must not let it go in between.

#include "RegisterBackend.h"

#include <cstddef>

namespace lpt {

class PortClaim {
public:
    using Wait = PortClaims::Wait;

    // Claims `port` of `backend` now; throws PortError (PortBusy when
    // another program holds it) when it cannot be had, holding nothing. A
    // port claimed already (always so where a backend holds its ports for
    // its whole life) is left as it is: this lets go only of what it claimed.
    PortClaim(PortClaims& backend, std::size_t port, Wait wait = Wait::Bounded);
    // Takes over a claim already made elsewhere: this lets go of it.
    static PortClaim Adopt(PortClaims& backend, std::size_t port);
    ~PortClaim() { release(); }
    PortClaim(PortClaim&& other) noexcept;
    PortClaim& operator=(PortClaim&&) = delete;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // Whether this object holds a claim it will let go of.
    bool holds() const { return holds_; }
    std::size_t port() const { return port_; }
    // Lets go now, when this object holds the port.
    void release();
    // Leaves the port claimed after this object, as it was found.
    void keep() { holds_ = false; }

private:
    PortClaim(PortClaims& backend, std::size_t port, bool holds)
        : backend_(backend), port_(port), holds_(holds) {}

    PortClaims& backend_;
    std::size_t port_;
    bool holds_;
};

} // namespace lpt
