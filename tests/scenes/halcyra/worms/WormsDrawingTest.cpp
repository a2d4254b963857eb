// The worms scene's graphics through a recording device and door: what make asks for, the targets
// at each picture size, the passes and draws of a frame, what a refusal leaves out, the final draw,
// and that every per-frame slot taken goes back.
#include "scenes/halcyra/worms/WormsScene.h"

#include "render/Buffer.h"
#include "render/RenderTarget.h"
#include "scenes/halcyra/shared/FilmColours.h"
#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using zq::WormsScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::names;
using zq::test::nth;

using Made = zq::test::MadeScene<WormsScene>;

// Reads back the block of the first setUniforms in a recorded final draw. The bytes are copied
// only when their count matches the block exactly, so a changed layout cannot read past the
// recording.
zq::WormsFinishBlock finishOf(const std::vector<ScopeCall>& calls)
{
    zq::WormsFinishBlock block;
    const ScopeCall* uniforms = nth(calls, "setUniforms");
    EXPECT_NE(uniforms, nullptr);
    if (uniforms && uniforms->bytes.size() == sizeof block)
        std::memcpy(&block, uniforms->bytes.data(), sizeof block);
    return block;
}

TEST(WormsDrawing, MakeAsksForThePipelinesTheGlowTheTableAndFourBuffers)
{
    Made m;
    ASSERT_TRUE(m.made);
    // The scene's three pipelines are asked for first and the glow's two follow, so the indices
    // here depend on that order.
    ASSERT_EQ(m.device.pipelines.size(), 5u);
    struct Wanted {
        const char* vertex;
        const char* fragment;
        bool blend, additive;
    };
    // Worms cover what is behind them by blending, sprites add their light to it, and the finish
    // writes the picture outright.
    const Wanted wanted[3] = {{"xkWormVertex", "xkWormFragment", true, false},
                              {"xkWormSpriteVertex", "xkWormSpriteFragment", true, true},
                              {"zqFullscreenVertex", "xkWormsFinishFragment", false, false}};
    for (int i = 0; i < 3; ++i) {
        const zq::test::PipelineRequest& p = m.device.pipelines[i];
        EXPECT_EQ(p.vertex, wanted[i].vertex);
        EXPECT_EQ(p.fragment, wanted[i].fragment);
        EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(p.blend, wanted[i].blend);
        EXPECT_EQ(p.additive, wanted[i].additive);
        // Without a depth buffer, what covers what depends only on the order of the draws, which
        // is why a frame's draw order is checked so closely in the next test.
        EXPECT_FALSE(p.hasDepth || p.hasStencil);
        EXPECT_EQ(p.samples, 1u);
    }
    EXPECT_EQ(m.device.pipelines[3].fragment, "xkGlowHalveFragment");

    ASSERT_EQ(m.device.buffers.size(), 1u);
    const std::vector<std::array<float, 4>> film = zq::wormFilmColours();
    // 2048 colours of four floats, 16 bytes each, make 32768 bytes. The worm uniforms carry the
    // same 2048 as their fourth number.
    ASSERT_EQ(m.device.buffers[0]->bytes.size(), 32768u);
    EXPECT_EQ(std::memcmp(m.device.buffers[0]->bytes.data(), film.data(), 32768), 0);
    ASSERT_EQ(m.device.dynamicBuffers.size(), 4u);
    const uint64_t sizes[4] = {15360, 327680, 860160, 76800};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.buffer(i).capacity(), sizes[i]) << i;
    // No targets before the first frame.
    EXPECT_TRUE(m.device.targets.empty());

    // The device is declared before the scene, so the scene is destroyed first and cannot outlive
    // what it was given.
    RecordingDevice refusing;
    refusing.refusePipelines = true;
    WormsScene scene;
    orv::EffectSetup setup;
    setup.device = &refusing;
    EXPECT_FALSE(scene.make(setup));
    // A setup whose device was left unset is refused as well.
    EXPECT_FALSE(scene.make(orv::EffectSetup{}));
}

