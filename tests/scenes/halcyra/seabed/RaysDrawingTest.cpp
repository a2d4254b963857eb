// The seabed scene's graphics through a recording device and door: what make asks for and when it
// fails, the bake passes, the eight passes of a frame with their blocks, what each refusal leaves
// out, and the final draw.
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/seabed/SeabedGround.h"

#include "render/RenderPipelineDescription.h"
#include "render/RenderTarget.h"
#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::RaysScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::askedLabels;
using zq::test::names;
using zq::test::nth;
using orv::PixelFormat;

constexpr const char* kBake = "Halcyra: the seabed's heights worked out";
// After each bake, the highest ground of its blocks and regions worked out and kept beside the heights.
const std::vector<std::string> kHighest = {"Halcyra: the seabed's highest blocks", "Halcyra: the seabed's highest regions",
                                           "Halcyra: the seabed's heights set aside",
                                           "Halcyra: the seabed's highest ground kept"};
constexpr size_t kBakePasses = 5; // the bake and the four above
// The eight passes, with the coarse trace the full trace starts from before the second.
const std::vector<std::string> kPasses = {
    "Halcyra: the rays and the crabs",        "Halcyra: the seabed traced coarsely",
    "Halcyra: the seabed traced",             "Halcyra: the rays' shadows",
    "Halcyra: the rays' shadows, across",     "Halcyra: the rays' shadows, down",
    "Halcyra: the lines over the seabed",     "Halcyra: the seabed inked"};

// Made from the fixed start: no run-ahead of a random seed. Both windows' squares are all baked on
// the first frame, where a frame bakes only a few of them, so that the first frame draws (the few a
// frame: AWholeTargetIsBakedOverTheFirstFrames).
struct Made : zq::test::MadeScene<RaysScene> {
    explicit Made(bool wholeFirst = true) : MadeScene(zq::test::Start::Fixed)
    {
        if (wholeFirst)
            scene.squaresAFrame = scene.unseenSquaresAFrame = 64;
    }

    // One step at that size, the encode, and the frame's end.
    void frame(RecordingDoor& door, orv::PixelSize size = {1280, 720})
    {
        MadeScene::frame(door, size);
        door.runDone();
    }

    std::vector<ScopeCall> finalDraw(orv::PixelSize size = {1280, 720}) { return MadeScene::finalDraw(size); }
    static std::vector<ScopeCall> finalDrawOf(RaysScene& scene, orv::PixelSize size = {1280, 720})
    {
        return MadeScene::finalDrawOf(scene, size);
    }
};

const RecordedPass* passNamed(const RecordingDoor& door, const std::string& label)
{
    for (const RecordedPass& pass : door.passes)
        if (pass.description.name == label)
            return &pass;
    return nullptr;
}

