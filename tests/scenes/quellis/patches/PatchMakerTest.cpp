// The patch maker: sharpness and its limits, creases, pruning, corners, quad pairs, the fitting
// passes and what the records look like on meshes whose patches are known.

#include "scenes/quellis/patches/PatchAnalysis.h"
#include "scenes/quellis/patches/PatchMaker.h"
#include "tests/scenes/quellis/patches/PatchChecks.h"
#include "tests/scenes/quellis/patches/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using mollo::test::Mesh;
using mollo::test::sameBytes;
using mollo::test::samePoint;
using mollo::test::sideCensus;

std::vector<zq::PatchRecord> make(const Mesh& m, float sharpness, int32_t iterations = 4, float offsetScale = 0.3f,
                                  bool makeQuads = true) {
    return zq::makePatches(m.positions, m.triangles, zq::PatchOptions{sharpness, iterations, offsetScale, makeQuads});
}

// The decisions of a first pass, with the pass's edge table rebuilt beside them.
struct Decisions {
    zq::PatchCache cache;
    zq::EdgeTable edges;
    std::vector<zq::PatchRecord> records;
    size_t creases() const { return std::count(cache.creaseEdges.begin(), cache.creaseEdges.end(), true); }
    size_t corners() const { return std::count(cache.cornerVertices.begin(), cache.cornerVertices.end(), true); }
    size_t quads() const {
        size_t q = 0;
        for (uint32_t t = 0; t < cache.partners.size(); ++t)
            q += cache.partners[t] > t;
        return q;
    }
};

Decisions decide(const Mesh& m, float sharpness, bool makeQuads = true) {
    Decisions d;
    std::vector<zq::Vec3> limits;
    d.records = zq::patchPass(m.positions, m.triangles, zq::PatchOptions{sharpness, 0, 0.3f, makeQuads}, limits, d.cache);
    uint32_t valid = 0;
    for (const auto& t : m.triangles) {
        const uint32_t c[3] = {t.a, t.b, t.c};
        if (t.a >= m.positions.size() || t.b >= m.positions.size() || t.c >= m.positions.size() || t.a == t.b ||
            t.b == t.c || t.a == t.c)
            continue;
        for (uint32_t k = 0; k < 3; ++k)
            d.edges.add(c[k], c[(k + 1) % 3], valid);
        ++valid;
    }
    return d;
}

Mesh equilateral() {
    Mesh m;
    m.positions = {{0, 0, 0}, {2, 0, 0}, {1, std::sqrt(3.0f), 0}};
    m.triangles = {mollo::test::tri(0, 1, 2)};
    return m;
}

TEST(PatchLimits, FollowTheSharpnessAndItsRange) {
    struct Row {
        float sharpness, crease, turn, cone;
    };
    const Row rows[] = {{0, 181, 181, 361},  {0.25f, 115.5f, 123, 205.5f}, {0.5f, 50, 65, 50},
                        {0.75f, 30, 40, 32.5f}, {1, 10, 15, 15}};
    for (const Row& r : rows) {
        const zq::PatchLimits l = zq::patchLimits(r.sharpness);
        EXPECT_FLOAT_EQ(l.crease, r.crease) << r.sharpness;
        EXPECT_FLOAT_EQ(l.turn, r.turn) << r.sharpness;
        EXPECT_FLOAT_EQ(l.cone, r.cone) << r.sharpness;
    }
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> clamps[] = {
        {std::nanf(""), 0.5f}, {inf, 0.5f}, {-inf, 0.5f}, {-3, 0}, {7, 1}, {0.3f, 0.3f}};
    for (const auto& [in, out] : clamps)
        EXPECT_EQ(zq::clampSharpness(in), out) << in;

    // The same through the whole maker: the cube tells 0 from 0.5, the icosahedron (faces 41.8
    // degrees apart) 0.5 from 1.
    const Mesh cube = mollo::test::cube();
    const Mesh ico = mollo::test::icosphere(0);
    ASSERT_FALSE(sameBytes(make(cube, 0), make(cube, 0.5f)));
    ASSERT_FALSE(sameBytes(make(ico, 0.5f), make(ico, 1)));
    EXPECT_TRUE(sameBytes(make(cube, std::nanf("")), make(cube, 0.5f)));
    EXPECT_TRUE(sameBytes(make(ico, -inf), make(ico, 0.5f)));
    EXPECT_TRUE(sameBytes(make(cube, -3), make(cube, 0)));
    EXPECT_TRUE(sameBytes(make(ico, 7), make(ico, 1)));
}

