// The mantas' graphics without graphics: what `make` asks of the device and when it fails, the
// targets made, kept and remade, and a frame's passes, uploads and draws through a recording door,
// with every way the frame can stop early.

#include "scenes/halcyra/mantas/MantasScene.h"

#include "scenes/halcyra/shared/FilmColours.h"
#include "tests/scenes/framework/MadeScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using zq::MantasScene;
using zq::test::RecordedPass;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;
using zq::test::ScopeCall;
using zq::test::Draw;
using zq::test::drawsOf;
using zq::test::floatsOf;
using zq::test::frameOf;
using zq::test::labels;

const char* const kLayer = "mantas: a layer";
const char* const kSecondFocus = "mantas: the second layer's focus";
const char* const kFarFocus = "mantas: a far layer's focus";
const char* const kLight = "mantas: light from within";
const char* const kWidened = "mantas: light from within, widened";

// The labels of a whole frame, in order: thirty-five passes.
std::vector<std::string> wholeFrame() {
    std::vector<std::string> frame(5, kLayer);
    frame.insert(frame.end(), {kSecondFocus, kSecondFocus});
    frame.insert(frame.end(), 6, kFarFocus);
    for (int L = 1; L <= 5; ++L)
        frame.insert(frame.end(), {kLight, kWidened, kWidened});
    frame.insert(frame.end(), {"mantas: the layers combined", "mantas: the glow, halved", "mantas: the glow, an eighth",
                               "mantas: the near glow", "mantas: the near glow", "mantas: the far glow",
                               "mantas: the far glow"});
    return frame;
}

// Made from the fixed start, so every run sees the same bubbles.
struct Made : zq::test::MadeScene<MantasScene> {
    Made() : MadeScene(zq::test::Start::Fixed) {}
};

// The last block a pass was given, as floats.
std::vector<float> lastBlock(const RecordedPass& pass) {
    std::vector<float> block;
    for (const ScopeCall& call : pass.calls)
        if (call.what == "setUniforms")
            block = floatsOf(call);
    return block;
}

TEST(MantasMake, PipelinesDepthStateAndBuffers) {
    Made m;
    ASSERT_TRUE(m.made);
    const RecordingDevice& device = m.device;
    ASSERT_EQ(device.pipelines.size(), 10u);
    const std::array<std::array<const char*, 2>, 10> table{{
        {"zqMantaSkinVertex", "zqMantasSheetFragment"},   {"zqMantaLineVertex", "zqMantasLineFragment"},
        {"zqMantaSoftVertex", "zqMantasPointFragment"},   {"zqMantasSnowVertex", "zqMantasPointFragment"},
        {"zqMantasRingVertex", "zqMantasLineFragment"},   {"zqMantasDropVertex", "zqMantasPointFragment"},
        {"zqFullscreenVertex", "zqMantasCombineFragment"}, {"zqFullscreenVertex", "zqGlassDownFragment"},
        {"zqFullscreenVertex", "zqGlassBlurFragment"},    {"zqFullscreenVertex", "zqMantasPictureFragment"},
    }};
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const zq::test::PipelineRequest& p = device.pipelines[i];
        EXPECT_EQ(p.vertex, table[i][0]);
        EXPECT_EQ(p.fragment, table[i][1]);
        EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(p.samples, 1u);
        EXPECT_FALSE(p.hasDepth || p.hasStencil);
        // The six that draw the school add their light; the four full-screen ones overwrite.
        EXPECT_EQ(p.blend, i < 6);
        EXPECT_EQ(p.additive, i < 6);
    }
    EXPECT_TRUE(m.scene.depthTest);

    // The film table widened to four floats an entry, then the three storage buffers, zeroed.
    ASSERT_EQ(device.buffers.size(), 4u);
    const uint64_t lengths[4] = {32768, 2304, 192000, 192000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(device.buffers[i]->length(), lengths[i]) << i;
        EXPECT_EQ(device.buffers[i]->storage, i >= 1) << i;
    }
    for (size_t i = 1; i < 4; ++i)
        for (uint8_t byte : device.buffers[i]->bytes)
            ASSERT_EQ(byte, 0) << i;
    const zq::FilmTable& film = zq::filmColours();
    for (size_t entry : {size_t{0}, size_t{1000}, size_t{2047}}) {
        float four[4];
        std::memcpy(four, device.buffers[0]->bytes.data() + 16 * entry, 16);
        EXPECT_EQ((std::array<float, 4>{four[0], four[1], four[2], four[3]}),
                  (std::array<float, 4>{film[entry][0], film[entry][1], film[entry][2], 0.0f}))
            << entry;
    }

    // The layer ranges of the table: layer 5 holds the first seven mantas, layer 1 the last two.
    EXPECT_EQ((std::array<int32_t, 6>{m.scene.layerFirst[0], m.scene.layerFirst[1], m.scene.layerFirst[2],
                                      m.scene.layerFirst[3], m.scene.layerFirst[4], m.scene.layerFirst[5]}),
              (std::array<int32_t, 6>{0, 22, 18, 13, 7, 0}));
    EXPECT_EQ((std::array<int32_t, 6>{m.scene.layerCount[0], m.scene.layerCount[1], m.scene.layerCount[2],
                                      m.scene.layerCount[3], m.scene.layerCount[4], m.scene.layerCount[5]}),
              (std::array<int32_t, 6>{0, 2, 4, 5, 6, 7}));
}

