#pragma once
// "combjellies": clear comb jellies drifting in dark water, rainbow light rippling slowly down their
// eight rows of combs, and now and then a large passer gliding across. Twelve slots, each an endless
// column of cells at a depth of its own; the jelly of a slot is the one whose cell it crosses, so a
// jelly that leaves is followed by another. The numbers live here; the picture is computed by its
// fragment shader. Made on a scene-making thread; stepped and drawn on the main thread.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/halcyra/combjellies/CombJellyRecords.h"
#include "scenes/halcyra/shared/ScreenTiles.h"

#include <array>
#include <cstddef>

namespace zq {

inline constexpr std::array<SceneParameter, 6> kCombJelliesParameters{{
    {"speed", 0.0f, 0.25f, 0.06f, 3.0f, 0.05f},
    {"count", 1.0f, 12.0f, 7.0f, 2.0f, 0.5f},
    {"ripple", 0.0f, 0.5f, 0.18f, 3.0f, 0.1f},
    {"drift", 0.0f, 0.03f, 0.004f, 5.0f, 0.005f},
    {"passing", 0.0f, 4.0f, 1.3f, 3.0f, 0.5f},
    {"water", 0.3f, 1.6f, 1.0f, 3.0f, 0.3f},
}};

// The bytes the fragment shader reads: the block, then what a pixel would otherwise work out again
// from it, worked out once a frame. A device that shades on the processor pays for every value a
// pixel reads, and a whole aligned vector costs little more than one word, so what every pixel needs
// comes as two vectors of four words after the block. `head`: the picture's width and height, 16
// bits each, width low; the shafts' phases in turns, three forward then three backward, 10 bits each
// from the lowest (`packedShaftTurns`); the clock's turn of its 600 s and the drift's phase, 16 bits
// each. `passing`: a colony's place x, y and the scale of its beads as `combColony` (a float's bits
// each); the ripple's phase and the water's light over 2, 16 bits each. Then each body, and the bands
// of the picture each body (bit i, a large passer 12) and each jelly's tentacles (bit 16 + i) may
// reach.
struct CombJelliesFrame {
    CombJelliesUniforms block;
    alignas(16) uint32_t head[4] = {};
    uint32_t passing[4] = {};
    CombBody bodies[kCombSlots + 1] = {}; // the jellies as the block orders them, then a large passer
    ScreenBands bands;
};
static_assert(offsetof(CombJelliesFrame, head) == 1664 && offsetof(CombJelliesFrame, bodies) == 1696);
static_assert(sizeof(CombJelliesFrame) <= 4096);

class CombJelliesScene final : public FullscreenScene<CombJelliesUniforms> {
public:
    enum Row : size_t { Speed, Count, Ripple, Drift, Passing, Water };

    CombJelliesScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(CombJelliesUniforms* out, float width, float height) const override;
    CombJelliesFrame frame(float width, float height) const;
    // Frames without a colony of beads passing are drawn by the form that leaves the beads out: the
    // same picture, sooner.
    bool drawsSecond() const override;
    void drawFinal(const orv::FinalDraw& draw) override;

    double slotPosition[kCombSlots] = {};
    double clock = 0.0;       // seconds, [0, 600)
    double ripplePhase = 0.0; // [0, 1)
    double driftPhase = 0.0;  // [0, 1)
    float heardLevel = 0.0f;
    double waterA[4] = {};    // each in [0, its period)
    double waterB[4] = {};
    bool passing = false;
    int32_t passerId = 0;     // 0 to 4095
    double passProgress = 0.0;
    double passTime = 0.0;
    double charge = 0.0;      // what passers cost is paid from this; at most 1.5
    double idle = 0.0;        // seconds since the last passer left
};

} // namespace zq
