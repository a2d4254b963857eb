// Node matrices, the split of a part into connected pieces, and the grouping of nearby pieces
// (checked against the plain all-pairs test on random boxes).

#include "scenes/quellis/figures/MeshPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using zq::MeshPiece;
using zq::ModelNode;
using zq::ModelTriangle;
using zq::Vec3;

// The default rotation {0, 0, 0, 1} is the identity with w last. The fields are filled by
// position, so this list must follow the member order of ModelNode.
ModelNode node(int32_t parent, Vec3 translation, std::array<float, 4> rotation = {0, 0, 0, 1},
               Vec3 scale = {1, 1, 1})
{
    return {"n", parent, -1, -1, translation, rotation, scale};
}

// Matrices are stored column by column, so entry r of a column sits at 4 * column + r, and column
// 3 holds the translation. `want` reads from the top row down.
void expectColumn(const zq::Mat4& m, int column, std::array<float, 4> want)
{
    for (int r = 0; r < 4; ++r)
        EXPECT_FLOAT_EQ(m.m[4 * column + r], want[r]) << "column " << column << " row " << r;
}

TEST(NodeMatrices, PlaceNodesUnderTheirParentsAndTheModel)
{
    zq::Model model;
    // Scale and offset are both away from neutral, so the order of application shows: node 0 lands
    // at 2 * (1, 2, 3) + (10, 0, 0) = (12, 4, 6). Adding the offset before scaling would give x =
    // 22.
    model.scale = 2.0f;
    model.offset = {10.0f, 0.0f, 0.0f};
    model.nodes = {node(-1, {1, 2, 3}), node(-1, {1, 0, 0}), node(1, {0, 1, 0}),
                   node(-1, {0, 0, 0}, {0, 0, 1, 1}),
                   // A parent that is not an earlier node counts as none.
                   node(7, {0, 0, 5})};
    const std::vector<zq::Mat4> m = zq::nodeMatrices(model);
    ASSERT_EQ(m.size(), 5u);
    // A plain node: a uniform scale by 2 moved to (12, 4, 6).
    expectColumn(m[0], 0, {2, 0, 0, 0});
    expectColumn(m[0], 1, {0, 2, 0, 0});
    expectColumn(m[0], 2, {0, 0, 2, 0});
    expectColumn(m[0], 3, {12, 4, 6, 1});
    // A child at (0, 1, 0) under a parent at (1, 0, 0): the placement applied to (1, 1, 0).
    expectColumn(m[2], 3, {12, 2, 0, 1});
    // The quaternion (0, 0, 1, 1) as stored, not normalised.
    expectColumn(m[3], 0, {-2, 4, 0, 0});
    // With z = w = 1 the usual rotation formula gives 1 - 2zz = -1 on the diagonal and 2zw = 2
    // beside it, doubled here by the model's scale. A normalised quaternion would be a plain
    // quarter turn, with column 0 at (0, 2, 0).
    expectColumn(m[3], 1, {-4, -2, 0, 0});
    expectColumn(m[3], 2, {0, 0, 2, 0});
    expectColumn(m[4], 3, {10, 0, 10, 1});
    EXPECT_TRUE(zq::nodeMatrices(zq::Model{}).empty());
}

TEST(NodeMatrices, UseScaleAndRotationAsStored)
{
    zq::Model model;
    // The model keeps its default placement, so the columns show the node's own rotation and scale
    // alone. Three different scale factors reveal any swapped axes.
    model.nodes = {node(-1, {0, 0, 0}, {0, 0, 1, 1}), node(-1, {0, 0, 0}, {0, 0, 0, 1}, {2, 3, 4})};
    const std::vector<zq::Mat4> m = zq::nodeMatrices(model);
    expectColumn(m[0], 0, {-1, 2, 0, 0});
    expectColumn(m[0], 1, {-2, -1, 0, 0});
    expectColumn(m[0], 2, {0, 0, 1, 0});
    expectColumn(m[1], 0, {2, 0, 0, 0});
    expectColumn(m[1], 1, {0, 3, 0, 0});
    expectColumn(m[1], 2, {0, 0, 4, 0});
}

