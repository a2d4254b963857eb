#pragma once
// The scenes' seeded randomness, one definition for every scene that draws numbers: SplitMix64
// (its output for a state, the step that advances a state the caller owns, its [0, 1) fraction and
// its normal number), the PCG hash of a 32-bit number with its [0, 1) form, and the lowbias32 hash
// with its [0, 1) form. All arithmetic wraps (modulo 2^64 or 2^32). Pure functions; any thread.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zq {

// SplitMix64's step between states.
inline constexpr uint64_t kSplitMixGamma = 0x9E3779B97F4A7C15ull;
// The factor a 32-bit seed enters a SplitMix64 state with.
inline constexpr uint64_t kSplitMixSeedFactor = 0xD1B54A32D192ED03ull;

// SplitMix64's output for the state z (the state itself, not advanced).
constexpr uint64_t splitMix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Advances a state the caller owns by one step and returns the new state's output.
constexpr uint64_t splitMixNext(uint64_t& state) {
    state += kSplitMixGamma;
    return splitMix64(state);
}

// The top 53 bits of an output as a number in [0, 1).
constexpr double splitMixUnit(uint64_t output) {
    return double(output >> 11) * 0x1p-53;
}

// A normal number from two outputs (Box-Muller; the half step keeps the logarithm finite), in
// double precision.
inline double splitMixNormal(uint64_t first, uint64_t second) {
    const double u1 = (double(first >> 11) + 0.5) * 0x1p-53;
    const double u2 = double(second >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// The PCG hash of a 32-bit number (one LCG step, then the RXS-M-XS output).
constexpr uint32_t pcgHash(uint32_t n) {
    const uint32_t state = n * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// The PCG hash's low 24 bits as a number in [0, 1).
constexpr double pcg01(uint32_t n) {
    return double(pcgHash(n) & 0xFFFFFFu) * 0x1p-24;
}

// The lowbias32 integer hash.
constexpr uint32_t lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The lowbias32 hash's low 24 bits as a number in [0, 1).
constexpr float hash01(uint32_t x) {
    return float(lowbias32(x) & 0xFFFFFFu) * 0x1p-24f;
}

} // namespace zq
