#pragma once

// What the tests hand to code that writes text or asks whether to stop.

#include "TextSink.h"

#include <string>
#include <string_view>

namespace lpt::test {

// Keeps every text written, in order.
class StringSink final : public TextSink {
public:
    std::string text;
    void write(std::string_view t) override { text += t; }
};

// A stop that is never asked for.
inline bool Never() {
    return false;
}

} // namespace lpt::test
