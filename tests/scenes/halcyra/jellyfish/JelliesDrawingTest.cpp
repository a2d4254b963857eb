// The jellyfish's graphics without graphics: what `make` asks of the device and when it fails, the
// targets kept or remade, and a frame's passes, uploads and draws through a recording door, with
// every way the frame can stop early.

#include "scenes/halcyra/jellyfish/JelliesScene.h"

#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using zq::JelliesScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::Draw;
using zq::test::drawsOf;
using zq::test::floatsOf;
using zq::test::frameOf;
using zq::test::labels;

// The three layers share this label, so a test tells them apart by their position in the frame,
// not by name.
const char* const kLayer = "jellyfish: a layer";
const char* const kMiddleFocus = "jellyfish: the middle layer's focus";
const char* const kFarFocus = "jellyfish: the far layer's focus";
const char* const kLight = "jellyfish: light from within";
const char* const kCombined = "jellyfish: the layers combined";

// The labels of a whole frame, in order.
const std::vector<std::string> kFrame = {
    kLayer, kLayer, kLayer, kMiddleFocus, kMiddleFocus, kFarFocus, kFarFocus, kLight, kLight, kLight, kCombined,
    "jellyfish: the glow, halved", "jellyfish: the glow, an eighth", "jellyfish: the near glow",
    "jellyfish: the near glow", "jellyfish: the far glow", "jellyfish: the far glow",
};

using Made = zq::test::MadeScene<JelliesScene>;

TEST(JelliesMake, PipelinesBuffersAndTheLayerTable) {
    Made m;
    ASSERT_TRUE(m.made);
    const RecordingDevice& device = m.device;
    // Asserted first because the loop below indexes the requests by the table's positions.
    ASSERT_EQ(device.pipelines.size(), 19u);
    // The rows follow the order in which `make` asks for the pipelines, and the blend check below
    // relies on it: rows 0 to 14 draw the scenery, bells and snow, and rows 15 to 18 cover the
    // whole target.
    const std::array<std::array<const char*, 2>, 19> table{{
        {"zqJellyBellVertex", "zqJelliesSheetFragment"},     {"zqJellyInnerVertex", "zqJelliesSheetFragment"},
        {"zqJellyBellLineVertex", "zqJelliesLineFragment"},  {"zqJellyFringeVertex", "zqJelliesLineFragment"},
        {"zqJellyDotVertex", "zqJelliesPointFragment"},      {"zqJellyLeafVertex", "zqJelliesLineFragment"},
        {"zqJellyArmVertex", "zqJelliesSheetFragment"},      {"zqJellyArmEdgeVertex", "zqJelliesLineFragment"},
        {"zqJellyTentacleVertex", "zqJelliesLineFragment"},  {"zqJellySoftVertex", "zqJelliesPointFragment"},
        {"zqKelpStalkVertex", "zqJelliesLineFragment"},      {"zqKelpBladeVertex", "zqJelliesSheetFragment"},
        {"zqKelpEdgeVertex", "zqJelliesLineFragment"},       {"zqKelpFloatVertex", "zqJelliesPointFragment"},
        {"zqJelliesSnowVertex", "zqJelliesPointFragment"},   {"zqFullscreenVertex", "zqJelliesCombineFragment"},
        {"zqFullscreenVertex", "zqGlassDownFragment"},       {"zqFullscreenVertex", "zqGlassBlurFragment"},
        {"zqFullscreenVertex", "zqJelliesPictureFragment"},
    }};
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const zq::test::PipelineRequest& p = device.pipelines[i];
        EXPECT_EQ(p.vertex, table[i][0]);
        EXPECT_EQ(p.fragment, table[i][1]);
        EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(p.samples, 1u);
        // With no depth attachment nothing hides anything else. Added light gives the same sum in
        // whatever order the shapes are drawn.
        EXPECT_FALSE(p.hasDepth || p.hasStencil);
        // The first fifteen add their light; the four full-screen ones overwrite.
        EXPECT_EQ(p.blend, i < 15);
        EXPECT_EQ(p.additive, i < 15);
    }
    // The line list and the snow, then the three storage buffers, zeroed.
    ASSERT_EQ(device.buffers.size(), 5u);
    // The third length is six bell records of 848 bytes. The last two are four bytes for each
    // element of the scene's own arrays: 34,560 x 4 is 138,240 and 42,240 x 4 is 168,960.
    const uint64_t lengths[5] = {74240, 192000, 5088, 138240, 168960};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(device.buffers[i]->length(), lengths[i]) << i;
        EXPECT_EQ(device.buffers[i]->storage, i >= 2) << i;
    }
    // An assertion stops at the first byte that is not zero, where an expectation could report
    // thousands of failures.
    for (size_t i = 2; i < 5; ++i)
        for (uint8_t byte : device.buffers[i]->bytes)
            ASSERT_EQ(byte, 0) << i;
    // These two buffers get their contents in `make` and are not among a frame's uploads, so they
    // must already hold the generated data here.
    EXPECT_EQ(std::memcmp(device.buffers[0]->bytes.data(), zq::makeBellLines().data(), 74240), 0);
    EXPECT_EQ(std::memcmp(device.buffers[1]->bytes.data(), zq::makeJellySnow().data(), 192000), 0);
    EXPECT_EQ(m.scene.tentacleVertices.size(), 34560u);
    EXPECT_EQ(m.scene.armVertices.size(), 42240u);
    // The layer tables are indexed from 1, like `L` in the frame tests. Each first bell is the sum
    // of the counts before it: 0, then 0 + 1, then 1 + 2, which makes six bells in all.
    EXPECT_EQ((std::array<int32_t, 3>{m.scene.layerFirst[1], m.scene.layerFirst[2], m.scene.layerFirst[3]}),
              (std::array<int32_t, 3>{0, 1, 3}));
    EXPECT_EQ((std::array<int32_t, 3>{m.scene.layerCount[1], m.scene.layerCount[2], m.scene.layerCount[3]}),
              (std::array<int32_t, 3>{1, 2, 3}));
}

