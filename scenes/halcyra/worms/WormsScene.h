#pragma once
// "worms": an endless field of glass worms along a curving path that the eye travels for ever.
// The scene holds its parameters, its seeding, the step that drives the field and the reaction to
// sound (WormsScene.cpp), and its graphics (WormsDrawing.cpp): each frame it draws the motes and
// the glass worms into a target of at most 2560 x 1440 pixels, the worms' lights into a target of a
// quarter of that, runs the glow over the first, and combines all of them with the water in the
// place's scene pass. Constructed and made on a scene-making thread, then stepped and drawn on the
// main thread only.

#include "render/PixelSize.h"
#include "scenes/framework/Glow.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/worms/WormField.h"

#include <array>
#include <memory>
#include <vector>

namespace orv {
class Buffer;
class DynamicBuffer;
class Pipeline;
class RenderDevice;
class RenderTarget;
} // namespace orv

namespace zq {

inline constexpr std::array<SceneParameter, 7> kWormsParameters{{
    {"pace", 0.2f, 1.6f, 1.0f, 3.0f, 0.3f},
    {"speed", 0.1f, 1.0f, 0.6f, 2.5f, 0.2f},
    {"swim", 0.0f, 1.0f, 0.5f, 1.5f, 0.5f},
    {"bend", 0.0f, 1.0f, 0.5f, 2.0f, 0.4f},
    {"twist", -0.4f, 0.4f, 0.0f, 2.0f, 0.3f},
    {"pulse", 0.3f, 2.5f, 1.0f, 4.0f, 0.3f},
    {"count", 30.0f, 160.0f, 110.0f, 4.0f, 8.0f},
}};

// The bytes of the per-frame buffers: what 320 worms and 2,400 motes can need at most.
inline constexpr size_t kWormInstanceBytes = WormField::kMaxWorms * sizeof(WormInstance);
inline constexpr size_t kWormPointBytes = WormField::kMaxWorms * kWormBodyPoints * sizeof(WormPoint);
inline constexpr size_t kWormSpriteBytes = WormField::kMaxWorms * kWormSpritesEach * sizeof(WormSprite);
inline constexpr size_t kWormMoteBytes = kWormMotes * sizeof(WormSprite);

// What the final draw's shader reads: the picture's size, the exposure, the weights of the near and
// the wide glow (0 without glow), the spread of the six shafts of light from above and the slow
// angle that sways them, and each shaft's rate, angle and level.
struct WormsFinishBlock {
    float width = 0.0f;
    float height = 0.0f;
    float exposure = 1.5f;
    float glowNear = 0.0f;
    float glowWide = 0.0f;
    float spread = 1.57f;
    float slowAngle = 0.0f;
    float unused = 0.0f;
    float lightRates[6] = {};
    float lightAngles[6] = {};
    float lightLevels[6] = {};
};
static_assert(sizeof(WormsFinishBlock) == 104);

// The size the worms are simulated and drawn at: the drawing size with each side at least 1,
// scaled down to at most 3,686,400 pixels keeping its shape.
orv::PixelSize wormViewSize(orv::PixelSize drawing);

class WormsScene : public Scene {
public:
    enum Row : size_t { Pace, Speed, Swim, Bend, Twist, Pulse, Count };

    WormsScene();

    // Throws the field away for one on the seed's generators; the next advance fills it again.
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // Seeds the start, then asks the device for the three pipelines, the glow, the colour table and
    // the four per-frame buffers; false when any of them did not come. Scene-making thread.
    bool make(const orv::EffectSetup& setup) override;
    // This frame's passes: the worms, their soft lights and the glow, and the targets the final
    // draw reads. Main thread.
    void encode(const orv::FrameEncoder& frame) override;
    // The water, the worms, their lights and glow, into the place's scene pass; nothing unless this
    // frame's encode named what it reads. Main thread.
    void drawFinal(const orv::FinalDraw& draw) override;
    // Keeps the two targets when the scene target is already width x height, else makes both
    // again; false (and the scene target dropped, so the next frame tries again) when one did not
    // come.
    bool makeTargets(uint32_t width, uint32_t height);
    // The finish block for a picture of that size.
    WormsFinishBlock finishBlock(float width, float height) const;
    // What the field's step receives.
    WormLevels wormLevels() const;

    WormField field;
    BandFollower hearing;
    float levels[4] = {};       // the colour groups' swim offsets, -1 .. 1
    float levelTargets[4] = {};
    float slowWide = 0.5f;      // a slow follower of the highest wide band
    bool heard = false;         // hear ran since the last advance
    double phase = 0.0;         // the worms' wave phase, 0 .. 6
    float lightRates[6] = {};   // 0.6 .. 1.6
    float lightAngles[6] = {};  // radians
    float lightLevels[6] = {};  // 0.4 .. 1

    orv::RenderDevice* device = nullptr; // not owned
    std::shared_ptr<orv::Pipeline> wormPipeline;
    std::shared_ptr<orv::Pipeline> spritePipeline;
    std::shared_ptr<orv::Pipeline> finishPipeline;
    std::shared_ptr<orv::Buffer> colourTable;
    std::shared_ptr<orv::DynamicBuffer> instanceBuffer;
    std::shared_ptr<orv::DynamicBuffer> pointBuffer;
    std::shared_ptr<orv::DynamicBuffer> spriteBuffer;
    std::shared_ptr<orv::DynamicBuffer> moteBuffer;
    std::shared_ptr<orv::RenderTarget> sceneTarget;
    std::shared_ptr<orv::RenderTarget> quarterTarget;
    Glow glow;
    bool glowDrawn = false; // the glow was made this frame
    // This frame's encode named the targets the final draw reads; the final draw samples nothing
    // the frame's scene pass did not declare.
    bool encoded = false;
    WormFrameLists lists;
    std::vector<WormSprite> motes; // the far motes, then the near ones

private:
    // The pass of the motes and the worms; false when the door refused it.
    bool drawWorms(orv::FramePasses& door, bool pointsOk, bool motesOk);
    void drawSoftLights(orv::FramePasses& door, bool spritesOk);
};

} // namespace zq
