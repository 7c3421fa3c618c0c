#pragma once

#include <exception>
#include <string>

namespace lpt {

// The text the user is shown for an error: its whole message, with a full
// stop added when the last character sorts after '.', so a conversion error
// always ends in one while a message ending in '!' or ')' stays as it is.
// A hint that an error carries (AddressError) follows as a sentence of its
// own.
std::string DisplayMessage(const std::exception& error);

} // namespace lpt