TEST(WormsDrawing, AFrameDrawsMotesWormsAndLightsThenTheGlowAndNamesItsReads)
{
    Made m;
    ASSERT_TRUE(m.made);
    // The reseed has to come before the frame, since the frame uploads whatever light numbers the
    // scene holds then.
    m.scene.reseed(2024); // lights worked out by hand for this seed below
    RecordingDoor door;
    m.frame(door, {3840, 2160});

    // Drawn at 2560 x 1440, the lights at a quarter of that.
    ASSERT_TRUE(m.scene.sceneTarget && m.scene.quarterTarget);
    EXPECT_EQ(m.scene.sceneTarget->size().width, 2560u);
    EXPECT_EQ(m.scene.sceneTarget->size().height, 1440u);
    EXPECT_EQ(m.scene.quarterTarget->size().width, 640u);
    EXPECT_EQ(m.scene.quarterTarget->size().height, 360u);

    // Two passes of the scene's own, then seven for the glow.
    ASSERT_EQ(door.passes.size(), 2u + 7u);
    const RecordedPass& worms = door.passes[0];
    const RecordedPass& lights = door.passes[1];
    EXPECT_EQ(worms.description.name, "Halcyra: the glass worms");
    EXPECT_EQ(lights.description.name, "Halcyra: the glass worms' soft lights");
    for (const RecordedPass* pass : {&worms, &lights}) {
        ASSERT_EQ(pass->description.colorAttachments.size(), 1u);
        const orv::ColorAttachment& colour = pass->description.colorAttachments[0];
        EXPECT_EQ(colour.load, orv::LoadAction::clear);
        EXPECT_EQ(colour.store, orv::StoreAction::store);
        // Both targets start each frame as transparent black, so nothing from the frame before
        // shows through the blended draws.
        EXPECT_EQ(colour.clearColor, (std::array<double, 4>{0, 0, 0, 0}));
        EXPECT_EQ(pass->description.depthTarget, nullptr);
        EXPECT_TRUE(pass->released);
    }
    EXPECT_EQ(worms.description.colorAttachments[0].target, m.scene.sceneTarget.get());
    EXPECT_EQ(lights.description.colorAttachments[0].target, m.scene.quarterTarget.get());

    // Far motes, the worms, near motes.
    const auto& lists = m.scene.lists;
    // All three lists must hold something, because an empty one would be skipped and the draws
    // after it would move up a place in the recording.
    ASSERT_FALSE(lists.instances.empty());
    ASSERT_FALSE(lists.farMotes.empty());
    ASSERT_FALSE(lists.nearMotes.empty());
    const std::vector<ScopeCall>& calls = worms.calls;
    EXPECT_EQ(calls[0].what, "setCullMode");
    EXPECT_EQ(calls[0].number, 0u);
    const ScopeCall* draws[3] = {nth(calls, "drawTrianglesInstanced", 0), nth(calls, "drawTrianglesInstanced", 1),
                                 nth(calls, "drawTrianglesInstanced", 2)};
    ASSERT_TRUE(draws[0] && draws[1] && draws[2]);
    // Both groups of motes share one buffer, the far ones first. The near draw therefore starts at
    // instance farCount, as the last number in its counts shows.
    const uint32_t farCount = static_cast<uint32_t>(lists.farMotes.size());
    EXPECT_EQ(draws[0]->counts, (std::vector<uint32_t>{6, 0, farCount, 0}));
    // 378 vertices are 63 x 6, two triangles for each gap between neighbouring points along the
    // body.
    EXPECT_EQ(draws[1]->counts, (std::vector<uint32_t>{378, 0, uint32_t(lists.instances.size()), 0}));
    EXPECT_EQ(draws[2]->counts, (std::vector<uint32_t>{6, 0, uint32_t(lists.nearMotes.size()), farCount}));
    // The motes' pipeline is set first, so the worms' is the second setPipeline of the pass.
    EXPECT_EQ(nth(calls, "setPipeline", 1)->object, m.scene.wormPipeline.get());
    // The instance buffer is bound to both stages, at index 1 in each; the vertex stage adds the
    // points at 2 and the fragment stage the colour table at 2.
    const orv::Buffer* wormBuffers[4] = {m.scene.instanceBuffer.get(), m.scene.pointBuffer.get(),
                                         m.scene.instanceBuffer.get(), m.scene.colourTable.get()};
    // Vertex binding 0 belongs to the far motes, so the worms' start at 1. The motes bind no
    // fragment buffer before that, so the fragment ones start at 0.
    const ScopeCall* bound[4] = {nth(calls, "setVertexBuffer", 1), nth(calls, "setVertexBuffer", 2),
                                 nth(calls, "setFragmentBuffer", 0), nth(calls, "setFragmentBuffer", 1)};
    const uint32_t slots[4] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(bound[i], nullptr);
        EXPECT_EQ(bound[i]->object, wormBuffers[i]) << i;
        EXPECT_EQ(bound[i]->number, slots[i]) << i;
    }
    float wormBlock[4];
    // The second setUniforms of the pass is the worms'; the first went to the far motes.
    ASSERT_EQ(nth(calls, "setUniforms", 1)->bytes.size(), sizeof wormBlock);
    std::memcpy(wormBlock, nth(calls, "setUniforms", 1)->bytes.data(), sizeof wormBlock);
    EXPECT_EQ(wormBlock[0], 2560.0f);
    EXPECT_EQ(wormBlock[1], 1440.0f);
    EXPECT_EQ(wormBlock[2], 2816.0f); // 1.1 sqrt(2560 x 1440 x 16 / 9)
    EXPECT_EQ(wormBlock[3], 2048.0f);

    // The soft lights at a quarter of the size.
    float lightBlock[4];
    ASSERT_NE(nth(lights.calls, "setUniforms"), nullptr);
    std::memcpy(lightBlock, nth(lights.calls, "setUniforms")->bytes.data(), sizeof lightBlock);
    EXPECT_EQ(lightBlock[0], 640.0f);
    EXPECT_EQ(lightBlock[1], 360.0f);
    // The sprites were laid out in pixels of the full drawing, and 0.25 brings them down to the
    // smaller target: 640 / 2560.
    EXPECT_EQ(lightBlock[2], 0.25f);
    EXPECT_EQ(nth(lights.calls, "drawTrianglesInstanced")->counts,
              (std::vector<uint32_t>{6, 0, uint32_t(lists.sprites.size()), 0}));

    // The glow, then the reads: its two pictures, the scene target and the quarter.
    EXPECT_TRUE(m.scene.glowDrawn);
    // Each target that the final draw samples has to be named in advance. The glow's two come
    // first, so the scene's own are at 2 and 3.
    ASSERT_EQ(door.finalDrawReads.size(), 4u);
    EXPECT_EQ(door.finalDrawReads[2], m.scene.sceneTarget.get());
    EXPECT_EQ(door.finalDrawReads[3], m.scene.quarterTarget.get());

    // The final draw at the picture's own size, with the glow.
    const std::vector<ScopeCall> final = m.finalDraw({3840, 2160});
    EXPECT_EQ(names(final), (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms", "setTexture",
                                                      "setTexture", "setTexture", "setTexture",
                                                      "drawFullscreenTriangle"}));
    const zq::WormsFinishBlock block = finishOf(final);
    // The finish works in the picture's own pixels, 3840 across, although the scene it samples was
    // drawn at 2560.
    EXPECT_EQ(block.width, 3840.0f);
    EXPECT_EQ(block.height, 2160.0f);
    EXPECT_EQ(block.exposure, 1.5f);
    EXPECT_EQ(block.glowNear, 0.35f);
    EXPECT_EQ(block.glowWide, 0.22f);
    EXPECT_EQ(block.spread, 1.57f);
    // One step of 1/60 s at pace 1 turns the slow angle by 0.15 / 60.
    EXPECT_FLOAT_EQ(block.slowAngle, 0.0025f);
    // Seed 2024's eighteen light draws from the stream based at mix(s0 + 2 gamma).
    const float rates[6] = {1.04665065f, 1.46548629f, 0.835729241f, 1.53152955f, 1.23381507f, 1.09510517f};
    const float angles[6] = {2.99639773f, 5.03140688f, 0.103207842f, 5.91466713f, 4.22508669f, 4.02321959f};
    const float levels[6] = {0.997681081f, 0.440412432f, 0.998880208f, 0.857291937f, 0.899082184f, 0.719740272f};
    for (int j = 0; j < 6; ++j) {
        EXPECT_FLOAT_EQ(block.lightRates[j], rates[j]) << j;
        EXPECT_FLOAT_EQ(block.lightAngles[j], angles[j]) << j;
        EXPECT_FLOAT_EQ(block.lightLevels[j], levels[j]) << j;
    }
    // Slots 0 and 1 hold the scene and its quarter, 2 and 3 the glow's two pictures, the order the
    // finish shader's textures must keep.
    EXPECT_EQ(nth(final, "setTexture", 2)->object, &m.scene.glow.half->readView());
    EXPECT_EQ(nth(final, "setTexture", 3)->object, &m.scene.glow.eighth->readView());
}