TEST(PatchMaker, CubeAtSharpnessZeroIsSixSmoothQuads) {
    const Mesh cube = mollo::test::cube();
    const Decisions d = decide(cube, 0);
    EXPECT_EQ(d.creases(), 0u);
    EXPECT_EQ(d.corners(), 0u);
    EXPECT_EQ(d.quads(), 6u);
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_EQ(d.cache.partners[t], t ^ 1u) << "each face's own two triangles";

    const auto records = make(cube, 0);
    ASSERT_EQ(records.size(), 24u);
    const auto census = sideCensus(records);
    EXPECT_EQ(census.shared, census.sides);
    EXPECT_EQ(census.mismatched, 0u);
    // Rounded: no control point reaches a cube corner, and the shape keeps the cube's symmetry.
    for (const auto& r : records)
        for (const auto& p : r.points)
            EXPECT_LT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f);
    const zq::PatchSample centre = zq::evaluatePatch(records[0], 0.5f, 0.5f);
    EXPECT_GT(std::sqrt(centre.position.x * centre.position.x + centre.position.y * centre.position.y +
                        centre.position.z * centre.position.z), 0.5f);
}

TEST(PatchMaker, CubeAtHalfSharpnessIsCutIntoFlatFaces) {
    const Mesh cube = mollo::test::cube();
    const Decisions d = decide(cube, 0.5f);
    EXPECT_EQ(d.creases(), 12u);
    for (size_t r = 0; r < d.edges.rows.size(); ++r) {
        const auto& row = d.edges.rows[r];
        const bool cubeEdge = std::popcount(row.a ^ row.b) == 1;
        EXPECT_EQ(d.cache.creaseEdges[r], cubeEdge) << row.a << "-" << row.b;
    }
    EXPECT_EQ(d.corners(), 8u);
    EXPECT_EQ(d.quads(), 6u);

    const auto records = make(cube, 0.5f);
    ASSERT_EQ(records.size(), 24u);
    for (const auto& r : records) {
        // Flat: one coordinate is +-1 at every control point, and the corners are held.
        int flatAxes = 0;
        for (int axis = 0; axis < 3; ++axis) {
            bool flat = true;
            for (const auto& p : r.points)
                flat = flat && std::fabs((&p.x)[axis]) == 1.0f && (&p.x)[axis] == (&r.points[0].x)[axis];
            flatAxes += flat;
        }
        EXPECT_EQ(flatAxes, 1);
        EXPECT_TRUE(std::fabs(r.points[0].x) == 1 && std::fabs(r.points[0].y) == 1 && std::fabs(r.points[0].z) == 1)
            << "every record starts at its cube corner";
    }
    EXPECT_EQ(sideCensus(records).mismatched, 0u);
}

