// The figure path without graphics: the patch list made from figures, and each frame's encode and
// draw through the recording door against a device whose buffers keep what they are sent and can
// refuse it.

#include "scenes/quellis/figures/FigurePath.h"

#include "render/DepthState.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/scenes/quellis/figures/FigureDevice.h"
#include "tests/scenes/quellis/figures/RoundedBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::test::FakeDepth;
using zq::test::FakeDynamicBuffer;
using zq::test::TessellationRequest;
using zq::test::FigureDevice;
using zq::test::RecordingDoor;


zq::Figure boxFigure() {
    return zq::buildFigure(zq::test::roundedBox(2, 1.0f, 0.5f), zq::FigureOptions{});
}

zq::FigureInstance placedAt(float x) {
    zq::FigureInstance instance;
    instance.transform = zq::translation({x, 0.0f, -4.0f});
    instance.color.m[0][0] = instance.color.m[1][1] = instance.color.m[2][2] = 1.0f;
    return instance;
}

// A path made on the fake device with one rounded box (model 0) and one of a finer box (model 1).
struct Made {
    FigureDevice device;
    zq::FigurePath path;
    zq::Figure coarse = boxFigure();
    zq::Figure fine = zq::buildFigure(zq::test::roundedBox(3, 1.0f, 0.5f), zq::FigureOptions{});
    bool made = false;

    explicit Made(zq::FigureCapacity capacity = {4, 4, 0}) {
        zq::FigurePatchList list;
        list.add(coarse);
        list.add(fine, {7, 8, 9, 10});
        if (capacity.outputPatches == 0)
            capacity.outputPatches = 4 * list.maxPatches;
        made = path.makeShaders(device, "fx_figure", 64, true) && path.makeBuffers(device, std::move(list), capacity);
    }
    FakeDynamicBuffer& instances() { return *device.dynamicBuffers.at(0); }
    FakeDynamicBuffer& ranges() { return *device.dynamicBuffers.at(1); }
};

// One frame: encode through the door, then a backdrop and the figures in a scene pass of the door.
struct Frame {
    RecordingDoor door;
    zq::FigureView view;
    std::shared_ptr<orv::DepthState> depth = std::make_shared<FakeDepth>();
    orv::PixelSize drawSize{}; // the scene pass's size as the draw is told it

    void run(zq::FigurePath& path) {
        orv::FrameEncoder encoder;
        encoder.size = {320, 200};
        encoder.passes = &door;
        path.encode(encoder, view, "the test figures, each patch's cut worked out");
        orv::RenderPassDescription scene;
        scene.name = "scene";
        std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(scene);
        scope->drawFullscreenTriangle(); // the backdrop
        orv::FinalDraw draw;
        draw.scope = scope.get();
        draw.depthTestWrite = depth;
        draw.size = drawSize;
        path.draw(draw, &view, sizeof view, nullptr);
    }
    std::vector<std::string> sceneCalls() const {
        std::vector<std::string> names;
        for (const zq::test::ScopeCall& call : door.passes.at(0).calls)
            names.push_back(call.what);
        return names;
    }
};

const std::vector<std::string> kBackdropAlone{"drawFullscreenTriangle"};

} // namespace

