#pragma once

// expect's BITS: a register's value compared bit by bit, some bits left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpt {

// Eight characters of 0, 1 and x, bit 7 first.
struct BitPattern {
    std::uint8_t mask = 0;  // the bits that must match
    std::uint8_t value = 0; // what they must be
};
std::optional<BitPattern> ParseBitPattern(std::string_view text);
// Empty when `value` matches; else "$0379 reads 10110111, expected
// 1x0xx111 (bit 5 differs)".
std::string BitMismatch(std::int32_t address, std::uint8_t value, std::string_view pattern);

} // namespace lpt
