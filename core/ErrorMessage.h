#pragma once

#include <exception>
#include <string>

namespace lpt {

// The text the user is shown for an error: its whole message, with a full
// stop added when the last character sorts after '.', so a conversion error
// always ends in one while a message ending in '!' or ')' stays as it is.
std::string DisplayMessage(const std::exception& error);

} // namespace lpt
