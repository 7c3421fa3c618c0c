#pragma once

#include <string_view>

namespace lpt {

// Where text goes as it is made: a file, standard output, a test's string.
// Throws when the text cannot be kept.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    // Sends on what was written so far, for sinks that gather text.
    virtual void flush() {}
};

} // namespace lpt