TEST(SplitMesh, PiecesAreConnectedComponentsInOrderOfTheirFirstTriangle)
{
    const std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5},
                                 {5, 7, 5}, {-1, -1, 0}, {0, -2, 3}, {9, 9, 9}};
    const std::vector<ModelTriangle> t = {
        {3, 4, 5, 0, {}}, // second piece, met first
        {0, 1, 2, 0, {}}, // first piece
        {0, 0, 1, 0, {}}, // a repeated corner: no piece
        {0, 6, 7, 0, {}}, // shares only vertex 0 with triangle 1
        {1, 2, 99, 0, {}}, // a vertex the part lacks: no piece
        {4, 5, 3, 0, {}},
    };
    const std::vector<MeshPiece> pieces = zq::splitMesh(p.data(), p.size(), t.data(), t.size());
    // Sharing a single vertex is enough to connect triangles. The two skipped triangles must
    // neither appear in a list nor add to a vertex count.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].triangles, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(pieces[0].vertices, 3u);
    EXPECT_FLOAT_EQ(pieces[0].lowest.y, 5.0f);
    EXPECT_FLOAT_EQ(pieces[0].highest.y, 7.0f);
    EXPECT_EQ(pieces[1].triangles, (std::vector<uint32_t>{1, 3}));
    // Vertices 0, 1, 2, 6 and 7, with the shared vertex 0 counted once.
    EXPECT_EQ(pieces[1].vertices, 5u);
    EXPECT_FLOAT_EQ(pieces[1].lowest.x, -1.0f);
    EXPECT_FLOAT_EQ(pieces[1].lowest.y, -2.0f);
    EXPECT_FLOAT_EQ(pieces[1].highest.z, 3.0f);
    EXPECT_FLOAT_EQ(pieces[1].highest.x, 1.0f);

    // The repeated corner sits in a different pair of places in each triangle, so comparing only
    // the first two corners would not pass.
    const std::vector<ModelTriangle> degenerate = {{0, 0, 1, 0, {}}, {2, 1, 2, 0, {}}};
    EXPECT_TRUE(zq::splitMesh(p.data(), p.size(), degenerate.data(), degenerate.size()).empty());
}

// Only the bounds matter to the grouping tests. The triangle list and vertex count are the same
// filler in each box, and the expected groups hold indices of pieces, not of triangles.
MeshPiece box(Vec3 lo, Vec3 hi)
{
    MeshPiece p;
    p.lowest = lo;
    p.highest = hi;
    p.triangles = {0};
    p.vertices = 3;
    return p;
}

TEST(GroupPieces, JoinsNestedAndOverlappingSmallPiecesOnly)
{
    struct Case {
        const char* what;
        std::vector<MeshPiece> pieces;
        std::vector<std::vector<uint32_t>> groups;
    };
    // The far box in most cases stretches the whole to 10 units, which makes the tolerance 0.01
    // and the limit for a large piece 5. In the transitive case, piece 3 misses piece 0 by 0.05
    // and joins only through piece 2. In the last case the gap of 0.03 exceeds the 0.02 that two
    // tolerances bridge.
    const std::vector<Case> cases = {
        {"no pieces", {}, {}},
        {"two equal small pieces join",
         {box({0, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}), box({8, 8, 8}, {10, 10, 10})},
         {{0, 1}, {2}}},
        {"a piece over half the width in x joins nothing though it covers the others",
         {box({0, 0, 0}, {6, 1, 1}), box({1, 0, 0}, {2, 1, 1}), box({9, 9, 9}, {10, 10, 10})},
         {{0}, {1}, {2}}},
        {"a flat part: a y extent within the tolerance never makes a piece large",
         {box({0, 0, 0}, {1, 0.005f, 1}), box({0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}), box({9, 0, 9}, {10, 0, 10})},
         {{0, 1}, {2}}},
        {"a small piece touching a larger one joins it; joining is transitive",
         {box({0, 0, 0}, {2, 2, 2}), box({9, 9, 9}, {10, 10, 10}), box({1.9f, 1.9f, 1.9f}, {2.1f, 2.1f, 2.1f}),
          box({2.05f, 2.05f, 2.05f}, {2.15f, 2.15f, 2.15f})},
         {{0, 2, 3}, {1}}},
        {"boxes just apart beyond the tolerance stay apart",
         {box({0, 0, 0}, {1, 1, 1}), box({1.03f, 0, 0}, {2, 1, 1}), box({9, 9, 9}, {10, 10, 10})},
         {{0}, {1}, {2}}},
    };
    // The comparison is exact, so order counts too: groups by their lowest piece, and pieces
    // ascending within each.
    for (const Case& c : cases) {
        EXPECT_EQ(zq::groupPieces(c.pieces.data(), c.pieces.size(), 0.5f), c.groups) << c.what;
    }
}