TEST(JelliesMake, FalseWithoutADeviceAPipelineOrAStorageBuffer) {
    JelliesScene alone;
    // A default setup carries no device, and `make` must answer false rather than use it.
    EXPECT_FALSE(alone.make(orv::EffectSetup{}));

    RecordingDevice noPipelines;
    // Each request is refused, yet `make` goes through the whole list before it gives up. The
    // buffers come after that check.
    noPipelines.refusePipelines = true;
    JelliesScene a;
    orv::EffectSetup setup;
    setup.device = &noPipelines;
    EXPECT_FALSE(a.make(setup));
    // Every pipeline was asked for, and nothing else was made.
    EXPECT_EQ(noPipelines.pipelines.size(), 19u);
    EXPECT_TRUE(noPipelines.buffers.empty());

    // A device without a compute device makes no storage buffers.
    RecordingDevice noCompute;
    noCompute.refuseStorage = true;
    JelliesScene b;
    // The setup is used again with another device. Here the pipelines succeed, so the failure
    // comes from the storage buffers.
    setup.device = &noCompute;
    EXPECT_FALSE(b.make(setup));
}

TEST(JelliesTargets, SizesFromThePictureAndKeptForTheSameSize) {
    Made m;
    ASSERT_TRUE(m.made);
    ASSERT_TRUE(m.scene.makeTargets(1920, 1080));
    ASSERT_EQ(m.device.targets.size(), 13u);
    // In order of creation. Entries 0 and 5 take the picture's size; the others are a third, a
    // sixth or a twelfth of 1920 x 1080, such as 1920 / 12 = 160 and 1080 / 12 = 90.
    const std::array<std::array<uint32_t, 2>, 13> sizes{{
        {1920, 1080}, {640, 360}, {640, 360}, {640, 360}, {640, 360}, {1920, 1080}, {320, 180},
        {320, 180}, {320, 180}, {640, 360}, {640, 360}, {160, 90}, {160, 90},
    }};
    for (size_t i = 0; i < 13; ++i) {
        const orv::TextureDescription& d = m.device.targets[i];
        EXPECT_EQ((std::array<uint32_t, 2>{d.width, d.height}), sizes[i]) << i;
        EXPECT_EQ(d.format, orv::PixelFormat::RGBA16Float);
        // The product of these counts is 1 only when each of them is 1, so one check covers a
        // plain single-sample 2D texture.
        EXPECT_EQ(d.samples * d.layers * d.mipLevels * d.depth, 1u);
    }
    // The addresses are kept to tell a reused target from a new one of the same size.
    const orv::RenderTarget* near = m.scene.nearLayer.get();
    const orv::RenderTarget* eighth = m.scene.glowEighth.get();
    ASSERT_TRUE(m.scene.makeTargets(1920, 1080));
    EXPECT_EQ(m.device.targets.size(), 13u);
    EXPECT_EQ(m.scene.nearLayer.get(), near);

    // A 4K picture changes only the two full-size targets; the reference-sized ones stay.
    ASSERT_TRUE(m.scene.makeTargets(3840, 2160));
    ASSERT_EQ(m.device.targets.size(), 15u);
    // The full-size targets are capped, so 3840 x 2160 becomes 2560 x 1440. One check looks at the
    // width of the first new target and the other at the height of the second.
    EXPECT_EQ(m.device.targets[13].width, 2560u);
    EXPECT_EQ(m.device.targets[14].height, 1440u);
    EXPECT_EQ(m.scene.glowEighth.get(), eighth);

    // A refused target leaves that one empty, and the answer false.
    m.device.targetsGiven = m.device.targets.size();
    EXPECT_FALSE(m.scene.makeTargets(1280, 720));
    // The old near layer must not survive the failure, or a later frame could draw into a target
    // of the wrong size.
    EXPECT_EQ(m.scene.nearLayer, nullptr);
}

