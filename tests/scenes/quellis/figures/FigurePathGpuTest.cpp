// The figure path on lavapipe with validation on: a rounded box made here, its factors worked out by
// the kernel and its patches drawn tessellated through the door, one figure and two. The factors
// read back are checked for range and for agreement on every shared edge, the draw the kernels
// wrote for listing exactly the patches kept, the silhouette against a processor rasterisation of
// the same patches, and the turned box for cracks. The pictures are kept
// in MOLLO_FIGURE_PICTURES for people to look at.

#include "scenes/quellis/figures/FigurePath.h"

#include "render/DepthState.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "scenes/quellis/patches/PatchMaker.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/quellis/figures/FigureRaster.h"
#include "tests/scenes/quellis/figures/RoundedBox.h"
#include "tests/scenes/support/SceneRenderer.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

constexpr uint32_t kSide = 256;
constexpr uint32_t kLevel = 64;
constexpr uint32_t kMostFigures = 12;

// The output patches of a run of the path's frame: up to the next run's first, or to the total.
uint32_t runLength(const zq::FigurePath& path, const zq::FigureRange& range) {
    const std::vector<zq::FigureRange>& ranges = path.ranges();
    const size_t next = size_t(&range - ranges.data()) + 1;
    return (next < ranges.size() ? ranges[next].firstOutput : path.totalPatches()) - range.firstOutput;
}

struct Drawn {
    zq::test::ScenePicture picture;
    std::vector<uint16_t> factors; // six halves an output patch
    std::vector<uint32_t> drawn;   // the numbers of the patches kept
    std::vector<uint32_t> draw;    // the five words of their draw
};

class FigureOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_FIGURE_FIXTURES;
        std::string error;
        device = VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        compute = makeComputeDevice(*device, MOLLO_FIGURE_FIXTURES, error);
        ASSERT_TRUE(compute) << error;
        device->attachCompute(compute.get());

        figure = zq::buildFigure(zq::test::roundedBox(6, 1.0f, 0.4f), zq::FigureOptions{});
        ASSERT_FALSE(figure.patches.empty());
        zq::FigurePatchList list;
        list.add(figure);
        ASSERT_TRUE(path.makeShaders(*device, "fx_figure", kLevel, false));
        ASSERT_TRUE(path.makeBuffers(*device, std::move(list), {kMostFigures, kMostFigures,
                                                                kMostFigures * uint32_t(figure.patches.size())}));
        depth = device->createDepthState(true, true);
        ASSERT_TRUE(depth);
        view.matrix = zq::perspective(0.9f, 1.0f, 0.5f, 30.0f);
    }
    void TearDown() override {
        if (device)
            device->attachCompute(nullptr);
        compute.reset();
        EXPECT_EQ(capture.validationErrors(), 0u);
        EXPECT_EQ(capture.engineTexts(2), std::vector<std::string>{});
    }

    orv::TextureDescription targetOf(orv::PixelFormat format) const {
        orv::TextureDescription d;
        d.width = d.height = kSide;
        d.format = format;
        return d;
    }

    // One frame of the figures on the path's lists: the kernel pass, then the scene pass over a
    // cleared background, both read back.
    Drawn draw() {
        Drawn frame;
        auto colour = device->createRenderTarget(targetOf(orv::PixelFormat::RGBA16Float));
        auto depthTarget = device->createRenderTarget(targetOf(orv::PixelFormat::Depth32Float));
        EXPECT_TRUE(colour && depthTarget);
        if (!colour || !depthTarget)
            return frame;
        std::shared_ptr<orv::BytesBack> factors, drawn, draw;
        std::shared_ptr<orv::PixelsBack> pixels;
        EXPECT_TRUE(device->runPassesNow([&](orv::FramePasses& door) {
            orv::FrameEncoder encoder;
            encoder.size = told;
            encoder.passes = &door;
            path.encode(encoder, view, "the test figures, each patch's cut worked out");
            factors = door.readBack(path.factorBuffer());
            drawn = door.readBack(path.drawnBuffer());
            draw = door.readBack(path.drawBuffer());
            orv::RenderPassDescription scene;
            scene.name = "figures";
            scene.colorAttachments.push_back({colour.get(), orv::LoadAction::clear});
            scene.colorAttachments.back().clearColor = {0.02, 0.03, 0.05, 0.0};
            scene.depthTarget = depthTarget.get();
            std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(scene);
            ASSERT_TRUE(scope);
            orv::FinalDraw final;
            final.scope = scope.get();
            final.depthTestWrite = depth;
            final.size = {kSide, kSide};
            path.draw(final, &view, sizeof view, nullptr);
            scope.reset();
            pixels = door.readBack(*colour, {});
        }));
        const auto ready = [](const auto& back) { return back && back->ready; };
        EXPECT_TRUE(ready(factors) && ready(drawn) && ready(draw) && ready(pixels));
        if (!ready(factors) || !ready(drawn) || !ready(draw) || !ready(pixels))
            return frame;
        frame.picture = zq::test::pictureOfHalves(kSide, kSide, pixels->pixels);
        frame.factors.resize(size_t{path.totalPatches()} * 6);
        EXPECT_GE(factors->bytes.size(), frame.factors.size() * 2);
        std::memcpy(frame.factors.data(), factors->bytes.data(), frame.factors.size() * 2);
        frame.drawn.resize(drawn->bytes.size() / 4);
        std::memcpy(frame.drawn.data(), drawn->bytes.data(), frame.drawn.size() * 4);
        frame.draw.resize(draw->bytes.size() / 4);
        std::memcpy(frame.draw.data(), draw->bytes.data(), frame.draw.size() * 4);
        return frame;
    }

    // The processor's picture of the same figures: which pixel centres the patches cover.
    std::vector<uint8_t> expectedCover() const {
        std::vector<zq::test::PlacedPatch> placed;
        for (const zq::FigureRange& range : path.ranges()) {
            for (uint32_t i = 0; i < runLength(path, range); ++i)
                placed.push_back({&path.patches().records[range.firstSource + i],
                                  zq::multiply(view.matrix, path.instances()[range.instance].transform)});
        }
        return zq::test::coverOfPatches(placed, kSide, kSide, 24);
    }

    static void keep(const Drawn& frame, const std::string& name) {
        EXPECT_TRUE(zq::test::writeViewingPng(frame.picture, std::string(MOLLO_FIGURE_PICTURES) + "/" + name + ".png"));
    }

    MessageCapture capture;
    // The picture the kernel is told of; the picture drawn is always kSide a side.
    orv::PixelSize told{kSide, kSide};
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<ComputeDevice> compute;
    zq::Figure figure;
    zq::FigurePath path;
    zq::FigureView view;
    std::shared_ptr<orv::DepthState> depth;
};

