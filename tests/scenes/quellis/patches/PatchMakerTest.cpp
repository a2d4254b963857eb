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

// Runs the whole maker with the usual settings: four fitting passes, a reach of 0.3 and quads on.
// A test then names only the setting it varies.
std::vector<zq::PatchRecord> make(const Mesh& m, float sharpness, int32_t iterations = 4, float offsetScale = 0.3f,
                                  bool makeQuads = true) {
    return zq::makePatches(m.positions, m.triangles, zq::PatchOptions{sharpness, iterations, offsetScale, makeQuads});
}

// The decisions of a first pass, with the pass's edge table rebuilt beside them.
struct Decisions {
    // Filled by the pass: a crease flag for each edge row, a corner flag for each vertex and a
    // partner for each valid triangle.
    zq::PatchCache cache;
    // Its rows must stand in the same order as cache.creaseEdges, because the tests use one index
    // r for both.
    zq::EdgeTable edges;
    std::vector<zq::PatchRecord> records;
    // Open borders count as creases here too, so a lone triangle gives 3.
    size_t creases() const { return std::count(cache.creaseEdges.begin(), cache.creaseEdges.end(), true); }
    size_t corners() const { return std::count(cache.cornerVertices.begin(), cache.cornerVertices.end(), true); }
    // A pair appears twice in partners, once from each side, and is counted from its earlier
    // triangle only. With partners {1, 0, 2} triangle 0 counts, 1 does not, and 2, its own
    // partner, stays a lone triangle: one quad.
    size_t quads() const {
        size_t q = 0;
        for (uint32_t t = 0; t < cache.partners.size(); ++t)
            q += cache.partners[t] > t;
        return q;
    }
};

// Runs a single pass straight on the input positions, with no fitting, so that the decisions can
// be read from the cache. The edge table is then built again by the same rules, since the pass
// does not hand its own out.
Decisions decide(const Mesh& m, float sharpness, bool makeQuads = true) {
    Decisions d;
    std::vector<zq::Vec3> limits;
    d.records = zq::patchPass(m.positions, m.triangles, zq::PatchOptions{sharpness, 0, 0.3f, makeQuads}, limits, d.cache);
    // Numbers the kept rows alone, so the faces in the table are positions among the valid
    // triangles. They can index m.triangles directly only when the mesh has no bad rows, which the
    // tests that look up normals rely on.
    uint32_t valid = 0;
    for (const auto& t : m.triangles) {
        const uint32_t c[3] = {t.a, t.b, t.c};
        if (t.a >= m.positions.size() || t.b >= m.positions.size() || t.c >= m.positions.size() || t.a == t.b ||
            t.b == t.c || t.a == t.c)
            continue;
        // Edges go in as a-b, b-c, c-a, triangle after triangle. Rows are ordered by first
        // insertion, so another order here would set the crease flags against the wrong edges.
        for (uint32_t k = 0; k < 3; ++k)
            d.edges.add(c[k], c[(k + 1) % 3], valid);
        ++valid;
    }
    return d;
}

