#pragma once
// "mantas": a school of 24 glass mantas seen from above, circling their home points while the
// school travels, bubbles rising from the sea floor and snow drifting past, every wing stroking on
// a four-beat clock. This holds the scene's numbers (the school, the sound follower, the layer
// ranges and the per-frame lists and records) and moves them on (MantasScene.cpp), and its graphics
// (MantasDrawing.cpp): ten pipelines, four buffers, eighteen off-screen targets and a frame of
// thirty-five passes: five depth layers, the farther ones smaller and softened, the mantas' light
// from within drawn small and widened, the layers combined under the nearest snow and bubbles, and a
// glow, then joined by the final draw. Constructed and made on a scene-making thread, then stepped,
// encoded and drawn on the main thread only.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/PassScope.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/mantas/MantaRecords.h"
#include "scenes/halcyra/mantas/MantaSchool.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zq {

class MantasScene : public Scene {
public:
    MantasScene();

    // Reseeds with the start seed, keeps the device and makes the pipelines, the depth state and
    // the four buffers; false when there is no device or any of them is missing (the storage
    // buffers need a compute device).
    bool make(const orv::EffectSetup& setup) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    // The frame's passes through its door; `encoded` tells whether all of them were issued.
    void encode(const orv::FrameEncoder& encoder) override;
    void drawFinal(const orv::FinalDraw& draw) override;

    // Makes again every target whose size differs from the one a picture of width x height wants;
    // true when all eighteen exist afterwards.
    bool makeTargets(uint32_t width, uint32_t height);
    // The snow and bubbles of `layer` into an open pass, under `block`.
    void drawLayerExtras(orv::PassScope& pass, int layer, const MantasUniforms& block);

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

    orv::RenderDevice* device = nullptr; // not owned
    std::shared_ptr<orv::Pipeline> skinPipeline, linePipeline, softPipeline, snowPipeline, ringPipeline,
        dropPipeline, combinePipeline, downPipeline, blurPipeline, picturePipeline;
    std::shared_ptr<orv::DepthState> depthTest;
    std::shared_ptr<orv::Buffer> filmBuffer, mantaBuffer, snowBuffer, bubbleBuffer;
    std::shared_ptr<orv::RenderTarget> layerTargets[5], lightTargets[5];
    std::shared_ptr<orv::RenderTarget> designSpare, farSpare, quarterSpare, combinedTarget, halfTarget, halfSpare,
        eighthTarget, eighthSpare;
    bool encoded = false; // this frame's passes were all issued and its final draw is still to come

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