TEST(WormsDrawing, PictureSizesAndTheirTargets)
{
    struct Case {
        orv::PixelSize picture, drawing, quarter;
    };
    const Case cases[] = {
        {{3840, 2160}, {2560, 1440}, {640, 360}},
        {{1280, 720}, {1280, 720}, {320, 180}},
        {{1001, 1}, {1001, 1}, {251, 1}},
        {{0, 0}, {1, 1}, {1, 1}},
    };
    Made m;
    ASSERT_TRUE(m.made);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        RecordingDoor door;
        const size_t before = m.device.targets.size();
        m.frame(door, c.picture);
        ASSERT_TRUE(m.scene.sceneTarget && m.scene.quarterTarget);
        EXPECT_EQ(m.scene.sceneTarget->size().width, c.drawing.width);
        EXPECT_EQ(m.scene.sceneTarget->size().height, c.drawing.height);
        EXPECT_EQ(m.scene.quarterTarget->size().width, c.quarter.width);
        EXPECT_EQ(m.scene.quarterTarget->size().height, c.quarter.height);
        // The same size again keeps both.
        RecordingDoor again;
        // Both the pointer and the number of targets made are compared, because a target that was
        // freed and made again could land at the same address.
        const orv::RenderTarget* kept = m.scene.sceneTarget.get();
        const size_t made = m.device.targets.size();
        m.frame(again, c.picture);
        EXPECT_EQ(m.scene.sceneTarget.get(), kept);
        EXPECT_EQ(m.device.targets.size(), made);
        // Each case draws at a different size from the one before it, so the first frame of every
        // case has to make new targets.
        EXPECT_GT(made, before);
    }
}