// Sides of length 2 and angles of 60 degrees, so the border turns by 120 degrees at each vertex.
// That lies under the turn limit of 181 at sharpness 0 and over the 65 at sharpness 0.5.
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
    // The limits run straight from 0 to 0.5 and again from 0.5 to 1, so the rows at 0.25 and 0.75
    // are midpoints: the crease at 0.25 is (181 + 50) / 2 = 115.5 and the cone at 0.75 is (50 +
    // 15) / 2 = 32.5. At 0 no angle can pass them, as two normals differ by at most 180 degrees
    // and an angle sum falls at most 360 short.
    const Row rows[] = {{0, 181, 181, 361},  {0.25f, 115.5f, 123, 205.5f}, {0.5f, 50, 65, 50},
                        {0.75f, 30, 40, 32.5f}, {1, 10, 15, 15}};
    for (const Row& r : rows) {
        const zq::PatchLimits l = zq::patchLimits(r.sharpness);
        EXPECT_FLOAT_EQ(l.crease, r.crease) << r.sharpness;
        EXPECT_FLOAT_EQ(l.turn, r.turn) << r.sharpness;
        EXPECT_FLOAT_EQ(l.cone, r.cone) << r.sharpness;
    }
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities fall back to the middle value 0.5, while finite values out of range
    // go to the nearer end. So -inf gives 0.5 although -3 gives 0.
    const std::pair<float, float> clamps[] = {
        {std::nanf(""), 0.5f}, {inf, 0.5f}, {-inf, 0.5f}, {-3, 0}, {7, 1}, {0.3f, 0.3f}};
    for (const auto& [in, out] : clamps)
        EXPECT_EQ(zq::clampSharpness(in), out) << in;

    // The same through the whole maker: the cube tells 0 from 0.5, the icosahedron (faces 41.8
    // degrees apart) 0.5 from 1.
    const Mesh cube = mollo::test::cube();
    const Mesh ico = mollo::test::icosphere(0);
    // These two inequalities have to hold first. If the meshes came out alike at both sharpnesses,
    // the equalities below would pass whatever the clamp did.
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
    // cube() adds the two triangles of a face one after the other, so partners differ in the
    // lowest bit: 4 goes with 5 and 5 with 4. Pairing across a cube edge would break this pattern.
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_EQ(d.cache.partners[t], t ^ 1u) << "each face's own two triangles";

    // Six quads of four records each make 24. This run includes the fitting passes, which the
    // decisions above did not.
    const auto records = make(cube, 0);
    ASSERT_EQ(records.size(), 24u);
    const auto census = sideCensus(records);
    // The cube is closed and has no creases, so no side of a record may be left without a
    // neighbour.
    EXPECT_EQ(census.shared, census.sides);
    EXPECT_EQ(census.mismatched, 0u);
    // Rounded: no control point reaches a cube corner, and the shape keeps the cube's symmetry.
    for (const auto& r : records)
        for (const auto& p : r.points)
            EXPECT_LT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f);
    // The bound from the other direction: smoothing may round the cube but must not shrink it
    // toward the origin.
    const zq::PatchSample centre = zq::evaluatePatch(records[0], 0.5f, 0.5f);
    EXPECT_GT(std::sqrt(centre.position.x * centre.position.x + centre.position.y * centre.position.y +
                        centre.position.z * centre.position.z), 0.5f);
}

TEST(PatchMaker, CubeAtHalfSharpnessIsCutIntoFlatFaces) {
    const Mesh cube = mollo::test::cube();
    const Decisions d = decide(cube, 0.5f);
    // Twelve triangles give 18 edge rows: the 12 cube edges, where faces meet at 90 degrees, and 6
    // face diagonals, which are flat and must stay smooth.
    EXPECT_EQ(d.creases(), 12u);
    for (size_t r = 0; r < d.edges.rows.size(); ++r) {
        const auto& row = d.edges.rows[r];
        // The bits of a vertex index are the signs of its coordinates, so the ends of a cube edge
        // differ in one bit and those of a diagonal in two: 0 ^ 1 = 1 has one bit set, 0 ^ 3 = 3
        // has two.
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
        // Counts the axes on which all 16 points lie in one face plane. Comparing with the first
        // point as well rules out a patch that has some points at -1 and others at +1.
        for (int axis = 0; axis < 3; ++axis) {
            bool flat = true;
            for (const auto& p : r.points)
                flat = flat && std::fabs((&p.x)[axis]) == 1.0f && (&p.x)[axis] == (&r.points[0].x)[axis];
            flatAxes += flat;
        }
        // None would mean that the patch bulges out of its face, and two that it has collapsed
        // onto a cube edge. The test for 1.0f is exact, so the fitting may not move flat faces
        // even by rounding.
        EXPECT_EQ(flatAxes, 1);
        EXPECT_TRUE(std::fabs(r.points[0].x) == 1 && std::fabs(r.points[0].y) == 1 && std::fabs(r.points[0].z) == 1)
            << "every record starts at its cube corner";
    }
    // The faces are smoothed apart from each other, yet their sides along the creases must still
    // hold the same points.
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
    // Record k of a lone triangle starts at its corner k, and a held corner keeps its input
    // position exactly, even after fitting.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(samePoint(records[k].points[0], t.positions[k])) << k;
}