TEST(MantasMake, FalseWithoutADeviceAPipelineOrAStorageBuffer) {
    MantasScene alone;
    EXPECT_FALSE(alone.make(orv::EffectSetup{}));

    RecordingDevice noPipelines;
    noPipelines.refusePipelines = true;
    MantasScene a;
    orv::EffectSetup setup;
    setup.device = &noPipelines;
    EXPECT_FALSE(a.make(setup));
    EXPECT_EQ(noPipelines.pipelines.size(), 10u);
    EXPECT_TRUE(noPipelines.buffers.empty());

    // Graphics without a compute device make no storage buffers, so no mantas.
    RecordingDevice noCompute;
    noCompute.refuseStorage = true;
    MantasScene b;
    setup.device = &noCompute;
    EXPECT_FALSE(b.make(setup));
    EXPECT_EQ(b.layerCount[5], 0);
}

TEST(MantasTargets, SizesFromThePictureInOrderAndKeptWhileTheyFit) {
    struct Case {
        uint32_t width, height;
        std::array<uint32_t, 2> full, design, half, quarter, eighth;
    };
    const Case cases[] = {
        {1280, 720, {1280, 720}, {1280, 720}, {640, 360}, {320, 180}, {160, 90}},
        {3840, 2160, {2560, 1440}, {1280, 720}, {640, 360}, {320, 180}, {160, 90}},
        {2560, 1080, {2560, 1080}, {1707, 720}, {854, 360}, {427, 180}, {214, 90}},
        // Just past twice the reference the full size is twice it, never a pixel more: the picture's
        // side times 2 / s is 2560 exactly, where the same product rounded through g = 2 / s comes
        // out a hair above it.
        {2567, 1600, {2560, 1596}, {1280, 798}, {640, 399}, {320, 200}, {160, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Made m;
        ASSERT_TRUE(m.scene.makeTargets(c.width, c.height));
        // layerTargets[0], [1], designSpare, combinedTarget, farSpare, quarterSpare, layerTargets[2]
        // to [4], lightTargets[0] to [4], halfTarget, halfSpare, eighthTarget, eighthSpare.
        const std::array<uint32_t, 2> wanted[18] = {c.full,    c.design,  c.design,  c.full,    c.half,   c.quarter,
                                                    c.half,    c.half,    c.half,    c.quarter, c.quarter, c.quarter,
                                                    c.quarter, c.quarter, c.half,    c.half,    c.eighth,  c.eighth};
        ASSERT_EQ(m.device.targets.size(), 18u);
        for (size_t i = 0; i < 18; ++i) {
            const orv::TextureDescription& d = m.device.targets[i];
            EXPECT_EQ((std::array<uint32_t, 2>{d.width, d.height}), wanted[i]) << i;
            EXPECT_EQ(d.format, orv::PixelFormat::RGBA16Float);
            EXPECT_EQ(d.samples * d.layers * d.mipLevels * d.depth, 1u);
            EXPECT_FALSE(d.tileOnly || d.kernelWrites);
        }
        EXPECT_EQ(m.scene.layerTargets[1]->size().width, c.design[0]);
        EXPECT_EQ(m.scene.eighthSpare->size().height, c.eighth[1]);
    }

    // The same size again makes nothing; 4K changes only the four full-size targets.
    Made m;
    ASSERT_TRUE(m.scene.makeTargets(1920, 1080));
    const orv::RenderTarget* design = m.scene.layerTargets[1].get();
    ASSERT_TRUE(m.scene.makeTargets(1920, 1080));
    EXPECT_EQ(m.device.targets.size(), 18u);
    ASSERT_TRUE(m.scene.makeTargets(3840, 2160));
    ASSERT_EQ(m.device.targets.size(), 20u);
    EXPECT_EQ(m.device.targets[18].width, 2560u);
    EXPECT_EQ(m.device.targets[19].height, 1440u);
    EXPECT_EQ(m.scene.layerTargets[1].get(), design);

    // A refused target leaves that one empty, and the answer false.
    m.device.targetsGiven = m.device.targets.size();
    EXPECT_FALSE(m.scene.makeTargets(1280, 720));
    EXPECT_EQ(m.scene.layerTargets[0], nullptr);
}

TEST(MantasFrame, ThePassesUploadsAndDrawsInOrder) {
    Made m;
    ASSERT_TRUE(m.made);
    MantasScene& s = m.scene;
    RecordingDoor door;
    s.encode(frameOf(door, 1280, 720));
    EXPECT_TRUE(s.encoded);
    EXPECT_EQ(labels(door), wholeFrame());

    // Three uploads: the 24 records first, then the snow and the bubbles, each whole from 0.
    ASSERT_FALSE(s.bubbleInstances.empty());
    ASSERT_EQ(door.uploads.size(), 3u);
    EXPECT_EQ(door.uploads[0].buffer, s.mantaBuffer.get());
    EXPECT_EQ(door.uploads[0].bytes.size(), 2304u);
    zq::MantaInstance record = zq::mantaInstance(s.school, 9);
    EXPECT_EQ(std::memcmp(door.uploads[0].bytes.data() + 9 * 96, &record, 96), 0);
    EXPECT_EQ(door.uploads[1].buffer, s.snowBuffer.get());
    EXPECT_EQ(door.uploads[1].bytes.size(), 16u * 4200);
    EXPECT_EQ(door.uploads[2].buffer, s.bubbleBuffer.get());
    EXPECT_EQ(door.uploads[2].bytes.size(), 32u * s.bubbleInstances.size());
    for (const auto& upload : door.uploads)
        EXPECT_EQ(upload.offset, 0u);

    const std::vector<const RecordedPass*> passes = door.drawn();
    ASSERT_EQ(passes.size(), 35u);

    // Each layer into its own target: its snow, its bubbles as ten ring segments and a drop, then
    // the skins at the layer's mesh step and 1,199 lines a manta.
    const float pairs[5] = {0.94339812f, 0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t skins[5] = {38400, 38400, 9600, 9600, 9600};
    for (int L = 1; L <= 5; ++L) {
        SCOPED_TRACE(L);
        const RecordedPass& pass = *passes[L - 1];
        EXPECT_EQ(pass.description.colorAttachments[0].target, s.layerTargets[L - 1].get());
        EXPECT_TRUE(pass.description.reads.empty());
        const std::vector<float> u = lastBlock(pass);
        ASSERT_EQ(u.size(), 44u);
        EXPECT_EQ(u[0], float(s.layerTargets[L - 1]->size().width));
        EXPECT_EQ(u[20], float(L));
        EXPECT_EQ(u[21], pairs[L - 1]);
        EXPECT_EQ(u[22], pairs[L - 1]);
        EXPECT_EQ(u[23], L <= 2 ? 1.0f : 2.0f);

        std::vector<Draw> wanted;
        const uint32_t n = uint32_t(s.layerCount[L]), first = uint32_t(s.layerFirst[L]);
        if (s.snowCount[L] > 0)
            wanted.push_back({s.snowPipeline.get(), {6, 0, uint32_t(s.snowCount[L]), uint32_t(s.snowFirst[L])}});
        if (s.bubbleCount[L] > 0) {
            const uint32_t b = uint32_t(s.bubbleCount[L]), b0 = uint32_t(s.bubbleFirst[L]);
            wanted.push_back({s.ringPipeline.get(), {6, 0, 10 * b, 10 * b0}});
            wanted.push_back({s.dropPipeline.get(), {6, 0, b, b0}});
        }
        wanted.push_back({s.skinPipeline.get(), {skins[L - 1], 0, n, first}});
        wanted.push_back({s.linePipeline.get(), {6, 0, 1199 * n, 1199 * first}});
        const std::vector<Draw> draws = drawsOf(pass);
        ASSERT_EQ(draws.size(), wanted.size());
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].pipeline, wanted[i].pipeline) << i;
            EXPECT_EQ(draws[i].counts, wanted[i].counts) << i;
        }
    }
    EXPECT_GT(s.bubbleCount[1] + s.bubbleCount[2] + s.bubbleCount[3] + s.bubbleCount[4] + s.bubbleCount[5], 0);

    // The focus of layers 2 to 5 and the widening of each light: across into the spare, then down
    // back, at the radius and taps of each.
    struct Blur {
        size_t pass;
        const orv::RenderTarget* target;
        const orv::RenderTarget* spare;
        float radius, taps;
    };
    const Blur blurs[] = {
        {5, s.layerTargets[1].get(), s.designSpare.get(), 1.3f, 4},
        {7, s.layerTargets[2].get(), s.farSpare.get(), 1.0f, 3},
        {9, s.layerTargets[3].get(), s.farSpare.get(), 1.4f, 5},
        {11, s.layerTargets[4].get(), s.farSpare.get(), 1.8f, 6},
        {14, s.lightTargets[0].get(), s.quarterSpare.get(), 2.5f, 8},
        {17, s.lightTargets[1].get(), s.quarterSpare.get(), 3.0f, 9},
        {20, s.lightTargets[2].get(), s.quarterSpare.get(), 3.5f, 11},
        {23, s.lightTargets[3].get(), s.quarterSpare.get(), 4.0f, 12},
        {26, s.lightTargets[4].get(), s.quarterSpare.get(), 4.5f, 14},
    };
    for (const Blur& blur : blurs) {
        SCOPED_TRACE(blur.pass);
        const RecordedPass& across = *passes[blur.pass];
        const RecordedPass& down = *passes[blur.pass + 1];
        EXPECT_EQ(across.description.colorAttachments[0].target, blur.spare);
        EXPECT_EQ(across.description.reads, (std::vector<orv::RenderTarget*>{const_cast<orv::RenderTarget*>(blur.target)}));
        EXPECT_EQ(down.description.colorAttachments[0].target, blur.target);
        const std::vector<float> a = lastBlock(across), d = lastBlock(down);
        ASSERT_EQ(a.size(), 8u);
        ASSERT_EQ(d.size(), 8u);
        EXPECT_EQ((std::vector<float>(a.begin() + 4, a.end())), (std::vector<float>{1, 0, blur.radius, blur.taps}));
        EXPECT_EQ((std::vector<float>(d.begin() + 4, d.end())), (std::vector<float>{0, 1, blur.radius, blur.taps}));
        EXPECT_EQ(a[0], float(blur.spare->size().width));
        EXPECT_EQ(a[2], float(blur.target->size().width));
    }

    // The light from within: 357 soft lights a manta from the layer's first manta on, at a quarter.
    for (int L = 1; L <= 5; ++L) {
        const RecordedPass& pass = *passes[13 + 3 * (L - 1)];
        EXPECT_EQ(pass.description.colorAttachments[0].target, s.lightTargets[L - 1].get());
        const std::vector<Draw> draws = drawsOf(pass);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].pipeline, s.softPipeline.get());
        EXPECT_EQ(draws[0].counts, (std::vector<uint32_t>{6, 0, 357 * uint32_t(s.layerCount[L]),
                                                          357 * uint32_t(s.layerFirst[L])}));
        const std::vector<float> u = lastBlock(pass);
        EXPECT_EQ(u[0], 320.0f);
        EXPECT_EQ(u[20], float(L));
        EXPECT_EQ(u[21], 0.5f);
    }

    // The combination reads the ten pictures through slots 0 to 9, then the nearest snow and
    // bubbles pass over it under their own block.
    const RecordedPass& combine = *passes[28];
    std::vector<orv::RenderTarget*> reads;
    for (const auto& t : s.layerTargets)
        reads.push_back(t.get());
    for (const auto& t : s.lightTargets)
        reads.push_back(t.get());
    EXPECT_EQ(combine.description.reads, reads);
    EXPECT_EQ(combine.description.colorAttachments[0].target, s.combinedTarget.get());
    std::vector<std::pair<uint32_t, const void*>> slots;
    for (const ScopeCall& call : combine.calls)
        if (call.what == "setTexture")
            slots.push_back({call.number, call.object});
    ASSERT_EQ(slots.size(), 10u);
    for (uint32_t j = 0; j < 5; ++j) {
        EXPECT_EQ(slots[2 * j], (std::pair<uint32_t, const void*>{j, &s.layerTargets[j]->readView()}));
        EXPECT_EQ(slots[2 * j + 1], (std::pair<uint32_t, const void*>{j + 5, &s.lightTargets[j]->readView()}));
    }
    const std::vector<float> near = lastBlock(combine);
    EXPECT_EQ((std::vector<float>(near.begin() + 20, near.begin() + 27)),
              (std::vector<float>{0, 6, 6, 1, 0.55f, 0.7f, 0.8f}));
    size_t drawnOver = 0;
    for (const ScopeCall& call : combine.calls)
        drawnOver += call.what == "drawTrianglesInstanced";
    EXPECT_EQ(drawnOver, size_t(s.snowCount[0] > 0) + 2 * size_t(s.bubbleCount[0] > 0));

    EXPECT_EQ(door.finalDrawReads,
              (std::vector<orv::RenderTarget*>{s.combinedTarget.get(), s.halfTarget.get(), s.eighthTarget.get()}));

    // The final draw: the picture's block and the three pictures.
    RecordingDoor scene;
    std::unique_ptr<orv::PassScope> pass = scene.beginRenderPass({});
    orv::FinalDraw draw;
    draw.scope = pass.get();
    draw.size = {1280, 720};
    s.drawFinal(draw);
    const std::vector<ScopeCall>& calls = scene.passes[0].calls;
    std::vector<std::string> names;
    for (const ScopeCall& call : calls)
        names.push_back(call.what);
    EXPECT_EQ(names, (std::vector<std::string>{"setPipeline", "setCullMode", "setUniforms", "setTexture", "setTexture",
                                               "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(calls[0].object, s.picturePipeline.get());
    EXPECT_EQ(floatsOf(calls[2]).size(), 44u);
    EXPECT_EQ(calls[3].object, &s.combinedTarget->readView());
    EXPECT_EQ(calls[5].object, &s.eighthTarget->readView());
}

TEST(MantasFrame, WithoutBubblesNoneAreUploadedOrDrawn) {
    Made m;
    ASSERT_TRUE(m.made);
    // Every source on the field's edge: no bubble survives.
    for (auto& source : m.scene.school.sources)
        source[0] = -26.0;
    RecordingDoor door;
    m.scene.encode(frameOf(door, 1280, 720));
    EXPECT_TRUE(m.scene.encoded);
    EXPECT_TRUE(m.scene.bubbleInstances.empty());
    ASSERT_EQ(door.uploads.size(), 2u);
    EXPECT_EQ(door.uploads[1].buffer, m.scene.snowBuffer.get());
    for (const RecordedPass* pass : door.drawn())
        for (const Draw& draw : drawsOf(*pass))
            EXPECT_TRUE(draw.pipeline != m.scene.ringPipeline.get() && draw.pipeline != m.scene.dropPipeline.get())
                << pass->description.name;
}

TEST(MantasFrame, EveryWayAFrameStopsEarlyDrawsNothingInTheScenePass) {
    const std::vector<std::string> frame = wholeFrame();
    struct Case {
        const char* what;
        std::set<size_t> refusedUploads;
        std::set<size_t> refusedPasses;
        size_t uploadsAsked;
        size_t passesIssued;
    };
    const Case cases[] = {
        {"the records' upload", {0}, {}, 1, 0},
        {"the snow's upload", {1}, {}, 2, 0},
        {"the bubbles' upload", {2}, {}, 3, 0},
        {"the third layer's pass", {}, {2}, 3, 2},
        {"the second light's pass", {}, {16}, 3, 16},
        {"the combination's pass", {}, {28}, 3, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Made m;
        ASSERT_TRUE(m.made);
        RecordingDoor door;
        door.refuseUploads = c.refusedUploads;
        door.refuse = c.refusedPasses;
        m.scene.encode(frameOf(door, 640, 360));
        EXPECT_FALSE(m.scene.encoded);
        EXPECT_EQ(door.uploads.size(), c.uploadsAsked);
        EXPECT_EQ(labels(door), std::vector<std::string>(frame.begin(), frame.begin() + c.passesIssued));
        EXPECT_TRUE(door.finalDrawReads.empty());

        EXPECT_TRUE(m.finalDraw({640, 360}).empty());
    }

    // A refused focus pass is skipped and the frame goes on.
    Made m;
    RecordingDoor door;
    door.refuse = {6};
    m.scene.encode(frameOf(door, 640, 360));
    EXPECT_TRUE(m.scene.encoded);
    EXPECT_EQ(door.drawn().size(), frame.size() - 1);

    // A target the device cannot make: nothing is uploaded or drawn.
    Made refused;
    refused.device.targetsGiven = 17;
    RecordingDoor none;
    refused.scene.encode(frameOf(none, 1280, 720));
    EXPECT_FALSE(refused.scene.encoded);
    EXPECT_TRUE(none.uploads.empty());
    EXPECT_TRUE(none.passes.empty());

    // No door: nothing.
    Made doorless;
    doorless.scene.encode(orv::FrameEncoder{nullptr, {640, 360}, nullptr});
    EXPECT_FALSE(doorless.scene.encoded);
    EXPECT_TRUE(doorless.device.targets.empty());
}

} // namespace
