// The teacups without graphics: the five levels of detail over the generated ride and over small
// figures made here (bins, discs and their cells, a model's huge or missing values), the cup
// layout, the levels a size draws, the walk through the nested rides, the scene's clocks, and its
// making and frames on a device and a door that keep what they are given.

#include "scenes/quellis/teacups/TeacupsScene.h"

#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/AppBundle.h"
#include "render/DepthState.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/quellis/figures/Simplify.h"
#include "scenes/quellis/models/ModelPictures.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/scenes/quellis/figures/FigureDevice.h"
#include "tests/scenes/quellis/figures/FigureFrame.h"
#include "tests/scenes/quellis/figures/RoundedBox.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using zq::test::FigureDevice;
using zq::test::RecordingDoor;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kResources = MOLLO_RESOURCES_FOLDER;

orv::win::ShellBundle& programBundle() {
    static orv::win::ShellBundle bundle(kResources, "", orv::win::decodePictureFile);
    return bundle;
}

struct Generated {
    zq::Model model;
    zq::Figure full;
    orv::DecodedImage picture;
};

const Generated& generated() {
    static const Generated ride = [] {
        Generated g;
        std::string error;
        g.model = zq::readModel(kResources + "/quellis/teacups.zqm2", error);
        EXPECT_EQ(error, "");
        g.full = zq::buildFigure(g.model, zq::FigureOptions{0.5f, {}});
        for (const zq::ModelMaterial& m : g.model.materials)
            if (m.picture >= 0) {
                g.picture = zq::decodePicture(&programBundle(), g.model.pictures[size_t(m.picture)].bytes);
                break;
            }
        return g;
    }();
    return ride;
}

// A bundle over a folder of the test's whose decoder gives a 2 by 2 picture for any bytes.
class FolderBundle final : public orv::AppBundle {
public:
    explicit FolderBundle(std::string folder) : folder(std::move(folder)) {}
    std::string resourcesFolder() override { return folder; }
    std::string cachesFolder() override { return folder; }
    std::string thirdFolder() override { return {}; }
    orv::DecodedImage readPicture(const std::string&) override { return {}; }
    orv::DecodedImage decodePicture(const std::vector<uint8_t>& bytes) override {
        if (bytes.empty())
            return {};
        orv::DecodedImage image;
        image.width = image.height = 2;
        image.pixels.assign(16, 0x3800); // 0.5
        return image;
    }
    std::string folder;
};

// A small ride: a box for each of the base's two nodes and the six cups round them, and any
// further nodes asked for; `withoutPart` names a node left without a part.
zq::Model smallRide(int nodes = 8, int withoutPart = -1) {
    zq::Model model = zq::test::roundedBox(2, 0.2f, 0.4f);
    model.nodes.clear();
    for (int n = 0; n < nodes; ++n) {
        zq::ModelNode node;
        node.name = "node " + std::to_string(n);
        node.part = n == withoutPart ? -1 : 0;
        node.rotation = {0, 0, 0, 1};
        node.scale = {1, 1, 1};
        if (n == 1)
            node.translation = {0, 0.5f, 0};
        else if (n >= 2 && n < 8)
            node.translation = {0.8f * std::cos(1.0472f * float(n)), 0.2f, 0.8f * std::sin(1.0472f * float(n))};
        else if (n >= 8)
            node.translation = {30.0f + float(n), 0, 0};
        model.nodes.push_back(node);
    }
    model.pictures.push_back({"one", {1, 2, 3}});
    model.materials.at(0).picture = 0;
    return model;
}

// A hand-made figure: groups of the given nodes and boxes, and patches at the given places.
zq::FigureGroup groupOf(uint32_t node, zq::Vec3 lowest, zq::Vec3 highest) {
    zq::FigureGroup group;
    group.node = node;
    group.lowest = lowest;
    group.highest = highest;
    return group;
}

zq::FigurePatch flatPatch(uint32_t group, zq::Vec3 at, float u = 0.0f, float v = 0.0f) {
    zq::FigurePatch patch{};
    for (zq::Vec3& p : patch.points)
        p = at;
    for (int c = 0; c < 4; ++c) {
        patch.uv[2 * c] = u;
        patch.uv[2 * c + 1] = v;
    }
    patch.group = group;
    return patch;
}

// A 2 by 2 picture whose pixels are 1, 2, 3 and 4 in red (row by row from the top).
orv::DecodedImage fourPixels() {
    orv::DecodedImage image;
    image.width = image.height = 2;
    for (uint16_t red : {uint16_t(0x3C00), uint16_t(0x4000), uint16_t(0x4200), uint16_t(0x4400)})
        image.pixels.insert(image.pixels.end(), {red, 0x3800, 0xBC00, 0x3C00}); // green 0.5, blue -1
    return image;
}

float distanceXZ(zq::Vec3 p, float x, float z) { return std::hypot(p.x - x, p.z - z); }

} // namespace

// ---- The levels of detail

TEST(TeacupLevels, TheGeneratedRideGivesThirtyFiveRunsInOrder) {
    const Generated& g = generated();
    ASSERT_FALSE(g.picture.isEmpty());
    const zq::TeacupLevelList list = zq::buildTeacupLevels(g.model, g.full, g.picture);
    EXPECT_TRUE(list.complete());
    uint32_t next = 0;
    for (uint32_t level = 0; level < zq::kTeacupLevels; ++level)
        for (uint32_t bin = 0; bin < zq::kTeacupBins; ++bin) {
            const zq::TeacupRun run = list.levels[level][bin];
            EXPECT_EQ(run.first, next) << "level " << level << ", bin " << bin;
            EXPECT_GT(run.count, 0u) << "level " << level << ", bin " << bin;
            next = run.first + run.count;
        }
    EXPECT_EQ(next, list.records.size());
    // Level 0 is the whole figure; the finer levels hold more patches than the coarser.
    EXPECT_EQ(list.levels[1][0].first, g.full.patches.size());
    for (uint32_t bin = 1; bin < zq::kTeacupBins; ++bin)
        EXPECT_GT(list.levels[0][bin].count, list.levels[3][bin].count);
    // Level 4: the base's two discs, then one disc a cup, each carrying its own colour.
    EXPECT_EQ(list.levels[4][0].count, 2u);
    for (uint32_t bin = 0; bin < zq::kTeacupBins; ++bin) {
        const zq::FigurePatchRecord& disc = list.records[list.levels[4][bin].first];
        EXPECT_EQ(disc.words[3], 1u);
        EXPECT_NE(disc.words[1], 0u) << "the glaze is not black";
        if (bin > 0) {
            EXPECT_EQ(list.levels[4][bin].count, 1u);
        }
    }
    EXPECT_EQ(list.records[0].words[3], 0u);
}