TEST(PatchMaker, ConeTipsAreCornersUnlessASmoothEdgeThereIsSteep) {
    // A fan of 24 triangles about an apex one above a unit circle: its angle sum is about 255
    // degrees, a shortfall of 105, and its faces meet at under 15 degrees.
    Mesh cone;
    cone.positions.push_back({0, 1, 0});
    for (int i = 0; i < 24; ++i)
        cone.positions.push_back({std::cos(i * 3.14159265f / 12), 0, -std::sin(i * 3.14159265f / 12)});
    // The remainder closes the fan: the last triangle, i = 23, is (0, 24, 1). Without it two edges
    // at the apex would be open and therefore creases.
    for (uint32_t i = 0; i < 24; ++i)
        cone.triangles.push_back(mollo::test::tri(0, 1 + i, 1 + (i + 1) % 24));
    // The shortfall of about 105 degrees is over the limit of 50 here and under the 205.5 used
    // below, so only the sharpness decides whether the apex is a corner.
    const Decisions sharp = decide(cone, 0.5f); // cone limit 50
    EXPECT_EQ(sharp.creases(), 24u) << "only the open rim";
    EXPECT_TRUE(sharp.cache.cornerVertices[0]);
    EXPECT_EQ(sharp.corners(), 1u);
    EXPECT_EQ(decide(cone, 0.25f).corners(), 0u); // cone limit 205.5
    const auto records = make(cone, 0.5f);
    // Finding 24 records also shows that no two fan triangles were joined. A quad across an edge
    // at the apex holds the apex once, so each such pair would bring the count down by one.
    int atApex = 0;
    for (const auto& r : records)
        atApex += samePoint(r.points[0], cone.positions[0]);
    EXPECT_EQ(atApex, 24);

    // The icosahedron's vertices fall 60 degrees short, but its faces meet at 41.8 there.
    const Decisions ico = decide(mollo::test::icosphere(0), 0.5f);
    EXPECT_EQ(ico.creases(), 0u);
    EXPECT_EQ(ico.corners(), 0u);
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
        // A quad uses up two triangles, which leaves T - 2Q alone with three records each. The
        // cube has T = 12 and Q = 6, so 24 records; with quads off Q = 0 and there are 36.
        const size_t T = c.mesh.triangles.size(), Q = d.quads();
        someQuads |= Q > 0;
        someTriangles |= T > 2 * Q;
        EXPECT_EQ(d.records.size(), 3 * (T - 2 * Q) + 4 * Q) << c.name;
        // Fitting moves positions but must not change which triangles are paired, so four passes
        // give as many records as none.
        EXPECT_EQ(make(c.mesh, c.sharpness, 4, 0.3f, c.quads).size(), d.records.size()) << c.name;
        if (!c.quads) {
            EXPECT_EQ(Q, 0u) << c.name;
        }
    }
    // Keeps the formula from being tested on one kind alone: some case must have had quads and
    // some case lone triangles.
    EXPECT_TRUE(someQuads && someTriangles);
}

TEST(PatchMaker, ClosedSmoothMeshesShareEveryEdgeBitForBit) {
    // The torus also has texture coordinates that jump where it wraps. That may keep triangles
    // from being joined, but it must not open the surface.
    const Mesh meshes[] = {mollo::test::cube(), mollo::test::icosphere(0), mollo::test::icosphere(2),
                           mollo::test::torus(16, 9)};
    for (const Mesh& m : meshes) {
        const Decisions d = decide(m, 0);
        // With a crease the surface could be cut along it, so this is settled before the sides are
        // compared.
        ASSERT_EQ(d.creases(), 0u);
        const auto records = make(m, 0);
        const auto census = sideCensus(records);
        EXPECT_EQ(census.shared, census.sides) << m.triangles.size();
        EXPECT_EQ(census.mismatched, 0u) << m.triangles.size();
    }
}

// A grid folded up by 60 degrees along x = 3, from one border to the other.
Mesh foldedGrid() {
    // Past x = 3 the height grows by the square root of 3 for each unit of x, which is a slope of
    // 60 degrees. That is over the crease limit of 50 at sharpness 0.5 and under the 181 at
    // sharpness 0.
    return mollo::test::grid(6, [](uint32_t x, uint32_t) { return x > 3 ? float(x - 3) * std::sqrt(3.0f) : 0.0f; });
}

