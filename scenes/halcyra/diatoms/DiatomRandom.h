#pragma once
// The diatoms scene's random numbers: SplitMix64 on one 64-bit state that the caller owns, and
// the few ways the scene turns a step of it into a number. Every draw advances the state by one
// step (a normal number takes two), so the whole scene follows from its seed as long as every
// caller draws in the same order. Pure functions; any thread, on a state it owns.

#include "scenes/framework/SeededRandom.h"

#include <cmath>
#include <cstdint>

namespace zq {

// One SplitMix64 step.
inline uint64_t diatomNext(uint64_t& state)
{
    return splitMixNext(state);
}

namespace diatom {

// The top 53 bits as a number in [0, 1), rounded to single precision. The nearest float can be
// 1 itself for the top 2^28 values of the 53 bits; those take the largest float below 1 so that
// a ranged draw never reaches its upper end.
inline float unitFromBits(uint64_t bits)
{
    float u = static_cast<float>(splitMixUnit(bits));
    return u < 1.0f ? u : 0x1.fffffep-1f;
}

} // namespace diatom

// One draw in [0, 1).
inline float diatomUnit(uint64_t& state)
{
    return diatom::unitFromBits(diatomNext(state));
}

namespace diatom {

// One draw in [lo, hi): the width in single precision, then one fused multiply-add.
inline float ranged(uint64_t& state, float lo, float hi)
{
    const float width = hi - lo;
    return std::fma(width, diatomUnit(state), lo);
}

// One normal number (two draws), in double precision.
inline double normal(uint64_t& state)
{
    const uint64_t first = diatomNext(state);
    return splitMixNormal(first, diatomNext(state));
}

// True when the draw is even (the scene's coin for a sign).
inline bool evenDraw(uint64_t& state)
{
    return (diatomNext(state) & 1u) == 0;
}

} // namespace diatom
} // namespace zq
