// The diatoms scene's graphics through a recording device and door: what make asks for, the target
// at each picture size, the uploads, pass and draws of a frame, what an empty list or a refusal
// leaves out, and the final draw byte for byte.
#include "scenes/halcyra/diatoms/DiatomsScene.h"

#include "render/Buffer.h"
#include "render/HalfFloat.h"
#include "render/RenderTarget.h"
#include "scenes/halcyra/diatoms/ThinFilmColours.h"
#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::DiatomsScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::names;
using zq::test::nth;

using Made = zq::test::MadeScene<DiatomsScene>;

// Runs the scene against a device and a door that record what they are asked, then compares the
// records with the scene's own lists and objects. Made builds the scene once; frame steps and
// encodes it, encode alone skips the step, and finalDraw replays the finish for a given picture
// size. That finish depends on a pass encoded in the same frame, so the tests call them in that
// order. Uniform blocks come back from the recorded bytes through floatsOf, which reports a
// missing call or a wrong size and then returns zeros or leaves them unfilled.
template <size_t N>
std::array<float, N> floatsOf(const ScopeCall* call)
{
    // A function that returns a value cannot use the ASSERT macros, so failures are noted with
    // EXPECT and the ifs keep the copy from reading through null or past the recorded bytes.
    std::array<float, N> out{};
    EXPECT_NE(call, nullptr);
    if (call) {
        EXPECT_EQ(call->bytes.size(), sizeof out);
        if (call->bytes.size() == sizeof out)
            std::memcpy(out.data(), call->bytes.data(), sizeof out);
    }
    return out;
}

TEST(DiatomsDrawing, MakeAsksForThePipelinesTheGlowTheTableAndThreeBuffers)
{
    Made m;
    ASSERT_TRUE(m.made);
    // The scene asks for nine pipelines of its own; the tenth, at index 9, is the first of the
    // glow's. The order counts, because the checks go by index.
    ASSERT_GE(m.device.pipelines.size(), 10u);
    struct Wanted {
        const char* vertex;
        const char* fragment;
        bool blend, additive;
    };
    // The cards and the slices, each once for each outline class, then the snow and the finishes.
    const Wanted wanted[9] = {{"xkDiatomCardRoundVertex", "xkDiatomCardRoundFragment", true, true},
                              {"xkDiatomSliceRoundVertex", "xkDiatomSliceRoundFragment", true, true},
                              {"xkDiatomCardFormedVertex", "xkDiatomCardFormedFragment", true, true},
                              {"xkDiatomSliceFormedVertex", "xkDiatomSliceFormedFragment", true, true},
                              {"xkDiatomCardPennateVertex", "xkDiatomCardPennateFragment", true, true},
                              {"xkDiatomSlicePennateVertex", "xkDiatomSlicePennateFragment", true, true},
                              {"xkDiatomSnowVertex", "xkDiatomSnowFragment", true, true},
                              {"xkDiatomsFinishVertex", "xkDiatomsFinishFragment", false, false},
                              {"xkDiatomsFinishVertex", "xkDiatomsFinishAtSizeFragment", false, false}};
    for (int i = 0; i < 9; ++i) {
        const zq::test::PipelineRequest& p = m.device.pipelines[i];
        EXPECT_EQ(p.vertex, wanted[i].vertex);
        EXPECT_EQ(p.fragment, wanted[i].fragment);
        EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(p.blend, wanted[i].blend);
        EXPECT_EQ(p.additive, wanted[i].additive);
        // Additive light comes out the same in whatever order the cards are drawn, so the pass
        // does without a depth buffer.
        EXPECT_FALSE(p.hasDepth || p.hasStencil);
        EXPECT_EQ(p.samples, 1u);
    }
    EXPECT_EQ(m.device.pipelines[9].fragment, "xkGlowHalveFragment");

    ASSERT_EQ(m.device.buffers.size(), 1u);
    const std::vector<std::array<float, 4>> table = zq::thinFilmColours();
    // The size is 2048 entries of four floats, 16 bytes each. It is asserted first so that memcmp
    // cannot run past a shorter buffer.
    ASSERT_EQ(m.device.buffers[0]->bytes.size(), 32768u);
    EXPECT_EQ(std::memcmp(m.device.buffers[0]->bytes.data(), table.data(), 32768), 0);
    // The same table as a picture one texel high, in halves on a device that filters no floats.
    ASSERT_EQ(m.device.textures.size(), 1u);
    const zq::test::RecordedTexture& picture = *m.device.textures[0];
    EXPECT_EQ(picture.size().width, 2048u);
    EXPECT_EQ(picture.size().height, 1u);
    EXPECT_EQ(picture.size().format, orv::PixelFormat::RGBA16Float);
    EXPECT_TRUE(picture.size().read);
    std::vector<uint16_t> halves;
    // Four halves take 8 bytes, so the picture is half as large as the buffer while holding the
    // same colours in the same order.
    for (const std::array<float, 4>& entry : table)
        for (const float value : entry)
            halves.push_back(orv::halfFromFloat(value));
    ASSERT_EQ(picture.bytes.size(), 2048u * 8u);
    EXPECT_EQ(std::memcmp(picture.bytes.data(), halves.data(), picture.bytes.size()), 0);
    ASSERT_EQ(m.device.dynamicBuffers.size(), 3u);
    // The buffers are the shapes, the cards and the snow, in that order. The last is 1100 motes of
    // 16 bytes, 17600 in all.
    const uint64_t sizes[3] = {76800, 1024000, 17600};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.buffer(i).capacity(), sizes[i]) << i;
    // The target depends on the picture's size, which is first known when a frame is drawn.
    EXPECT_TRUE(m.device.targets.empty());
}