TEST(JelliesFrame, ThePassesInOrderAndTheFinalDraw) {
    Made m;
    ASSERT_TRUE(m.made);
    JelliesScene& s = m.scene;
    RecordingDoor door;
    s.encode(frameOf(door, 1920, 1080));
    EXPECT_TRUE(s.drawn);
    EXPECT_EQ(labels(door), kFrame);

    // The three uploads, in order, whole.
    ASSERT_EQ(door.uploads.size(), 3u);
    // The order is fixed: bell records, tentacles, arms. The test of early stops below counts
    // uploads by these positions.
    const orv::Buffer* buffers[3] = {s.bellData.get(), s.tentacleData.get(), s.armData.get()};
    const size_t lengths[3] = {5088, 138240, 168960};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(door.uploads[i].buffer, buffers[i]);
        EXPECT_EQ(door.uploads[i].offset, 0u);
        EXPECT_EQ(door.uploads[i].bytes.size(), lengths[i]);
    }
    zq::JellyRecord record;
    // Records lie one after another by bell number, so bell 4 starts at byte 4 x 848 = 3,392.
    // Filling it again after the frame must give the same bytes, which means `encode` leaves the
    // state it was built from unchanged.
    s.fillBellRecord(record, 4);
    EXPECT_EQ(std::memcmp(door.uploads[0].bytes.data() + 4 * 848, &record, 848), 0);

    // Each layer into its own target with no reads; its block says which layer and its weight.
    const std::vector<const RecordedPass*> passes = door.drawn();
    const orv::RenderTarget* layerTargets[3] = {s.nearLayer.get(), s.middleLayer.get(), s.farLayer.get()};
    const float weights[3] = {0.94339812f, 0.5f, 0.5f};
    const uint32_t targetWidths[3] = {1920, 640, 640};
    for (int L = 1; L <= 3; ++L) {
        SCOPED_TRACE(L);
        const RecordedPass& pass = *passes[L - 1];
        EXPECT_EQ(pass.description.colorAttachments[0].target, layerTargets[L - 1]);
        EXPECT_TRUE(pass.description.reads.empty());
        // The uniforms are the third call of a layer's pass. The name is asserted before the bytes
        // are read as floats, so a changed call order fails clearly.
        const ScopeCall& uniforms = pass.calls[2];
        ASSERT_EQ(uniforms.what, "setUniforms");
        ASSERT_EQ(uniforms.bytes.size(), 512u);
        const std::vector<float> u = floatsOf(uniforms);
        // The block carries the size of the layer's own target, not the picture's, so the two
        // farther layers get 640.
        EXPECT_EQ(u[0], float(targetWidths[L - 1]));
        EXPECT_EQ(u[20], float(L));
        EXPECT_EQ(u[21], weights[L - 1]);
        // Float 22 is zero while a layer is drawn. The light passes below put their spread in the
        // same place.
        EXPECT_EQ(u[22], 0.0f);
    }

    // The focus of the two farther layers: radius 0.9 over 3 taps, 1.7 over 6.
    const std::array<float, 8> focus[4] = {{640, 360, 640, 360, 1, 0, 0.9f, 3},
                                            {640, 360, 640, 360, 0, 1, 0.9f, 3},
                                            {640, 360, 640, 360, 1, 0, 1.7f, 6},
                                            {640, 360, 640, 360, 0, 1, 1.7f, 6}};
    // Each farther layer is blurred in two passes, across into its spare target and then down into
    // the layer's own. The layer's target so ends up holding the focused picture that the
    // combination reads, and no pass writes the picture it is reading.
    const orv::RenderTarget* focusTargets[4] = {s.middleSpare.get(), s.middleLayer.get(), s.farSpare.get(),
                                                s.farLayer.get()};
    for (int i = 0; i < 4; ++i) {
        const RecordedPass& pass = *passes[3 + i];
        EXPECT_EQ(pass.description.colorAttachments[0].target, focusTargets[i]);
        // The block starts as zeros, so a pass that never sets its uniforms fails the comparison
        // instead of repeating the previous pass's values.
        std::array<float, 8> block{};
        for (const ScopeCall& call : pass.calls)
            if (call.what == "setUniforms")
                std::memcpy(block.data(), call.bytes.data(), 32);
        EXPECT_EQ(block, focus[i]) << i;
    }

    // The light from within: 2,593 soft lights a bell from the layer's first bell on.
    const uint32_t firstBells[3] = {0, 1, 3}, bellCounts[3] = {1, 2, 3};
    const float spreads[3] = {9, 12, 16};
    for (int L = 1; L <= 3; ++L) {
        // Three layer passes and four focus passes come first, so layer 1's light is pass 7.
        const RecordedPass& pass = *passes[6 + L];
        EXPECT_EQ(pass.description.colorAttachments[0].target, s.light[L - 1].get());
        const std::vector<Draw> draws = drawsOf(pass);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].pipeline, s.softPipeline.get());
        // The counts are vertices, first vertex, instances and first instance. The middle layer
        // has two bells starting at bell 1, so it draws 5,186 instances from instance 2,593 on.
        EXPECT_EQ(draws[0].counts,
                  (std::vector<uint32_t>{6, 0, bellCounts[L - 1] * 2593, firstBells[L - 1] * 2593}));
        const std::vector<float> u = floatsOf(pass.calls[2]);
        EXPECT_EQ(u[0], 320.0f);
        EXPECT_EQ(u[20], float(L));
        // The same uniform block serves here as in the layer passes, with float 22 now holding how
        // far the light spreads, wider for each farther layer.
        EXPECT_EQ(u[22], spreads[L - 1]);
    }

    // The combination reads the six pictures through slots 0 to 5, then the snow falls over it.
    const RecordedPass& combine = *passes[10];
    const std::vector<orv::RenderTarget*> reads = {s.nearLayer.get(), s.middleLayer.get(), s.farLayer.get(),
                                                   s.light[0].get(),  s.light[1].get(),     s.light[2].get()};
    // The pass has to declare the pictures it samples, and their order here matches the texture
    // slots checked below.
    EXPECT_EQ(combine.description.reads, reads);
    std::vector<uint32_t> slots;
    std::vector<const void*> views;
    for (const ScopeCall& call : combine.calls)
        if (call.what == "setTexture") {
            slots.push_back(call.number);
            views.push_back(call.object);
        }
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(views[i], &reads[i]->readView());
    const std::vector<Draw> snowDraw = drawsOf(combine);
    ASSERT_EQ(snowDraw.size(), 1u);
    EXPECT_EQ(snowDraw[0].pipeline, s.snowPipeline.get());
    EXPECT_EQ(snowDraw[0].counts, (std::vector<uint32_t>{6, 0, 5700, 0}));

    // These are declared ahead of the final draw and are the pictures `drawFinal` binds. The near
    // and far glow passes have already blurred the two glow targets by then.
    EXPECT_EQ(door.finalDrawReads,
              (std::vector<orv::RenderTarget*>{s.combined.get(), s.glowHalf.get(), s.glowEighth.get()}));

    // The final draw: the picture's block and the three pictures.
    RecordingDoor scene;
    // The final draw goes into a pass that the scene does not open itself, so the test opens one
    // on a separate door. The scope must outlive the draw, which holds only a plain pointer to it.
    std::unique_ptr<orv::PassScope> pass = scene.beginRenderPass({});
    orv::FinalDraw draw;
    draw.scope = pass.get();
    draw.size = {1920, 1080};
    s.drawFinal(draw);
    const std::vector<ScopeCall>& calls = scene.passes[0].calls;
    std::vector<std::string> names;
    for (const ScopeCall& call : calls)
        names.push_back(call.what);
    // Pipeline, uniforms and textures must be in place before the triangle is drawn. The positions
    // matter below: call 2 is the uniforms and call 5 the last of the three textures.
    EXPECT_EQ(names, (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms", "setTexture", "setTexture",
                                               "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(calls[0].object, s.picturePipeline.get());
    EXPECT_EQ(floatsOf(calls[2])[0], 1920.0f);
    EXPECT_EQ(calls[5].object, &s.glowEighth->readView());
}

TEST(JelliesFrame, EachLayerDrawsItsKelpSnowAndBells) {
    Made m;
    ASSERT_TRUE(m.made);
    JelliesScene& s = m.scene;
    RecordingDoor door;
    s.encode(frameOf(door, 1280, 720));
    const std::vector<const RecordedPass*> passes = door.drawn();
    ASSERT_EQ(passes.size(), kFrame.size());
    // The scenery is drawn before the bells, in this order, with the snow last.
    const void* kelpAndSnow[5] = {s.kelpStalkPipeline.get(), s.kelpBladePipeline.get(), s.kelpEdgePipeline.get(),
                                  s.kelpFloatPipeline.get(), s.snowPipeline.get()};
    // Unlike the bells' counts, these are the same for each layer and start at instance 0.
    const std::vector<uint32_t> sceneryCounts[5] = {{6, 0, 2046, 0}, {156, 0, 352, 0}, {6, 0, 9152, 0},
                                                    {6, 0, 352, 0}, {6, 0, 5700, 0}};
    const void* bellPipelines[9] = {s.tentaclePipeline.get(), s.armPipeline.get(), s.armEdgePipeline.get(),
                                    s.innerPipeline.get(), s.leafPipeline.get(), s.bellPipeline.get(),
                                    s.bellLinePipeline.get(), s.fringePipeline.get(), s.dotPipeline.get()};
    const uint32_t vertices[9] = {6, 1308, 6, 10944, 6, 28512, 6, 6, 6};
    // Instances for one bell, in the pipelines' order. The bell's surface is a single instance of
    // 28,512 vertices, while its lines are 2,320 instances of six vertices each.
    const uint32_t perBell[9] = {1400, 4, 872, 1, 1652, 1, 2320, 288, 448};
    const uint32_t firstBells[3] = {0, 1, 3}, bellCounts[3] = {1, 2, 3};
    for (int L = 1; L <= 3; ++L) {
        SCOPED_TRACE(L);
        const std::vector<Draw> draws = drawsOf(*passes[L - 1]);
        ASSERT_EQ(draws.size(), 14u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(draws[i].pipeline, kelpAndSnow[i]) << i;
            EXPECT_EQ(draws[i].counts, sceneryCounts[i]) << i;
        }
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(draws[5 + i].pipeline, bellPipelines[i]) << i;
            // The first instance skips the bells of nearer layers, so a shader can find its bell
            // from the instance number. For the middle layer's tentacles that gives 2 x 1,400 =
            // 2,800 instances from 1,400 on.
            EXPECT_EQ(draws[5 + i].counts, (std::vector<uint32_t>{vertices[i], 0, bellCounts[L - 1] * perBell[i],
                                                                   firstBells[L - 1] * perBell[i]}))
                << i;
        }
        // The bells read their records, lines, arms and tentacles from buffers 1 to 4.
        std::vector<std::pair<const void*, uint32_t>> bound;
        for (const ScopeCall& call : passes[L - 1]->calls)
            if (call.what == "setVertexBuffer")
                bound.push_back({call.object, call.number});
        // Slot 1 is bound twice, first to the snow and then to the bell records, so the snow has
        // to be drawn before the records take its place. The other three buffers are bound once
        // and serve the bell draws that follow.
        EXPECT_EQ(bound, (std::vector<std::pair<const void*, uint32_t>>{{s.snow.get(), 1},
                                                                         {s.bellData.get(), 1},
                                                                         {s.lineList.get(), 2},
                                                                         {s.armData.get(), 3},
                                                                         {s.tentacleData.get(), 4}}));
    }
}

