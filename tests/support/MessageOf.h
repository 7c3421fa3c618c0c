#pragma once

#include <exception>
#include <functional>
#include <string>

namespace lpt::test {

// The message of the `Error` that `action` throws, or "(no error)". Any other
// exception escapes and fails the test.
template <typename Error = std::exception>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace lpt::test
