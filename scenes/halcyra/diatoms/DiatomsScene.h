#pragma once
// "diatoms": glass diatoms and colonies drifting towards the viewer and across the view through
// drifting snow, tumbling and shimmering in the colours of thin silica films, with a soft glow.
// The scene holds its parameters, its seeding, the hearing of a spectrum and the step that drives
// the world (DiatomsScene.cpp), and its graphics (DiatomsDrawing.cpp): each frame it draws the
// cards of the visible diatoms and the snow into a target of at most 2560 x 1440 pixels, runs the
// glow over it and lays both over the deep water in the place's scene pass. Constructed and made
// on a scene-making thread, then stepped and drawn on the main thread only.

#include "scenes/framework/Glow.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/diatoms/DiatomWorld.h"

#include <array>
#include <memory>
#include <vector>

namespace orv {
class Buffer;
class DynamicBuffer;
class Pipeline;
class RenderDevice;
class RenderTarget;
class Texture;
} // namespace orv

namespace zq {

// The seed-0 state of the diatoms' generator; the snow's is it XOR 0x5eed.
inline constexpr uint64_t kDiatomsStartState = 219836581;

// A shape's outline is a round valve, a superformula or a pennate profile.
inline constexpr size_t kDiatomOutlineClasses = 3;

// The bytes of the per-frame buffers: 600 shape records, 16,000 cards and the 1,100 snow motes.
inline constexpr size_t kDiatomShapeBytes = kMaxDiatomShapes * sizeof(DiatomShape);
inline constexpr size_t kDiatomInstanceBytes = kMaxDiatomInstances * sizeof(DiatomInstance);
inline constexpr size_t kDiatomSnowBytes = DiatomWorld::kSnowMotes * sizeof(SnowMote);

// What the final draw's shader reads: the picture's size, the exposure, the strengths of the near
// and the wide glow (0 without glow), and the water's colour at the top and at the bottom.
struct DiatomsFinishBlock {
    float width = 0.0f;
    float height = 0.0f;
    float exposure = 1.15f;
    float glowNear = 0.0f;
    float glowWide = 0.0f;
    float waterTop[3] = {0.0006f, 0.0016f, 0.0034f};
    float waterBottom[4] = {0.0f, 0.0002f, 0.0006f, 0.0f};
};
static_assert(sizeof(DiatomsFinishBlock) == 48);

class DiatomsScene : public Scene {
public:
    enum Row : size_t { Pace, Drift, Count, Shimmer, Sway };

    DiatomsScene();
    ~DiatomsScene() override;

    // A fresh world on the seed's state; the next advance populates it.
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    // What the world's step receives: the drift, and each band's shimmer and sway.
    DiatomModulation modulation() const;

    // Seeds the start, then asks the device for the pipelines, the glow, the colour table and
    // the three per-frame buffers; false when any of them did not come. Scene-making thread.
    bool make(const orv::EffectSetup& setup) override;
    // Keeps the target when it is already width x height, else makes it again; false when it did
    // not come.
    bool ensureTarget(uint32_t width, uint32_t height);
    // This frame's pass of cards and snow, the glow over it, and the target the final draw reads.
    void encode(const orv::FrameEncoder& frame) override;
    // The water, the diatoms and their glow, into the place's scene pass; nothing unless this
    // frame's encode named what it reads.
    void drawFinal(const orv::FinalDraw& draw) override;
    DiatomsFinishBlock finishBlock(float width, float height) const;

    DiatomWorld world;
    BandFollower follower;
    float shimmerOffsets[8] = {}; // -1 .. 1
    float swayOffsets[4] = {};
    float shimmerTargets[8] = {};
    float swayTargets[4] = {};
    bool heard = false; // hear ran since the last advance

    orv::RenderDevice* device = nullptr; // not owned
    // The whole cards' pipelines, one for each outline class: a round valve, a superformula and a
    // pennate valve. Each draws every card, leaving out those of the other classes.
    std::array<std::shared_ptr<orv::Pipeline>, kDiatomOutlineClasses> cardPipelines;
    std::shared_ptr<orv::Pipeline> snowPipeline;
    // The cards' slices, drawn by shaders of their own that work out only the girdle, again one for
    // each outline class.
    std::array<std::shared_ptr<orv::Pipeline>, kDiatomOutlineClasses> slicePipelines;
    std::shared_ptr<orv::Pipeline> finishPipeline;
    // The finish for a picture of the size the diatoms were drawn at, which reads them unfiltered.
    std::shared_ptr<orv::Pipeline> finishAtSizePipeline;
    std::shared_ptr<orv::Buffer> colours;
    // The same table as a picture one row high, which the card shader reads filtered: one filtered
    // read a pixel costs the software graphics far less than two reads of the buffer.
    std::shared_ptr<orv::Texture> colourPicture;
    std::shared_ptr<orv::DynamicBuffer> shapeBuffer;
    std::shared_ptr<orv::DynamicBuffer> instanceBuffer;
    std::shared_ptr<orv::DynamicBuffer> snowBuffer;
    std::shared_ptr<orv::RenderTarget> target;
    Glow glow;
    bool glowMade = false; // the glow was encoded this frame
    // This frame's encode named the target for the final draw; the final draw samples nothing the
    // frame's scene pass did not declare.
    bool encoded = false;
    std::vector<DiatomShape> shapes;
    std::vector<DiatomInstance> instances;
};

} // namespace zq
