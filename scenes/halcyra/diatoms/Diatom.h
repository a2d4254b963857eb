#pragma once
// One diatom of the diatoms scene: a single cell or a colony of five to nine (a chain, a zigzag
// or a star), drifting towards the viewer and across the view. This header holds the record, its
// making from the scene's random state (makeDiatom, and spawnDiatom, which keeps only a diatom
// that leaves the view sideways before it comes too near), the layout of its cells (colonyCells,
// called again every frame because the layout sways), its motion and fading (move, gone,
// visibility) and its projection into card instances (cellInstances). The world (DiatomWorld.h)
// owns the population. Pure processor code, run on the drawing thread.
//
// Space: the viewer sits at the origin looking along +depth; x grows to the right, y upwards. A
// point at depth d is in view when |x| <= d·halfX and |y| <= d·halfY.

#include "scenes/halcyra/diatoms/DiatomInstance.h"
#include "scenes/halcyra/diatoms/DiatomMaths.h"
#include "scenes/halcyra/diatoms/DiatomShape.h"

#include <cstdint>

namespace zq {

// One cell, in the diatom's own frame. axisU and axisV span its face and carry its radius as
// their length.
struct DiatomCell {
    diatom::Vec3 centre;
    diatom::Vec3 axisU;
    diatom::Vec3 axisV;
    diatom::Vec3 normal;
    float phaseOffset = 0.0f;
};
static_assert(sizeof(DiatomCell) == 13 * sizeof(float));

// The drift, shimmer and sway the scene hands to each step: shimmer and sway values 0..1.
struct DiatomModulation {
    float drift = 0.0f;
    float shimmer[8] = {};
    float sway[4] = {};
};

// The drift velocity in (x, y, depth) per unit of drift time.
inline constexpr float kDriftX = 0.34f;
inline constexpr float kDriftY = 0.05f;
inline constexpr float kDriftDepth = 0.28f; // towards the viewer

struct Diatom {
    enum : uint8_t { Single = 0, Chain = 1, Zigzag = 2, Star = 3 };
    static constexpr int kMaxCells = 9;
    static constexpr int kInstancesPerCell = 7;

    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    diatom::Mat3 orientation;   // own frame to the view's; column 2 is the diatom's own axis
    diatom::Vec3 tumbleAxis;    // in the view's frame, not normalised
    float tumbleRate = 0.0f;    // signed
    float spinRate = 0.0f;      // signed, about the own axis
    int32_t shimmerBand = 0;    // 0..7
    int32_t swayBand = 0;       // 0..3
    float shimmerPhase = 0.0f;  // radians
    float swayPhase = 0.0f;     // radians
    float shimmerRate = 0.0f;   // turns per unit of scene time
    float age = 0.0f;           // scene time, at most 1000
    float size = 0.0f;
    uint8_t colonyKind = Single;
    int32_t cellCount = 1;
    float cellSize = 0.0f;      // a colony cell's radius
    float halfThickness = 0.0f;
    bool leaving = false;
    float leaveTime = 0.0f;
    float bound = 0.0f;         // reach from the centre
    int32_t id = 0;
    DiatomShape shape;

    // The drift time until the diatom has left the view sideways, or -1.
    float exitTime(float halfX, float halfY) const;

    // One step: position in drift time (dt·drift), everything else in scene time dt.
    void move(float dt, const DiatomModulation& m);
    // Too near, out of view, or done fading out.
    bool gone(float halfX, float halfY) const;
    // 0..1: fading in with age, out when leaving or when it would come too near.
    float visibility(float halfX, float halfY) const;

    // The seven card records of one cell (centre card, far card, five slices), or 0 when the
    // cell makes none (invisible, or nearer than 1.5).
    int32_t cellInstances(const DiatomCell& cell, uint32_t shapeIndex, float visibility, float scale,
                          float width, float height, DiatomInstance* out) const;
};

// Four normal draws as a quaternion, turned into a row-major rotation.
diatom::Mat3 randomRotation(uint64_t& state);
// A new diatom, with id 0 and not leaving. An entering one starts just beyond the left edge.
Diatom makeDiatom(uint64_t& state, bool entering, float halfX, float halfY);
// makeDiatom until one leaves the view sideways while still farther than 3.6; the 64th is kept
// untested.
Diatom spawnDiatom(uint64_t& state, bool entering, float halfX, float halfY);
// The cells at the diatom's current sway phase; out has room for kMaxCells. Returns 1..9.
int32_t colonyCells(const Diatom& d, DiatomCell* out);

} // namespace zq