TEST(PatchMaker, CreaseThroughAVertexSplitsItAndBothSidesMeet) {
    const Mesh m = foldedGrid();
    const Decisions d = decide(m, 0.5f);
    for (size_t r = 0; r < d.edges.rows.size(); ++r) {
        const auto& row = d.edges.rows[r];
        // A row of the grid has 7 vertices, so an index modulo 7 is x, and both ends at x = 3
        // means that the edge lies on the fold.
        const bool fold = row.a % 7 == 3 && row.b % 7 == 3;
        EXPECT_EQ(d.cache.creaseEdges[r], fold || row.faces.size() == 1) << row.a << "-" << row.b;
    }
    for (uint32_t y = 1; y < 6; ++y)
        EXPECT_FALSE(d.cache.cornerVertices[7 * y + 3]) << "a straight crease line bends nowhere";
    EXPECT_TRUE(d.cache.cornerVertices[3]) << "three creases meet where the fold leaves the border";
    // Vertex 45 is 6 * 7 + 3, the far end of the fold at (3, 6).
    EXPECT_TRUE(d.cache.cornerVertices[45]);

    const auto records = make(m, 0.5f);
    const auto census = sideCensus(records);
    EXPECT_EQ(census.mismatched, 0u);
    // Each of the four borders has 6 edges, and each edge is halved between two records: 48 sides
    // alone. The sides along the fold must all have found their neighbours.
    EXPECT_EQ(census.shared, census.sides - 4 * 6 * 2) << "only the outer border's sides are alone";
    // Along the fold both sides end on the fold line itself.
    size_t onFold = 0;
    for (const auto& r : records)
        for (const auto& p : r.points)
            if (p.x == 3.0f && p.z == 0.0f)
                ++onFold;
    // The exact comparison above works because the boundary rule along the fold averages points
    // that all have x = 3 and z = 0.
    EXPECT_GT(onFold, 0u);
    // Smoothed without the crease, the fold would be rounded off instead.
    const auto rounded = make(m, 0);
    // Looks only at the corner points of the patches, which lie on the surface, and at y between
    // 0.5 and 5.5, which leaves out the fold's two ends on the border.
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
        // Ending at x = 3 the ridge has a free end inside the grid; ending at x = 6 it meets the
        // border at both ends.
        const Mesh m = mollo::test::grid(6, [ridgeEnd](uint32_t x, uint32_t y) {
            return y == 3 && x <= ridgeEnd ? 1.0f : 0.0f;
        });
        const Decisions d = decide(m, 0.5f);
        // What the angles alone make creases inside the grid, before pruning.
        std::vector<zq::Vec3> normals;
        // One normal per input triangle, in input order. The faces of an edge row can index this
        // list because the grid has no bad rows.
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
            // The cosine falls as the angle grows, so a dot product below cos(50) means that the
            // faces are more than 50 degrees apart.
            sharpInner += n0.x * n1.x + n0.y * n1.y + n0.z * n1.z < std::cos(50.0f * 3.14159265f / 180);
            keptInner += d.cache.creaseEdges[r];
            // Index / 7 is y and index % 7 is x. A row keeps its smaller index in a, so b is the
            // end farther along the ridge and decides whether the edge is still part of it.
            if (row.a / 7 == 3 && row.b / 7 == 3 && row.b % 7 <= ridgeEnd) {
                ++ridgeRows;
                ridgeKept += d.cache.creaseEdges[r];
            }
        }
        // Makes sure there was something to prune. Without it, the short ridge could show no kept
        // creases simply because its angles never made one.
        EXPECT_GE(sharpInner, ridgeRows) << ridgeEnd;
        // An inner crease goes when it is the only one left at one of its ends, which then exposes
        // the next, so the short ridge unravels from its free end back to the border. The long one
        // ends at border vertices, where the border's own creases meet it, and has no end to start
        // from.
        if (ridgeEnd == 3) {
            EXPECT_EQ(keptInner, 0u) << "a line from the border into the middle goes entirely";
        } else {
            EXPECT_EQ(ridgeKept, ridgeRows) << "a line from border to border stays";
        }
    }
}