zq::FigureInstance placed(zq::Vec3 at, zq::Vec3 axis, float angle) {
    zq::FigureInstance instance;
    instance.transform = zq::multiply(zq::translation(at), zq::rotation(axis, angle));
    instance.color.m[0][0] = instance.color.m[1][1] = instance.color.m[2][2] = 1.0f;
    return instance;
}

// The four control points of an output patch's edge k (outer factor k: u = 0, v = 0, u = 1, v = 1),
// in the order that puts the lesser end first, as bytes: the same for both patches on the edge.
std::string edgeKey(const zq::FigurePatchRecord& record, int k, uint32_t instance) {
    static const int kEdges[4][4] = {{0, 4, 8, 12}, {0, 1, 2, 3}, {3, 7, 11, 15}, {12, 13, 14, 15}};
    std::array<zq::Vec3, 4> points;
    for (int i = 0; i < 4; ++i)
        points[i] = record.points[kEdges[k][i]];
    if (std::memcmp(&points[0], &points[3], sizeof(zq::Vec3)) > 0)
        std::swap(points[0], points[3]), std::swap(points[1], points[2]);
    std::string key(reinterpret_cast<const char*>(points.data()), sizeof points);
    key.append(reinterpret_cast<const char*>(&instance), sizeof instance);
    return key;
}