TEST(DiatomsDrawing, MakeFailsWithoutWhatItNeeds)
{
    DiatomsScene bare;
    EXPECT_FALSE(bare.make(orv::EffectSetup{}));

    RecordingDevice noPipelines;
    noPipelines.refusePipelines = true;
    // The last outline class's slices are refused: the others do not make up for them.
    RecordingDevice noPennateSlices;
    // Requests go card then slice for each class, so five granted pipelines cover all but the
    // sixth, the pennate slices.
    noPennateSlices.pipelinesGiven = 5;
    RecordingDevice noBuffers;
    noBuffers.refuseBuffers = true;
    // Each device holds back one kind of thing only, and a fresh scene is used each time so that
    // nothing made earlier can hide the failure.
    for (RecordingDevice* device : {&noPipelines, &noPennateSlices, &noBuffers}) {
        DiatomsScene scene;
        orv::EffectSetup setup;
        setup.device = device;
        EXPECT_FALSE(scene.make(setup));
    }
}

TEST(DiatomsDrawing, AFrameUploadsDrawsCardsAndSnowThenTheGlowAndNamesItsRead)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor door;
    // This size is above the cap, so the target and the picture differ and a mix-up of the two
    // sizes shows in the uniforms.
    m.frame(door, {3840, 2160});

    ASSERT_TRUE(m.scene.target);
    EXPECT_EQ(m.scene.target->size().width, 2560u);
    EXPECT_EQ(m.scene.target->size().height, 1440u);
    EXPECT_EQ(m.device.targets.at(0).format, orv::PixelFormat::RGBA16Float);

    // Shapes, then the cards that point into them, then the snow: each list byte for byte.
    const auto& shapes = m.scene.shapes;
    // These refer to the scene's live lists, which still hold what the frame just uploaded.
    const auto& instances = m.scene.instances;
    ASSERT_FALSE(shapes.empty());
    ASSERT_FALSE(instances.empty());
    const size_t sizes[3] = {shapes.size() * sizeof shapes[0], instances.size() * sizeof instances[0],
                             m.scene.world.snow.size() * sizeof(zq::SnowMote)};
    const void* lists[3] = {shapes.data(), instances.data(), m.scene.world.snow.data()};
    for (int i = 0; i < 3; ++i) {
        // One update per buffer and frame, with exactly the bytes in use rather than the buffer's
        // full capacity.
        EXPECT_EQ(m.buffer(i).updates, 1) << i;
        ASSERT_EQ(m.buffer(i).latest.size(), sizes[i]) << i;
        EXPECT_EQ(std::memcmp(m.buffer(i).latest.data(), lists[i], sizes[i]), 0) << i;
    }

    // The scene's own pass comes first, followed by the seven that make the glow.
    ASSERT_EQ(door.passes.size(), 1u + 7u);
    const RecordedPass& pass = door.passes[0];
    EXPECT_EQ(pass.description.name, "Halcyra: the diatoms");
    ASSERT_EQ(pass.description.colorAttachments.size(), 1u);
    const orv::ColorAttachment& colour = pass.description.colorAttachments[0];
    EXPECT_EQ(colour.target, m.scene.target.get());
    // Additive drawing builds on what is already there, so the target must start from zero or the
    // last frame's light would remain.
    EXPECT_EQ(colour.load, orv::LoadAction::clear);
    EXPECT_EQ(colour.store, orv::StoreAction::store);
    EXPECT_EQ(colour.clearColor, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pass.description.depthTarget, nullptr);
    EXPECT_TRUE(pass.description.reads.empty());
    EXPECT_TRUE(pass.released);

    const std::vector<ScopeCall>& calls = pass.calls;
    // Uniforms, buffers and the texture are bound once and stay bound while the six card and slice
    // pipelines change. Only the snow sets its own uniforms and vertex buffer.
    EXPECT_EQ(names(calls),
              (std::vector<std::string>{"setCullMode", "setPipeline", "setUniforms", "setVertexBuffer",
                                        "setVertexBuffer", "setFragmentBuffer", "setFragmentBuffer", "setTexture",
                                        "drawTrianglesInstanced", "setPipeline", "drawTrianglesInstanced",
                                        "setPipeline", "drawTrianglesInstanced", "setPipeline",
                                        "drawTrianglesInstanced", "setPipeline", "drawTrianglesInstanced",
                                        "setPipeline", "drawTrianglesInstanced", "setPipeline", "setUniforms",
                                        "setVertexBuffer", "drawTrianglesInstanced"}));
    EXPECT_EQ(calls[0].number, 0u);
    // The whole cards by each outline class's pipeline, then the slices the same way, then the snow.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(nth(calls, "setPipeline", c)->object, m.scene.cardPipelines[c].get()) << c;
        EXPECT_EQ(nth(calls, "setPipeline", 3 + c)->object, m.scene.slicePipelines[c].get()) << c;
    }
    EXPECT_EQ(nth(calls, "setPipeline", 6)->object, m.scene.snowPipeline.get());
    // The shape buffer appears twice because both the vertex and the fragment stage read it. The
    // snow then takes over vertex slot 1 from the cards, so it has to be drawn after them.
    const void* bound[5] = {m.scene.instanceBuffer.get(), m.scene.shapeBuffer.get(), m.scene.shapeBuffer.get(),
                            m.scene.colours.get(), m.scene.snowBuffer.get()};
    const ScopeCall* calledWith[5] = {nth(calls, "setVertexBuffer", 0), nth(calls, "setVertexBuffer", 1),
                                      nth(calls, "setFragmentBuffer", 0), nth(calls, "setFragmentBuffer", 1),
                                      nth(calls, "setVertexBuffer", 2)};
    const uint32_t slots[5] = {1, 2, 1, 2, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calledWith[i]->object, bound[i]) << i;
        EXPECT_EQ(calledWith[i]->number, slots[i]) << i;
    }
    EXPECT_EQ(nth(calls, "setTexture")->object, &m.scene.colourPicture->readView());
    EXPECT_EQ(nth(calls, "setTexture")->number, 0u);
    // Each cell's two whole cards, then its five slices: together every card of the list.
    ASSERT_EQ(instances.size() % 7, 0u);
    const auto cells = static_cast<uint32_t>(instances.size() / 7);
    // Each class's draws go over every card; the vertex function leaves out the other classes'.
    for (int c = 0; c < 3; ++c) {
        // Six vertices make the two triangles of one card.
        EXPECT_EQ(nth(calls, "drawTrianglesInstanced", c)->counts, (std::vector<uint32_t>{6, 0, 2 * cells, 0}));
        EXPECT_EQ(nth(calls, "drawTrianglesInstanced", 3 + c)->counts, (std::vector<uint32_t>{6, 0, 5 * cells, 0}));
    }
    EXPECT_EQ(nth(calls, "drawTrianglesInstanced", 6)->counts, (std::vector<uint32_t>{6, 0, 1100, 0}));
    // The first two values are the target's size, not the picture's, and the last is the number of
    // entries in the colour table.
    const std::array<float, 4> block{2560.0f, 1440.0f, m.scene.world.scale / 1408.0f, 2048.0f};
    EXPECT_EQ(floatsOf<4>(nth(calls, "setUniforms", 0)), block);
    EXPECT_EQ(floatsOf<4>(nth(calls, "setUniforms", 1)), block);
    // Drawn at two thirds of the picture's size, the world's scale follows.
    EXPECT_FLOAT_EQ(block[2], 2560.0f * 1.1f / 1408.0f);

    EXPECT_TRUE(m.scene.glowMade);
    ASSERT_EQ(door.finalDrawReads.size(), 3u);
    // The final draw samples the scene's target as well as the glow, so the target must be
    // declared as a read too.
    EXPECT_EQ(door.finalDrawReads[2], m.scene.target.get());

    const std::vector<ScopeCall> final = m.finalDraw({3840, 2160});
    EXPECT_EQ(names(final), (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms", "setTexture",
                                                      "setTexture", "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(nth(final, "setPipeline")->object, m.scene.finishPipeline.get());
    // Here the size is the picture's own. The 0.22 and 0.15 are the values that drop to 0 when
    // there is no glow.
    const std::array<float, 12> finish{3840.0f, 2160.0f, 1.15f, 0.22f, 0.15f, 0.0006f,
                                       0.0016f, 0.0034f, 0.0f,  0.0002f, 0.0006f, 0.0f};
    EXPECT_EQ(floatsOf<12>(nth(final, "setUniforms")), finish);
    const void* textures[3] = {&m.scene.target->readView(), &m.scene.glow.half->readView(),
                               &m.scene.glow.eighth->readView()};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(nth(final, "setTexture", slot)->object, textures[slot]) << slot;
        EXPECT_EQ(nth(final, "setTexture", slot)->number, slot);
    }
}

