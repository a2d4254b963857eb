#pragma once
// "linkedrings": four nested glass shells, each woven of luminous linked fibres, turning through
// rotations of four-dimensional space over a floor of flow lines, with specks drifting through
// the picture. The processor keeps the angles and phases (advanced here each step) and a fixed
// field of specks; the shapes, the light and the glass are computed by the shaders of this
// folder from the block of RingsUniforms.h.
//
// Constructed and made on a scene-making thread; stepped, encoded, drawn and destroyed on the
// main thread.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/Pipeline.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/linkedrings/RingsUniforms.h"

#include <array>
#include <cstdint>
#include <memory>

namespace orv {
class FramePasses;
class PassScope;
}

namespace zq {

// The sound followers of the rings.
struct RingsHearing {
    bool started = false;
    double loudFast = 0.0;
    double loudSlow = 0.0;
    double beatLevel = 0.0;
    // Each band's level in decibels with the floor and ceiling that chase it.
    RangeTracker band[4];
};

struct RingsSpeck {
    float x, y, z, w;
};
static_assert(sizeof(RingsSpeck) == 16);

// The speck of that index: x and y in [-1, 1), a depth z whose layer 1024 / (z + 2) is a whole
// number from 32 to 292, and a brightness w from 0.3 to 1.
RingsSpeck ringsSpeck(uint32_t index);

// The drawing's scale against the 1080 x 720 reference: min(w / 1080, h / 720), 1 with a zero side.
double ringsScale(double width, double height);

// The span the specks' drift wraps in: a whole number of 1024s for each reference height the
// picture holds, at least one.
double ringsDriftSpan(double width, double height);

// How many of the specks a picture of that size shows: as many more than 1,300 as the picture holds
// reference frames (1280 x 720 at its scale), at most all of them.
double ringsSpeckCount(double width, double height);

class RingsScene final : public Scene {
public:
    enum Row : size_t { Pace, Light, Inner, Second, Third, Outer, Floor, Bars, Drift, Tilt };
    static constexpr uint32_t kSpecks = 2800;
    // Instances and vertices of the light pass's draws.
    static constexpr uint32_t kFloorQuads = 48378;
    static constexpr uint32_t kShellVertices = 69120;
    static constexpr uint32_t kFibreVertices = 482;
    static constexpr uint32_t kFibres = 156;

    RingsScene();
    ~RingsScene() override;

    bool make(const orv::EffectSetup& setup) override;
    void encode(const orv::FrameEncoder& frame) override;
    void drawFinal(const orv::FinalDraw& draw) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // The whole block for a picture of that size drawn into a target of that size.
    void fillUniforms(RingsUniforms& out, float pictureWidth, float pictureHeight, float targetWidth,
                      float targetHeight) const;

    // Each off-screen target kept while its size holds, else made anew; true when all eight exist.
    bool makeTargets(uint32_t width, uint32_t height);

    orv::RenderDevice* device = nullptr;
    std::shared_ptr<orv::Pipeline> linePipeline;
    std::shared_ptr<orv::Pipeline> skinPipeline;
    std::shared_ptr<orv::Pipeline> speckPipeline;
    std::shared_ptr<orv::Pipeline> floorPipeline;
    std::shared_ptr<orv::Pipeline> solidPipeline;
    std::shared_ptr<orv::Pipeline> columnPipeline;
    std::shared_ptr<orv::Pipeline> gapPipeline;
    std::shared_ptr<orv::Pipeline> downPipeline;
    std::shared_ptr<orv::Pipeline> blurPipeline;
    std::shared_ptr<orv::Pipeline> picturePipeline;
    std::shared_ptr<orv::DepthState> depthTest;
    std::shared_ptr<orv::Buffer> specks;
    std::shared_ptr<orv::RenderTarget> lightTarget;
    std::shared_ptr<orv::RenderTarget> solidTarget;
    std::shared_ptr<orv::RenderTarget> columnTarget;
    std::shared_ptr<orv::RenderTarget> rowTarget;
    std::shared_ptr<orv::RenderTarget> halfTarget;
    std::shared_ptr<orv::RenderTarget> halfSpare;
    std::shared_ptr<orv::RenderTarget> eighthTarget;
    std::shared_ptr<orv::RenderTarget> eighthSpare;
    uint32_t targetsWidth = 0;
    uint32_t targetsHeight = 0;
    // Set once this frame's passes were issued; the final draw draws only then, and clears it.
    bool encoded = false;

    // Per ring, innermost first: the direction of its tilt into the fourth dimension [0, 2pi), the
    // phase of its light [0, pi) and its turn in the plane of the third and fourth axes [0, 2pi).
    std::array<double, 4> spin{0.3, 2.0, 3.9, 5.2};
    std::array<double, 4> lightPhase{};
    std::array<double, 4> turn{};
    double floorAngle = 0.0; // [0, 2pi)
    double barsPhase = 0.0;  // [0, 1)
    double drift = 0.0;      // [0, the drift span)
    RingsHearing hearing;

private:
    // A pass into `target` cleared to transparent black, with the depth state, no culling and the
    // block for a picture of w x h drawn at the target's size; empty when the door refused it.
    std::unique_ptr<orv::PassScope> beginGeometryPass(orv::FramePasses& passes, const char* label,
                                                      orv::RenderTarget& target, uint32_t w, uint32_t h);
    bool encodeLight(orv::FramePasses& passes, uint32_t width, uint32_t height);
    bool encodeSolid(orv::FramePasses& passes, uint32_t width, uint32_t height);
    void encodeGlass(orv::FramePasses& passes);
};

} // namespace zq