TEST(PatchMaker, PruningReachesTheFixedPointOfRepeatedPassesOverTheRows) {
    // Rough ground: many short crease lines, branching, closing into loops and stopping anywhere.
    size_t mostPasses = 0;
    for (const auto& [roughness, sharpness] : {std::pair{0.35f, 0.5f}, {0.2f, 0.75f}, {0.1f, 1.0f}}) {
        const Mesh m = mollo::test::grid(14, [roughness](uint32_t x, uint32_t y) {
            // Heights come from a hash of x and y in unsigned arithmetic, which wraps in a defined
            // way, so the ground is rough but the same on every run. The remainder gives steps 0
            // to 4, up to 1.4 high at a roughness of 0.35.
            const uint32_t h = (x * 73856093u) ^ (y * 19349663u);
            return float((h >> 7) % 5) * roughness;
        });
        const Decisions d = decide(m, sharpness);
        // The creases the angles make, pruned by whole passes over the rows until one changes nothing.
        const float cosine = std::cos(zq::patchLimits(sharpness).crease * 3.14159265f / 180);
        std::vector<bool> crease(d.edges.rows.size());
        // The number of creases at each vertex, borders included. It has to follow every removal,
        // since the pruning rule reads nothing else about a vertex.
        std::vector<uint32_t> count(m.positions.size(), 0);
        auto normal = [&](uint32_t t) {
            const auto& r = m.triangles[t];
            const zq::Vec3 a = m.positions[r.a], b = m.positions[r.b], c = m.positions[r.c];
            const zq::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            const zq::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            return zq::Vec3{n.x / l, n.y / l, n.z / l};
        };
        for (size_t r = 0; r < crease.size(); ++r) {
            const auto& row = d.edges.rows[r];
            if (row.faces.size() != 2) {
                crease[r] = true;
            } else {
                const zq::Vec3 n0 = normal(row.faces[0]), n1 = normal(row.faces[1]);
                crease[r] = n0.x * n1.x + n0.y * n1.y + n0.z * n1.z < cosine;
            }
            if (crease[r]) {
                ++count[row.a];
                ++count[row.b];
            }
        }
        size_t before = std::count(crease.begin(), crease.end(), true), passes = 0;
        // The last pass, the one that changes nothing, is counted too. Two pruning passes
        // therefore give 3, which is why the check at the end asks for more than 2.
        for (bool changed = true; changed; ++passes) {
            changed = false;
            for (size_t r = 0; r < crease.size(); ++r) {
                const auto& row = d.edges.rows[r];
                // An end with a count of 1 has this crease and no other, so the line stops there.
                // Border rows stay whatever their counts. The order of removal does not matter:
                // counts only fall, so a crease that may go can still go later, and every order
                // ends with the same set.
                if (crease[r] && row.faces.size() == 2 && (count[row.a] == 1 || count[row.b] == 1)) {
                    crease[r] = false;
                    --count[row.a];
                    --count[row.b];
                    changed = true;
                }
            }
        }
        EXPECT_GT(before, d.creases()) << sharpness << ": something was pruned";
        // The border has 4 * 14 = 56 edges, all of them creases, so any number above that includes
        // creases inside the grid.
        EXPECT_GT(d.creases(), 4u * 14) << sharpness << ": and something inside was kept";
        EXPECT_EQ(d.cache.creaseEdges, crease) << sharpness;
        mostPasses = std::max(mostPasses, passes);
    }
    EXPECT_GT(mostPasses, 2u) << "some line was pruned over more than one pass";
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
    // Four records mean that the triangles were joined and six that they stayed apart. A
    // difference of 5e-5 still passes as the same coordinate and 2e-4 does not; NaN, which
    // compares equal to nothing, has to keep them apart too.
    const Case cases[] = {{0, 0, 4}, {1, 0, 6}, {0, 2e-4f, 6}, {0, 5e-5f, 4}, {0, std::nanf(""), 6}};
    for (const Case& c : cases)
        EXPECT_EQ(make(square(c.material, c.shift), 0).size(), c.records) << c.material << " " << c.shift;
}

