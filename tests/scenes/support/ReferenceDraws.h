#pragma once
// The scenes' random draws written out a second time for the tests, apart from the scenes' own code,
// so that a test's expected values do not come from the code it checks: SplitMix64 (its mixer, a
// seed's stream and its uniform numbers), the PCG hash and lowbias32, and the wrap of a value into
// [0, m). Plain functions; any thread.

#include <cmath>
#include <cstdint>

namespace zq::test {

inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// SplitMix64's output for the state z.
constexpr uint64_t splitMixOut(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// That output's top 53 bits as a number in [0, 1).
inline double splitMixUnit(uint64_t z) {
    return double(splitMixOut(z) >> 11) / 9007199254740992.0;
}

// Draw n (from 1) of a seed's start stream: the state seed x 0xD1B54A32D192ED03 + n x golden.
constexpr uint64_t seedBits(uint32_t seed, uint64_t n) {
    return splitMixOut(uint64_t(seed) * 0xD1B54A32D192ED03ull + n * kGolden);
}
inline double seedDraw(uint32_t seed, uint64_t n) {
    return double(seedBits(seed, n) >> 11) / 9007199254740992.0;
}

// The PCG hash's low 24 bits over 2^24.
inline double pcgUnit(uint32_t n) {
    const uint32_t state = n * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28) + 4)) ^ state) * 277803737u;
    return double(((word >> 22) ^ word) & 0xFFFFFFu) / 16777216.0;
}

constexpr uint32_t lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// lowbias32's low 24 bits over 2^24, as a float.
inline float lowbiasUnit(uint32_t v) {
    return float(lowbias32(v) & 0xFFFFFFu) / 16777216.0f;
}

// v taken into [0, m): the remainder, plus m when it is negative.
inline double wrapped(double v, double m) {
    const double r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

} // namespace zq::test