template <typename T>
std::vector<uint8_t> bytesOf(const T& value)
{
    std::vector<uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(float));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(RaysDrawing, MakeAsksForPipelinesDepthGlowBuffersAndFixedTargets)
{
    Made m;
    ASSERT_TRUE(m.made);
    struct Wanted {
        const char* vertex;
        const char* fragment;
        std::vector<PixelFormat> colours;
        bool depth;
        orv::BlendMode blending;
    };
    constexpr PixelFormat F32 = PixelFormat::RGBA32Float;
    const Wanted wanted[13] = {
        {"xkSeabedBakeVertex", "xkSeabedBakeFragment", {F32}, false, orv::BlendMode::None},
        {"xkRaysCornerVertex", "xkRaysCornerFragment", {F32}, true, orv::BlendMode::None},
        {"xkSeabedCornersVertex", "xkSeabedTraceFragment", {F32}, true, orv::BlendMode::None},
        {"xkRaysShadowVertex", "xkRaysShadowFragment", {PixelFormat::R16Float}, false, orv::BlendMode::None},
        {"xkRaysShadowBlurCornersVertex", "xkRaysShadowBlurFragment", {PixelFormat::R16Float}, false,
         orv::BlendMode::None},
        {"xkRaysLineVertex", "xkRaysLineFragment", {PixelFormat::RGBA16Float}, false, orv::BlendMode::Minimum},
        {"xkKelpLineVertex", "xkRaysLineFragment", {PixelFormat::RGBA16Float}, false, orv::BlendMode::Minimum},
        // The outer side of the rays' outlines, into the lines' alpha.
        {"xkRaysRimVertex", "xkRaysRimFragment", {PixelFormat::RGBA16Float}, false, orv::BlendMode::Minimum},
        {"xkSeabedCornersVertex", "xkSeabedInkFragment", {PixelFormat::RGBA16Float}, false, orv::BlendMode::None},
        {"zqFullscreenVertex", "xkSeabedHighestFragment", {PixelFormat::R32Float}, false, orv::BlendMode::None},
        {"zqFullscreenVertex", "xkSeabedHeightsAsideFragment", {F32}, false, orv::BlendMode::None},
        {"zqFullscreenVertex", "xkSeabedHighestKeptFragment", {F32}, false, orv::BlendMode::None},
        {"xkSeabedCornersVertex", "xkSeabedStartFragment", {PixelFormat::R32Float}, false, orv::BlendMode::None},
    };
    ASSERT_EQ(m.device.described.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        const orv::RenderPipelineDescription& d = m.device.described[i];
        SCOPED_TRACE(d.fragmentFunction);
        EXPECT_EQ(d.vertexFunction, wanted[i].vertex);
        EXPECT_EQ(d.fragmentFunction, wanted[i].fragment);
        EXPECT_EQ(d.colorFormats, wanted[i].colours);
        EXPECT_EQ(d.hasDepth, wanted[i].depth);
        if (d.hasDepth) {
            EXPECT_EQ(d.depthFormat, PixelFormat::Depth32Float);
        }
        EXPECT_EQ(d.blending, wanted[i].blending);
        EXPECT_EQ(d.samples, 1u);
    }

    // The finish and the snow (added over the picture), then the glow's two, then the three that
    // keep the highest ground and the coarse trace.
    ASSERT_EQ(m.device.pipelines.size(), 17u);
    const zq::test::PipelineRequest& finish = m.device.pipelines[9];
    const zq::test::PipelineRequest& snow = m.device.pipelines[10];
    EXPECT_EQ(finish.vertex, "xkSeabedFinishCornersVertex");
    EXPECT_EQ(finish.fragment, "xkSeabedFinishFragment");
    EXPECT_FALSE(finish.blend);
    EXPECT_EQ(snow.vertex, "xkSeabedSnowVertex");
    EXPECT_TRUE(snow.blend && snow.additive);
    EXPECT_EQ(m.device.pipelines[11].fragment, "xkGlowHalveFragment");

    const uint64_t capacities[7] = {142080, 48000, 393216, 262144, 11200, 256, 256};
    ASSERT_EQ(m.device.dynamicBuffers.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m.device.dynamicBuffers[i]->capacity(), capacities[i]) << i;
    ASSERT_EQ(m.device.targets.size(), 9u);
    const uint32_t sides[9] = {1024, 1024, 900, 900, 128, 16, 128, 16, 1024};
    constexpr PixelFormat R32 = PixelFormat::R32Float;
    const PixelFormat formats[9] = {PixelFormat::RGBA32Float, PixelFormat::RGBA32Float, PixelFormat::R16Float,
                                    PixelFormat::R16Float, R32, R32, R32, R32, PixelFormat::RGBA32Float};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.device.targets[i].width, sides[i]);
        EXPECT_EQ(m.device.targets[i].height, sides[i]);
        EXPECT_EQ(m.device.targets[i].format, formats[i]);
        EXPECT_EQ(m.device.targets[i].samples, 1u);
        EXPECT_FALSE(m.device.targets[i].kernelWrites || m.device.targets[i].tileOnly);
    }
}

TEST(RaysDrawing, MakeFailsWhenAnythingIsMissing)
{
    EXPECT_FALSE(RaysScene().make(orv::EffectSetup{}));
    struct Refusal {
        const char* what;
        void (*set)(RecordingDevice&, size_t);
        size_t count;
    };
    const Refusal refusals[] = {
        {"pipeline", [](RecordingDevice& d, size_t i) { d.pipelinesGiven = i; }, 16}, // ten, the glow's two, four
        {"depth state", [](RecordingDevice& d, size_t) { d.refuseDepthStates = true; }, 1},
        {"buffer", [](RecordingDevice& d, size_t i) { d.dynamicBuffersGiven = i; }, 7},
        {"fixed target", [](RecordingDevice& d, size_t i) { d.targetsGiven = i; }, 9},
    };
    for (const Refusal& r : refusals)
        for (size_t i = 0; i < r.count; ++i) {
            Made m;
            r.set(m.device, i);
            EXPECT_FALSE(m.make()) << r.what << " " << i;
        }
}

