#pragma once
// The seabed's ground: one pure function of a horizontal position (x, z; y is up) giving the
// height of the sea floor there and how rocky it is. It holds no state and takes no seed, so the
// seabed is the same in every run. Everything on the processor that stands on the ground samples
// it (through the height tiles or directly), and the bake shader repeats the same arithmetic on
// its grid, so the formulas are written one a line in single precision with explicit fused
// multiply-adds, ready to be carried over.
//
// Callers: the height tiles and the kelp (SeabedHeights, KelpField), the placing of crabs and sea
// stars. Any thread: everything here is pure.

#include <array>
#include <cstdint>

namespace zq {

// The noise's permutation of 0..255; every index into it wraps to 0..255, negative ones too.
extern const std::array<std::uint8_t, 256> seabedPermutation;

struct SeabedSample {
    float height = 0.0f; // y of the seabed's surface, world units
    float rock = 0.0f;   // 0 on open sand, 1 in rocky ground
};

// Two-dimensional gradient noise, roughly in [-1.4, 1.4].
float seabedNoise(float x, float y);

// The sum of `octaves` (1 to 4) octaves of seabedNoise, weights 0.5, 0.25, 0.125, 0.0625.
float seabedFbm(float u, float v, int octaves);

// The highest boulder standing over (x, z) among the nine 3.2-unit cells around it, 0 where none
// does; `sandy` makes the boulders that may be sand boulders wider and flatter. One step of
// seabedGround, apart so that it can be looked at on its own.
float seabedBoulders(float x, float z, bool sandy);

// The seabed at (x, z).
SeabedSample seabedGround(float x, float z);

} // namespace zq