TEST(TeacupLevels, NodesOfEightAndAboveAreInNoLevel) {
    const zq::Model model = smallRide(10);
    const zq::Figure full = zq::buildFigure(model, {});
    const zq::TeacupLevelList list = zq::buildTeacupLevels(model, full, fourPixels());
    ASSERT_TRUE(list.complete());
    size_t farPatches = 0;
    for (const zq::FigurePatch& p : full.patches)
        farPatches += p.points[0].x > 20.0f;
    ASSERT_GT(farPatches, 0u) << "the fixture's nodes 8 and 9 have patches";
    for (const zq::FigurePatchRecord& record : list.records)
        for (const zq::Vec3& p : record.points)
            ASSERT_LT(p.x, 20.0f) << "a patch of node 8 or 9 was laid";
}

TEST(TeacupLevels, DiscsOfTheirWidestGroupsAndTheCellsTheirPatchesFill) {
    zq::Figure figure;
    // Node 0: a 2 x 2 square about (1, 1) (the narrower group does not count); node 1: no width;
    // node 2: no patch; node 3 without a group; node 4: a patch beyond any bound and one not a
    // number.
    figure.groups = {groupOf(0, {0, 0, 0.5f}, {2, 1, 1.5f}), groupOf(0, {0, 0, 0}, {2, 1, 2}),
                     groupOf(1, {3, 0, 3}, {3, 2, 3}), groupOf(2, {0, 0, 0}, {1, 1, 1}),
                     groupOf(4, {0, 0, 0}, {1, 1, 1})};
    figure.patches = {
        flatPatch(1, {2.0f, 5.0f, 1.0f}, 0.9f, 0.9f),    // on the far edge: cell 24, passed over
        flatPatch(1, {1.99f, 0.5f, 1.0f}, 0.9f, 0.1f),   // cell 23: pixel (1, 0), red 2
        flatPatch(1, {0.0f, 0.25f, 0.0f}, kNaN, 1e30f),  // cell 0, 0: column 0, last row: red 3
        flatPatch(1, {0.01f, 0.1f, 0.01f}, 0.0f, 0.0f),  // the same cell, lower: not seen
        flatPatch(2, {3.0f, 1.0f, 3.0f}),
        flatPatch(4, {1e30f, 1.0f, 0.5f}),
        flatPatch(4, {kNaN, 1.0f, 0.5f}),
    };
    const std::vector<zq::TopDisc> discs = zq::topDiscs(figure, fourPixels());
    ASSERT_EQ(discs.size(), 5u);
    const zq::TopDisc& d0 = discs[0];
    EXPECT_EQ(d0.node, 0u);
    EXPECT_FLOAT_EQ(d0.centreX, 1.0f);
    EXPECT_FLOAT_EQ(d0.centreZ, 1.0f);
    EXPECT_FLOAT_EQ(d0.radius, 1.0f);
    EXPECT_FLOAT_EQ(d0.top, (0.5f + 0.25f) / 2);
    EXPECT_FLOAT_EQ(d0.red, (2.0f + 3.0f) / 2);
    EXPECT_FLOAT_EQ(d0.green, 0.5f);
    EXPECT_FLOAT_EQ(d0.blue, 0.0f) << "colours are held to at least 0";
    EXPECT_EQ(discs[1].radius, 0.0f);
    EXPECT_EQ(discs[1].node, 1u);
    for (size_t node : {2, 3, 4}) {
        EXPECT_EQ(discs[node].top, 0.0f) << node;
        EXPECT_EQ(discs[node].red + discs[node].green + discs[node].blue, 0.0f) << node;
    }
    EXPECT_EQ(discs[3].radius, 0.0f);
    // Without a picture, no cell is filled.
    EXPECT_EQ(zq::topDiscs(figure, {})[0].top, 0.0f);
    EXPECT_TRUE(zq::topDiscs(zq::Figure{}, fourPixels()).empty());

    // A bin whose only node has no width has no disc, and the levels are not complete.
    zq::TeacupLevelList list;
    std::vector<zq::TopDisc> eight(8);
    for (uint32_t n = 0; n < 8; ++n)
        eight[n] = {n, 0, 0, n == 4 ? 0.0f : 1.0f, 0, 0, 0, 0};
    for (auto& level : list.levels)
        for (zq::TeacupRun& run : level)
            run.count = 1;
    zq::layDiscs(eight, list);
    EXPECT_EQ(list.levels[4][0].count, 2u);
    EXPECT_EQ(list.levels[4][3].count, 0u);
    EXPECT_FALSE(list.complete());
}

