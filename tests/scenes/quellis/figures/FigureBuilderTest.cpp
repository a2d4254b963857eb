// The figure builder: empty and degenerate models, groups of pieces, the patches' grouping and
// their bytes against the patch maker's own output, overrides, and the figure's bounds.

#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/patches/PatchMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/scenes/quellis/patches/PatchFixtures.h"

namespace {

using zq::Figure;
using zq::ModelPart;
using zq::Vec3;

ModelPart cubePart(Vec3 at, uint32_t firstMaterial = 0)
{
    const mollo::test::Mesh cube = mollo::test::cube();
    ModelPart part;
    part.name = "cube";
    for (const Vec3& p : cube.positions)
        part.positions.push_back({p.x + at.x, p.y + at.y, p.z + at.z});
    part.triangles = cube.triangles;
    for (zq::ModelTriangle& t : part.triangles)
        t.material = firstMaterial;
    return part;
}

zq::ModelNode nodeOf(const char* name, int32_t part, Vec3 translation = {})
{
    return {name, -1, part, -1, translation, {0, 0, 0, 1}, {1, 1, 1}};
}

// What the patch maker makes of the part as the node places it, with the figure's options.
std::vector<zq::PatchRecord> expectedRecords(const zq::Model& model, size_t node, float sharpness)
{
    const zq::Mat4 world = zq::nodeMatrices(model)[node];
    const ModelPart& part = model.parts[size_t(model.nodes[node].part)];
    std::vector<Vec3> placed;
    for (const Vec3& p : part.positions)
        placed.push_back(zq::transformPoint(world, p));
    return zq::makePatches(placed, part.triangles, {sharpness, 4, 0.3f, true});
}

bool samePatch(const zq::FigurePatch& patch, const zq::PatchRecord& record)
{
    return std::memcmp(patch.points, record.points.data(), sizeof patch.points) == 0 &&
           std::memcmp(patch.uv, record.uv.data(), sizeof patch.uv) == 0;
}

TEST(FigureBuilder, ModelsWithoutAUsableTriangleGiveAnEmptyFigure)
{
    zq::Model bare;
    bare.nodes = {nodeOf("a", -1), nodeOf("b", 4)}; // no part, and a part outside the list
    zq::Model degenerate;
    ModelPart flat;
    flat.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    flat.triangles = {{0, 0, 1, 0, {}}, {1, 2, 2, 0, {}}, {0, 1, 7, 0, {}}};
    degenerate.parts = {flat};
    degenerate.nodes = {nodeOf("d", 0, {5, 5, 5})};
    const zq::Model empty;
    for (const zq::Model* model : std::initializer_list<const zq::Model*>{&bare, &degenerate, &empty}) {
        const Figure figure = zq::buildFigure(*model, {});
        EXPECT_TRUE(figure.patches.empty());
        EXPECT_TRUE(figure.groups.empty());
        EXPECT_EQ(std::memcmp(&figure.lowest, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);
        EXPECT_EQ(std::memcmp(&figure.highest, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);
    }
}

TEST(FigureBuilder, PatchesComeGroupedWhateverNodeOrTriangleOrderMadeThem)
{
    // One part of two far cubes whose triangles alternate, and a second node with one cube.
    zq::Model model;
    const ModelPart near = cubePart({0, 0, 0}), far = cubePart({10, 0, 0});
    ModelPart two;
    two.name = "two";
    two.positions = near.positions;
    two.positions.insert(two.positions.end(), far.positions.begin(), far.positions.end());
    for (size_t t = 0; t < 12; ++t) {
        two.triangles.push_back(far.triangles[t]);
        for (uint32_t* v : {&two.triangles.back().a, &two.triangles.back().b, &two.triangles.back().c})
            *v += 8;
        two.triangles.push_back(near.triangles[t]);
    }
    model.parts = {two, cubePart({0, 0, 0})};
    model.nodes = {nodeOf("pair", 0), nodeOf("bare", -1), nodeOf("one", 1, {0, -20, 0})};
    model.scale = 0.5f;

    const Figure figure = zq::buildFigure(model, {0.0f, {}});
    ASSERT_EQ(figure.groups.size(), 3u);
    // Pieces are numbered by their first triangle: the far cube first.
    EXPECT_EQ(figure.groups[0].node, 0u);
    EXPECT_EQ(figure.groups[0].pieces, std::vector<uint32_t>{0});
    EXPECT_FLOAT_EQ(figure.groups[0].lowest.x, 4.5f);
    EXPECT_FLOAT_EQ(figure.groups[0].highest.x, 5.5f);
    EXPECT_EQ(figure.groups[0].triangles, 12u);
    EXPECT_EQ(figure.groups[1].pieces, std::vector<uint32_t>{1});
    EXPECT_FLOAT_EQ(figure.groups[1].lowest.x, -0.5f);
    EXPECT_EQ(figure.groups[2].node, 2u);
    EXPECT_FLOAT_EQ(figure.groups[2].lowest.y, -10.5f);

    // The patch maker's records for the pair, sorted by group with their order kept, then the
    // single cube's.
    const std::vector<zq::PatchRecord> pair = expectedRecords(model, 0, 0.0f);
    const std::vector<zq::PatchRecord> one = expectedRecords(model, 2, 0.0f);
    std::vector<std::pair<const zq::PatchRecord*, uint32_t>> want;
    for (uint32_t g = 0; g < 2; ++g)
        for (const zq::PatchRecord& r : pair)
            if ((r.triangle % 2 == 0 ? 0u : 1u) == g)
                want.push_back({&r, g});
    for (const zq::PatchRecord& r : one)
        want.push_back({&r, 2u});
    ASSERT_EQ(figure.patches.size(), want.size());
    ASSERT_EQ(want.size(), 72u); // 6 quads of 4 records a cube
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(samePatch(figure.patches[i], *want[i].first)) << i;
        EXPECT_EQ(figure.patches[i].group, want[i].second) << i;
    }

    // The bounds are those of every control point.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const zq::FigurePatch& p : figure.patches)
        for (const Vec3& q : p.points) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    EXPECT_EQ(std::memcmp(&figure.lowest, &lo, 12), 0);
    EXPECT_EQ(std::memcmp(&figure.highest, &hi, 12), 0);
    EXPECT_LT(figure.lowest.y, -10.0f);
    EXPECT_GT(figure.highest.x, 5.0f);
}

TEST(FigureBuilder, NearbyPiecesShareAGroupAndALargePieceStaysAlone)
{
    // A cube with a small one inside it, and another far off, so that neither spans half the part:
    // the inner one joins the cube around it, the far one stays apart.
    zq::Model model;
    ModelPart part;
    part.name = "nest";
    const ModelPart pieces[3] = {cubePart({0, 0, 0}), cubePart({0, 0, 0}), cubePart({30, 30, 30})};
    const float scales[3] = {1.0f, 0.2f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        const uint32_t base = uint32_t(part.positions.size());
        for (const Vec3& p : pieces[k].positions)
            part.positions.push_back({p.x * scales[k], p.y * scales[k], p.z * scales[k]});
        for (zq::ModelTriangle t : pieces[k].triangles) {
            t.a += base;
            t.b += base;
            t.c += base;
            part.triangles.push_back(t);
        }
    }
    model.parts = {part};
    model.nodes = {nodeOf("n", 0)};
    Figure figure = zq::buildFigure(model, {});
    ASSERT_EQ(figure.groups.size(), 2u);
    EXPECT_EQ(figure.groups[0].pieces, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(figure.groups[0].triangles, 24u);
    EXPECT_EQ(figure.groups[1].pieces, (std::vector<uint32_t>{2}));

    // Stretched along x past half the part, the big cube stays alone though the small one is inside.
    for (size_t v = 0; v < 8; ++v)
        model.parts[0].positions[v].x *= 20.0f;
    figure = zq::buildFigure(model, {});
    ASSERT_EQ(figure.groups.size(), 3u);
    EXPECT_EQ(figure.groups[0].pieces, (std::vector<uint32_t>{0}));
    EXPECT_EQ(figure.groups[1].pieces, (std::vector<uint32_t>{1}));
}

TEST(FigureBuilder, AnOverrideChangesOnlyItsNodeAndTheLastMatchingRowCounts)
{
    zq::Model model;
    model.parts = {cubePart({0, 0, 0})};
    // The same part on three nodes: it is made into patches once in each node's place.
    model.nodes = {nodeOf("plain", 0), nodeOf("sharp", 0, {5, 0, 0}), nodeOf("sharpish", 0, {-5, 0, 0})};
    zq::FigureOptions options;
    options.sharpness = 0.0f;
    options.overrides = {{"sharp", 0.0f}, {"sharpis", 0.5f}, {"sharp", 0.5f}, {std::string("sharpish\0", 9), 0.5f}};
    const Figure figure = zq::buildFigure(model, options);
    ASSERT_EQ(figure.groups.size(), 3u);
    const std::vector<zq::PatchRecord> want[3] = {expectedRecords(model, 0, 0.0f), expectedRecords(model, 1, 0.5f),
                                                  expectedRecords(model, 2, 0.0f)};
    // At 0.5 the cube's edges are creases: its patches are flat, unlike the rounded ones at 0.
    ASSERT_NE(std::memcmp(want[0][0].points.data(), want[1][0].points.data(), 12 * 16), 0);
    size_t i = 0;
    for (uint32_t g = 0; g < 3; ++g)
        for (const zq::PatchRecord& r : want[g]) {
            ASSERT_LT(i, figure.patches.size());
            EXPECT_TRUE(samePatch(figure.patches[i], r)) << "group " << g;
            EXPECT_EQ(figure.patches[i].group, g);
            ++i;
        }
    EXPECT_EQ(i, figure.patches.size());
}

} // namespace