// The grouping as plainly stated: every pair of small pieces tested, in order.
std::vector<std::vector<uint32_t>> groupsByEveryPair(const std::vector<MeshPiece>& pieces, float f)
{
    const size_t n = pieces.size();
    std::vector<std::vector<uint32_t>> groups;
    if (n == 0)
        return groups;
    auto lo = [&](size_t i, int a) { const Vec3& v = pieces[i].lowest; return a == 0 ? v.x : a == 1 ? v.y : v.z; };
    auto hi = [&](size_t i, int a) { const Vec3& v = pieces[i].highest; return a == 0 ? v.x : a == 1 ? v.y : v.z; };
    // Extent of all pieces together on each axis, large pieces included. Both the tolerance and
    // the limit for a large piece derive from it.
    float e[3];
    for (int a = 0; a < 3; ++a) {
        float l = lo(0, a), h = hi(0, a);
        for (size_t i = 0; i < n; ++i) {
            l = std::min(l, lo(i, a));
            h = std::max(h, hi(i, a));
        }
        e[a] = h - l;
    }
    const float t = std::max(0.001f * std::max({e[0], e[1], e[2]}), 0.0f);
    std::vector<bool> large(n, false);
    // One axis is enough to make a piece large. The second condition leaves out axes on which the
    // whole set is no thicker than the tolerance, where a flat part's pieces would otherwise all
    // count as large.
    for (size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            if (hi(i, a) - lo(i, a) > f * e[a] && e[a] > t)
                large[i] = true;
    std::vector<uint32_t> parent(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = uint32_t(i);
    auto find = [&](uint32_t i) { while (parent[i] != i) i = parent[i]; return i; };
    // Each box is padded by t on both sides, so a flat box still has a volume to compare whenever
    // t is above zero.
    auto volume = [&](size_t i) {
        return (hi(i, 0) - lo(i, 0) + 2 * t) * (hi(i, 1) - lo(i, 1) + 2 * t) * (hi(i, 2) - lo(i, 2) + 2 * t);
    };
    for (size_t k = 0; k < n; ++k) {
        if (large[k])
            continue;
        for (size_t l = k + 1; l < n; ++l) {
            if (large[l])
                continue;
            // s is the smaller box and b the other; at equal volumes s is k.
            const size_t s = volume(l) >= volume(k) ? k : l, b = s == k ? l : k;
            bool inside = true;
            float overlap = 1;
            for (int a = 0; a < 3; ++a) {
                const float c = (lo(s, a) + hi(s, a)) * 0.5f;
                inside = inside && c >= lo(b, a) - t && c <= hi(b, a) + t;
                // Clamping at zero makes one separated axis cancel the whole product, and keeps
                // two negative gaps from multiplying into a positive overlap.
                overlap *= std::max(0.0f, std::min(hi(s, a), hi(b, a)) - std::max(lo(s, a), lo(b, a)) + 2 * t);
            }
            // Three ways to join: the smaller box's centre lies in the larger, a quarter of the
            // smaller is overlapped, or the boxes touch at all and the smaller has at most a
            // quarter of the larger's volume. Unit cubes shifted by 0.7 join by the second,
            // sharing about 0.3; a unit cube touching one of edge 2 joins by the third, at about
            // 1/8.
            if (inside || overlap >= 0.25f * volume(s) || (overlap > 0 && volume(s) <= 0.25f * volume(b))) {
                const uint32_t rk = find(uint32_t(k)), rl = find(uint32_t(l));
                if (rk != rl)
                    parent[rk] = rl;
            }
        }
    }
    // Indexed by root. Groups are numbered as their first piece is met, so the result does not
    // depend on which root a union kept.
    std::vector<int> groupOf(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = find(uint32_t(i));
        if (groupOf[r] < 0) {
            groupOf[r] = int(groups.size());
            groups.emplace_back();
        }
        groups[size_t(groupOf[r])].push_back(uint32_t(i));
    }
    return groups;
}

TEST(GroupPieces, NearPairsAloneGiveTheGroupsOfEveryPair)
{
    // A fixed seed repeats the same boxes on each run with a given standard library.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        // Boxes on a coarse lattice, so that many touch exactly or lie a tolerance apart.
        const int n = 5 + round * 4;
        const float cell = round % 3 == 0 ? 0.25f : 1.0f;
        // A size of 0 gives boxes without thickness on that axis, so degenerate boxes are compared
        // as well.
        std::uniform_int_distribution<int> at(0, 40), size(0, 6);
        std::vector<MeshPiece> pieces;
        for (int i = 0; i < n; ++i) {
            Vec3 lo{at(random) * cell, at(random) * cell, round % 4 == 1 ? 0.0f : at(random) * cell};
            Vec3 hi{lo.x + size(random) * cell, lo.y + size(random) * cell,
                    round % 4 == 1 ? 0.0f : lo.z + size(random) * cell};
            if (round % 5 == 2) { // nudged by a tolerance's worth
                lo.x += 0.04f;
                hi.y += 0.0409f;
            }
            pieces.push_back(box(lo, hi));
        }
        // Coordinates reach at most 46, so a length of 35 is always over half the extent in x. The
        // box also widens that extent, and with it the tolerance.
        if (round % 7 == 3)
            pieces.push_back(box({0, 0, 0}, {35, 2, 2})); // a large one
        EXPECT_EQ(zq::groupPieces(pieces.data(), pieces.size(), 0.5f), groupsByEveryPair(pieces, 0.5f))
            << "round " << round;
    }
    // Every piece at one point: no tolerance, every pair joins.
    std::vector<MeshPiece> points(4, box({1, 1, 1}, {1, 1, 1}));
    EXPECT_EQ(zq::groupPieces(points.data(), points.size(), 0.5f), groupsByEveryPair(points, 0.5f));
}

TEST(GroupPieces, ManySeparatePiecesAreGroupedWithoutTestingEveryPair)
{
    // 200,000 small pieces apart from one another: every pair would be 2 x 10^10 tests.
    std::vector<MeshPiece> pieces;
    // A 50 x 50 x 80 lattice with step 2 and unit boxes leaves gaps of 1. The longest extent is
    // 159, so two tolerances bridge only about 0.32 and no pair joins.
    for (int i = 0; i < 200000; ++i) {
        const float x = float(i % 50) * 2.0f, y = float(i / 50 % 50) * 2.0f, z = float(i / 2500) * 2.0f;
        pieces.push_back(box({x, y, z}, {x + 1, y + 1, z + 1}));
    }
    const auto groups = zq::groupPieces(pieces.data(), pieces.size(), 0.5f);
    // Must hold before the lookup below, which relies on group i being piece i alone.
    ASSERT_EQ(groups.size(), pieces.size());
    EXPECT_EQ(groups[123456], (std::vector<uint32_t>{123456}));
}

} // namespace