TEST(TeacupLevels, ADiscIsACircleInFourArcsWithItsColourPacked) {
    const zq::TopDisc disc{3, 1.0f, -2.0f, 0.5f, 0.25f, 1.0f, 0.0f, 1.0f};
    const zq::FigurePatchRecord record = zq::discPatch(disc);
    const float handle = 0.5f * 4.0f / 3.0f * std::tan(float(M_PI) / 8.0f);
    for (int corner : {0, 3, 15, 12}) {
        EXPECT_NEAR(distanceXZ(record.points[corner], 1.0f, -2.0f), 0.5f, 1e-6f) << corner;
    }
    // Each edge's handles lie `handle` from its corners, along the circle's tangent.
    const int edges[4][4] = {{0, 1, 2, 3}, {12, 13, 14, 15}, {0, 4, 8, 12}, {3, 7, 11, 15}};
    for (const auto& e : edges) {
        const zq::Vec3 a = record.points[e[0]], a1 = record.points[e[1]];
        EXPECT_NEAR(std::hypot(a1.x - a.x, a1.z - a.z), handle, 1e-6f);
        // The edge's middle lies on the circle (a cubic arc of 90 degrees is within 0.03%).
        const float mx = (a.x + 3 * a1.x + 3 * record.points[e[2]].x + record.points[e[3]].x) / 8;
        const float mz = (a.z + 3 * a1.z + 3 * record.points[e[2]].z + record.points[e[3]].z) / 8;
        EXPECT_NEAR(std::hypot(mx - 1.0f, mz + 2.0f), 0.5f, 0.5f * 3e-4f);
    }
    for (const zq::Vec3& p : record.points)
        EXPECT_EQ(p.y, 0.25f);
    for (float uv : record.uv)
        EXPECT_EQ(uv, 0.0f);
    EXPECT_EQ(record.words[0], 0u);
    EXPECT_EQ(record.words[1], 0xF81Fu | 0xF81Fu << 16);
    EXPECT_EQ(record.words[2], record.words[1]);
    EXPECT_EQ(record.words[3], 1u);

    struct Packed {
        float r, g, b;
        uint16_t packed;
    };
    const Packed cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 0xFFFF}, {2, -1, kNaN, 0xF800},
        // sRGB 0.7354: 22.80 of 31 and 46.33 of 63.
        {0.5f, 0.5f, 0.5f, uint16_t(23 << 11 | 46 << 5 | 23)},
        // The straight part near black: 12.92 × 0.002 = 0.02584, 0.80 of 31, 1.63 of 63.
        {0.002f, 0.002f, 0.002f, uint16_t(1 << 11 | 2 << 5 | 1)},
    };
    for (const Packed& c : cases)
        EXPECT_EQ(zq::packSrgb565(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

// ---- The layout, the levels a size draws, the walk

TEST(TeacupRides, TheGeneratedRideHasSixCupsAndAMissingCupIsFound) {
    const zq::CupsLaidOut laid = zq::layOutCups(generated().full);
    EXPECT_TRUE(laid.allCups);
    const zq::TeacupsLayout& layout = laid.layout;
    for (int k = 0; k < 6; ++k) {
        const zq::TeacupCup& cup = layout.cups[size_t(k)];
        EXPECT_NEAR(std::hypot(cup.x, cup.z), std::hypot(layout.cups[0].x, layout.cups[0].z), 0.01f) << k;
        EXPECT_GT(cup.top, 0.1f);
    }
    EXPECT_GT(layout.reach, 0.8f);
    EXPECT_GT(layout.cupRadius, 0.15f);
    EXPECT_GT(layout.height, 0.5f);
    // A copy of the ride at 0.17 fits within a cup.
    EXPECT_LT(zq::kRideShrink * layout.reach, layout.cupRadius);

    const zq::Model missing = smallRide(8, 5);
    EXPECT_FALSE(zq::layOutCups(zq::buildFigure(missing, {})).allCups);
    EXPECT_TRUE(zq::layOutCups(zq::buildFigure(smallRide(), {})).allCups);
}

TEST(TeacupRides, EachSizeDrawsItsLevels) {
    struct Case {
        float o;
        uint32_t level, count;
        float weight;
    };
    const float justBelow = std::nextafter(0.1f, 0.0f);
    const Case cases[] = {
        {1.0f, 0, 1, 0},
        {0.1f, 0, 1, 0},
        {justBelow, 0, 2, (justBelow - 0.1f * 25 / 28) / (0.1f - 0.1f * 25 / 28)},
        {0.095f, 0, 2, (0.095f - 0.1f * 25 / 28) / (0.1f - 0.1f * 25 / 28)},
        {0.1f * 25 / 28, 1, 1, 0},
        {0.05f, 1, 1, 0},
        {0.048f, 1, 2, (0.048f - 0.05f * 25 / 28) / (0.05f - 0.05f * 25 / 28)},
        {0.035f, 2, 1, 0},
        {0.029f, 2, 2, (0.029f - 0.03f * 25 / 28) / (0.03f - 0.03f * 25 / 28)},
        {0.02f, 3, 1, 0},
        {0.0115f, 3, 2, (0.0115f - 0.012f * 25 / 28) / (0.012f - 0.012f * 25 / 28)},
        {0.012f * 25 / 28, 4, 1, 0},
        {0.0f, 4, 1, 0},
        {-1.0f, 4, 1, 0},
        {kNaN, 4, 1, 0},
        {std::numeric_limits<float>::infinity(), 0, 1, 0},
    };
    for (const Case& c : cases) {
        const zq::TeacupLevelChoice choice = zq::chooseTeacupLevels(c.o);
        EXPECT_EQ(choice.level, c.level) << c.o;
        EXPECT_EQ(choice.count, c.count) << c.o;
        if (c.count == 2) {
            EXPECT_NEAR(choice.weight, c.weight, 1e-5f) << c.o;
        }
    }
    EXPECT_NEAR(zq::kTeacupThresholds[0] * 25 / 28, 0.0892857f, 1e-7f);
    EXPECT_NEAR(zq::kTeacupThresholds[3] * 25 / 28, 0.0107143f, 1e-7f);
}

namespace {

zq::TeacupsLayout generatedLayout() {
    return zq::layOutCups(generated().full).layout;
}

std::vector<zq::TeacupRide> walkAt(double zoom, uint32_t limit = zq::kMostRides) {
    const zq::TeacupsLayout layout = generatedLayout();
    const zq::TeacupCamera camera = zq::teacupCamera(layout, 0.7f, 0.35f, 1280, 720);
    std::vector<zq::TeacupRide> rides;
    zq::walkRides(layout, zoom, 0.7f, 1.3f, camera, rides, limit);
    return rides;
}

} // namespace

TEST(TeacupRides, AWholeStepOfZoomGivesTheSamePicture) {
    for (double step : {1.0, 5.0, 63.0}) {
        SCOPED_TRACE(step);
        const std::vector<zq::TeacupRide> before = walkAt(step - 1e-5);
        const std::vector<zq::TeacupRide> after = walkAt(step);
        ASSERT_GT(after.size(), 20u);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(before[i].scale / after[i].scale, 1.0f, 1e-3f) << i;
            EXPECT_EQ(before[i].nesting, after[i].nesting) << i;
            EXPECT_EQ(before[i].flags, after[i].flags) << i;
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(before[i].ride.m[e], after[i].ride.m[e], 1e-3f * std::max(1.0f, after[i].scale)) << i;
        }
    }
    // The root: 0.17^-4 just before the step, 0.17^-3 at it, one nesting deeper. Neither is drawn;
    // the first drawn ride is the root's grandchild on the chain.
    const std::vector<zq::TeacupRide> at = walkAt(5.0);
    EXPECT_NEAR(at.front().scale, std::pow(0.17f, -1.0f), 1e-3f);
    EXPECT_EQ(at.front().nesting, (5 + 61 + 2) % 64);
    EXPECT_EQ(walkAt(63.0).front().nesting, (63 + 61 + 2) % 64);
    for (const zq::TeacupRide& ride : at) {
        EXPECT_LT(ride.scale, 30.0f);
        EXPECT_LT(ride.fade, 1.0f);
        EXPECT_GT(ride.scale, zq::kSmallestRide);
        EXPECT_EQ(ride.flags & 1, 1);
    }
}

TEST(TeacupRides, AtMostTheLimitTheLargestFirst) {
    const std::vector<zq::TeacupRide> all = walkAt(2.5);
    ASSERT_GT(all.size(), 12u);
    EXPECT_LE(all.size(), zq::kMostRides);
    const std::vector<zq::TeacupRide> first = walkAt(2.5, 12);
    ASSERT_EQ(first.size(), 12u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].scale, all[i].scale);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i].scale, all[i - 1].scale * 1.0001f);
}