TEST(PatchMaker, LoneEquilateralTriangleHasCornersOnlyWhenSharp) {
    const Mesh t = equilateral();
    const Decisions smooth = decide(t, 0);
    EXPECT_EQ(smooth.creases(), 3u) << "open borders are creases at every sharpness";
    EXPECT_EQ(smooth.corners(), 0u);
    const Decisions sharp = decide(t, 0.5f);
    EXPECT_EQ(sharp.corners(), 3u);
    const auto records = make(t, 0.5f);
    ASSERT_EQ(records.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(samePoint(records[k].points[0], t.positions[k])) << k;
}

TEST(PatchMaker, RecordCountsAreThreePerTriangleAndFourPerQuad) {
    struct Case {
        const char* name;
        Mesh mesh;
        float sharpness;
        bool quads;
    };
    const Case cases[] = {
        {"cube", mollo::test::cube(), 0, true},
        {"cube apart", mollo::test::cube(), 0, false},
        {"grid", mollo::test::grid(5, [](uint32_t x, uint32_t y) { return 0.1f * float((x * y) % 3); }), 0.5f, true},
        {"icosahedron", mollo::test::icosphere(0), 0, true},
        {"icosphere", mollo::test::icosphere(2), 0.5f, true},
        {"torus", mollo::test::torus(16, 9), 0.5f, true},
    };
    bool someQuads = false, someTriangles = false;
    for (const Case& c : cases) {
        const Decisions d = decide(c.mesh, c.sharpness, c.quads);
        const size_t T = c.mesh.triangles.size(), Q = d.quads();
        someQuads |= Q > 0;
        someTriangles |= T > 2 * Q;
        EXPECT_EQ(d.records.size(), 3 * (T - 2 * Q) + 4 * Q) << c.name;
        EXPECT_EQ(make(c.mesh, c.sharpness, 4, 0.3f, c.quads).size(), d.records.size()) << c.name;
        if (!c.quads) {
            EXPECT_EQ(Q, 0u) << c.name;
        }
    }
    EXPECT_TRUE(someQuads && someTriangles);
}

TEST(PatchMaker, ClosedSmoothMeshesShareEveryEdgeBitForBit) {
    const Mesh meshes[] = {mollo::test::cube(), mollo::test::icosphere(0), mollo::test::icosphere(2),
                           mollo::test::torus(16, 9)};
    for (const Mesh& m : meshes) {
        const Decisions d = decide(m, 0);
        ASSERT_EQ(d.creases(), 0u);
        const auto records = make(m, 0);
        const auto census = sideCensus(records);
        EXPECT_EQ(census.shared, census.sides) << m.triangles.size();
        EXPECT_EQ(census.mismatched, 0u) << m.triangles.size();
    }
}

// A grid folded up by 60 degrees along x = 3, from one border to the other.
Mesh foldedGrid() {
    return mollo::test::grid(6, [](uint32_t x, uint32_t) { return x > 3 ? float(x - 3) * std::sqrt(3.0f) : 0.0f; });
}

TEST(PatchMaker, CreaseThroughAVertexSplitsItAndBothSidesMeet) {
    const Mesh m = foldedGrid();
    const Decisions d = decide(m, 0.5f);
    for (size_t r = 0; r < d.edges.rows.size(); ++r) {
        const auto& row = d.edges.rows[r];
        const bool fold = row.a % 7 == 3 && row.b % 7 == 3;
        EXPECT_EQ(d.cache.creaseEdges[r], fold || row.faces.size() == 1) << row.a << "-" << row.b;
    }
    for (uint32_t y = 1; y < 6; ++y)
        EXPECT_FALSE(d.cache.cornerVertices[7 * y + 3]) << "a straight crease line bends nowhere";
    EXPECT_TRUE(d.cache.cornerVertices[3]) << "three creases meet where the fold leaves the border";
    EXPECT_TRUE(d.cache.cornerVertices[45]);

    const auto records = make(m, 0.5f);
    const auto census = sideCensus(records);
    EXPECT_EQ(census.mismatched, 0u);
    EXPECT_EQ(census.shared, census.sides - 4 * 6 * 2) << "only the outer border's sides are alone";
    // Along the fold both sides end on the fold line itself.
    size_t onFold = 0;
    for (const auto& r : records)
        for (const auto& p : r.points)
            if (p.x == 3.0f && p.z == 0.0f)
                ++onFold;
    EXPECT_GT(onFold, 0u);
    // Smoothed without the crease, the fold would be rounded off instead.
    const auto rounded = make(m, 0);
    size_t roundedOnFold = 0;
    for (const auto& r : rounded)
        for (int i : {0, 3, 12, 15})
            roundedOnFold += r.points[i].x == 3.0f && r.points[i].z == 0.0f && r.points[i].y > 0.5f &&
                             r.points[i].y < 5.5f;
    EXPECT_EQ(roundedOnFold, 0u);
}

TEST(PatchMaker, DanglingCreaseLinesArePrunedAndThroughLinesKept) {
    // A sharp ridge along y = 3, from the left border to the middle, or right across.
    for (const uint32_t ridgeEnd : {3u, 6u}) {
        const Mesh m = mollo::test::grid(6, [ridgeEnd](uint32_t x, uint32_t y) {
            return y == 3 && x <= ridgeEnd ? 1.0f : 0.0f;
        });
        const Decisions d = decide(m, 0.5f);
        // What the angles alone make creases inside the grid, before pruning.
        std::vector<zq::Vec3> normals;
        for (const auto& t : m.triangles) {
            const zq::Vec3 a = m.positions[t.a], b = m.positions[t.b], c = m.positions[t.c];
            const zq::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            zq::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            normals.push_back({n.x / l, n.y / l, n.z / l});
        }
        size_t sharpInner = 0, keptInner = 0, ridgeKept = 0, ridgeRows = 0;
        for (size_t r = 0; r < d.edges.rows.size(); ++r) {
            const auto& row = d.edges.rows[r];
            if (row.faces.size() != 2) {
                EXPECT_TRUE(d.cache.creaseEdges[r]) << "borders are never pruned";
                continue;
            }
            const zq::Vec3 n0 = normals[row.faces[0]], n1 = normals[row.faces[1]];
            sharpInner += n0.x * n1.x + n0.y * n1.y + n0.z * n1.z < std::cos(50.0f * 3.14159265f / 180);
            keptInner += d.cache.creaseEdges[r];
            if (row.a / 7 == 3 && row.b / 7 == 3 && row.b % 7 <= ridgeEnd) {
                ++ridgeRows;
                ridgeKept += d.cache.creaseEdges[r];
            }
        }
        EXPECT_GE(sharpInner, ridgeRows) << ridgeEnd;
        if (ridgeEnd == 3) {
            EXPECT_EQ(keptInner, 0u) << "a line from the border into the middle goes entirely";
        } else {
            EXPECT_EQ(ridgeKept, ridgeRows) << "a line from border to border stays";
        }
    }
}

TEST(PatchMaker, SeamsAndDifferentMaterialsAreNeverJoined) {
    // A flat unit square as two triangles sharing the diagonal 0-2.
    auto square = [](uint32_t material1, float uShift) {
        Mesh m;
        m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        m.triangles = {{0, 1, 2, 0, {0, 0, 1, 0, 1, 1}}, {0, 2, 3, material1, {0, 0, 1 + uShift, 1, 0, 1}}};
        return m;
    };
    struct Case {
        uint32_t material;
        float shift;
        size_t records;
    };
    const Case cases[] = {{0, 0, 4}, {1, 0, 6}, {0, 2e-4f, 6}, {0, 5e-5f, 4}, {0, std::nanf(""), 6}};
    for (const Case& c : cases)
        EXPECT_EQ(make(square(c.material, c.shift), 0).size(), c.records) << c.material << " " << c.shift;
}

TEST(PatchMaker, NoFittingPassesOrNoReachLeaveTheInputPositions) {
    const Mesh m = mollo::test::icosphere(1);
    zq::PatchCache fresh;
    std::vector<zq::Vec3> limits;
    const auto onInput = zq::patchPass(m.positions, m.triangles, zq::PatchOptions{0.5f, 0, 0.3f, true}, limits, fresh);
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 0), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, -2), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, 0.0f), onInput));
    // A negative or undefined share holds the vertices as 0 does.
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, -0.3f), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, std::nanf("")), onInput));
    EXPECT_FALSE(sameBytes(make(m, 0.5f, 4), onInput));
}

