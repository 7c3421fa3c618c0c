#pragma once

#include <stdexcept>
#include <string>

namespace lpt {

// A port operation that cannot be done: an address or value the port does
// not have, a port the user may not open, or a failing system call. The
// message is a sentence the user can act on.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lpt