TEST(TeacupRides, SpheresOutsideOnePlaneAreOutside) {
    const zq::Mat4 projection = zq::perspective(1.0f, 1.0f, 0.1f, 10.0f);
    const auto planes = zq::frustumPlanes(projection);
    EXPECT_TRUE(zq::sphereInFrustum(planes, {0, 0, -5}, 0.1f));
    EXPECT_FALSE(zq::sphereInFrustum(planes, {0, 0, 5}, 1.0f)) << "behind the eye";
    EXPECT_FALSE(zq::sphereInFrustum(planes, {0, 0, -20}, 1.0f)) << "past the far plane";
    EXPECT_FALSE(zq::sphereInFrustum(planes, {10, 0, -5}, 1.0f)) << "to the right";
    EXPECT_TRUE(zq::sphereInFrustum(planes, {10, 0, -5}, 9.0f)) << "reaching in from the right";
}

// ---- The scene

TEST(TeacupsScene, SeedsAndClocks) {
    zq::TeacupsScene scene;
    scene.reseed(0);
    EXPECT_EQ(scene.zoom + scene.spin + scene.whirl + scene.drift, 0.0);
    scene.reseed(12345);
    const double phases[4] = {scene.zoom, scene.spin, scene.whirl, scene.drift};
    EXPECT_GE(phases[0], 0.0);
    EXPECT_LT(phases[0], 64.0);
    EXPECT_LT(phases[1], 2 * M_PI);
    EXPECT_LT(phases[2], 2 * M_PI);
    EXPECT_LT(phases[3], 1.0);
    EXPECT_NE(phases[0] * phases[1] * phases[2] * phases[3], 0.0);
    scene.reseed(0);
    scene.reseed(12345);
    EXPECT_EQ(scene.zoom, phases[0]);
    EXPECT_EQ(scene.spin, phases[1]);
    EXPECT_EQ(scene.whirl, phases[2]);
    EXPECT_EQ(scene.drift, phases[3]);

    scene.zoom = 63.9;
    scene.drift = 0.9;
    scene.spin = 6.2;
    scene.parameters.values = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    scene.advance(0.2);
    EXPECT_NEAR(scene.zoom, 0.1, 1e-9);
    EXPECT_NEAR(scene.drift, 0.1, 1e-9);
    EXPECT_NEAR(scene.spin, 6.4 - 2 * M_PI, 1e-9);

    // A table of three rows: no drift, no tilt, no tint.
    scene.parameters = zq::SceneParameters(std::span(zq::kTeacupsParameters).first(3));
    scene.advance(0.5);
    EXPECT_NEAR(scene.drift, 0.1, 1e-12);
    EXPECT_EQ(zq::teacupHue(5, scene.drift, scene.parameters.value(zq::TeacupsScene::Tint)),
              (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
}

TEST(TeacupsScene, HueTurnsRoundTheGreyAxisOnceEveryEightNestings) {
    const std::array<float, 3> grey = zq::teacupHue(3, 0.2, 0.7f);
    EXPECT_NEAR(grey[0] + grey[1] + grey[2], 1.0f, 1e-6f) << "greys stay grey";
    const std::array<float, 3> full = zq::teacupHue(2, 0.0, 1.0f); // a quarter turn
    EXPECT_NEAR(full[0], 1.0f / 3, 1e-6f);
    for (int n = 0; n < 8; ++n) {
        const auto a = zq::teacupHue(n, 0.3, 0.4f), b = zq::teacupHue(n + 8, 0.3, 0.4f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5f);
    }
}

namespace {

// The scene with runs of its own in place of the made levels: bin m of level L holds 10 L + m + 1
// records from 1000 (L × 7 + m) on.
zq::TeacupsScene sceneWithRuns(FigureDevice& device) {
    zq::TeacupsScene scene;
    zq::FigurePatchList list;
    list.records.resize(1);
    EXPECT_TRUE(scene.path.makeShaders(device, "zqTeacupsFigureFragment", 32, false));
    EXPECT_TRUE(scene.path.makeBuffers(device, std::move(list), {zq::kMostTeacupRecords, zq::kMostTeacupRecords,
                                                                  zq::kMostTeacupPatches}));
    for (uint32_t level = 0; level < 5; ++level)
        for (uint32_t bin = 0; bin < 7; ++bin)
            scene.levels[level][bin] = {1000 * (level * 7 + bin), 10 * level + bin + 1};
    return scene;
}

zq::TeacupRide rideOfSize(float size, uint8_t flags) {
    zq::TeacupRide ride;
    ride.size = size;
    ride.flags = flags;
    ride.fade = -0.5f;
    ride.nesting = 3;
    ride.ride = zq::translation({1, 2, 3});
    for (int k = 0; k < 6; ++k)
        ride.cups[size_t(k)] = zq::translation({float(k), 0, 0});
    return ride;
}

} // namespace

TEST(TeacupsScene, EachBinDrawsTheRunOfOneLevelWhole) {
    FigureDevice device;
    zq::TeacupsScene scene = sceneWithRuns(device);
    // Size 0.15: the base at level 0, the cups (half of it) at level 1; only cups 0 and 4 in view.
    // The second and third rides' bases lie between levels 0 and 1, with weights of about 0.53 and
    // 0.25 for level 0 against the base's point of 0.5: the one draws level 0 whole, the other
    // level 1. The second is one the eye is passing: its runs' word is 0 all the same.
    scene.rides = {rideOfSize(0.15f, 1 | 1 << 1 | 1 << 5), rideOfSize(0.095f, 1), rideOfSize(0.092f, 1)};
    scene.rides[1].scale = 2.0f;
    scene.listRides();
    const auto& ranges = scene.path.ranges();
    const auto& instances = scene.path.instances();
    ASSERT_EQ(ranges.size(), 5u);
    ASSERT_EQ(instances.size(), 5u);
    const zq::TeacupRun runs[5] = {scene.levels[0][0], scene.levels[1][1], scene.levels[1][5], scene.levels[0][0],
                                   scene.levels[1][0]};
    uint32_t output = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ranges[i].firstSource, runs[i].first) << i;
        EXPECT_EQ(ranges[i].firstOutput, output) << i;
        EXPECT_EQ(ranges[i].instance, i);
        EXPECT_EQ(ranges[i].word, 0u);
        output += runs[i].count;
    }
    EXPECT_EQ(scene.path.totalPatches(), output);
    // Base and cup matrices; fade held to 0; every run over the whole window (0, 2).
    EXPECT_EQ(std::memcmp(&instances[0].transform, &scene.rides[0].ride, 64), 0);
    EXPECT_EQ(std::memcmp(&instances[1].transform, &scene.rides[0].cups[0], 64), 0);
    EXPECT_EQ(std::memcmp(&instances[2].transform, &scene.rides[0].cups[4], 64), 0);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(instances[i].color.m[0][3], 0.0f);
        EXPECT_EQ(instances[i].color.m[1][3], 0.0f) << i;
        EXPECT_EQ(instances[i].color.m[2][3], 2.0f) << i;
        // The rows (I, J, K), (K, I, J), (J, K, I).
        EXPECT_EQ(instances[i].color.m[1][0], instances[i].color.m[0][2]);
        EXPECT_EQ(instances[i].color.m[2][0], instances[i].color.m[0][1]);
        EXPECT_EQ(instances[i].color.m[1][1], instances[i].color.m[0][0]);
    }
}