TEST(DiatomsDrawing, TheTargetFollowsTheCappedSize)
{
    struct Case {
        orv::PixelSize picture, drawing;
    };
    // Above the cap the proportions are kept; a picture exactly at the cap is left alone. A side
    // of zero counts as one, each side by itself, since a target cannot be empty.
    const Case cases[] = {
        {{3840, 2160}, {2560, 1440}},
        {{2560, 1440}, {2560, 1440}},
        {{1280, 720}, {1280, 720}},
        {{0, 0}, {1, 1}},
        {{640, 0}, {640, 1}},
    };
    // One scene goes through all the sizes, so its target has to be replaced whenever the size
    // changes.
    Made m;
    ASSERT_TRUE(m.made);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        RecordingDoor door;
        m.frame(door, c.picture);
        ASSERT_TRUE(m.scene.target);
        EXPECT_EQ(m.scene.target->size().width, c.drawing.width);
        EXPECT_EQ(m.scene.target->size().height, c.drawing.height);
        // The same size again keeps it.
        const orv::RenderTarget* kept = m.scene.target.get();
        RecordingDoor again;
        m.frame(again, c.picture);
        EXPECT_EQ(m.scene.target.get(), kept);
    }
}

TEST(DiatomsDrawing, AResizedPictureIsSeenAtItsNewSizeAtOnce)
{
    Made m;
    ASSERT_TRUE(m.made);
    // The step sees the old size and the encode the new one, as when a window is resized between
    // the two.
    m.scene.step({.dt = 1.0 / 60.0, .size = {640, 360}});
    RecordingDoor door;
    m.encode(door, {1280, 720});
    // The cards are projected for the size drawn, not the size the step saw.
    EXPECT_EQ(m.scene.world.width, 1280.0f);
    float rightmost = 0.0f;
    for (const zq::DiatomInstance& card : m.scene.instances)
        rightmost = std::max(rightmost, card.centreX);
    // A view fitted to 640 has its right edge at 640, so a centre beyond 700 speaks for the wider
    // projection.
    EXPECT_GT(rightmost, 700.0f);
}