// Every output patch's six factors are finite and within [0, level]; a patch too small to hold a
// pixel centre is dropped whole (all six 0), and every other is in view; every edge is shared by
// exactly two patches of its figure, which cut it with the same bits when both are drawn.
void expectFactorsAgree(const zq::FigurePath& path, const std::vector<uint16_t>& factors) {
    ASSERT_EQ(factors.size(), size_t{path.totalPatches()} * 6);
    for (size_t i = 0; i < factors.size(); ++i) {
        const float f = _cvtsh_ss(factors[i]);
        ASSERT_TRUE(std::isfinite(f) && f >= 0.0f && f <= float(kLevel)) << "factor " << i << ": " << f;
    }
    const auto dropped = [&](uint32_t out) {
        return std::all_of(factors.begin() + 6 * out, factors.begin() + 6 * out + 6, [](uint16_t f) { return f == 0; });
    };
    std::map<std::string, std::vector<std::pair<uint16_t, bool>>> edges;
    size_t drops = 0;
    for (const zq::FigureRange& range : path.ranges()) {
        for (uint32_t out = range.firstOutput; out < range.firstOutput + runLength(path, range); ++out) {
            const zq::FigurePatchRecord& record = path.patches().records[range.firstSource + out - range.firstOutput];
            drops += dropped(out);
            for (int k = 0; k < 4; ++k)
                edges[edgeKey(record, k, range.instance)].push_back({factors[6 * out + k], dropped(out)});
        }
    }
    size_t shared = 0;
    for (const auto& [key, cuts] : edges) {
        ASSERT_EQ(cuts.size(), 2u) << "an edge of a closed figure lies between two patches";
        for (const auto& [cut, gone] : cuts)
            EXPECT_TRUE(gone || _cvtsh_ss(cut) >= 1.0f) << "every patch of these figures is in view";
        if (!cuts[0].second && !cuts[1].second) {
            EXPECT_EQ(cuts[0].first, cuts[1].first);
        }
        ++shared;
    }
    EXPECT_EQ(shared, size_t{path.totalPatches()} * 2);
    EXPECT_LT(drops, size_t{path.totalPatches()} / 4) << "most patches of these figures hold a pixel centre";
}

// The most vertices one draw may be cut into: software graphics number them with 16 bits, the last
// number meaning none.
constexpr uint64_t kDrawVertices = 65'535;

// The vertices the tessellator cuts an output patch into: every factor held to [1, level] and rounded
// up to the even count of segments the spacing cuts; the inner grid's points, then the ring's, one a
// segment of each edge.
uint64_t patchVertices(const std::vector<uint16_t>& factors, uint32_t out) {
    const auto segments = [&](int k) {
        const float f = std::clamp(_cvtsh_ss(factors[6 * size_t{out} + size_t(k)]), 1.0f, float(kLevel));
        return uint64_t(2.0f * std::ceil(f / 2.0f));
    };
    return (segments(4) - 1) * (segments(5) - 1) + segments(0) + segments(1) + segments(2) + segments(3);
}

// The draws are of exactly the patches kept (those with factors), in their order, whichever of the
// factors kernel's groups ran first: one slice of the list after another, none cut into more
// vertices than a draw may be. Gives how many were kept, and adds the vertices of the patches kept
// to `vertices` when asked.
size_t expectTheDrawListsTheKeptPatches(const zq::FigurePath& path, const Drawn& frame, uint64_t* vertices = nullptr) {
    const uint32_t total = path.totalPatches();
    EXPECT_GE(frame.drawn.size(), size_t{total});
    if (frame.draw.empty() || frame.draw.size() % 5 != 0 || frame.drawn.size() < total ||
        frame.factors.size() < size_t{total} * 6) {
        ADD_FAILURE() << "the draws and the list were not read back whole";
        return 0;
    }
    std::vector<uint32_t> kept;
    for (uint32_t out = 0; out < total; ++out)
        if (std::any_of(frame.factors.begin() + 6 * out, frame.factors.begin() + 6 * out + 6,
                        [](uint16_t f) { return f != 0; }))
            kept.push_back(out);
    EXPECT_EQ(std::vector<uint32_t>(frame.drawn.begin(), frame.drawn.begin() + kept.size()), kept);
    uint32_t next = 0;
    for (size_t d = 0; d < frame.draw.size() / 5; ++d) {
        const uint32_t* words = &frame.draw[5 * d];
        SCOPED_TRACE("draw " + std::to_string(d));
        EXPECT_EQ(words[2], next) << "each draw takes up where the last left off";
        EXPECT_EQ(words[1], 1u);
        EXPECT_EQ(words[3], 0u);
        EXPECT_EQ(words[4], 0u);
        uint64_t cut = 0;
        for (uint32_t i = words[2]; i < words[2] + words[0] && i < kept.size(); ++i)
            cut += patchVertices(frame.factors, kept[i]);
        EXPECT_LE(cut, kDrawVertices);
        if (vertices)
            *vertices += cut;
        next = words[2] + words[0];
    }
    EXPECT_EQ(next, kept.size()) << "the draws list every patch kept";
    return kept.size();
}

} // namespace

