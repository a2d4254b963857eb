#pragma once
// The worms scene's numbers: points and directions in double precision, and the SplitMix64
// mixing it draws its random numbers from. The scene never steps a generator one draw at a time:
// each draw reads the mix of the state plus a fixed multiple of the golden step, and the caller
// moves the state on by the steps it used. Pure functions; any thread.

#include "scenes/framework/SeededRandom.h"

#include <cmath>
#include <cstdint>

namespace zq {

struct WormVec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline WormVec3 operator+(WormVec3 a, WormVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline WormVec3 operator-(WormVec3 a, WormVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline WormVec3 operator*(double s, WormVec3 v) { return {s * v.x, s * v.y, s * v.z}; }
inline double dot(WormVec3 a, WormVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline WormVec3 cross(WormVec3 a, WormVec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(WormVec3 v) { return std::sqrt(dot(v, v)); }
// v over its length, a length below 1e-12 counting as 1e-12.
inline WormVec3 normalised(WormVec3 v) { return (1.0 / std::fmax(1e-12, length(v))) * v; }

namespace worms {

inline constexpr uint64_t kGamma = kSplitMixGamma;

inline uint64_t mix(uint64_t z) { return splitMix64(z); }

// A draw in [0, 1) from the state z.
inline double unit(uint64_t z) { return splitMixUnit(mix(z)); }

// The same draw rounded to single precision (which may round up to 1).
inline float unitF(uint64_t z) { return static_cast<float>(unit(z)); }

} // namespace worms
} // namespace zq