TEST(RaysDrawing, AFrameBakesThenDrawsEightPassesAndTheGlow)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor door;
    m.frame(door);
    RaysScene& s = m.scene;

    // Both windows baked whole on the first frame, then the eight passes, then the glow's seven.
    std::vector<std::string> wanted;
    for (int k = 0; k < 2; ++k) {
        wanted.push_back(kBake);
        wanted.insert(wanted.end(), kHighest.begin(), kHighest.end());
    }
    const size_t first = wanted.size();
    wanted.insert(wanted.end(), kPasses.begin(), kPasses.end());
    std::vector<std::string> got = askedLabels(door);
    ASSERT_EQ(got.size(), wanted.size() + 7);
    got.resize(wanted.size());
    EXPECT_EQ(got, wanted);
    for (const RecordedPass& pass : door.passes)
        EXPECT_TRUE(pass.released);

    // The bakes: cleared (nothing in the target yet), the whole target, the window's block.
    const zq::BakeWindow* windows[2] = {&s.fineWindow, &s.coarseWindow};
    orv::RenderTarget* heights[2] = {s.fineHeights.get(), s.coarseHeights.get()};
    const orv::Buffer* rects[2] = {s.fineRectBuffer.get(), s.coarseRectBuffer.get()};
    orv::RenderTarget* blocks[2] = {s.fineBlocks.get(), s.coarseBlocks.get()};
    orv::RenderTarget* regions[2] = {s.fineRegions.get(), s.coarseRegions.get()};
    for (int k = 0; k < 2; ++k) {
        const RecordedPass& bake = door.passes[k * kBakePasses];
        ASSERT_EQ(bake.description.colorAttachments.size(), 1u);
        EXPECT_EQ(bake.description.colorAttachments[0].target, heights[k]);
        EXPECT_EQ(bake.description.colorAttachments[0].load, orv::LoadAction::clear);
        EXPECT_TRUE(bake.description.reads.empty());
        EXPECT_EQ(names(bake.calls), (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms",
                                                               "setVertexBuffer", "drawTrianglesInstanced"}));
        EXPECT_EQ(bake.calls[0].object, s.bakePipeline.get());
        // The window, then the noise's permutation as 32-bit integers.
        std::vector<uint8_t> block = floats({float(windows[k]->originX), float(windows[k]->originZ),
                                             float(windows[k]->cell), 1024.0f});
        for (uint8_t entry : zq::seabedPermutation) {
            const int32_t word = entry;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
            block.insert(block.end(), bytes, bytes + 4);
        }
        EXPECT_EQ(bake.calls[2].bytes, block);
        EXPECT_EQ(bake.calls[3].object, rects[k]);
        EXPECT_EQ(bake.calls[3].number, 1u);
        EXPECT_EQ(bake.calls[4].counts, (std::vector<uint32_t>{6, 0, 1, 0}));

        // Blocks from the heights, regions from the blocks; the heights set aside and written back whole
        // with both.
        const RecordedPass* highest = &door.passes[k * kBakePasses + 1];
        EXPECT_EQ(highest[0].description.colorAttachments[0].target, blocks[k]);
        EXPECT_EQ(highest[0].description.reads, (std::vector<orv::RenderTarget*>{heights[k]}));
        EXPECT_EQ(nth(highest[0].calls, "setUniforms")->bytes, floats({1024.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(highest[1].description.colorAttachments[0].target, regions[k]);
        EXPECT_EQ(highest[1].description.reads, (std::vector<orv::RenderTarget*>{blocks[k]}));
        EXPECT_EQ(nth(highest[1].calls, "setUniforms")->bytes, floats({128.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(nth(highest[1].calls, "setPipeline")->object, s.highestPipeline.get());
        EXPECT_EQ(highest[2].description.colorAttachments[0].target, s.heightsAside.get());
        EXPECT_EQ(highest[2].description.reads, (std::vector<orv::RenderTarget*>{heights[k]}));
        EXPECT_EQ(nth(highest[2].calls, "setPipeline")->object, s.asidePipeline.get());
        EXPECT_EQ(highest[3].description.colorAttachments[0].target, heights[k]);
        EXPECT_EQ(highest[3].description.reads,
                  (std::vector<orv::RenderTarget*>{s.heightsAside.get(), blocks[k], regions[k]}));
        EXPECT_EQ(nth(highest[3].calls, "setPipeline")->object, s.highestKeptPipeline.get());
        EXPECT_EQ(names(highest[3].calls), (std::vector<std::string>{"setPipeline", "setCullMode", "setTexture",
                                                                     "setTexture", "setTexture",
                                                                     "drawFullscreenTriangle"}));
    }
    EXPECT_EQ(std::vector<uint8_t>(m.device.dynamicBuffers[5]->latest),
              floats({0.0f, 0.0f, 1024.0f, 1024.0f}));

    // The 112-byte block, worked out here from the camera and the windows.
    const zq::Vec3d E = s.school.eye, A = s.school.target, mean = s.school.meanPosition();
    zq::Vec3d F{A.x - E.x, A.y - E.y, A.z - E.z};
    const double fl = std::sqrt(F.x * F.x + F.y * F.y + F.z * F.z);
    F = {F.x / fl, F.y / fl, F.z / fl};
    const double rk = 1.0 / std::sqrt(F.z * F.z + F.x * F.x);
    const zq::Vec3d R{-F.z * rk, 0.0, F.x * rk};
    const zq::Vec3d V{R.y * F.z - R.z * F.y, R.z * F.x - R.x * F.z, R.x * F.y - R.y * F.x};
    const float block[28] = {1280.0f, 720.0f, float(std::sqrt(1280.0 * 720.0 * 16.0 / 9.0) * 1.1), 0.1f,
                             float(R.x), float(R.y), float(R.z), float(s.swayPhase),
                             float(V.x), float(V.y), float(V.z), 1.0f,
                             float(F.x), float(F.y), float(F.z), 2.0f,
                             float(E.x), float(E.y), float(E.z), 0.0f,
                             float(s.fineWindow.originX), float(s.fineWindow.originZ),
                             float(s.coarseWindow.originX), float(s.coarseWindow.originZ),
                             float(mean.x - 17.999999597668648 - 2.0 - E.x), float(mean.z - 17.999999597668648 - E.z),
                             0.0f, 0.0f};
    std::vector<uint8_t> expected(sizeof block);
    std::memcpy(expected.data(), block, sizeof block);
    const RecordedPass& bodies = door.passes[first];
    ASSERT_NE(nth(bodies.calls, "setUniforms"), nullptr);
    EXPECT_EQ(nth(bodies.calls, "setUniforms")->bytes, expected);
    EXPECT_EQ(bytesOf(s.uniforms(1280, 720)), expected);

    // Pass 1: the traced picture, not cleared (the trace writes every pixel no body covers), and
    // depth 1, both kept; the bodies with depth.
    ASSERT_EQ(bodies.description.colorAttachments.size(), 1u);
    EXPECT_EQ(bodies.description.colorAttachments[0].target, s.traceTarget.get());
    EXPECT_EQ(bodies.description.colorAttachments[0].load, orv::LoadAction::dontCare);
    EXPECT_EQ(bodies.description.colorAttachments[0].store, orv::StoreAction::store);
    EXPECT_EQ(bodies.description.depthTarget, s.traceDepth.get());
    EXPECT_EQ(bodies.description.depthLoad, orv::LoadAction::clear);
    EXPECT_EQ(bodies.description.depthStore, orv::StoreAction::store);
    EXPECT_EQ(bodies.description.depthClear, 1.0);
    EXPECT_EQ(names(bodies.calls), (std::vector<std::string>{"setDepthState", "setCullMode", "setPipeline",
                                                             "setUniforms", "setVertexBuffer", "drawTriangles"}));
    EXPECT_EQ(bodies.calls[0].object, s.depthTestWrite.get());
    EXPECT_EQ(s.bodyVertices.size(), size_t(zq::kBodyVertices));

    // The coarse trace, a texel for each tile of 4 x 4 working pixels (rounded up), from the heights.
    const RecordedPass& starts = door.passes[first + 1];
    ASSERT_NE(s.startTarget, nullptr);
    EXPECT_EQ(s.startTarget->size().width, 320u);
    EXPECT_EQ(s.startTarget->size().height, 180u);
    EXPECT_EQ(s.startTarget->size().format, PixelFormat::R32Float);
    EXPECT_EQ(starts.description.colorAttachments[0].target, s.startTarget.get());
    EXPECT_EQ(starts.description.reads, (std::vector<orv::RenderTarget*>{s.fineHeights.get(), s.coarseHeights.get()}));
    EXPECT_EQ(names(starts.calls), (std::vector<std::string>{"setCullMode", "setPipeline", "setUniforms", "setTexture",
                                                             "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(starts.calls[1].object, s.startPipeline.get());
    EXPECT_EQ(starts.calls[2].bytes, expected);

    // Pass 2 keeps both and reads the heights and the starts.
    const RecordedPass& seabed = door.passes[first + 2];
    ASSERT_EQ(seabed.description.colorAttachments.size(), 1u);
    EXPECT_EQ(seabed.description.colorAttachments[0].target, s.traceTarget.get());
    EXPECT_EQ(seabed.description.colorAttachments[0].load, orv::LoadAction::load);
    EXPECT_EQ(seabed.description.depthLoad, orv::LoadAction::load);
    EXPECT_EQ(seabed.description.depthStore, orv::StoreAction::dontCare);
    EXPECT_EQ(seabed.description.reads, (std::vector<orv::RenderTarget*>{s.fineHeights.get(), s.coarseHeights.get(),
                                                                         s.startTarget.get()}));
    EXPECT_EQ(names(seabed.calls),
              (std::vector<std::string>{"setDepthState", "setCullMode", "setPipeline", "setUniforms", "setTexture",
                                        "setTexture", "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(nth(seabed.calls, "setTexture", 2)->object, &s.startTarget->readView());

    // The shadows and their blur, across then down.
    const RecordedPass& shadows = door.passes[first + 3];
    EXPECT_EQ(shadows.description.colorAttachments[0].target, s.shadowTarget.get());
    EXPECT_EQ(shadows.description.colorAttachments[0].load, orv::LoadAction::clear);
    EXPECT_EQ(names(shadows.calls),
              (std::vector<std::string>{"setCullMode", "setPipeline", "setVertexBuffer", "drawTriangles"}));
    orv::RenderTarget* blurs[2][2] = {{s.shadowSpare.get(), s.shadowTarget.get()},
                                            {s.shadowTarget.get(), s.shadowSpare.get()}};
    for (int k = 0; k < 2; ++k) {
        const RecordedPass& blur = door.passes[first + 4 + k];
        EXPECT_EQ(blur.description.colorAttachments[0].target, blurs[k][0]);
        EXPECT_EQ(blur.description.colorAttachments[0].load, orv::LoadAction::dontCare);
        EXPECT_EQ(blur.description.reads, (std::vector<orv::RenderTarget*>{blurs[k][1]}));
        ASSERT_NE(nth(blur.calls, "setUniforms"), nullptr);
        EXPECT_EQ(nth(blur.calls, "setUniforms")->bytes, floats({k == 0 ? 1.0f : 0.0f, k == 0 ? 0.0f : 1.0f, 2.5f, 900.0f}));
    }

    // The lines, the kelp (29 quads a stalk) and the rays' outlines (40 segments a ray) over white.
    const RecordedPass& lines = door.passes[first + 6];
    EXPECT_EQ(lines.description.colorAttachments[0].clearColor, (std::array<double, 4>{1, 1, 1, 1}));
    EXPECT_EQ(lines.description.reads, (std::vector<orv::RenderTarget*>{s.traceTarget.get(), s.fineHeights.get(),
                                                                        s.coarseHeights.get()}));
    ASSERT_FALSE(s.kelpInstances.empty());
    EXPECT_EQ(nth(lines.calls, "drawTrianglesInstanced", 0)->counts,
              (std::vector<uint32_t>{6, 0, uint32_t(zq::kLineSegments), 0}));
    EXPECT_EQ(nth(lines.calls, "drawTrianglesInstanced", 1)->counts,
              (std::vector<uint32_t>{6, 0, uint32_t(29 * s.kelpInstances.size()), 0}));
    EXPECT_EQ(nth(lines.calls, "setVertexTexture", 0)->object, &s.fineHeights->readView());
    EXPECT_EQ(nth(lines.calls, "setPipeline", 1)->object, s.kelpPipeline.get());
    ASSERT_NE(nth(lines.calls, "setPipeline", 2), nullptr);
    EXPECT_EQ(nth(lines.calls, "setPipeline", 2)->object, s.rimPipeline.get());
    EXPECT_EQ(nth(lines.calls, "setVertexBuffer", 2)->object, s.bodyBuffer.get());
    EXPECT_EQ(nth(lines.calls, "setTexture", 2)->object, &s.traceTarget->readView());
    EXPECT_EQ(nth(lines.calls, "drawTrianglesInstanced", 2)->counts, (std::vector<uint32_t>{6, 0, 20 * 40, 0}));

    // The ink, then the glow and the reads: its half and eighth, then the inked picture.
    const RecordedPass& ink = door.passes[first + 7];
    EXPECT_EQ(ink.description.reads, (std::vector<orv::RenderTarget*>{s.traceTarget.get(), s.lineTarget.get(),
                                                                      s.shadowTarget.get()}));
    EXPECT_EQ(nth(ink.calls, "setTexture", 2)->object, &s.shadowTarget->readView());
    EXPECT_EQ(nth(ink.calls, "setTexture", 3), nullptr);
    EXPECT_TRUE(s.glowMade);
    EXPECT_EQ(door.finalDrawReads,
              (std::vector<orv::RenderTarget*>{s.glow.half.get(), s.glow.eighth.get(), s.inkTarget.get()}));

    // Every per-frame slot taken went back.
    for (const auto& buffer : m.device.dynamicBuffers)
        EXPECT_EQ(buffer->updates, buffer->releases);

    // The next frame, the camera a step on, bakes nothing new.
    RecordingDoor next;
    m.frame(next);
    EXPECT_EQ(next.passes[0].description.name, kPasses[0]);

    // A working size that is not a whole number of tiles: the last tiles are partly outside.
    RecordingDoor odd;
    m.frame(odd, {1282, 722});
    EXPECT_EQ(s.startTarget->size().width, 321u);
    EXPECT_EQ(s.startTarget->size().height, 181u);
}

// A window made whole again bakes the squares the eye sees on the frame, which draws; the others
// follow, two a frame.
TEST(RaysDrawing, AWholeTargetIsBakedOverTheFirstFrames)
{
    Made m(false);
    ASSERT_TRUE(m.made);
    RaysScene& s = m.scene;
    const uint64_t squareArea = 128 * 128;
    int frames = 0;
    int boundsLeft = 0;
    while (frames < 64 && (frames == 0 || s.finePending || s.coarsePending)) {
        RecordingDoor door;
        m.frame(door);
        ++frames;
        EXPECT_NE(passNamed(door, kPasses[0]), nullptr) << frames;
        EXPECT_FALSE(door.finalDrawReads.empty()) << frames;
        for (size_t p = 0; p < door.passes.size(); ++p) {
            const RecordedPass& pass = door.passes[p];
            if (pass.description.name != kBake)
                continue;
            // Cleared on the first frame only; every square the eye sees then (more than a few, not
            // all), two others a frame after.
            EXPECT_EQ(pass.description.colorAttachments[0].load,
                      frames == 1 ? orv::LoadAction::clear : orv::LoadAction::load);
            const bool fine = pass.description.colorAttachments[0].target == s.fineHeights.get();
            const std::vector<uint8_t>& bytes = m.device.dynamicBuffers[fine ? 5 : 6]->latest;
            std::vector<zq::BakeRect> rects(bytes.size() / sizeof(zq::BakeRect));
            std::memcpy(rects.data(), bytes.data(), bytes.size());
            uint64_t area = 0;
            for (const zq::BakeRect& r : rects)
                area += uint64_t(r.x1 - r.x0) * uint64_t(r.y1 - r.y0);
            if (frames == 1) {
                EXPECT_GT(area, 4 * squareArea) << fine;
                EXPECT_LT(area, 64 * squareArea) << fine;
            } else {
                // Beside the strips a step of the window gains, 32 texels by 1024 an axis.
                EXPECT_GT(area, 0u);
                EXPECT_LE(area, 2 * squareArea + 2 * 32 * 1024) << frames;
            }
            // The highest ground follows a bake, but for squares the eye does not see alone, while
            // others are left: theirs waits for the last of them.
            const bool highest = p + 1 < door.passes.size() && door.passes[p + 1].description.name == kHighest[0];
            const uint64_t left = fine ? s.finePending : s.coarsePending;
            if (frames > 1 && area <= 2 * squareArea && left != 0) {
                EXPECT_FALSE(highest) << frames;
                EXPECT_NE(fine ? s.fineUnbounded : s.coarseUnbounded, 0u) << frames;
            }
            if (left == 0 || frames == 1) {
                EXPECT_TRUE(highest) << frames;
            }
            boundsLeft += highest ? 0 : 1;
            EXPECT_EQ(nth(pass.calls, "drawTrianglesInstanced")->counts[2], rects.size());
        }
    }
    EXPECT_GT(frames, 2);
    EXPECT_LE(frames, 1 + 64 / 2);
    EXPECT_EQ(s.finePending | s.coarsePending, 0u);
    EXPECT_GT(boundsLeft, 0);
    EXPECT_EQ(s.fineUnbounded | s.coarseUnbounded, 0u);

    // A window no longer valid (a refused bake, a jump of the eye) is whole again: cleared, its
    // squares the eye sees baked on the frame, the others pending.
    s.fineWindow.valid = false;
    RecordingDoor jumped;
    m.frame(jumped);
    ASSERT_GE(jumped.passes.size(), 1u);
    EXPECT_EQ(jumped.passes[0].description.colorAttachments[0].load, orv::LoadAction::clear);
    EXPECT_NE(s.finePending, 0u);
    EXPECT_NE(passNamed(jumped, kPasses[0]), nullptr);
}

// The making bakes both windows whole, the squares the eye sees first, a few a frame, then works out
// their highest ground once and draws one small frame with every pass, all unseen, so that the
// first frame shown draws, bakes nothing and finds each shader prepared.
TEST(RaysDrawing, TheMakingBakesBothWindowsWholeAndDrawsOneSmallUnseenFrame)
{
    RecordingDevice device;
    device.runsPasses = true;
    RaysScene scene;
    setenv("ZQ_SAME_START", "1", 1);
    orv::EffectSetup setup;
    setup.device = &device;
    setup.size = {1920, 1080};
    ASSERT_TRUE(scene.make(setup));
    // At most eight squares a window a frame: at least eight frames of bakes, then the highest
    // ground, then the small frame.
    ASSERT_GE(device.ranPasses.size(), 64u / 8u + 2u);
    const size_t last = device.ranPasses.size() - 1;
    for (size_t k = 0; k + 1 < last; ++k)
        for (const std::string& label : labels(*device.ranPasses[k]))
            EXPECT_EQ(label, kBake) << k;
    std::vector<std::string> highest;
    for (int k = 0; k < 2; ++k)
        highest.insert(highest.end(), kHighest.begin(), kHighest.end());
    EXPECT_EQ(labels(*device.ranPasses[last - 1]), highest);
    std::vector<std::string> drawn;
    for (const std::string& label : labels(*device.ranPasses[last]))
        if (std::find(kPasses.begin(), kPasses.end(), label) != kPasses.end())
            drawn.push_back(label);
    EXPECT_EQ(drawn, kPasses);
    EXPECT_EQ(scene.traceTarget->size().width, 64u);
    EXPECT_EQ(scene.traceTarget->size().height, 36u);
    EXPECT_TRUE(scene.fineWindow.valid && scene.coarseWindow.valid);
    EXPECT_EQ(scene.finePending | scene.coarsePending, 0u);
    EXPECT_EQ(scene.fineUnbounded | scene.coarseUnbounded, 0u);

    // Nothing of it is drawn; the first frame draws at its own size and bakes nothing.
    EXPECT_TRUE(Made::finalDrawOf(scene).empty());
    RecordingDoor first;
    scene.step({.dt = 1.0 / 60.0, .size = {1920, 1080}});
    orv::FrameEncoder encoder;
    encoder.size = {1920, 1080};
    encoder.passes = &first;
    scene.encode(encoder);
    first.runDone();
    EXPECT_EQ(scene.traceTarget->size().width, 1920u);
    ASSERT_GE(first.passes.size(), 1u);
    EXPECT_EQ(first.passes[0].description.name, kPasses[0]);
    EXPECT_EQ(passNamed(first, kBake), nullptr);
}

TEST(RaysDrawing, TheFinalDraw)
{
    Made m;
    ASSERT_TRUE(m.made);
    // Nothing before a frame named its reads.
    EXPECT_TRUE(m.finalDraw().empty());
    RecordingDoor door;
    m.frame(door, {3840, 2160});
    EXPECT_EQ(m.scene.inkTarget->size().width, 2560u);
    const std::vector<ScopeCall> calls = m.finalDraw({3840, 2160});
    EXPECT_EQ(names(calls), (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms", "setTexture",
                                                      "setTexture", "drawFullscreenTriangle", "setPipeline",
                                                      "setUniforms", "setVertexBuffer", "drawTrianglesInstanced"}));
    const float fade = 1.0f;
    EXPECT_EQ(calls[2].bytes, floats({3840.0f, 2160.0f, 0.35f, float(std::sqrt(3840.0 * 2160.0 * 16.0 / 9.0) * 1.1),
                                      3.0f, 2560.0f, 1440.0f, fade}));
    EXPECT_EQ(calls[3].object, &m.scene.inkTarget->readView());
    EXPECT_EQ(calls[4].object, &m.scene.glow.half->readView());
    EXPECT_EQ(calls[8].object, m.scene.snowBuffer.get());
    EXPECT_EQ(calls[9].counts, (std::vector<uint32_t>{6, 0, 700, 0}));
    // Drawn once a frame: a second final draw without an encode draws nothing.
    EXPECT_TRUE(m.finalDraw().empty());

    // A small picture: the block's scale, and no glow when the glow's targets are refused.
    m.device.targetsGiven = m.device.targets.size() + 6; // the six working targets, not the glow's
    RecordingDoor small;
    m.frame(small, {640, 360});
    const std::vector<ScopeCall> without = m.finalDraw({640, 360});
    ASSERT_GE(without.size(), 5u);
    EXPECT_EQ(without[2].bytes, floats({640.0f, 360.0f, 0.0f, float(std::sqrt(640.0 * 360.0 * 16.0 / 9.0) * 1.1),
                                        1.0f, 1280.0f, 720.0f, 0.25f}));
    EXPECT_EQ(without[4].object, &m.scene.inkTarget->readView());
}

TEST(RaysDrawing, RefusalsLeaveOutOnlyWhatTheyMust)
{
    struct Case {
        const char* what;
        std::vector<size_t> refusedPasses; // indexes in the first frame: the two bakes (five passes each), the eight
        int refusedBuffer = -1;            // a per-frame buffer whose update is refused
        std::vector<std::string> passes;   // the labels of the scene's passes begun (the glow's left out)
        bool glow, reads;
    };
    const std::vector<std::string> all = kPasses;
    const std::vector<std::string> none;
    const std::vector<Case> cases = {
        {"no body upload", {}, 0, all, true, true},
        {"no line upload", {}, 2, all, true, true},
        {"no kelp upload", {}, 3, all, true, true},
        {"pass 1 refused", {10}, -1, {kPasses[0]}, false, false},
        {"the coarse trace refused", {11}, -1, {kPasses[0], kPasses[1]}, false, false},
        {"pass 2 refused", {12}, -1, {kPasses[0], kPasses[1], kPasses[2]}, false, false},
        {"pass 3 refused", {13}, -1, all, true, true},
        {"pass 6 refused", {16}, -1, all, true, true},
        {"the ink refused", {17}, -1, all, false, false},
        {"the fine bake refused", {0}, -1, none, false, false},
        {"the fine highest blocks refused", {1}, -1, none, false, false},
        {"the coarse highest ground kept refused", {9}, -1, none, false, false},
        {"the coarse rectangles refused", {}, 6, none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Made m;
        ASSERT_TRUE(m.made);
        RecordingDoor door;
        door.refuse = std::set<size_t>(c.refusedPasses.begin(), c.refusedPasses.end());
        if (c.refusedBuffer >= 0)
            m.device.dynamicBuffers[c.refusedBuffer]->refuseUpdates = true;
        m.frame(door);
        std::vector<std::string> scenePasses;
        for (const std::string& label : askedLabels(door))
            if (std::find(kPasses.begin(), kPasses.end(), label) != kPasses.end())
                scenePasses.push_back(label);
        EXPECT_EQ(scenePasses, c.passes);
        EXPECT_EQ(m.scene.glowMade, c.glow);
        EXPECT_EQ(!door.finalDrawReads.empty(), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(m.finalDraw().empty());
        }

        const RecordedPass* bodies = passNamed(door, kPasses[0]);
        if (c.refusedBuffer == 0) {
            // Pass 1 still clears the depth that pass 2 draws behind.
            ASSERT_NE(bodies, nullptr);
            EXPECT_EQ(bodies->description.depthLoad, orv::LoadAction::clear);
            EXPECT_EQ(names(bodies->calls), (std::vector<std::string>{"setDepthState", "setCullMode"}));
            // Nor are the outlines drawn.
            const RecordedPass* lines = passNamed(door, kPasses[6]);
            ASSERT_NE(lines, nullptr);
            EXPECT_EQ(nth(lines->calls, "setPipeline", 2), nullptr);
        }
        if (c.refusedBuffer == 2 || c.refusedBuffer == 3) {
            const RecordedPass* lines = passNamed(door, kPasses[6]);
            ASSERT_NE(lines, nullptr);
            ASSERT_NE(nth(lines->calls, "setPipeline"), nullptr);
            EXPECT_EQ(nth(lines->calls, "setPipeline")->object,
                      c.refusedBuffer == 2 ? m.scene.kelpPipeline.get() : m.scene.linePipeline.get());
            ASSERT_NE(nth(lines->calls, "setPipeline", 1), nullptr);
            EXPECT_EQ(nth(lines->calls, "setPipeline", 1)->object, m.scene.rimPipeline.get());
            EXPECT_EQ(nth(lines->calls, "setPipeline", 2), nullptr);
        }
        for (const auto& buffer : m.device.dynamicBuffers)
            EXPECT_EQ(buffer->updates, buffer->releases);

        // A refused bake leaves its window invalid: the next frame bakes that target whole again.
        if (c.passes.empty()) {
            const bool fine = !c.refusedPasses.empty() && c.refusedPasses[0] < kBakePasses;
            EXPECT_FALSE((fine ? m.scene.fineWindow : m.scene.coarseWindow).valid);
            m.device.dynamicBuffers[6]->refuseUpdates = false;
            RecordingDoor again;
            m.frame(again);
            ASSERT_GE(again.passes.size(), 1u);
            EXPECT_EQ(again.passes[0].description.name, kBake);
            EXPECT_EQ(again.passes[0].description.colorAttachments[0].target,
                      fine ? m.scene.fineHeights.get() : m.scene.coarseHeights.get());
            EXPECT_EQ(again.passes[0].description.colorAttachments[0].load, orv::LoadAction::clear);
            EXPECT_EQ(nth(again.passes[0].calls, "drawTrianglesInstanced")->counts,
                      (std::vector<uint32_t>{6, 0, 1, 0}));
            EXPECT_TRUE(m.scene.fineWindow.valid && m.scene.coarseWindow.valid);
        }
    }
}

} // namespace
