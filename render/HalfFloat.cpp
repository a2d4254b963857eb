#include "render/HalfFloat.h"

#include <bit>

namespace orv {

uint16_t halfFromFloat(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;

    if (magnitude >= 0x7F800000u) // infinity or NaN; a NaN keeps a set quiet bit
        return sign | (magnitude > 0x7F800000u ? 0x7E00u | ((magnitude >> 13) & 0x3FFu) : 0x7C00u);
    if (magnitude >= 0x477FF000u) // 65,520 and above round to infinity
        return sign | 0x7C00u;
    if (magnitude >= 0x38800000u) { // normal half: drop 13 mantissa bits, rounding to even
        const uint32_t rebased = magnitude - (112u << 23);
        const uint32_t rounded = rebased + 0xFFFu + ((rebased >> 13) & 1u);
        return sign | static_cast<uint16_t>(rounded >> 13);
    }
    if (magnitude < 0x33000000u) // at most half the smallest subnormal: ties to even give zero
        return sign;
    // Subnormal half: the value in units of 2^-24, rounded to even.
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = 126u - exponent; // 14..24 bits to drop
    const uint32_t kept = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1);
    const uint32_t roundedUp = kept + ((rest > halfway || (rest == halfway && (kept & 1u))) ? 1u : 0u);
    return sign | static_cast<uint16_t>(roundedUp);
}

} // namespace orv
