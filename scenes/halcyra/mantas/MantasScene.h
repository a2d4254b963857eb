#pragma once
// "mantas": a school of 24 glass mantas seen from above, circling their home points while the
// school travels, bubbles rising from the sea floor and snow drifting past, every wing stroking on
// a four-beat clock. This holds the scene's numbers (the school, the sound follower, the layer
// ranges and the per-frame lists and records) and moves them on; the GPU side (make, encode,
// drawFinal) is still to come, so the class stays abstract for now. Constructed on a
// scene-making thread, then stepped on the main thread only.

#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/mantas/MantaRecords.h"
#include "scenes/halcyra/mantas/MantaSchool.h"

#include <cstdint>
#include <vector>

namespace zq {

class MantasScene : public Scene {
public:
    MantasScene();

    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // The five values as the school reads them, from the smoothed parameters.
    MantaValues readValues() const;
    // The moving snow for a drawing of width x height pixels: 4,200 at the reference shape, more
    // for a wider or taller picture, at most 12,000.
    static int32_t movingSnow(double width, double height);
    // Rebuilds the bubble list and the snow list of `snow` flecks (movingSnow of the frame's size),
    // their records and per-layer ranges from the school.
    void buildLists(int32_t snow);
    // The whole uniform block for a draw into a target of the given size.
    void fillUniforms(MantasUniforms& block, float pictureWidth, float pictureHeight, float targetWidth,
                      float targetHeight) const;

    MantaSchool school;
    LoudnessFollower hearing;
    int32_t layerFirst[kMantaLayers] = {};
    int32_t layerCount[kMantaLayers] = {};
    int32_t snowFirst[kMantaLayers] = {};
    int32_t snowCount[kMantaLayers] = {};
    int32_t bubbleFirst[kMantaLayers] = {};
    int32_t bubbleCount[kMantaLayers] = {};
    std::vector<Bubble> bubbleList;
    std::vector<SnowFleck> snowList;
    std::vector<SnowInstance> snowInstances;
    std::vector<BubbleInstance> bubbleInstances;
};

} // namespace zq