// A ride shrinking away is drawn whole, shrunk by its fade about its own origin (the middle of the
// mouth of the cup it stands in), base and cups alike; a ride the eye passes keeps its size and its
// fade.
TEST(TeacupsScene, ARideShrinkingAwayShrinksToAPoint) {
    FigureDevice device;
    zq::TeacupsScene scene = sceneWithRuns(device);
    scene.rides = {rideOfSize(0.15f, 1 | 1 << 3), rideOfSize(0.15f, 1)};
    scene.rides[0].scale = 0.01f;
    scene.rides[0].fade = 0.75f;
    scene.rides[1].scale = 2.0f;
    scene.rides[1].fade = 0.25f;
    scene.listRides();
    const auto& instances = scene.path.instances();
    ASSERT_EQ(instances.size(), 3u);
    const zq::Vec3 origin = zq::transformPoint(instances[0].transform, {0, 0, 0});
    const zq::Vec3 reach = zq::transformPoint(instances[0].transform, {1, 0, 0});
    EXPECT_NEAR(origin.x, 1.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 2.0f, 1e-6f);
    EXPECT_NEAR(origin.z, 3.0f, 1e-6f);
    EXPECT_NEAR(reach.x - origin.x, 0.25f, 1e-6f);
    // The cup (at x = 2 with nothing of the ride's frame) shrinks about the same point.
    const zq::Vec3 cup = zq::transformPoint(instances[1].transform, {0, 0, 0});
    EXPECT_NEAR(cup.x, 1.0f + 0.25f * (2.0f - 1.0f), 1e-6f);
    EXPECT_NEAR(cup.y, 2.0f + 0.25f * (0.0f - 2.0f), 1e-6f);
    EXPECT_NEAR(cup.z, 3.0f + 0.25f * (0.0f - 3.0f), 1e-6f);
    EXPECT_EQ(instances[0].color.m[0][3], 0.0f);
    EXPECT_EQ(instances[1].color.m[0][3], 0.0f);
    EXPECT_EQ(std::memcmp(&instances[2].transform, &scene.rides[1].ride, 64), 0);
    EXPECT_EQ(instances[2].color.m[0][3], 0.25f);
}

TEST(TeacupsScene, APassingRideIsDrawnNoMoreOnceItsFadeReachesTheEnd) {
    FigureDevice device;
    zq::TeacupsScene scene = sceneWithRuns(device);
    // A ride the eye passes shows less and less up to kPassedFade and nothing beyond; a ride
    // shrinking away dissolves to its last dot.
    const struct {
        float scale;
        float fade;
        bool drawn;
    } cases[] = {{2.0f, 0.84f, true}, {4.5f, zq::kPassedFade, false}, {20.0f, 0.94f, false}, {0.01f, 0.95f, true}};
    for (const auto& c : cases) {
        scene.path.clear();
        scene.rides = {rideOfSize(0.5f, 1)};
        scene.rides[0].scale = c.scale;
        scene.rides[0].fade = c.fade;
        scene.listRides();
        EXPECT_EQ(scene.path.ranges().size(), c.drawn ? 1u : 0u) << c.scale;
        EXPECT_EQ(scene.path.totalPatches(), c.drawn ? scene.levels[0][0].count : 0u) << c.scale;
    }
}