TEST(WormsDrawing, AResizedPictureIsSeenAtItsNewSizeAtOnce)
{
    Made m;
    ASSERT_TRUE(m.made);
    // Step and encode are called separately here, with different sizes, as when the window changes
    // between the two.
    m.scene.step({.dt = 1.0 / 60.0, .size = {640, 360}});
    RecordingDoor door;
    orv::FrameEncoder encoder;
    encoder.size = {1280, 720};
    encoder.passes = &door;
    m.scene.encode(encoder);
    // The worms and their lights are projected for the size drawn, not the size the step saw.
    float wormBlock[4];
    ASSERT_NE(nth(door.passes.at(0).calls, "setUniforms", 1), nullptr);
    std::memcpy(wormBlock, nth(door.passes[0].calls, "setUniforms", 1)->bytes.data(), sizeof wormBlock);
    EXPECT_EQ(wormBlock[0], 1280.0f);
    // 1.1 x sqrt(1280 x 720 x 16 / 9) = 1.1 x 1280 = 1408. The 640 wide size of the step would
    // have given 704.
    EXPECT_EQ(wormBlock[2], 1408.0f);
    float farthest = 0.0f;
    for (const zq::WormSprite& mote : m.scene.motes)
        farthest = std::max(farthest, mote.x);
    // Beyond 900 is well outside a picture 640 wide, so the motes' positions too were worked out
    // for the size drawn.
    EXPECT_GT(farthest, 900.0f);
}

