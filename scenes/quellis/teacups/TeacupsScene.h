#pragma once
// "teacups": an endless zoom into a turning teacup ride whose every cup carries a smaller copy of
// the whole ride, each nesting in its own hue, over a soft sky. The ride's one model is made into
// five levels of detail when the scene is made; each frame the nested rides in view are walked,
// every bin of every ride draws the level its size on the screen calls for (two levels cross-faded
// by a dither near a threshold) through the shared figure path, and one fragment shader paints the
// sky behind them. Made on a scene-making thread; stepped, encoded and drawn on the main thread.

#include "render/Pipeline.h"
#include "render/Texture.h"
#include "scenes/framework/Scene.h"
#include "scenes/quellis/figures/FigurePath.h"
#include "scenes/quellis/teacups/TeacupLevels.h"
#include "scenes/quellis/teacups/TeacupRides.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zq {

// The sky's block (64 bytes); the figures' block carries a copy, so the figures fade into the
// very sky that is behind them.
struct TeacupsSky {
    float horizon[3] = {0.96f, 0.88f, 0.8f}; // the warm light low down
    float zero12 = 0.0f;
    float zenith[3] = {};                     // the cool blue overhead, drifting
    float zero28[3] = {};
    float glow = 0.9f;
    float zero44 = 0.0f;
    float width = 0.0f; // the picture, in pixels
    float height = 0.0f;
    float swirl = 0.0f; // how far the clouds have turned
    float wisps = 0.03f;
};
static_assert(sizeof(TeacupsSky) == 64);

// The figures' block: the figure path's view with the teacups' own values, then the sky.
struct TeacupsView {
    FigureView figure;
    TeacupsSky sky;
    float fogNear = 6.0f;
    float fogFar = 14.0f;
    uint32_t zero280[2] = {};
};
static_assert(sizeof(TeacupsView) == 288);

// The limits of one frame.
inline constexpr uint32_t kMostTeacupPatches = 1'500'000;
inline constexpr uint32_t kMostTeacupRecords = kMostRides * 7 * 2;

class TeacupsScene final : public Scene {
public:
    enum Row : size_t { Speed, Spin, Whirl, Tilt, Drift, Tint };

    TeacupsScene();
    ~TeacupsScene() override;

    bool make(const orv::EffectSetup& setup) override;
    void encode(const orv::FrameEncoder& frame) override;
    void drawFinal(const orv::FinalDraw& draw) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    TeacupsSky skyBlock(float width, float height) const;
    TeacupsView viewBlock(float width, float height) const;
    // The rides' instances and runs into the path, until the patches would pass the limit.
    void listRides();

    std::shared_ptr<orv::Pipeline> skyPipeline;
    FigurePath path; // the figure pipeline, the kernel, the buffers and the frame's lists
    std::shared_ptr<orv::Texture> picture;
    TeacupsLayout layout;
    TeacupRuns levels{};
    std::vector<TeacupRide> rides;
    std::vector<TeacupWalkNode> walkQueue; // the walk's working list, kept between frames
    TeacupCamera camera;
    TeacupsView view; // this frame's, as encode gave it to the kernel

    double zoom = 0.0;  // [0, 64)
    double spin = 0.0;  // [0, 2π)
    double whirl = 0.0; // [0, 2π)
    double drift = 0.0; // [0, 1)
    float loudness = 0.0f;
};

} // namespace zq