TEST(PatchMaker, NoFittingPassesOrNoReachLeaveTheInputPositions) {
    const Mesh m = mollo::test::icosphere(1);
    zq::PatchCache fresh;
    std::vector<zq::Vec3> limits;
    // The reference: one pass on the untouched input. Every setting that stops the fitting must
    // give exactly these bytes.
    const auto onInput = zq::patchPass(m.positions, m.triangles, zq::PatchOptions{0.5f, 0, 0.3f, true}, limits, fresh);
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 0), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, -2), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, 0.0f), onInput));
    // A negative or undefined share holds the vertices as 0 does.
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, -0.3f), onInput));
    EXPECT_TRUE(sameBytes(make(m, 0.5f, 4, std::nanf("")), onInput));
    // Shows that fitting does move this mesh; otherwise the equalities above would prove nothing.
    EXPECT_FALSE(sameBytes(make(m, 0.5f, 4), onInput));
}

// The fitting loop written out over whole passes of patchPass, records and all.
std::vector<zq::PatchRecord> fittedByHand(const Mesh& m, const zq::PatchOptions& options) {
    // Holds the sum of edge lengths at each vertex first, and afterwards the farthest that vertex
    // may move.
    std::vector<float> reach(m.positions.size(), 0.0f);
    std::vector<int> edges(m.positions.size(), 0);
    for (const auto& t : m.triangles) {
        const uint32_t c[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k) {
            // Drops single edges, not whole rows: (0, 1, bad) still adds edge 0-1. A row with a
            // repeated corner counts as well, and (0, 0, 1) adds two zero lengths at vertex 0 that
            // lower its mean. An edge shared by two triangles is added once from each.
            if (c[k] >= m.positions.size() || c[(k + 1) % 3] >= m.positions.size())
                continue;
            const zq::Vec3 p = m.positions[c[k]], q = m.positions[c[(k + 1) % 3]];
            const float l = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
            reach[c[k]] += l;
            reach[c[(k + 1) % 3]] += l;
            ++edges[c[k]];
            ++edges[c[(k + 1) % 3]];
        }
    }
    // The reach is a share of the mean edge length: lengths 1 and 3 with a share of 0.3 give 0.3 *
    // 4 / 2 = 0.6. A vertex without edges gets 0, which also avoids dividing by zero.
    for (size_t i = 0; i < reach.size(); ++i)
        reach[i] = edges[i] ? options.offsetScale * reach[i] / float(edges[i]) : 0.0f;
    std::vector<zq::Vec3> control = m.positions, limits;
    // The same cache is handed to every pass, the final one included, while the control positions
    // change between them.
    zq::PatchCache cache;
    for (int pass = 0; pass < options.iterations; ++pass) {
        zq::patchPass(control, m.triangles, options, limits, cache);
        for (size_t i = 0; i < control.size(); ++i) {
            const zq::Vec3 p = m.positions[i];
            // The new offset from the input position: the control point moves by what its limit
            // missed. With p = 0, control 0.1 and limit -0.2 it is 0.3. The result is compared
            // byte for byte, so the order of these additions and subtractions matters.
            zq::Vec3 o{control[i].x + (p.x - limits[i].x) - p.x, control[i].y + (p.y - limits[i].y) - p.y,
                       control[i].z + (p.z - limits[i].z) - p.z};
            const float l = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
            // The length is capped from the input position and not from the last control point, so
            // passes cannot add up to more than the reach. A reach of 0 scales any offset to
            // nothing, and a zero offset never gets to the division.
            if (l > reach[i])
                o = {o.x * (reach[i] / l), o.y * (reach[i] / l), o.z * (reach[i] / l)};
            control[i] = {p.x + o.x, p.y + o.y, p.z + o.z};
        }
    }
    // Holds only for meshes whose last vertex no triangle uses, which the calling test sees to by
    // adding one.
    if (!m.positions.empty()) {
        EXPECT_TRUE(samePoint(control.back(), m.positions.back())) << "the last vertex is used by no triangle";
    }
    // The records come from one more pass after the last move, so three iterations run patchPass
    // four times, and none at all leaves this single pass on the input.
    return zq::patchPass(control, m.triangles, options, limits, cache);
}

