// What the fuzz targets share: how a broken property stops the run, and the
// checks of text shown on a terminal.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "property broken: %s for text of %zu bytes\n", what, text.size());
    std::abort();
}

inline bool Printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

inline bool Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

// The texts of an input separated by newlines, the first `count` of them;
// missing ones are empty.
template <std::size_t count> struct Fields {
    std::string_view text[count];
    explicit Fields(std::string_view input) {
        std::size_t start = 0;
        for (std::string_view& field : text) {
            const std::size_t end = std::min(input.find('\n', start), input.size());
            field = start < input.size() ? input.substr(start, end - start) : std::string_view{};
            start = end + 1;
        }
    }
};

} // namespace fuzz