TEST(PatchMaker, FittingPullsTheLimitSurfaceTowardTheVertices) {
    const Mesh m = mollo::test::icosphere(1);
    auto meanGap = [&](const std::vector<zq::PatchRecord>& records) {
        double total = 0;
        for (const auto& p : m.positions) {
            float best = 1e30f;
            for (const auto& r : records)
                for (int i : {0, 3, 12, 15}) {
                    const zq::Vec3 q = r.points[i];
                    best = std::min(best, std::hypot(q.x - p.x, q.y - p.y, q.z - p.z));
                }
            total += best;
        }
        return total / m.positions.size();
    };
    const double unfitted = meanGap(make(m, 0, 0));
    const double fitted = meanGap(make(m, 0, 4));
    const double unbounded = meanGap(make(m, 0, 4, 100.0f));
    EXPECT_LT(fitted, unfitted * 0.5) << unfitted << " " << fitted;
    EXPECT_LE(unbounded, fitted);
}

TEST(PatchMaker, BadRowsAreLeftOutAndRecordsNameTheirInputTriangle) {
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.triangles = {mollo::test::tri(0, 0, 1), mollo::test::tri(0, 1, 2), mollo::test::tri(0, 1, 99),
                   mollo::test::tri(0, 2, 3), mollo::test::tri(3, 2, 3)};
    const auto records = make(m, 0.5f);
    ASSERT_EQ(records.size(), 4u);
    for (const auto& r : records)
        EXPECT_EQ(r.triangle, 1u);

    Mesh none;
    none.positions = {{0, 0, 0}, {1, 0, 0}};
    none.triangles = {mollo::test::tri(0, 1, 1), mollo::test::tri(0, 1, 2)};
    EXPECT_TRUE(make(none, 0.5f).empty());
    EXPECT_TRUE(make(Mesh{}, 0.5f).empty());
}

TEST(PatchMaker, OutputIsTheSameEveryTimeAndOnAnyThread) {
    const Mesh m = mollo::test::torus(24, 12);
    const auto first = make(m, 0.5f);
    std::vector<zq::PatchRecord> others[2];
    std::thread a([&] { others[0] = make(m, 0.5f); });
    std::thread b([&] { others[1] = make(m, 0.5f); });
    a.join();
    b.join();
    EXPECT_TRUE(sameBytes(first, others[0]));
    EXPECT_TRUE(sameBytes(first, others[1]));
}

} // namespace