TEST(TeacupsScene, ThePatchLimitEndsTheWalk) {
    struct Case {
        uint32_t perRide;
        size_t rides;
        size_t drawn;
    };
    // A ride of size 1 with only its base in view draws level 0's bin 0; a fourth ride with a tiny
    // run follows, which is not drawn once the walk has ended.
    for (const Case& c : {Case{500'000, 3, 3}, Case{500'001, 3, 2}, Case{750'000, 3, 2}, Case{1'500'000, 1, 1},
                          Case{1'500'001, 1, 0}}) {
        SCOPED_TRACE(c.perRide);
        FigureDevice device;
        zq::TeacupsScene scene = sceneWithRuns(device);
        scene.levels[0][0].count = c.perRide;
        scene.rides.assign(c.rides, rideOfSize(1.0f, 1));
        scene.rides.push_back(rideOfSize(0.001f, 1));
        scene.listRides();
        EXPECT_EQ(scene.path.ranges().size(), c.drawn);
        EXPECT_EQ(scene.path.totalPatches(), c.drawn * c.perRide);
        EXPECT_LE(scene.path.totalPatches(), zq::kMostTeacupPatches);
    }
}

namespace {

using Frame = zq::test::FigureFrame;

template <typename T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

struct MadeScene {
    FigureDevice device;
    zq::TeacupsScene scene;
    bool made = false;
    MadeScene() {
        setenv("ZQ_SAME_START", "1", 1);
        orv::EffectSetup setup;
        setup.device = &device;
        setup.bundle = &programBundle();
        made = scene.make(setup);
        unsetenv("ZQ_SAME_START");
    }
};

} // namespace

TEST(TeacupsScene, MakesTheGeneratedRide) {
    MadeScene m;
    ASSERT_TRUE(m.made);
    FigureDevice& device = m.device;
    // The sky, and the china's layer laid over it by its coverage.
    ASSERT_EQ(device.plainPipelines.size(), 2u);
    EXPECT_EQ(device.plainPipelines[0], (std::pair<std::string, bool>{"zqTeacupsSkyFragment", true}));
    EXPECT_EQ(device.plainPipelines[1], (std::pair<std::string, bool>{"zqFigureLayerFragment", true}));
    ASSERT_EQ(device.pipelines.size(), 1u);
    EXPECT_EQ(device.pipelines[0].vertex, "zqFigurePatchVertex");
    EXPECT_EQ(device.pipelines[0].fragment, "zqTeacupsFigureFragment");
    EXPECT_EQ(device.pipelines[0].level, 32u);
    EXPECT_FALSE(device.pipelines[0].blend);
    EXPECT_EQ(device.pipelines[0].samples, 4u);
    EXPECT_EQ(device.kernelsAsked, (std::vector<std::string>{"zqFigureFactors", "zqFigureDrawList"}));
    EXPECT_EQ(device.storageSizes, (std::vector<uint64_t>{18'000'000, 6'000'000, 5860 * 4, 6'000'000, 256 * 20}));
    ASSERT_EQ(device.dynamicBuffers.size(), 2u);
    EXPECT_EQ(device.dynamicBuffers[0]->capacity(), 3'211'264u);
    EXPECT_EQ(device.dynamicBuffers[1]->capacity(), 458'752u);
    ASSERT_EQ(device.textures.size(), 1u);
    EXPECT_EQ(device.textures[0].format, orv::PixelFormat::RGBA16Float);
    EXPECT_EQ(device.textures[0].width, generated().picture.width);
    const zq::TeacupRun last = m.scene.levels[4][6];
    EXPECT_EQ(device.uploads.at(0).size(), size_t{last.first + last.count} * 240);
    EXPECT_TRUE(m.scene.layout.cups[3].top > 0.0f);
}

TEST(TeacupsScene, MakingRefusesAMissingCupOrPicture) {
    struct Case {
        const char* what;
        zq::Model model;
        bool made;
    };
    zq::Model noPicture = smallRide();
    noPicture.materials[0].picture = -1;
    zq::Model noNodes = smallRide();
    noNodes.nodes.clear();
    const Case cases[] = {
        {"a small ride", smallRide(), true},
        {"node 5 without a part", smallRide(8, 5), false},
        {"no material with a picture", noPicture, false},
        {"no node", noNodes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mollo::test::TempFolder folder;
        std::filesystem::create_directories(folder.file("quellis"));
        const std::vector<uint8_t> bytes = zq::writeModel(c.model);
        folder.write("quellis/teacups.zqm2", std::string(bytes.begin(), bytes.end()));
        FolderBundle bundle(folder.path());
        FigureDevice device;
        zq::TeacupsScene scene;
        orv::EffectSetup setup;
        setup.device = &device;
        setup.bundle = &bundle;
        EXPECT_EQ(scene.make(setup), c.made);
    }
    FigureDevice device;
    zq::TeacupsScene scene;
    orv::EffectSetup setup;
    setup.device = &device;
    EXPECT_FALSE(scene.make(setup)) << "no bundle";
}

TEST(TeacupsScene, AFrameListsTheRidesRunsTheKernelAndDrawsSkyThenRides) {
    MadeScene m;
    ASSERT_TRUE(m.made);
    Frame frame;
    frame.run(m.scene);
    const uint32_t total = m.scene.path.totalPatches();
    std::cout << m.scene.rides.size() << " rides, " << m.scene.path.ranges().size() << " runs, " << total
              << " patches of " << m.scene.levels[1][0].first << " in the full ride\n";
    ASSERT_GT(total, 0u);
    EXPECT_LE(total, zq::kMostTeacupPatches);
    EXPECT_FALSE(m.scene.rides.empty());
    ASSERT_EQ(frame.door.kernelPasses.size(), 1u);
    const zq::test::RecordedKernelPass& pass = frame.door.kernelPasses[0];
    EXPECT_EQ(pass.description.name, "the teacups, each patch's cut worked out");
    ASSERT_FALSE(pass.calls.empty());

    // The china is drawn four samples a pixel into a layer of its own, resolved into the target the
    // scene pass reads; that pass draws the sky, then lays the layer over it.
    ASSERT_EQ(frame.door.passes.size(), 2u);
    const orv::RenderPassDescription& layer = frame.door.passes[0].description;
    EXPECT_EQ(layer.name, "the teacups, four samples a pixel");
    ASSERT_EQ(layer.colorAttachments.size(), 1u);
    const orv::ColorAttachment& samples = layer.colorAttachments[0];
    ASSERT_TRUE(samples.target && samples.resolveTarget && layer.depthTarget);
    EXPECT_EQ(samples.target->size().samples, 4u);
    EXPECT_EQ(layer.depthTarget->size().samples, 4u);
    EXPECT_EQ(layer.depthTarget->size().format, orv::PixelFormat::Depth32Float);
    EXPECT_EQ(samples.resolveTarget->size().samples, 1u);
    EXPECT_TRUE(samples.resolveTarget->size().read);
    EXPECT_EQ(samples.resolveTarget->size().width, 640u);
    EXPECT_EQ(samples.load, orv::LoadAction::clear);
    EXPECT_EQ(samples.clearColor, (std::array<double, 4>{0, 0, 0, 0})) << "bare where no china covers a sample";
    EXPECT_EQ(layer.depthLoad, orv::LoadAction::clear);
    EXPECT_EQ(frame.door.finalDrawReads, (std::vector<orv::RenderTarget*>{samples.resolveTarget}));
    EXPECT_EQ(frame.drawn(0), (std::vector<std::string>{"setCullMode", "setDepthState", "setPipeline", "setUniforms",
                                                        "setVertexBuffer", "setVertexBuffer", "setVertexBuffer",
                                                        "setTexture", "setTessellationFactorBuffer",
                                                        "drawIndexedQuadPatchesIndirect"}));
    EXPECT_EQ(frame.drawn(), (std::vector<std::string>{"setPipeline", "setDepthState", "setUniforms",
                                                       "drawFullscreenTriangle", "setPipeline", "setDepthState",
                                                       "setTexture", "drawFullscreenTriangle"}));
    const std::vector<zq::test::ScopeCall>& calls = frame.door.passes[1].calls;
    EXPECT_EQ(calls[6].object, &samples.resolveTarget->readView());
    const std::vector<uint8_t>& sky = calls[2].bytes;
    ASSERT_EQ(sky.size(), 64u);
    EXPECT_EQ(at<float>(sky, 0), 0.96f);
    EXPECT_EQ(at<float>(sky, 24), 0.52f);
    EXPECT_EQ(at<float>(sky, 40), 0.9f);
    EXPECT_EQ(at<float>(sky, 48), 640.0f);
    EXPECT_EQ(at<float>(sky, 52), 360.0f);
    EXPECT_EQ(at<float>(sky, 60), 0.03f);
    EXPECT_FLOAT_EQ(at<float>(sky, 16), 0.4f) << "drift 0: 0.3 + 0.1";
    const std::vector<uint8_t>& view = frame.door.passes[0].calls[3].bytes;
    ASSERT_EQ(view.size(), 288u);
    EXPECT_EQ(at<uint32_t>(view, 112), total);
    EXPECT_EQ(at<uint32_t>(view, 116), 1u);
    EXPECT_EQ(at<uint32_t>(view, 120), 1u);
    EXPECT_EQ(at<uint32_t>(view, 124), m.scene.path.ranges().size());
    EXPECT_EQ(at<float>(view, 80), 0.3f);
    EXPECT_EQ(at<float>(view, 92), 0.55f);
    EXPECT_EQ(at<float>(view, 104), 32.0f);
    EXPECT_EQ(at<float>(view, 108), 0.5f);
    EXPECT_EQ(at<float>(view, 132), 1.7264595f);
    EXPECT_EQ(std::memcmp(view.data() + 208, sky.data(), 64), 0);
    EXPECT_EQ(at<float>(view, 272), 6.0f);
    EXPECT_EQ(at<float>(view, 276), 14.0f);
    EXPECT_EQ(at<float>(view, 64), m.scene.camera.eye.x);
    EXPECT_EQ(std::memcmp(view.data(), m.scene.camera.viewProjection.m, 64), 0);
    // The camera looks at the fixed point of the chain in cup 3, from 2.2 away.
    const zq::Vec3 e = m.scene.camera.eye, t = m.scene.camera.target;
    EXPECT_NEAR(std::hypot(e.x - t.x, std::hypot(e.y - t.y, e.z - t.z)), 2.2f, 1e-5f);
    EXPECT_NEAR(t.y * 0.83f, m.scene.layout.cups[3].top, 1e-5f);
}

TEST(TeacupsScene, ARefusedUpdateKernelPassOrLayerLeavesTheSkyAlone) {
    enum class Refused { Instances, Ranges, KernelPass, NoDoor, LayerTargets, LayerPass };
    for (Refused refused : {Refused::Instances, Refused::Ranges, Refused::KernelPass, Refused::NoDoor,
                            Refused::LayerTargets, Refused::LayerPass}) {
        SCOPED_TRACE(int(refused));
        MadeScene m;
        ASSERT_TRUE(m.made);
        m.device.dynamicBuffers[0]->refuse = refused == Refused::Instances;
        m.device.dynamicBuffers[1]->refuse = refused == Refused::Ranges;
        m.device.renderTargets = refused != Refused::LayerTargets;
        Frame frame;
        if (refused == Refused::KernelPass)
            frame.door.refuseKernels = {0};
        if (refused == Refused::LayerPass)
            frame.door.refuse = {0};
        if (refused == Refused::NoDoor) {
            orv::FrameEncoder encoder;
            encoder.size = {640, 360};
            m.scene.encode(encoder);
            EXPECT_TRUE(m.scene.rides.empty());
            EXPECT_EQ(m.scene.path.totalPatches(), 0u);
            continue;
        }
        frame.run(m.scene);
        const bool layer = refused == Refused::LayerTargets || refused == Refused::LayerPass;
        EXPECT_EQ(m.scene.path.totalPatches() != 0, layer);
        EXPECT_TRUE(frame.door.finalDrawReads.empty());
        EXPECT_EQ(frame.drawn(),
                  (std::vector<std::string>{"setPipeline", "setDepthState", "setUniforms", "drawFullscreenTriangle"}));
        if (refused == Refused::LayerTargets) {
            // Refused once at a size, the targets are not asked for again at it.
            const size_t asked = m.device.targets.size();
            EXPECT_GT(asked, 0u);
            Frame again;
            again.run(m.scene);
            EXPECT_EQ(m.device.targets.size(), asked);
        }
    }
}

// The kernel is told the picture the patches are drawn into, at every size: its block holds the
// frame's width and height, and of bytes 128 to 207 only the focal length at 132; told a smaller
// picture, it would drop patches that cover no pixel centre of that one but do cover some of the
// picture drawn.
TEST(TeacupsScene, TheKernelIsToldThePictureDrawnAtEverySize) {
    for (const orv::PixelSize size :
         {orv::PixelSize{640, 360}, orv::PixelSize{1920, 1080}, orv::PixelSize{2560, 1440}}) {
        SCOPED_TRACE(size.height);
        MadeScene m;
        ASSERT_TRUE(m.made);
        Frame frame;
        frame.run(m.scene, size);
        ASSERT_EQ(frame.door.kernelPasses.size(), 1u);
        // The factors kernel's bytes: the first the pass is given.
        const zq::test::KernelCall* block = nullptr;
        for (const zq::test::KernelCall& call : frame.door.kernelPasses[0].calls)
            if (!block && call.what == "setBytes" && call.index == 0)
                block = &call;
        ASSERT_NE(block, nullptr);
        const std::vector<uint8_t>& told = block->bytes;
        ASSERT_EQ(told.size(), 208u);
        EXPECT_EQ(at<float>(told, 96), float(size.width));
        EXPECT_EQ(at<float>(told, 100), float(size.height));
        EXPECT_EQ(at<float>(told, 104), 32.0f);
        EXPECT_FLOAT_EQ(at<float>(told, 108), 0.5f * std::max(1.0f, float(size.height) / 1080.0f));
        for (size_t offset = 128; offset < 208; offset += 4)
            EXPECT_EQ(at<uint32_t>(told, offset), offset == 132 ? std::bit_cast<uint32_t>(1.7264595f) : 0u) << offset;
        // The draw is given the same picture.
        const std::vector<uint8_t>& drawn = frame.door.passes.at(0).calls.at(3).bytes;
        ASSERT_EQ(drawn.size(), 288u);
        EXPECT_EQ(std::memcmp(drawn.data(), told.data(), 208), 0);
    }
}

// Half a step into the zoom the ride on the chain at scale 0.17^-0.5 (about 2.4) is one the eye is
// passing, with a fade of about 0.26: it is drawn, and every run's word is 0, the passing rides'
// as well.
TEST(TeacupsScene, EveryRunsWordIsZeroThePassingRidesToo) {
    MadeScene m;
    ASSERT_TRUE(m.made);
    m.scene.zoom = 20.5;
    Frame frame;
    frame.run(m.scene);
    size_t passing = 0;
    for (const zq::TeacupRide& ride : m.scene.rides)
        passing += ride.scale > 1.5f && ride.fade > 0.0f && ride.fade < 0.85f;
    EXPECT_GT(passing, 0u);
    ASSERT_FALSE(m.scene.path.ranges().empty());
    for (const zq::FigureRange& range : m.scene.path.ranges())
        EXPECT_EQ(range.word, 0u) << range.firstOutput;
}

// A node's square seen from above is cut into 24 cells a side: two patches a 24th of the width
// apart fill two cells, and the top is the mean of both heights.
TEST(TeacupLevels, ADiscsSquareIsTwentyFourCellsASide) {
    zq::Figure figure;
    figure.groups = {groupOf(0, {0, 0, 0}, {2, 1, 2})};
    figure.patches = {flatPatch(0, {0.0f, 0.2f, 1.0f}), flatPatch(0, {0.09f, 0.6f, 1.0f}),
                      flatPatch(0, {0.05f, 0.4f, 1.0f})}; // the first's cell, lower than the second
    const std::vector<zq::TopDisc> discs = zq::topDiscs(figure, fourPixels());
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_FLOAT_EQ(discs[0].top, (0.4f + 0.6f) / 2);
}

// Levels 1 to 3 are the generated ride simplified and rebuilt with their rows of the levels table
// (ratio 0.35, 0.04 and 0.005; smallest piece 0, 0.1 and 0.3; sharpness 0.5, 0.3 and 0.3; borders
// kept but at level 3; density 0, 16 and 4), laid out bin by bin.
TEST(TeacupLevels, LevelsOneToThreeAreTheRideSimplifiedByTheirRows) {
    const Generated& g = generated();
    ASSERT_FALSE(g.picture.isEmpty());
    const zq::TeacupLevelList list = zq::buildTeacupLevels(g.model, g.full, g.picture);
    const struct {
        float ratio, minExtent, sharpness;
        bool keepBorders;
        float density;
    } rows[3] = {{0.35f, 0.0f, 0.5f, true, 0.0f}, {0.04f, 0.1f, 0.3f, true, 16.0f}, {0.005f, 0.3f, 0.3f, false, 4.0f}};
    for (uint32_t level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const auto& row = rows[level - 1];
        const zq::Figure figure = zq::buildFigure(
            zq::simplifyModel(g.model, row.ratio, row.minExtent, row.keepBorders, row.density, 1e30),
            zq::FigureOptions{row.sharpness, {}});
        uint32_t counts[zq::kTeacupBins] = {};
        for (const zq::FigurePatch& patch : figure.patches) {
            const uint32_t node = figure.groups.at(patch.group).node;
            if (node < 8)
                ++counts[node < 2 ? 0 : node - 1];
        }
        for (uint32_t bin = 0; bin < zq::kTeacupBins; ++bin)
            EXPECT_EQ(list.levels[level][bin].count, counts[bin]) << "bin " << bin;
    }
}