TEST(DiatomsDrawing, WithNoDiatomInSightOnlyTheSnowIsDrawn)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor warmUp;
    // The first fit fills the world, so this frame has to come before the list is cleared. The
    // second one only encodes, because a step would add diatoms again.
    m.frame(warmUp, {640, 360});
    m.scene.world.diatoms.clear();
    RecordingDoor door;
    m.encode(door, {640, 360});
    EXPECT_TRUE(m.scene.shapes.empty());
    EXPECT_TRUE(m.scene.instances.empty());
    // The empty shapes are refused, so the cards are not even offered.
    EXPECT_EQ(m.buffer(0).updates, 1);
    EXPECT_EQ(m.buffer(1).updates, 1);
    EXPECT_EQ(m.buffer(2).updates, 2);
    const std::vector<ScopeCall>& calls = door.passes.at(0).calls;
    EXPECT_EQ(names(calls), (std::vector<std::string>{"setCullMode", "setPipeline", "setUniforms", "setVertexBuffer",
                                                      "drawTrianglesInstanced"}));
    EXPECT_EQ(nth(calls, "setPipeline")->object, m.scene.snowPipeline.get());
    EXPECT_FALSE(m.finalDraw({640, 360}).empty());
}

TEST(DiatomsDrawing, WithoutTheGlowTheTargetStandsInForIt)
{
    Made m;
    ASSERT_TRUE(m.made);
    m.device.targetsGiven = 1; // the scene's target, none of the glow's
    RecordingDoor door;
    m.frame(door, {640, 360});
    EXPECT_FALSE(m.scene.glowMade);
    // None of the glow's seven passes is recorded, only the scene's own.
    EXPECT_EQ(door.passes.size(), 1u);
    EXPECT_EQ(door.finalDrawReads, (std::vector<orv::RenderTarget*>{m.scene.target.get()}));
    const std::vector<ScopeCall> final = m.finalDraw({640, 360});
    const std::array<float, 12> finish{640.0f, 360.0f, 1.15f,   0.0f,    0.0f,    0.0006f,
                                       0.0016f, 0.0034f, 0.0f, 0.0002f, 0.0006f, 0.0f};
    EXPECT_EQ(floatsOf<12>(nth(final, "setUniforms")), finish);
    // Every slot still gets a texture, so the shader has something bound to read.
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(nth(final, "setTexture", slot)->object, &m.scene.target->readView()) << slot;
}

