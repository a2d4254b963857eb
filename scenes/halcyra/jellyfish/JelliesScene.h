#pragma once
// "jellyfish": six glass moon-jelly bells swimming up through kelp, each pulsing once a bar on
// its own beat. This holds the scene's numbers (the group of bells, the sound follower, the snow's
// scroll) and moves them on (JelliesScene.cpp), and its graphics (JelliesDrawing.cpp): nineteen
// pipelines, the bells' records and point data rewritten each frame, thirteen off-screen targets,
// and a frame of seventeen passes: three depth layers, the two farther ones softened, each lit from
// within, combined with the snow and given a glow, then drawn by the final draw. Constructed and
// made on a scene-making thread, then stepped, encoded and drawn on the main thread only.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/PassScope.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/jellyfish/JellyModel.h"
#include "scenes/halcyra/jellyfish/JellyRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zq {

class JelliesScene : public Scene {
public:
    JelliesScene();

    // Keeps the device and makes the pipelines, the depth state and the five buffers; false when
    // there is no device or any of them is missing (the storage buffers need a compute device).
    bool make(const orv::EffectSetup& setup) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    // The frame's passes through its door; `drawn` tells whether all of them were issued.
    void encode(const orv::FrameEncoder& encoder) override;
    void drawFinal(const orv::FinalDraw& draw) override;

    // Makes again every target whose size differs from the one a picture of width x height wants;
    // true when all thirteen exist afterwards.
    bool makeTargets(uint32_t width, uint32_t height);
    void fillUniforms(JelliesUniforms& out, float pictureWidth, float pictureHeight, float targetWidth,
                      float targetHeight) const;
    void fillBellRecord(JellyRecord& out, int bell) const;
    // The draws of depth layer 1, 2 or 3 into an open pass.
    void drawLayer(orv::PassScope& pass, int layer, const JelliesUniforms& u);

    // The six parameters as the model reads them, from the smoothed values.
    void readParameters(double out[6]) const;
    // The period of the snow's scroll for the current drawing size.
    double snowPeriod() const;

    orv::RenderDevice* device = nullptr; // not owned
    std::shared_ptr<orv::Pipeline> bellPipeline, innerPipeline, bellLinePipeline, fringePipeline, dotPipeline,
        leafPipeline, armPipeline, armEdgePipeline, tentaclePipeline, softPipeline, kelpStalkPipeline,
        kelpBladePipeline, kelpEdgePipeline, kelpFloatPipeline, snowPipeline, combinePipeline, downPipeline,
        blurPipeline, picturePipeline;
    std::shared_ptr<orv::DepthState> depthTest;
    std::shared_ptr<orv::Buffer> lineList, snow, bellData, tentacleData, armData;
    std::shared_ptr<orv::RenderTarget> nearLayer, middleLayer, farLayer, middleSpare, farSpare, combined;
    std::shared_ptr<orv::RenderTarget> light[3];
    std::shared_ptr<orv::RenderTarget> glowHalf, glowHalfSpare, glowEighth, glowEighthSpare;
    bool drawn = false; // this frame's passes were all issued and its final draw is still to come

    JellyGroup group;
    LoudnessFollower follower;
    double snowOffset = 0.0; // [0, snowPeriod())
    int32_t beatCount = 0;   // beats heard so far
    // Indexed by depth layer 1 to 3: the first bell of the layer and how many it holds.
    int32_t layerFirst[4] = {};
    int32_t layerCount[4] = {};
    // Staging copies of the tentacle points and arm ribbons, the size of their buffers.
    std::vector<float> tentacleVertices;
    std::vector<float> armVertices;
};

// The snow's start offset for a seed: 0 for seed 0, else 1024 times the seed's first draw.
double jellySnowStart(uint32_t seed);

} // namespace zq