TEST(WormsDrawing, WithNoWormInSightOnlyTheMotesAreDrawn)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor warmUp;
    m.frame(warmUp, {640, 360});
    // The first frame fills the field. Emptying the list by hand leaves the field's prepared flag
    // as it was, unlike a reseed, so the next step does not fill it all over again.
    m.scene.field.worms.clear();
    RecordingDoor door;
    m.frame(door, {640, 360});
    // The instances are refused, so the points are not even offered.
    EXPECT_EQ(m.buffer(0).updates, 1);
    EXPECT_EQ(m.buffer(1).updates, 1);
    EXPECT_EQ(m.buffer(2).updates, 1);
    // The other three buffers show only the warm-up's update, while the motes are uploaded in both
    // frames.
    EXPECT_EQ(m.buffer(3).updates, 2);
    const std::vector<ScopeCall>& calls = door.passes[0].calls;
    EXPECT_EQ(nth(calls, "drawTrianglesInstanced", 2), nullptr);
    ASSERT_NE(nth(calls, "drawTrianglesInstanced", 1), nullptr);
    // With no instances the worm pipeline must not even be set, so each pipeline in the pass is
    // the sprites'.
    for (const ScopeCall& call : calls) {
        if (call.what == "setPipeline") {
            EXPECT_EQ(call.object, m.scene.spritePipeline.get());
        }
    }
    // The soft lights' pass still clears its target, and draws nothing.
    EXPECT_EQ(door.passes[1].description.name, "Halcyra: the glass worms' soft lights");
    EXPECT_TRUE(door.passes[1].calls.empty());
    EXPECT_TRUE(m.scene.encoded);
}

TEST(WormsDrawing, WithoutTheGlowTheSceneTargetStandsInForIt)
{
    Made m;
    ASSERT_TRUE(m.made);
    // Set after make and before the first frame, because that frame creates the targets, the
    // scene's two before the glow's.
    m.device.targetsGiven = 2; // the scene's two targets, none of the glow's
    RecordingDoor door;
    m.frame(door, {640, 360});
    EXPECT_FALSE(m.scene.glowDrawn);
    EXPECT_EQ(door.passes.size(), 2u);
    EXPECT_EQ(door.finalDrawReads,
              (std::vector<orv::RenderTarget*>{m.scene.sceneTarget.get(), m.scene.quarterTarget.get()}));
    const std::vector<ScopeCall> final = m.finalDraw({640, 360});
    const zq::WormsFinishBlock block = finishOf(final);
    EXPECT_EQ(block.glowNear, 0.0f);
    EXPECT_EQ(block.glowWide, 0.0f);
    const void* scene = &m.scene.sceneTarget->readView();
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const ScopeCall* texture = nth(final, "setTexture", slot);
        ASSERT_NE(texture, nullptr);
        // The slots are bound in order 0 to 3; only slot 1 differs, as the quarter target exists
        // even without the glow.
        EXPECT_EQ(texture->number, slot);
        EXPECT_EQ(texture->object, slot == 1 ? &m.scene.quarterTarget->readView() : scene) << slot;
    }
}

TEST(WormsDrawing, AFinalDrawNeedsThisFramesEncode)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor drawn;
    m.frame(drawn, {640, 360});
    // A final draw uses up the frame's encode, so the second call below, with no frame between,
    // records nothing.
    EXPECT_FALSE(m.finalDraw({640, 360}).empty());
    // A frame the place could not encode: the targets were not declared, so nothing is sampled.
    EXPECT_TRUE(m.finalDraw({640, 360}).empty());

    // A refused first pass: no soft lights, no glow, no reads, and an empty final draw.
    RecordingDoor refused;
    // The numbers are pass indices within the frame: 0 is the worms' pass, 1 the soft lights'. The
    // door still records a pass that it refuses, which is why one is counted below.
    refused.refuse = {0};
    m.frame(refused, {640, 360});
    EXPECT_EQ(refused.passes.size(), 1u);
    EXPECT_TRUE(refused.finalDrawReads.empty());
    EXPECT_FALSE(m.scene.glowDrawn);
    // The targets from the earlier frame still exist, but they were not declared as reads this
    // time, so their presence alone must not allow a draw.
    EXPECT_TRUE(m.finalDraw({640, 360}).empty());

    // A refused soft-light pass is skipped and the frame goes on.
    RecordingDoor noLights;
    noLights.refuse = {1};
    m.frame(noLights, {640, 360});
    EXPECT_TRUE(m.scene.glowDrawn);
    // The lights' target is still declared, because the finish samples it whether or not its pass
    // ran this frame.
    EXPECT_EQ(noLights.finalDrawReads.size(), 4u);
    EXPECT_FALSE(m.finalDraw({640, 360}).empty());
}

TEST(WormsDrawing, EverySlotTakenIsGivenBackWhenItsFrameIsDone)
{
    Made m;
    ASSERT_TRUE(m.made);
    m.expectSlotsGivenBack(4, 4, 2);
}

} // namespace
