#pragma once
// The worms scene's eye path, camera basis and motes. The path is a random walk of headings,
// smoothed into a Catmull-Rom curve, sampled 120 times a segment and measured by arc length; it is
// generated ahead of the eye on demand and forgotten behind it in large batches. The motes are
// 2,400 specks in the eye's view frame that drift past it and wrap around its view box. Owned by
// the worms field and used only on the main thread, inside the scene's advance.

#include "scenes/halcyra/worms/WormMaths.h"

#include <cstdint>
#include <vector>

namespace zq {

struct WormPath {
    static constexpr int kSamplesPerSegment = 120;

    explicit WormPath(uint64_t seedState = 0) : rng(seedState) {}

    // Generates the curve until its arc length reaches s.
    void extend(double s);
    // The point at arc length s; generates the curve past s + 1 first.
    WormVec3 at(double s);
    // Forgets the samples far behind the eye at arc length eyeParam, in batches of 4,097 or more.
    void trim(double eyeParam);

    uint64_t rng = 0;
    std::vector<WormVec3> points{WormVec3{}};
    uint64_t nextIndex = 0;
    double yaw = 0.0;
    double pitch = 0.0; // in [-0.3, 0.3]
    std::vector<double> lengths;
    std::vector<WormVec3> samples;
};

struct WormBasis {
    WormVec3 right;
    WormVec3 up;
    WormVec3 forward;
};

// The camera basis of an eye looking at `look`; right stays level.
WormBasis aim(WormVec3 eye, WormVec3 look);

// A speck in the view frame: x to the right, y up, z ahead; 16 bytes as the mote buffer holds it.
struct WormMote {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;    // 1.2 .. 42
    float size = 0.0f; // 0.25 .. 1
};
static_assert(sizeof(WormMote) == 16);

inline constexpr int kWormMotes = 2400;

// The motes, drawn from the generator `rng`, which moves on by four steps a mote.
std::vector<WormMote> makeMotes(uint64_t& rng);

// Moves the motes by t seconds once the eye moved at eyeSpeed and turned from `before` to `after`;
// a mote leaving the view box comes back on its other side.
void moveMotes(std::vector<WormMote>& motes, double t, double eyeSpeed, const WormBasis& before,
               const WormBasis& after);

} // namespace zq