TEST_F(FigureOnLavapipe, OneAndTwoFiguresCutAlikeOnEverySharedEdgeAndMatchTheirPatches) {
    struct Case {
        const char* name;
        std::vector<zq::FigureInstance> figures;
    };
    const std::vector<Case> cases = {
        {"figure-one", {placed({0.0f, 0.0f, -5.0f}, {1.0f, 1.2f, 0.3f}, 0.7f)}},
        {"figure-two", {placed({-1.1f, 0.6f, -7.5f}, {0.2f, 1.0f, 0.1f}, 0.5f),
                        placed({1.0f, -0.6f, -6.5f}, {1.0f, 0.3f, 0.6f}, 2.1f)}},
        // Near enough to reach past every edge of the picture, drawn in the widened viewport.
        {"figure-past-the-edges", {placed({0.1f, -0.1f, -2.6f}, {0.4f, 1.0f, 0.2f}, 0.6f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path.clear();
        for (const zq::FigureInstance& instance : c.figures)
            path.addFigure(0, instance);
        ASSERT_EQ(path.totalPatches(), c.figures.size() * figure.patches.size());
        const Drawn frame = draw();
        ASSERT_EQ(frame.picture.rgba.size(), size_t{kSide} * kSide * 4);
        keep(frame, c.name);
        expectFactorsAgree(path, frame.factors);
        EXPECT_GT(expectTheDrawListsTheKeptPatches(path, frame), 0u);

        std::vector<uint8_t> drawn(size_t{kSide} * kSide);
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = frame.picture.rgba[4 * i + 3] > 0.25f;
        const zq::test::Overlap overlap = zq::test::overlapOf(drawn, expectedCover());
        EXPECT_GT(overlap.united, 2000u) << "the figures cover a fair part of the picture";
        EXPECT_GE(overlap.ratio(), 0.98) << overlap.common << " of " << overlap.united;
        RecordProperty(std::string(c.name) + "-overlap", std::to_string(overlap.ratio()));
    }
}

// Far figures whose patches are a pixel or two across: the kernel drops many whose fewest
// triangles hold no pixel centre, and those draw nothing, so the picture is the same to the bit as
// when the view says the picture drawn is larger than the one told of and every such patch is kept.
TEST_F(FigureOnLavapipe, FarFiguresDropOnlyPatchesThatWouldDrawNothing) {
    path.clear();
    for (uint32_t i = 0; i < kMostFigures; ++i) {
        const float x = -6.0f + 4.0f * float(i % 4), y = -4.0f + 4.0f * float(i / 4);
        zq::FigureInstance far = placed({x, y, -20.0f - 2.0f * float(i % 5)}, {0.3f + 0.1f * float(i), 1.0f, 0.4f},
                                        0.37f * float(i));
        far.transform = zq::multiply(far.transform, zq::scaling(0.4f));
        path.addFigure(0, far);
    }
    const auto droppedOf = [](const Drawn& frame) {
        size_t drops = 0;
        for (size_t out = 0; out < frame.factors.size() / 6; ++out)
            drops += std::all_of(frame.factors.begin() + 6 * out, frame.factors.begin() + 6 * out + 6,
                                 [](uint16_t f) { return f == 0; });
        return drops;
    };
    view.toldSmaller = 1;
    const Drawn kept = draw();
    view.toldSmaller = 0;
    const Drawn dropped = draw();
    ASSERT_EQ(kept.picture.rgba.size(), size_t{kSide} * kSide * 4);
    ASSERT_EQ(dropped.picture.rgba.size(), kept.picture.rgba.size());
    keep(dropped, "figures-far");
    size_t covered = 0;
    for (size_t i = 0; i < size_t{kSide} * kSide; ++i)
        covered += dropped.picture.rgba[4 * i + 3] > 0.25f;
    EXPECT_GT(covered, 500u) << "the far figures still cover some of the picture";
    EXPECT_EQ(dropped.picture.rgba, kept.picture.rgba);
    const size_t keptDrops = droppedOf(kept), moreDrops = droppedOf(dropped);
    // Only the patches kept were drawn, in their order, gathered from several groups.
    ASSERT_GT(path.totalPatches(), 2 * 256u);
    EXPECT_EQ(expectTheDrawListsTheKeptPatches(path, kept), path.totalPatches() - keptDrops);
    EXPECT_EQ(expectTheDrawListsTheKeptPatches(path, dropped), path.totalPatches() - moreDrops);
    EXPECT_GT(moreDrops, keptDrops + path.totalPatches() / 10) << keptDrops << " and " << moreDrops << " of "
                                                               << path.totalPatches();
    RecordProperty("far-drops", std::to_string(keptDrops) + " then " + std::to_string(moreDrops) + " of " +
                                    std::to_string(path.totalPatches()));
}

TEST_F(FigureOnLavapipe, AClosedFigureTurnedAboutShowsNoHoleInsideItsSilhouette) {
    for (int turn = 0; turn < 6; ++turn) {
        SCOPED_TRACE(turn);
        path.clear();
        path.addFigure(0, placed({0.0f, 0.0f, -4.2f}, {0.3f, 1.0f, 0.5f}, 0.55f * float(turn)));
        const Drawn frame = draw();
        ASSERT_EQ(frame.picture.rgba.size(), size_t{kSide} * kSide * 4);
        if (turn % 2 == 0)
            keep(frame, "figure-turned-" + std::to_string(turn));
        // The outside of the box faces the camera wherever it is drawn, but for a sliver at the rim;
        // the background, or the box's inside seen through a crack, anywhere within it is a hole.
        std::vector<uint8_t> solid(size_t{kSide} * kSide);
        size_t front = 0;
        for (size_t i = 0; i < solid.size(); ++i) {
            solid[i] = frame.picture.rgba[4 * i + 3] > 0.75f;
            front += solid[i];
        }
        EXPECT_GT(front, 5000u);
        EXPECT_EQ(zq::test::enclosedOpenPixels(solid, kSide, kSide), 0u);
    }
}

// A near figure on a large picture is cut into more vertices than one draw may hold; the kernel is
// told of a picture 9 times the side, so that its patches are cut into some 72,000, and draws them
// all over several draws: the silhouette is whole.
TEST_F(FigureOnLavapipe, AFigureCutIntoMoreVerticesThanOneDrawMayHoldIsDrawnWhole) {
    told = {9 * kSide, 9 * kSide};
    path.clear();
    path.addFigure(0, placed({0.0f, 0.0f, -4.2f}, {0.3f, 1.0f, 0.5f}, 0.7f));
    const Drawn frame = draw();
    ASSERT_EQ(frame.picture.rgba.size(), size_t{kSide} * kSide * 4);
    keep(frame, "figure-cut-past-one-draw");
    uint64_t vertices = 0;
    EXPECT_GT(expectTheDrawListsTheKeptPatches(path, frame, &vertices), 0u);
    EXPECT_GT(vertices, kDrawVertices) << "the figure needs more than one draw";
    RecordProperty("vertices", std::to_string(vertices));

    std::vector<uint8_t> drawn(size_t{kSide} * kSide);
    for (size_t i = 0; i < drawn.size(); ++i)
        drawn[i] = frame.picture.rgba[4 * i + 3] > 0.25f;
    const zq::test::Overlap overlap = zq::test::overlapOf(drawn, expectedCover());
    EXPECT_GT(overlap.united, 5000u);
    EXPECT_GE(overlap.ratio(), 0.98) << overlap.common << " of " << overlap.united;
}

// The kernels state their group by the LocalSize mode alone: no constant marked with the
// WorkgroupSize built-in, which later SPIR-V deprecates and the validation's advice reports.
TEST(FigureKernels, SizeTheirGroupByTheLocalSizeModeAlone) {
    for (const char* name : {"zqFigureFactors", "zqFigureDrawList"}) {
        SCOPED_TRACE(name);
        std::FILE* file = std::fopen((std::string(MOLLO_FIGURE_FIXTURES) + "/" + name + ".spv").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::vector<uint32_t> words;
        uint32_t word = 0;
        while (std::fread(&word, sizeof word, 1, file) == 1)
            words.push_back(word);
        std::fclose(file);
        ASSERT_GT(words.size(), 5u);
        std::vector<uint32_t> group;
        bool builtInGroup = false;
        for (size_t at = 5; at < words.size();) {
            const uint32_t count = words[at] >> 16, opcode = words[at] & 0xffff;
            ASSERT_GT(count, 0u);
            ASSERT_LE(at + count, words.size());
            if (opcode == 16 && count >= 6 && words[at + 2] == 17) // OpExecutionMode LocalSize
                group.assign(words.begin() + at + 3, words.begin() + at + 6);
            if (opcode == 71 && count >= 4 && words[at + 2] == 11 && words[at + 3] == 25) // BuiltIn WorkgroupSize
                builtInGroup = true;
            at += count;
        }
        EXPECT_EQ(group, (std::vector<uint32_t>{256, 1, 1}));
        EXPECT_FALSE(builtInGroup);
    }
}