TEST(PatchMaker, FittingMovesEachVertexByItsLimitsMissWithinItsReach) {
    // Meshes with borders, creases cut into wedges, corners, cone tips, lone triangles and quads.
    struct Case {
        const char* name;
        Mesh mesh;
        zq::PatchOptions options;
    };
    Case cases[] = {
        {"torus", mollo::test::torus(12, 7), {0.5f, 3, 0.3f, true}},
        {"folded", foldedGrid(), {0.5f, 4, 0.3f, true}},
        {"rough", mollo::test::grid(9, [](uint32_t x, uint32_t y) { return float(((x * 7919u) ^ (y * 104729u)) % 5) * 0.2f; }),
         {0.75f, 4, 0.3f, true}},
        {"rough, triangles", mollo::test::grid(9, [](uint32_t x, uint32_t y) { return float((x * y) % 3) * 0.3f; }),
         {0.25f, 2, 0.5f, false}},
        {"sharp cube", mollo::test::cube(), {0.5f, 4, 0.3f, true}},
        {"icosphere", mollo::test::icosphere(1), {0.0f, 4, 0.3f, false}},
        {"triangle", equilateral(), {0.0f, 4, 0.3f, true}},
    };
    for (Case& c : cases) {
        // Must come before the rows below: the last one takes the new vertex count as its index,
        // which then lies just past the end. Added later, this vertex would make that index valid.
        c.mesh.positions.push_back({5, 5, 5});                                        // used by no triangle: stays
        c.mesh.triangles.push_back(mollo::test::tri(0, 0, 1));                        // edge lengths only
        c.mesh.triangles.push_back(mollo::test::tri(0, 1, uint32_t(c.mesh.positions.size()))); // one good edge
        const auto byHand = fittedByHand(c.mesh, c.options);
        EXPECT_TRUE(sameBytes(zq::makePatches(c.mesh.positions, c.mesh.triangles, c.options), byHand)) << c.name;
    }
}

TEST(PatchMaker, FittingPullsTheLimitSurfaceTowardTheVertices) {
    const Mesh m = mollo::test::icosphere(1);
    // The mean distance from an input vertex to the nearest corner point of any patch, which
    // stands in for the distance to the surface.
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
    // A share of 100 mean edge lengths leaves the passes practically uncapped, so any gap that the
    // normal reach leaves open can close further.
    const double unbounded = meanGap(make(m, 0, 4, 100.0f));
    EXPECT_LT(fitted, unfitted * 0.5) << unfitted << " " << fitted;
    EXPECT_LE(unbounded, fitted);
}

TEST(PatchMaker, BadRowsAreLeftOutAndRecordsNameTheirInputTriangle) {
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Rows 0 and 4 repeat a corner and row 2 names a vertex that does not exist. Rows 1 and 3
    // remain and are joined into one quad.
    m.triangles = {mollo::test::tri(0, 0, 1), mollo::test::tri(0, 1, 2), mollo::test::tri(0, 1, 99),
                   mollo::test::tri(0, 2, 3), mollo::test::tri(3, 2, 3)};
    const auto records = make(m, 0.5f);
    ASSERT_EQ(records.size(), 4u);
    // Row 1 is the first valid triangle, number 0 among those kept, so a 0 here would mean that
    // the record names its place in the filtered list and not the input row.
    for (const auto& r : records)
        EXPECT_EQ(r.triangle, 1u);

    Mesh none;
    none.positions = {{0, 0, 0}, {1, 0, 0}};
    // One row repeats a corner and the other uses index 2 with two positions, the first index out
    // of range.
    none.triangles = {mollo::test::tri(0, 1, 1), mollo::test::tri(0, 1, 2)};
    EXPECT_TRUE(make(none, 0.5f).empty());
    EXPECT_TRUE(make(Mesh{}, 0.5f).empty());
}

TEST(PatchMaker, OutputIsTheSameEveryTimeAndOnAnyThread) {
    const Mesh m = mollo::test::torus(24, 12);
    const auto first = make(m, 0.5f);
    // Each thread writes its own slot and only reads the shared mesh, and both are joined before
    // the slots are compared.
    std::vector<zq::PatchRecord> others[2];
    std::thread a([&] { others[0] = make(m, 0.5f); });
    std::thread b([&] { others[1] = make(m, 0.5f); });
    a.join();
    b.join();
    EXPECT_TRUE(sameBytes(first, others[0]));
    EXPECT_TRUE(sameBytes(first, others[1]));
}

} // namespace