TEST(JelliesFrame, EveryWayAFrameStopsEarlyDrawsNothingInTheScenePass) {
    struct Case {
        const char* what;
        // Both sets hold positions counted from zero in the order the frame asks, so 8 among the
        // passes is the second of the three light passes.
        std::set<size_t> refusedUploads;
        std::set<size_t> refusedPasses;
        size_t uploadsAsked;
        std::vector<std::string> passesIssued;
    };
    // A refused pass leaves no label, so what was issued is the start of the full frame up to the
    // refusal.
    const std::vector<std::string> firstTwoLayers(kFrame.begin(), kFrame.begin() + 2);
    const std::vector<std::string> upToLight(kFrame.begin(), kFrame.begin() + 8);
    const Case cases[] = {
        {"the records' upload", {0}, {}, 1, {}},
        {"the tentacles' upload", {1}, {}, 2, {}},
        {"the arms' upload", {2}, {}, 3, {}},
        {"the far layer's pass", {}, {2}, 3, firstTwoLayers},
        {"the middle light's pass", {}, {8}, 3, upToLight},
        {"the combination's pass", {}, {10}, 3, std::vector<std::string>(kFrame.begin(), kFrame.begin() + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so that `drawn` cannot be left over from an earlier frame.
        Made m;
        ASSERT_TRUE(m.made);
        RecordingDoor door;
        door.refuseUploads = c.refusedUploads;
        door.refuse = c.refusedPasses;
        m.scene.encode(frameOf(door, 640, 360));
        EXPECT_FALSE(m.scene.drawn);
        EXPECT_EQ(door.uploads.size(), c.uploadsAsked);
        EXPECT_EQ(labels(door), c.passesIssued);
        EXPECT_TRUE(door.finalDrawReads.empty());

        // `drawFinal` must issue no calls after a stopped frame, because the combined picture and
        // its glow were not finished.
        EXPECT_TRUE(m.finalDraw({640, 360}).empty());
    }

    // A refused focus pass is skipped and the frame goes on.
    Made m;
    RecordingDoor door;
    // Pass 3 is the first focus pass of the middle layer. Losing it costs some blur, not the
    // picture, so the other sixteen passes still run.
    door.refuse = {3};
    m.scene.encode(frameOf(door, 640, 360));
    EXPECT_TRUE(m.scene.drawn);
    EXPECT_EQ(door.drawn().size(), kFrame.size() - 1);

    // A near layer the device cannot make: nothing is uploaded or drawn.
    Made refused;
    // With no targets granted, `encode` must give up before its uploads, since it would have
    // nowhere to draw.
    refused.device.targetsGiven = 0;
    RecordingDoor none;
    refused.scene.encode(frameOf(none, 1280, 720));
    EXPECT_FALSE(refused.scene.drawn);
    EXPECT_TRUE(none.uploads.empty());
    EXPECT_TRUE(none.passes.empty());

    // No door: nothing.
    Made doorless;
    doorless.scene.encode(orv::FrameEncoder{nullptr, {640, 360}, nullptr});
    EXPECT_FALSE(doorless.scene.drawn);
    // The door is checked before the targets are made, so a frame without one allocates nothing.
    EXPECT_TRUE(doorless.device.targets.empty());
}

TEST(JelliesFrame, TheSnowCountFollowsThePicture) {
    // The count follows the picture's shape, not its number of pixels. A 16:9 picture gets 5,700
    // flakes at 1280 x 720 and at 1920 x 1080 alike, and a 2.4:1 picture gets 5,700 x 2.4 / (16 /
    // 9) = 7,695, which keeps the snow equally dense across the wider view.
    for (auto [width, height, flakes] : {std::array<uint32_t, 3>{1280, 720, 5700}, {3840, 1600, 7695}}) {
        Made m;
        RecordingDoor door;
        m.scene.encode(frameOf(door, width, height));
        // Pass 10 is the combination, where the snow is the one draw listed, and the third count
        // is its number of instances.
        const std::vector<Draw> draws = drawsOf(*door.drawn()[10]);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].counts[2], flakes) << width << "x" << height;
    }
}

} // namespace