// The diatoms drawn at the picture's own size are read unfiltered; a capped or since resized picture
// is sampled filtered.
TEST(DiatomsDrawing, TheFinishReadsUnfilteredOnlyAtTheDrawnSize)
{
    Made m;
    ASSERT_TRUE(m.made);
    // What counts is whether the target's size equals the picture shown. At 3840 by 2160 the
    // target is capped to 2560 by 1440, and in the last case the picture grew by one pixel after
    // the frame was drawn.
    const struct {
        orv::PixelSize frame, picture;
        bool atSize;
    } cases[] = {{{640, 360}, {640, 360}, true},
                 {{2560, 1440}, {2560, 1440}, true},
                 {{3840, 2160}, {3840, 2160}, false},
                 {{640, 360}, {641, 360}, false}};
    for (const auto& c : cases) {
        RecordingDoor door;
        m.frame(door, c.frame);
        const std::vector<ScopeCall> final = m.finalDraw(c.picture);
        ASSERT_FALSE(final.empty()) << c.picture.width;
        EXPECT_EQ(nth(final, "setPipeline")->object,
                  c.atSize ? m.scene.finishAtSizePipeline.get() : m.scene.finishPipeline.get())
            << c.picture.width;
    }
}

TEST(DiatomsDrawing, AFinalDrawNeedsThisFramesPass)
{
    Made m;
    ASSERT_TRUE(m.made);
    RecordingDoor drawn;
    m.frame(drawn, {640, 360});
    // The first final draw uses up the frame's pass, so a second one without a new frame stays
    // empty.
    EXPECT_FALSE(m.finalDraw({640, 360}).empty());
    // A frame the place could not encode declared no read, so nothing is sampled.
    EXPECT_TRUE(m.finalDraw({640, 360}).empty());

    // A refused pass: no glow, no read, and an empty final draw.
    RecordingDoor refused;
    // The door refuses its first pass, which it still records, and nothing of the glow is
    // attempted after it.
    refused.refuse = {0};
    m.frame(refused, {640, 360});
    EXPECT_EQ(refused.passes.size(), 1u);
    EXPECT_TRUE(refused.finalDrawReads.empty());
    EXPECT_FALSE(m.scene.glowMade);
    EXPECT_TRUE(m.finalDraw({640, 360}).empty());

    // No door: nothing at all.
    m.scene.step({.dt = 1.0 / 60.0, .size = {640, 360}});
    // An encoder without a door gives the scene nothing to draw through. The frame before must not
    // be shown in its place.
    m.scene.encode(orv::FrameEncoder{});
    EXPECT_TRUE(m.finalDraw({640, 360}).empty());
}

TEST(DiatomsDrawing, EverySlotTakenIsGivenBackWhenItsFrameIsDone)
{
    Made m;
    ASSERT_TRUE(m.made);
    m.expectSlotsGivenBack(3, 3, 1);
}

} // namespace
