// The linked rings' graphics side through a recording device and door: what `make` asks for, the
// ten passes of a frame with their draws, the targets for each picture size and when they are
// made again, the glow's taps, refused passes, and the final draw.

#include "scenes/halcyra/linkedrings/RingsScene.h"

#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::RingsScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::floatsOf;
using zq::test::names;
using zq::test::nth;

// Made from the fixed start, which is then given up again.
struct Made : zq::test::MadeScene<RingsScene> {
    // The base class has made the scene before this body runs, so clearing the variable leaves
    // that start alone and keeps it from scenes made later in the same process.
    Made() : MadeScene(zq::test::Start::Fixed) { unsetenv("ZQ_SAME_START"); }

    // Runs one frame against a new door and returns its record. The numbers in `refuse` count the
    // passes in the order the scene asks for them, from 0. The frame points at the local door only
    // while encode runs.
    RecordingDoor encode(uint32_t w, uint32_t h, std::set<size_t> refuse = {}) {
        RecordingDoor door;
        door.refuse = std::move(refuse);
        orv::FrameEncoder frame;
        frame.size = {w, h};
        frame.passes = &door;
        scene.encode(frame);
        return door;
    }
};

// A width and height that can be compared in one check. The two operators below sit in the same
// namespace so that gtest finds them, and a failure prints as 1920x1080.
struct Size {
    uint32_t w, h;
};
// A missing target reads as 0x0, which no case expects, so it shows up as a failed comparison
// instead of a crash.
Size sizeOf(const std::shared_ptr<orv::RenderTarget>& t) {
    return t ? Size{t->size().width, t->size().height} : Size{0, 0};
}
bool operator==(Size a, Size b) {
    return a.w == b.w && a.h == b.h;
}
std::ostream& operator<<(std::ostream& out, Size s) {
    return out << s.w << "x" << s.h;
}

} // namespace

