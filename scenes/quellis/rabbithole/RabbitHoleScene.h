#pragma once
// "rabbithole": a fall down a circular shaft, the eye circling its axis and looking down, while up
// to fourteen objects of eight kinds rise past. The motion, the camera and the objects' placing
// live here; the picture is one fragment shader over the whole frame that reads the block and the
// three pictures. Made on a scene-making thread, then stepped and drawn on the main thread.

#include "render/Pipeline.h"
#include "render/Texture.h"
#include "scenes/framework/Maths.h"
#include "scenes/framework/Scene.h"
#include "scenes/halcyra/shared/ScreenTiles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zq {

// What a frame's spectrum says in a few numbers.
struct SpectrumSummary {
    bool present = false;
    float tilt = 0.5f;
    float upperMean = 0.0f;
    float mean = 0.0f;
    std::array<float, 4> quarters{};
};

// Bins below 0 count as 0, as do bins that are not finite.
SpectrumSummary summarizeSpectrum(std::span<const float> bins);

// Six glows along the spectrum's tilt and four band levels, each easing toward what is heard and
// dying away in silence.
struct SoundFollower {
    float tilt = 0.5f;
    float tiltLow = 0.0f;
    float tiltHigh = 0.0f;
    float peak = 0.0f;
    float loudness = 0.0f;
    std::array<float, 6> glows{};
    std::array<float, 4> bands{};
    std::array<float, 4> bandPeaks{};

    void update(const SpectrumSummary& summary, float dt);
};

struct RabbitHoleCamera {
    Vec3 eye;
    Vec3 forward;
    Vec3 right;
    Vec3 up;
};

struct FallingObject {
    int32_t number = 0; // 0 to 59
    int32_t kind = 0;   // 0 to 7
    float distance = 0.0f;
    Vec3 position;
    std::array<Vec3, 3> basis;
    std::array<float, 3> params{};
    float fade = 0.0f;
};

// One object in the block.
struct RabbitHoleObject {
    float kind;
    float seed; // 37 × number + 11
    float fade;
    float one;
    float position[3];
    float param0;
    float row0[3];
    float param1;
    float row1[3];
    float param2;
    float row2[3];
    float zero;
};
static_assert(sizeof(RabbitHoleObject) == 80);

struct RabbitHoleUniforms {
    float width;
    float height;
    float eye[3];
    float focal; // 0.6249
    float forward[3];
    float right[3];
    float up[3];
    float drift;
    float shaftLength; // 50
    float count;
    float glows[6];
    float glint;
    float bands[4];
    float zero;
    RabbitHoleObject objects[14];
};
static_assert(sizeof(RabbitHoleUniforms) == 1240);

// What every pixel reads of the frame, worked out once on the processor from the block: reading
// the buffer is dear where every pixel reads it, so these come in three loads of four.
struct RabbitHoleView {
    float forward[3];
    float pixel; // a pixel's angle: twice the focal value over the picture's height
    float eye[3];
    float reach; // how far down the light carries
    float half[2]; // half the picture's width and height, in pixels
    float glow;    // the sum of the sound's glows
    float glint;
};
static_assert(sizeof(RabbitHoleView) == 48);

// One object as the shader reads it, in three loads of four: where it lies from the eye, with its
// kind, number and fade in one word; the first two rows of its frame; and the cosines and sines of
// the turns its kind makes of the frame (a book's covers and loose page about its spine, the
// three rings' turns about their axes; none for the other kinds). Rows, cosines and sines are
// pairs of 16-bit signed fractions, the first in the low half.
struct RabbitHolePlaced {
    float toObject[3];
    uint32_t look; // kind | number << 3 | fade in 65535ths << 16
    uint32_t rows[3]; // row 0 x and y, row 0 z and row 1 x, row 1 y and z
    uint32_t unused0;
    uint32_t turns[3]; // cosine and sine of each turn
    uint32_t unused1;
};
static_assert(sizeof(RabbitHolePlaced) == 48);

// The bytes the shader reads: the block, the tiles each object's bounding ball may cover, the view
// and the objects placed, in the block's order.
struct RabbitHoleFrame {
    RabbitHoleUniforms block;
    ScreenTiles tiles;
    RabbitHoleView view;
    RabbitHolePlaced placed[14];
};

class RabbitHoleScene final : public Scene {
public:
    enum Row : size_t { Speed, Spin, Tumble, Sway, Drift, Down };
    static constexpr int kMostObjects = 14;

    RabbitHoleScene();
    ~RabbitHoleScene() override;

    bool make(const orv::EffectSetup& setup) override;
    void drawFinal(const orv::FinalDraw& draw) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    RabbitHoleCamera camera() const;
    // Nearest first.
    std::vector<FallingObject> gatherObjects() const;
    RabbitHoleUniforms fillUniforms(float width, float height) const;
    // What the shader reads: the block, then the tiles each object's bounding ball may cover, the
    // view and the objects placed.
    RabbitHoleFrame frame(float width, float height) const;

    std::shared_ptr<orv::Pipeline> pipeline;
    std::shared_ptr<orv::Texture> label;
    std::shared_ptr<orv::Texture> dial;
    std::shared_ptr<orv::Texture> tags;

    double depth = 0.0;        // [0, 112)
    double spinAngle = 4.3633; // [0, 2π)
    double fall = 0.0;         // [0, 120)
    double tumblePhase = 0.0;
    double wobblePhase = 0.0;
    std::array<double, 6> kindPhases{};
    double glintPhase = 0.0;
    double swayPhaseA = 0.0; // [0, 2π)
    double swayPhaseB = 0.0; // [0, 2π)
    double driftPhase = 0.0;

    SoundFollower follower;
    SpectrumSummary summary;
    float hearingLevel = 0.0f;
};

} // namespace zq
