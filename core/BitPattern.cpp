/*
 * Reads an eight-character pattern into a mask and a value, and words how a register reading
 * departs from one. An x sets its bit in neither, so the comparison passes over it.
 */
#include "BitPattern.h"

#include "Conversions.h"

#include <vector>

namespace lpt {

std::optional<BitPattern> ParseBitPattern(std::string_view text) {
    if (text.size() != 8)
        return std::nullopt;
    BitPattern pattern;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto bit = static_cast<std::uint8_t>(0x80U >> i);
        switch (text[i]) {
        case '1':
            // Falling through puts the bit in the mask too, so value has no bit outside mask:
            // 1x0xx111 gives value $87 and mask $A7.
            pattern.value |= bit;
            [[fallthrough]];
        case '0':
            pattern.mask |= bit;
            break;
        case 'x':
        case 'X':
            break;
        default:
            return std::nullopt;
        }
    }
    return pattern;
}

std::string BitMismatch(std::int32_t address, std::uint8_t value, std::string_view text) {
    // The caller must pass a text that ParseBitPattern accepts, as the result is used unchecked.
    const BitPattern pattern = *ParseBitPattern(text);
    // With the reading $B7 and the pattern 1x0xx111, $B7 ^ $87 is $30, and the mask $A7 leaves
    // $20: bit 5.
    const auto differ = static_cast<std::uint8_t>((value ^ pattern.value) & pattern.mask);
    if (differ == 0)
        return {};
    std::vector<int> bits;
    for (int bit = 7; bit >= 0; --bit)
        if ((differ & (1U << bit)) != 0)
            bits.push_back(bit);
    std::string which = bits.size() == 1 ? "bit " : "bits ";
    // Bits 5, 3 and 0 come out as "5, 3 and 0", highest first.
    for (std::size_t i = 0; i < bits.size(); ++i)
        which += (i == 0 ? "" : i + 1 == bits.size() ? " and " : ", ") + std::to_string(bits[i]);
    return HexAddress(static_cast<std::uint32_t>(address)) + " reads " + IntToBinStr(value) +
           ", expected " + std::string(text) + " (" + which +
           (bits.size() == 1 ? " differs)" : " differ)");
}

} // namespace lpt