TEST(RingsPasses, MakeAsksForTheTenPipelinesAndTheSpecks) {
    Made m;
    ASSERT_TRUE(m.made);
    // The order matters, because the loop below picks each pipeline's format and blending by its
    // index: 0 to 3 add light, 4 to 6 write a single channel, and 7 to 9 write colour without
    // blending.
    const std::vector<std::pair<std::string, std::string>> functions = {
        {"zqRingsFibreVertex", "zqRingsLineFragment"},    {"zqRingsShellVertex", "zqRingsSkinFragment"},
        {"zqRingsSnowVertex", "zqRingsSpeckFragment"},    {"zqRingsFloorVertex", "zqRingsFloorFragment"},
        {"zqRingsShellVertex", "zqRingsSolidFragment"},   {"zqFullscreenVertex", "zqRingsColumnFragment"},
        {"zqFullscreenVertex", "zqRingsGapFragment"},     {"zqFullscreenVertex", "zqRingsDownFragment"},
        {"zqFullscreenVertex", "zqRingsBlurFragment"},    {"zqFullscreenVertex", "zqRingsPictureFragment"},
    };
    ASSERT_EQ(m.device.pipelines.size(), functions.size());
    for (size_t i = 0; i < functions.size(); ++i) {
        SCOPED_TRACE(functions[i].second);
        const zq::test::PipelineRequest& p = m.device.pipelines[i];
        EXPECT_EQ(p.vertex, functions[i].first);
        EXPECT_EQ(p.fragment, functions[i].second);
        const bool additive = i < 4;
        EXPECT_EQ(p.color, i == 4 || i == 5 || i == 6 ? orv::PixelFormat::R16Float : orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(p.blend, additive);
        EXPECT_EQ(p.additive, additive);
        EXPECT_FALSE(p.hasDepth);
        EXPECT_FALSE(p.hasStencil);
        EXPECT_EQ(p.samples, 1u);
    }
    ASSERT_EQ(m.device.buffers.size(), 1u);
    // 2800 specks of 16 bytes each, the most that a frame's speck count can reach.
    ASSERT_EQ(m.device.buffers[0]->length(), 44800u);
    // The last speck starts at byte 2799 * 16 = 44784. Finding it there shows that the buffer is
    // filled to its end and in the order of ringsSpeck.
    const zq::RingsSpeck last = zq::ringsSpeck(2799);
    EXPECT_EQ(std::memcmp(m.device.buffers[0]->bytes.data() + 2799 * 16, &last, 16), 0);
    EXPECT_TRUE(m.scene.depthTest);
    // Targets depend on the picture's size, so none exist until the first encode.
    EXPECT_TRUE(m.device.targets.empty());
}

TEST(RingsPasses, MakeFailsWithoutADeviceAPipelineOrTheSpecks) {
    RingsScene none;
    // A default setup carries no device.
    EXPECT_FALSE(none.make(orv::EffectSetup{}));

    RecordingDevice noPipelines;
    noPipelines.refusePipelines = true;
    RingsScene a;
    orv::EffectSetup setup;
    setup.device = &noPipelines;
    EXPECT_FALSE(a.make(setup));

    RecordingDevice noBuffers;
    noBuffers.refuseBuffers = true;
    RingsScene b;
    // The setup is used again with only the device changed, so this time the pipelines are given
    // and the buffer is what fails.
    setup.device = &noBuffers;
    EXPECT_FALSE(b.make(setup));
}

TEST(RingsPasses, AFrameIsTenPassesInOrder) {
    Made m;
    ASSERT_TRUE(m.made);
    const RecordingDoor door = m.encode(1920, 1080);
    EXPECT_TRUE(m.scene.encoded);
    // Each row names members of the scene, looked up after the frame because the targets are made
    // during it. The order carries data: the eighth is reduced from the half target before the
    // near glow blurs that target in place by way of its spare. Moving the reduction behind the
    // blur would feed the far glow an image already blurred. The pipelines of the first two rows
    // aren't compared in the loop; those passes are checked call by call further down.
    const struct {
        const char* label;
        std::shared_ptr<orv::RenderTarget> RingsScene::*destination;
        std::shared_ptr<orv::RenderTarget> RingsScene::*source; // null for the two geometry passes
        std::shared_ptr<orv::Pipeline> RingsScene::*pipeline;
    } expected[] = {
        {"linked rings: the light", &RingsScene::lightTarget, nullptr, &RingsScene::floorPipeline},
        {"linked rings: the shells, solid", &RingsScene::solidTarget, nullptr, &RingsScene::solidPipeline},
        {"linked rings: down each column", &RingsScene::columnTarget, &RingsScene::solidTarget,
         &RingsScene::columnPipeline},
        {"linked rings: along each row", &RingsScene::rowTarget, &RingsScene::columnTarget, &RingsScene::gapPipeline},
        {"linked rings: the glow, halved", &RingsScene::halfTarget, &RingsScene::lightTarget,
         &RingsScene::downPipeline},
        {"linked rings: the glow, an eighth", &RingsScene::eighthTarget, &RingsScene::halfTarget,
         &RingsScene::downPipeline},
        {"linked rings: the near glow, across", &RingsScene::halfSpare, &RingsScene::halfTarget,
         &RingsScene::blurPipeline},
        {"linked rings: the near glow, down", &RingsScene::halfTarget, &RingsScene::halfSpare,
         &RingsScene::blurPipeline},
        {"linked rings: the far glow, across", &RingsScene::eighthSpare, &RingsScene::eighthTarget,
         &RingsScene::blurPipeline},
        {"linked rings: the far glow, down", &RingsScene::eighthTarget, &RingsScene::eighthSpare,
         &RingsScene::blurPipeline},
    };
    ASSERT_EQ(door.passes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const RecordedPass& pass = door.passes[i];
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(pass.description.name, expected[i].label);
        EXPECT_TRUE(pass.released);
        ASSERT_EQ(pass.description.colorAttachments.size(), 1u);
        const orv::ColorAttachment& colour = pass.description.colorAttachments[0];
        EXPECT_EQ(colour.target, (m.scene.*expected[i].destination).get());
        EXPECT_EQ(colour.store, orv::StoreAction::store);
        EXPECT_EQ(pass.description.depthTarget, nullptr);
        // Looked up by name because its place differs: third among the calls of a geometry pass,
        // fourth in a fullscreen one.
        const ScopeCall* uniforms = nth(pass.calls, "setUniforms");
        ASSERT_NE(uniforms, nullptr);
        // Geometry doesn't cover the whole target, and the light adds onto what is there, so these
        // two passes have to begin from zero. They read no other target and take the whole uniform
        // block.
        if (!expected[i].source) {
            EXPECT_EQ(colour.load, orv::LoadAction::clear);
            EXPECT_EQ(colour.clearColor, (std::array<double, 4>{0, 0, 0, 0}));
            EXPECT_TRUE(pass.description.reads.empty());
            EXPECT_EQ(uniforms->bytes.size(), sizeof(zq::RingsUniforms));
        } else {
            orv::RenderTarget* source = (m.scene.*expected[i].source).get();
            // The fullscreen triangle writes every pixel, so the old contents needn't be loaded or
            // cleared.
            EXPECT_EQ(colour.load, orv::LoadAction::dontCare);
            // The source is declared as read as well as bound as a texture; the pass has to do
            // both with the same target.
            EXPECT_EQ(pass.description.reads, std::vector<orv::RenderTarget*>{source});
            EXPECT_EQ(names(pass.calls), (std::vector<std::string>{"setPipeline", "setDepthState", "setCullMode",
                                                               "setUniforms", "setTexture",
                                                               "drawFullscreenTriangle"}));
            EXPECT_EQ(pass.calls[0].object, (m.scene.*expected[i].pipeline).get());
            EXPECT_EQ(pass.calls[1].object, m.scene.depthTest.get());
            EXPECT_EQ(pass.calls[4].object, &source->readView());
            // 32 bytes are the eight floats that the sweeps, reductions and blurs are compared
            // with below.
            EXPECT_EQ(uniforms->bytes.size(), 32u);
        }
    }

    // The light: the floor, the specks, the skins and the fibres, each with its counts.
    const RecordedPass& light = door.passes[0];
    // Depth state, cull mode and uniforms are set once and hold for all four draws; only the
    // pipeline changes between them. The indices used below rest on this exact order.
    EXPECT_EQ(names(light.calls),
              (std::vector<std::string>{"setDepthState", "setCullMode", "setUniforms", "setPipeline",
                                        "drawTriangleStripInstanced", "setPipeline", "setVertexBuffer",
                                        "drawTriangleStripInstanced", "setPipeline", "drawTrianglesInstanced",
                                        "setPipeline", "drawTriangleStripInstanced"}));
    EXPECT_EQ(light.calls[0].object, m.scene.depthTest.get());
    EXPECT_EQ(light.calls[3].object, m.scene.floorPipeline.get());
    // The counts read vertices, first vertex, instances: a strip of four vertices for each
    // instance.
    EXPECT_EQ(light.calls[4].counts, (std::vector<uint32_t>{4, 0, 48378}));
    EXPECT_EQ(light.calls[5].object, m.scene.speckPipeline.get());
    EXPECT_EQ(light.calls[6].object, m.scene.specks.get());
    EXPECT_EQ(light.calls[6].number, 1u);
    // 1300 is the speck count in the uniform block for a 1920x1080 picture, so only part of the
    // 2800 in the buffer is drawn.
    EXPECT_EQ(light.calls[7].counts, (std::vector<uint32_t>{4, 0, 1300}));
    EXPECT_EQ(light.calls[8].object, m.scene.skinPipeline.get());
    // One instance for each of the four rings.
    EXPECT_EQ(light.calls[9].counts, (std::vector<uint32_t>{69120, 0, 4, 0}));
    EXPECT_EQ(light.calls[10].object, m.scene.linePipeline.get());
    EXPECT_EQ(light.calls[11].counts, (std::vector<uint32_t>{482, 0, 156}));
    const std::vector<float> lightBlock = floatsOf(light.calls[2]);
    // The block opens with the size of the target being drawn into, here the light's.
    EXPECT_EQ(lightBlock[0], 1920.0f);
    EXPECT_EQ(lightBlock[1], 1080.0f);

    const RecordedPass& solid = door.passes[1];
    EXPECT_EQ(names(solid.calls), (std::vector<std::string>{"setDepthState", "setCullMode", "setUniforms", "setPipeline",
                                                        "drawTrianglesInstanced"}));
    // The same shells as the skins of the light pass, with equal counts, through another pipeline.
    EXPECT_EQ(solid.calls[4].counts, (std::vector<uint32_t>{69120, 0, 4, 0}));
    // The solid target is 1280 wide while the picture is 1920, so the block has to be filled anew
    // for this pass rather than shared with the light's.
    EXPECT_EQ(floatsOf(solid.calls[2])[0], 1280.0f);

    // The sweeps' values, the reductions' factors, and the glows' radii and taps.
    EXPECT_EQ(floatsOf(*nth(door.passes[2].calls, "setUniforms")),
              (std::vector<float>{1280, 720, 1280, 720, 0, 0, 0, 0}));
    // The eight floats begin with the size of the target and then that of the source, which are
    // equal for both sweeps. The fifth is what tells the two apart.
    EXPECT_EQ(floatsOf(*nth(door.passes[3].calls, "setUniforms")),
              (std::vector<float>{1280, 720, 1280, 720, 5, 0, 0, 0}));
    // Both reductions pass 2 and 2, although 1920 to 640 is a third and 640 to 160 a quarter. Half
    // and eighth are measured from the solid target's 1280, not from the light.
    EXPECT_EQ(floatsOf(*nth(door.passes[4].calls, "setUniforms")),
              (std::vector<float>{640, 360, 1920, 1080, 2, 2, 0, 0}));
    EXPECT_EQ(floatsOf(*nth(door.passes[5].calls, "setUniforms")),
              (std::vector<float>{160, 90, 640, 360, 2, 2, 0, 0}));
    // The fifth and sixth floats are the blur's direction: 1, 0 across and 0, 1 down. The radius
    // and the taps have to be the same in both directions of one glow.
    EXPECT_EQ(floatsOf(*nth(door.passes[6].calls, "setUniforms")),
              (std::vector<float>{640, 360, 640, 360, 1, 0, 1.5f, 5}));
    EXPECT_EQ(floatsOf(*nth(door.passes[7].calls, "setUniforms")),
              (std::vector<float>{640, 360, 640, 360, 0, 1, 1.5f, 5}));
    EXPECT_EQ(floatsOf(*nth(door.passes[8].calls, "setUniforms")),
              (std::vector<float>{160, 90, 160, 90, 1, 0, 2, 6}));
    EXPECT_EQ(floatsOf(*nth(door.passes[9].calls, "setUniforms")),
              (std::vector<float>{160, 90, 160, 90, 0, 1, 2, 6}));

    // The same four targets, in the same order, that the final draw binds to slots 0 to 3. The row
    // target stands for the sweeps, as it holds the last one's result.
    EXPECT_EQ(door.finalDrawReads, (std::vector<orv::RenderTarget*>{m.scene.lightTarget.get(),
                                                                     m.scene.halfTarget.get(),
                                                                     m.scene.eighthTarget.get(),
                                                                     m.scene.rowTarget.get()}));
}

TEST(RingsPasses, TheTargetsForEachPictureAndWhenTheyAreMadeAgain) {
    struct Case {
        uint32_t w, h;
        Size light, solid, half, eighth;
    };
    // The solid size is the picture divided by its scale, min(w / 1080, h / 720), and the light is
    // the picture itself up to twice that. For 3840x2160 the scale is 3, so the solid is 1280x720
    // and the light stops at 2560x1440. For 1x1 the scale is 1/1080, which makes the solid
    // 1080x1080 though the light is a single pixel. In the last case 995 rows give 498 and then
    // 125, not 497 and 124.
    const Case cases[] = {
        {1920, 1080, {1920, 1080}, {1280, 720}, {640, 360}, {160, 90}},
        {3840, 2160, {2560, 1440}, {1280, 720}, {640, 360}, {160, 90}},
        {1, 1, {1, 1}, {1080, 1080}, {540, 540}, {135, 135}},
        {3440, 1440, {3440, 1440}, {1720, 720}, {860, 360}, {215, 90}},
        {1080, 1440, {1080, 1440}, {1080, 1440}, {540, 720}, {135, 180}},
        // Twice the reference across (2160, however the division rounds), and 1990.78 up.
        {2170, 2000, {2160, 1991}, {1080, 995}, {540, 498}, {135, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Made m;
        m.encode(c.w, c.h);
        // One light, three for the shells and their sweeps, and two each for the half and the
        // eighth. A new scene for each case starts this count at 0.
        ASSERT_EQ(m.device.targets.size(), 8u);
        EXPECT_EQ(sizeOf(m.scene.lightTarget), c.light);
        for (auto t : {m.scene.solidTarget, m.scene.columnTarget, m.scene.rowTarget}) {
            EXPECT_EQ(sizeOf(t), c.solid);
            EXPECT_EQ(t->size().format, orv::PixelFormat::R16Float);
        }
        EXPECT_EQ(sizeOf(m.scene.halfTarget), c.half);
        EXPECT_EQ(sizeOf(m.scene.halfSpare), c.half);
        EXPECT_EQ(sizeOf(m.scene.eighthTarget), c.eighth);
        EXPECT_EQ(sizeOf(m.scene.eighthSpare), c.eighth);
        EXPECT_EQ(m.scene.lightTarget->size().format, orv::PixelFormat::RGBA16Float);
        // The size remembered is the picture's, not the light's, and the two differ for 3840x2160.
        EXPECT_EQ(m.scene.targetsWidth, c.w);
        EXPECT_EQ(m.scene.targetsHeight, c.h);
    }

    // The same size again makes nothing; a new size remakes only the targets whose size changed.
    Made m;
    m.encode(1920, 1080);
    // Holding these pointers keeps the old targets alive, so a new one can't turn up at the same
    // address and pass for the old.
    const auto solid = m.scene.solidTarget;
    const auto light = m.scene.lightTarget;
    m.encode(1920, 1080);
    EXPECT_EQ(m.device.targets.size(), 8u);
    EXPECT_EQ(m.scene.lightTarget, light);
    // The scale goes from 1.5 to 2, and 2560x1440 divided by 2 is again 1280x720. Only the light
    // changes size, hence one more target, nine in all.
    m.encode(2560, 1440);
    EXPECT_EQ(m.device.targets.size(), 9u);
    EXPECT_NE(m.scene.lightTarget, light);
    EXPECT_EQ(m.scene.solidTarget, solid);
    EXPECT_EQ(sizeOf(m.scene.lightTarget), (Size{2560, 1440}));

    // A target refused: nothing drawn this frame.
    Made refused;
    // The device gives three targets and then no more, so the set stays incomplete.
    refused.device.targetsGiven = 3;
    const RecordingDoor door = refused.encode(1920, 1080);
    // No pass was even asked for, so the targets have to be complete before the first pass begins.
    EXPECT_TRUE(door.passes.empty());
    EXPECT_FALSE(refused.scene.encoded);
}

TEST(RingsPasses, RefusedPassesAndTheFinalDraw) {
    struct Case {
        const char* name;
        std::set<size_t> refuse;
        size_t asked;
        bool encoded;
    };
    // `asked` counts the refused pass too. Without the light or the solid shells the frame stops
    // right there: refusing pass 1 leaves two asked. A refused glass pass is skipped, and the
    // others still run, even when all eight are refused.
    const Case cases[] = {
        {"nothing refused", {}, 10, true},
        {"the light refused", {0}, 1, false},
        {"the solid shells refused", {1}, 2, false},
        {"a glass pass refused", {4}, 10, true},
        {"every glass pass refused", {2, 3, 4, 5, 6, 7, 8, 9}, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m;
        const RecordingDoor door = m.encode(1920, 1080, c.refuse);
        EXPECT_EQ(door.passes.size(), c.asked);
        EXPECT_EQ(m.scene.encoded, c.encoded);
        // The reads for the final draw are declared only when the frame counts as encoded.
        EXPECT_EQ(door.finalDrawReads.size(), c.encoded ? 4u : 0u);

        // The final draw, into a pass of another door.
        RecordingDoor scenePass;
        std::unique_ptr<orv::PassScope> scope = scenePass.beginRenderPass({});
        orv::FinalDraw draw;
        draw.scope = scope.get();
        // A depth state of its own, so that the check below can tell it from the scene's
        // depthTest: the final draw has to use the one it is handed.
        draw.noDepth = std::make_shared<orv::DepthState>();
        draw.size = {1920, 1080};
        m.scene.drawFinal(draw);
        // Ends the pass before its record is read. `draw` still holds the raw pointer, so it must
        // not be used after this.
        scope.reset();
        const RecordedPass& final = scenePass.passes[0];
        // After a frame that was given up, the final draw leaves the pass empty, without so much
        // as a pipeline set.
        if (!c.encoded) {
            EXPECT_TRUE(final.calls.empty());
            continue;
        }
        EXPECT_EQ(names(final.calls), (std::vector<std::string>{"setPipeline", "setDepthState", "setCullMode",
                                                            "setUniforms", "setTexture", "setTexture", "setTexture",
                                                            "setTexture", "drawFullscreenTriangle"}));
        EXPECT_EQ(final.calls[0].object, m.scene.picturePipeline.get());
        EXPECT_EQ(final.calls[1].object, draw.noDepth.get());
        const std::vector<float> block = floatsOf(final.calls[3]);
        ASSERT_EQ(block.size(), 144u);
        EXPECT_EQ(block[2], 1.5f); // the pixel scale is the picture's scale
        const orv::RenderTarget* read[] = {m.scene.lightTarget.get(), m.scene.halfTarget.get(),
                                           m.scene.eighthTarget.get(), m.scene.rowTarget.get()};
        // The textures are calls 4 to 7, one for each slot from 0 to 3.
        for (uint32_t slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(final.calls[4 + slot].object, &read[slot]->readView());
            EXPECT_EQ(final.calls[4 + slot].number, slot);
        }
    }

    // No scope, or a scene never made: nothing.
    RingsScene unmade;
    unmade.drawFinal(orv::FinalDraw{});
    RecordingDoor door;
    orv::FrameEncoder frame;
    frame.size = {640, 360};
    frame.passes = &door;
    // The door and the size are valid here, so the only reason to draw nothing is that the scene
    // was never made.
    unmade.encode(frame);
    EXPECT_TRUE(door.passes.empty());
    EXPECT_FALSE(unmade.encoded);
}