TEST(FigurePath, ThePatchListCopiesEachFigureAsARunOfItsOwn) {
    const zq::Figure coarse = boxFigure();
    const zq::Figure fine = zq::buildFigure(zq::test::roundedBox(3, 1.0f, 0.5f), zq::FigureOptions{});
    ASSERT_FALSE(coarse.patches.empty());
    ASSERT_GT(fine.patches.size(), coarse.patches.size());
    zq::FigurePatchList list;
    EXPECT_EQ(list.add(coarse), 0u);
    EXPECT_EQ(list.add(fine, {1, 2, 3, 4}), 1u);
    EXPECT_EQ(list.firstPatch, (std::vector<uint32_t>{0, uint32_t(coarse.patches.size())}));
    EXPECT_EQ(list.patchCount, (std::vector<uint32_t>{uint32_t(coarse.patches.size()), uint32_t(fine.patches.size())}));
    EXPECT_EQ(list.maxPatches, fine.patches.size());
    ASSERT_EQ(list.records.size(), coarse.patches.size() + fine.patches.size());
    // Points and texture coordinates byte for byte, then the scene's words; the group is not carried.
    const zq::FigurePatchRecord& last = list.records.back();
    EXPECT_EQ(std::memcmp(&last, &fine.patches.back(), 224), 0);
    EXPECT_EQ(std::vector<uint32_t>(last.words, last.words + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<uint32_t>(list.records[0].words, list.records[0].words + 4),
              (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(FigurePath, MakingAsksForTheKernelsThePipelineAndEightBuffers) {
    Made m({3, 5, 100});
    ASSERT_TRUE(m.made);
    EXPECT_EQ(m.device.kernelsAsked, (std::vector<std::string>{"zqFigureFactors", "zqFigureDrawList"}));
    ASSERT_EQ(m.device.pipelines.size(), 1u);
    const TessellationRequest& p = m.device.pipelines[0];
    EXPECT_EQ(p.vertex, "zqFigurePatchVertex");
    EXPECT_EQ(p.fragment, "fx_figure");
    EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
    EXPECT_TRUE(p.hasDepth);
    EXPECT_EQ(p.level, 64u);
    EXPECT_TRUE(p.blend);
    ASSERT_EQ(m.device.uploads.size(), 1u);
    EXPECT_EQ(m.device.uploads[0].size(), (m.coarse.patches.size() + m.fine.patches.size()) * 240);
    // Factors and a kept patch's number for each of 100 output patches, the count of their one group,
    // the numbers gathered and their draws, 256 of 20 bytes.
    EXPECT_EQ(m.device.storageSizes, (std::vector<uint64_t>{1200, 400, 4, 400, 256 * 20}));
    EXPECT_EQ(m.instances().capacity(), 3u * 112);
    EXPECT_EQ(m.ranges().capacity(), 5u * 16);
}

TEST(FigurePath, NoFigureRecordsNoKernelPassAndSkipsTheDraw) {
    Made m;
    ASSERT_TRUE(m.made);
    Frame frame;
    m.path.clear();
    frame.run(m.path);
    EXPECT_TRUE(frame.door.kernelPasses.empty());
    EXPECT_EQ(frame.sceneCalls(), kBackdropAlone);
    EXPECT_EQ(m.instances().taken, 0);
}

TEST(FigurePath, TwoFiguresOfOneModelGiveTwoRunsOfTheSameSource) {
    Made m;
    ASSERT_TRUE(m.made);
    const uint32_t count = m.path.patches().patchCount[1];
    const uint32_t first = m.path.patches().firstPatch[1];
    Frame frame;
    m.path.clear();
    m.path.addFigure(1, placedAt(-2.0f));
    m.path.addFigure(1, placedAt(2.0f));
    frame.run(m.path);

    ASSERT_EQ(m.path.ranges().size(), 2u);
    const zq::FigureRange& a = m.path.ranges()[0];
    const zq::FigureRange& b = m.path.ranges()[1];
    EXPECT_EQ(a.firstSource, first);
    EXPECT_EQ(b.firstSource, first);
    EXPECT_EQ(a.firstOutput, 0u);
    EXPECT_EQ(b.firstOutput, count);
    EXPECT_EQ(a.instance, 0u);
    EXPECT_EQ(b.instance, 1u);
    EXPECT_EQ(m.path.totalPatches(), 2 * count);

    // The records went to the per-frame buffers, each copy handed back when the frame is done.
    ASSERT_EQ(m.instances().bytes.size(), 2u * 112);
    EXPECT_EQ(std::memcmp(m.instances().bytes.data() + 112, &m.path.instances()[1], 112), 0);
    ASSERT_EQ(m.ranges().bytes.size(), 2u * 16);
    EXPECT_EQ(std::memcmp(m.ranges().bytes.data(), m.path.ranges().data(), 32), 0);
    ASSERT_EQ(frame.door.done.size(), 2u);
    EXPECT_EQ(m.instances().released + m.ranges().released, 0);
    for (auto& done : frame.door.done)
        done();
    EXPECT_EQ(m.instances().released, 1);
    EXPECT_EQ(m.ranges().released, 1);

    // One kernel pass that writes the factors and the patches kept, dispatched one thread a patch,
    // then gathers those in one group into the list the draw reads.
    ASSERT_EQ(frame.door.kernelPasses.size(), 1u);
    const zq::test::RecordedKernelPass& pass = frame.door.kernelPasses[0];
    EXPECT_EQ(pass.description.name, "the test figures, each patch's cut worked out");
    EXPECT_EQ(pass.description.buffersWritten,
              (std::vector<const orv::Buffer*>{m.path.factorBuffer().get(), m.path.groupListBuffer().get(),
                                               m.path.groupCountBuffer().get(), m.path.drawnBuffer().get(),
                                               m.path.drawBuffer().get()}));
    EXPECT_TRUE(pass.description.targetsWritten.empty() && pass.description.reads.empty());
    EXPECT_TRUE(pass.released);
    std::vector<std::pair<std::string, uint32_t>> calls;
    for (const zq::test::KernelCall& call : pass.calls)
        calls.emplace_back(call.what, call.index);
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, uint32_t>>{{"setPipeline", 0},
                                                                     {"setBytes", 0},
                                                                     {"setBuffer", 1},
                                                                     {"setBuffer", 2},
                                                                     {"setBuffer", 3},
                                                                     {"setBuffer", 4},
                                                                     {"setBuffer", 5},
                                                                     {"setBuffer", 6},
                                                                     {"dispatchThreads", 0},
                                                                     {"setPipeline", 0},
                                                                     {"setBytes", 0},
                                                                     {"setBuffer", 1},
                                                                     {"setBuffer", 2},
                                                                     {"setBuffer", 3},
                                                                     {"setBuffer", 4},
                                                                     {"setBuffer", 5},
                                                                     {"dispatchThreads", 0}}));
    ASSERT_EQ(pass.calls.size(), 17u);
    EXPECT_EQ(pass.calls[2].object, m.path.patchBuffer().get());
    EXPECT_EQ(pass.calls[3].object, &m.instances());
    EXPECT_EQ(pass.calls[4].object, m.path.factorBuffer().get());
    EXPECT_EQ(pass.calls[5].object, &m.ranges());
    EXPECT_EQ(pass.calls[6].object, m.path.groupListBuffer().get());
    EXPECT_EQ(pass.calls[7].object, m.path.groupCountBuffer().get());
    EXPECT_EQ(pass.calls[8].threads, (orv::GridSize{2 * count, 1, 1}));
    EXPECT_EQ(pass.calls[8].group, (orv::GridSize{256, 1, 1}));
    EXPECT_NE(pass.calls[9].object, pass.calls[0].object); // the list kernel
    // The list kernel is told the patches listed, its 256 draws, the vertices each draw's slice of
    // the list spans and the level: a slice and the most vertices a patch is cut into at level 64
    // (65 by 65) stay within the 65,535 vertices one draw may number.
    const uint32_t total = 2 * count;
    ASSERT_EQ(pass.calls[10].bytes.size(), 16u);
    uint32_t told[4];
    std::memcpy(told, pass.calls[10].bytes.data(), sizeof told);
    EXPECT_EQ(told[0], total);
    EXPECT_EQ(told[1], 256u);
    EXPECT_EQ(told[2], 65'535u - 65 * 65);
    float level = 0.0f;
    std::memcpy(&level, &told[3], 4);
    EXPECT_EQ(level, 64.0f);
    EXPECT_EQ(pass.calls[11].object, m.path.groupListBuffer().get());
    EXPECT_EQ(pass.calls[12].object, m.path.groupCountBuffer().get());
    EXPECT_EQ(pass.calls[13].object, m.path.drawnBuffer().get());
    EXPECT_EQ(pass.calls[14].object, m.path.drawBuffer().get());
    EXPECT_EQ(pass.calls[15].object, m.path.factorBuffer().get());
    EXPECT_EQ(pass.calls[16].threads, (orv::GridSize{256, 1, 1}));

    // The kernel's view block: the frame's size, the level and this frame's counts.
    ASSERT_EQ(pass.calls[1].bytes.size(), 208u);
    zq::FigureView sent;
    std::memcpy(&sent, pass.calls[1].bytes.data(), sizeof sent);
    EXPECT_EQ(sent.width, 320.0f);
    EXPECT_EQ(sent.height, 200.0f);
    EXPECT_EQ(sent.level, 64.0f);
    EXPECT_EQ(sent.totalPatches, 2 * count);
    EXPECT_EQ(sent.one, 1u);
    EXPECT_EQ(sent.rangeCount, 2u);

    // The draw, after the backdrop, reads the same buffers and draws the patches kept, by the 256
    // draws the list kernel wrote.
    EXPECT_EQ(frame.sceneCalls(),
              (std::vector<std::string>{"drawFullscreenTriangle", "setCullMode", "setDepthState", "setPipeline",
                                        "setUniforms", "setVertexBuffer", "setVertexBuffer", "setVertexBuffer",
                                        "setTessellationFactorBuffer", "drawIndexedQuadPatchesIndirect"}));
    const std::vector<zq::test::ScopeCall>& drawn = frame.door.passes[0].calls;
    EXPECT_EQ(drawn[1].number, 0u); // no culling
    EXPECT_EQ(drawn[2].object, frame.depth.get());
    EXPECT_EQ(drawn[4].bytes.size(), 208u);
    EXPECT_EQ(drawn[5].object, m.path.patchBuffer().get());
    EXPECT_EQ(drawn[5].number, 1u);
    EXPECT_EQ(drawn[6].object, &m.instances());
    EXPECT_EQ(drawn[6].number, 2u);
    EXPECT_EQ(drawn[7].object, &m.ranges());
    EXPECT_EQ(drawn[7].number, 3u);
    EXPECT_EQ(drawn[8].object, m.path.factorBuffer().get());
    EXPECT_EQ(drawn[9].object, m.path.drawnBuffer().get());
    EXPECT_EQ(drawn[9].arguments, m.path.drawBuffer().get());
    EXPECT_EQ(drawn[9].offset, 0u);
    EXPECT_EQ(drawn[9].number, 256u);
}

TEST(FigurePath, TheWideningIsTheLargestOfFourTwoAndOneTheViewportHolds) {
    struct Case {
        orv::PixelSize picture;
        uint32_t largestViewport;
        uint32_t widening;
    };
    const Case cases[] = {
        {{1920, 1080}, 16384, 4}, {{4096, 2160}, 16384, 4}, {{4097, 2160}, 16384, 2}, {{2160, 8192}, 16384, 2},
        {{8193, 100}, 16384, 1},  {{1920, 1080}, 4096, 2},  {{1920, 1080}, 0, 1},     {{0, 0}, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) + " in " +
                     std::to_string(c.largestViewport));
        EXPECT_EQ(zq::figureWidening(c.picture, c.largestViewport), c.widening);
    }
}

TEST(FigurePath, TheDrawSpansAWiderViewportWithTheMatrixScaledToMatchThenPutsItBack) {
    Made m;
    ASSERT_TRUE(m.made);
    m.device.deviceLimits.largestViewport = 1280;
    ASSERT_TRUE(m.path.makeShaders(m.device, "fx_figure", 64, true));
    Frame frame;
    frame.drawSize = {320, 200};
    for (int i = 0; i < 16; ++i)
        frame.view.matrix.m[i] = 1.5f + float(i);
    frame.view.scene64[0] = 77;
    m.path.clear();
    m.path.addFigure(0, placedAt(0.0f));
    frame.run(m.path);

    EXPECT_EQ(frame.sceneCalls(),
              (std::vector<std::string>{"drawFullscreenTriangle", "setCullMode", "setDepthState", "setPipeline",
                                        "setViewport", "setUniforms", "setVertexBuffer", "setVertexBuffer",
                                        "setVertexBuffer", "setTessellationFactorBuffer",
                                        "drawIndexedQuadPatchesIndirect", "setViewport"}));
    const std::vector<zq::test::ScopeCall>& drawn = frame.door.passes[0].calls;
    ASSERT_EQ(drawn.size(), 12u);
    // Four times the picture about its centre, then the picture again.
    EXPECT_EQ(drawn[4].rect, (std::vector<double>{-480.0, -300.0, 1280.0, 800.0}));
    EXPECT_EQ(drawn[11].rect, (std::vector<double>{0.0, 0.0, 320.0, 200.0}));
    // The matrix's x and y rows a quarter, all else as the scene gave it.
    ASSERT_EQ(drawn[5].bytes.size(), sizeof(zq::FigureView));
    zq::FigureView sent;
    std::memcpy(&sent, drawn[5].bytes.data(), sizeof sent);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sent.matrix.m[i], frame.view.matrix.m[i] * (i % 4 < 2 ? 0.25f : 1.0f)) << i;
    EXPECT_EQ(std::memcmp(drawn[5].bytes.data() + 64, reinterpret_cast<const uint8_t*>(&frame.view) + 64,
                          sizeof(zq::FigureView) - 64),
              0);

    // A viewport too small for twice the picture leaves the draw as it was.
    m.device.deviceLimits.largestViewport = 639;
    ASSERT_TRUE(m.path.makeShaders(m.device, "fx_figure", 64, true));
    Frame plain;
    plain.drawSize = {320, 200};
    plain.view = frame.view;
    plain.run(m.path);
    const std::vector<zq::test::ScopeCall>& plainCalls = plain.door.passes[0].calls;
    ASSERT_EQ(plainCalls.size(), 10u);
    EXPECT_EQ(plainCalls[4].what, "setUniforms");
    EXPECT_EQ(std::memcmp(plainCalls[4].bytes.data(), &frame.view, sizeof frame.view), 0);
    EXPECT_EQ(plainCalls.back().what, "drawIndexedQuadPatchesIndirect");
}

TEST(FigurePath, ARefusalLeavesNoPatchesAndTheBackdropAloneDrawn) {
    // Kernels of groups other than 256 would write more counts than the count buffer holds.
    enum class Refused { Instances, Ranges, KernelPass, KernelGroup };
    for (Refused refused : {Refused::Instances, Refused::Ranges, Refused::KernelPass, Refused::KernelGroup}) {
        SCOPED_TRACE(static_cast<int>(refused));
        Made m;
        ASSERT_TRUE(m.made);
        if (refused == Refused::KernelGroup) {
            m.device.kernelGroup = 64;
            ASSERT_TRUE(m.path.makeShaders(m.device, "fx_figure", 64, true));
        }
        Frame frame;
        m.instances().refuse = refused == Refused::Instances;
        m.ranges().refuse = refused == Refused::Ranges;
        if (refused == Refused::KernelPass)
            frame.door.refuseKernels = {0};
        m.path.clear();
        m.path.addFigure(0, placedAt(0.0f));
        frame.run(m.path);
        EXPECT_EQ(m.path.totalPatches(), 0u);
        EXPECT_TRUE(m.path.ranges().empty() && m.path.instances().empty());
        EXPECT_EQ(frame.sceneCalls(), kBackdropAlone);
        EXPECT_EQ(frame.door.kernelPasses.size(), refused == Refused::KernelPass ? 1u : 0u);
        // Every copy taken is still given back when the frame is done.
        for (auto& done : frame.door.done)
            done();
        EXPECT_EQ(m.instances().released, m.instances().taken);
        EXPECT_EQ(m.ranges().released, m.ranges().taken);
    }
}

TEST(FigurePath, AMissingKernelSkipsTheFiguresEveryFrame) {
    Made m;
    m.device.kernels = false;
    zq::FigurePatchList list;
    list.add(m.coarse);
    zq::FigurePath path;
    EXPECT_FALSE(path.makeShaders(m.device, "fx_figure", 64, false));
    ASSERT_TRUE(path.makeBuffers(m.device, std::move(list), {1, 1, 1000}));
    for (int i = 0; i < 3; ++i) {
        Frame frame;
        path.clear();
        path.addFigure(0, placedAt(0.0f));
        frame.run(path);
        EXPECT_EQ(path.totalPatches(), 0u);
        EXPECT_TRUE(frame.door.kernelPasses.empty());
        EXPECT_EQ(frame.sceneCalls(), kBackdropAlone);
    }
}

TEST(FigurePath, FourteenFiguresOfTheLargestModelFillTheFactorBufferExactly) {
    // Sized as the chessboard sizes it: 14 figures of the model with the most patches.
    Made m({15, 15, 0});
    zq::FigurePatchList list;
    list.add(m.coarse);
    list.add(m.fine);
    const uint32_t largest = list.maxPatches;
    zq::FigurePath path;
    ASSERT_TRUE(path.makeShaders(m.device, "fx_figure", 64, false));
    ASSERT_TRUE(path.makeBuffers(m.device, std::move(list), {15, 15, 14 * largest}));
    path.clear();
    for (int i = 0; i < 14; ++i)
        path.addFigure(1, placedAt(float(i)));
    Frame frame;
    frame.run(path);
    EXPECT_EQ(uint64_t{path.totalPatches()} * 12, path.factorBuffer()->length());
    EXPECT_EQ(uint64_t{path.totalPatches()} * 4, path.groupListBuffer()->length());
    EXPECT_EQ(uint64_t{path.totalPatches()} * 4, path.drawnBuffer()->length());
    EXPECT_EQ(frame.door.kernelPasses.size(), 1u);
    // Every group of the factors kernel has its count.
    const uint32_t groups = (path.totalPatches() + 255) / 256;
    EXPECT_EQ(uint64_t{groups} * 4, path.groupCountBuffer()->length());

    // One more would have the kernel write past the buffer's end: the frame goes without figures.
    path.clear();
    for (int i = 0; i < 15; ++i)
        path.addFigure(1, placedAt(float(i)));
    Frame over;
    over.run(path);
    EXPECT_EQ(path.totalPatches(), 0u);
    EXPECT_TRUE(over.door.kernelPasses.empty());
    EXPECT_EQ(over.sceneCalls(), kBackdropAlone);
}
