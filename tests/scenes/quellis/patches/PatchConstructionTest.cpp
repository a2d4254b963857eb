// Patch construction: edge tables, joining two triangles into a quad, vertex kinds, the patches
// of small meshes with chosen decisions, and evaluating a patch.

#include "scenes/quellis/patches/PatchConstruction.h"
#include "tests/scenes/quellis/patches/PatchChecks.h"
#include "tests/scenes/quellis/patches/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mollo::test::samePoint;

zq::Vec3 mix(std::initializer_list<std::pair<float, zq::Vec3>> terms, float divisor) {
    zq::Vec3 s;
    for (const auto& [w, p] : terms)
        s = {s.x + w * p.x, s.y + w * p.y, s.z + w * p.z};
    return {s.x / divisor, s.y / divisor, s.z / divisor};
}

void expectNear(const zq::Vec3& a, const zq::Vec3& b, float tolerance = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(EdgeTable, RowsInOrderOfFirstInsertionWithFacesInOrderAdded) {
    zq::EdgeTable table;
    table.add(5, 2, 0);
    table.add(2, 7, 0);
    table.add(2, 5, 1);
    table.add(7, 5, 1);
    table.add(5, 2, 9);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].a, 2u);
    EXPECT_EQ(table.rows[0].b, 5u);
    EXPECT_EQ(table.rows[0].faces, (std::vector<uint32_t>{0, 1, 9}));
    EXPECT_EQ(table.rows[2].a, 5u);
    EXPECT_EQ(table.rows[2].b, 7u);
    EXPECT_EQ(table.row(7, 5), 2u);
    EXPECT_EQ(table.row(5, 7), 2u);
}

TEST(JoinTriangles, EachSharedEdgeGivesItsQuadAndSources) {
    using S = zq::QuadSource;
    struct Case {
        std::array<uint32_t, 3> a, b;
        std::array<uint32_t, 4> quad;
        std::array<S, 4> sources;
    };
    const Case cases[] = {
        // shared (A0, A1), matched against B's (B0, B1), (B1, B2) and (B2, B0) in turn
        {{0, 1, 2}, {1, 0, 3}, {0, 3, 1, 2}, {S{true, 0}, S{false, 2}, S{true, 1}, S{true, 2}}},
        {{0, 1, 2}, {3, 1, 0}, {0, 3, 1, 2}, {S{true, 0}, S{false, 0}, S{true, 1}, S{true, 2}}},
        {{0, 1, 2}, {0, 3, 1}, {0, 3, 1, 2}, {S{true, 0}, S{false, 1}, S{true, 1}, S{true, 2}}},
        // shared (A1, A2)
        {{0, 1, 2}, {2, 1, 3}, {0, 1, 3, 2}, {S{true, 0}, S{true, 1}, S{false, 2}, S{true, 2}}},
        // shared (A2, A0)
        {{0, 1, 2}, {3, 0, 2}, {0, 1, 2, 3}, {S{true, 0}, S{true, 1}, S{true, 2}, S{false, 0}}},
    };
    for (const Case& c : cases) {
        std::array<zq::QuadSource, 4> sources;
        std::array<uint32_t, 4> quad;
        ASSERT_TRUE(zq::joinTriangles(c.a, c.b, sources, quad)) << c.b[0] << c.b[1] << c.b[2];
        EXPECT_EQ(quad, c.quad) << c.b[0] << c.b[1] << c.b[2];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(sources[k].fromA, c.sources[k].fromA) << k;
            EXPECT_EQ(sources[k].corner, c.sources[k].corner) << k;
        }
    }
}

TEST(JoinTriangles, RefusesEdgesRunTheSameWayAndTrianglesWithoutOne) {
    std::array<zq::QuadSource, 4> sources;
    std::array<uint32_t, 4> quad{9, 9, 9, 9};
    EXPECT_FALSE(zq::joinTriangles({0, 1, 2}, {0, 1, 3}, sources, quad)); // same direction
    EXPECT_FALSE(zq::joinTriangles({0, 1, 2}, {3, 4, 5}, sources, quad)); // no shared edge
    EXPECT_FALSE(zq::joinTriangles({0, 1, 2}, {0, 3, 4}, sources, quad)); // one shared vertex
    EXPECT_EQ(quad, (std::array<uint32_t, 4>{9, 9, 9, 9}));
}

TEST(ClassifyVertices, BoundaryCountsAndCornerFlagsGiveKinds) {
    // A fan of two triangles (boundary everywhere but the shared edge 0-2), a third triangle
    // hanging off edge 0-1 so that it has three faces, and a lone vertex 6.
    zq::EdgeTable table;
    const uint32_t tris[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 0, 4}};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            table.add(tris[t][k], tris[t][(k + 1) % 3], t);
    table.add(0, 1, 7); // edge 0-1 now has three faces
    std::vector<bool> corners(7, false);
    corners[3] = true;
    const zq::VertexKinds kinds = zq::classifyVertices(7, table, corners);
    // 0: boundary edges 0-1, 0-3, 0-4 -> 3 -> corner; 1: 0-1, 1-2, 1-4 -> corner;
    // 2: 1-2, 2-3 -> boundary; 3: flagged; 4: 1-4... plus 0-4 -> boundary; 5, 6: inner.
    EXPECT_EQ(kinds.kind, (std::vector<uint8_t>{2, 2, 1, 2, 1, 0, 0}));
    EXPECT_EQ(kinds.neighbours[2 * 2], 1u);
    EXPECT_EQ(kinds.neighbours[2 * 2 + 1], 3u);
    EXPECT_EQ(kinds.neighbours[2 * 0], 1u); // first two boundary rows in row order
    EXPECT_EQ(kinds.neighbours[2 * 0 + 1], 3u);
    EXPECT_EQ(kinds.neighbours[2 * 5], 0u);
}

// The construction stage run directly, with the decisions given.
struct Construction {
    std::vector<zq::Vec3> positions;
    std::vector<zq::ModelTriangle> rows;
    std::vector<zq::ValidTriangle> valid;
    zq::EdgeTable edges;
    std::vector<bool> creases;
    std::vector<bool> corners;
    std::vector<uint32_t> partners;
    std::vector<zq::Vec3> limits;

    explicit Construction(mollo::test::Mesh mesh) : positions(std::move(mesh.positions)), rows(std::move(mesh.triangles)) {
        for (uint32_t t = 0; t < rows.size(); ++t) {
            valid.push_back({{rows[t].a, rows[t].b, rows[t].c}, t, &rows[t]});
            for (uint32_t k = 0; k < 3; ++k)
                edges.add(valid[t].corners[k], valid[t].corners[(k + 1) % 3], t);
            partners.push_back(t);
        }
        creases.assign(edges.rows.size(), false);
        corners.assign(positions.size(), false);
    }
    std::vector<zq::PatchRecord> run() {
        limits.assign(positions.size(), zq::Vec3{-7, -7, -7});
        zq::PatchTopology topo{valid, &edges, &creases, &corners, partners};
        return zq::constructPatches(positions, topo, limits);
    }
};

TEST(PatchConstruction, LoneTriangleFollowsTheBoundaryRuleOrHoldsItsCorners) {
    mollo::test::Mesh mesh;
    mesh.positions = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {9, 9, 9}};
    mesh.triangles = {{0, 1, 2, 4, {0, 0, 1, 0, 0, 1}}};
    Construction c(mesh);
    const auto records = c.run();
    ASSERT_EQ(records.size(), 3u);
    // Corner 0 of the first quad is vertex 0, refined as a boundary vertex, then held on its
    // boundary curve: ((A + B) / 2 + 4 A' + (A + C) / 2) / 6 with A' = (6 A + B + C) / 8.
    const zq::Vec3 A = c.positions[0], B = c.positions[1], C = c.positions[2];
    const zq::Vec3 refined = mix({{6, A}, {1, B}, {1, C}}, 8);
    const zq::Vec3 expected = mix({{0.5f, A}, {0.5f, B}, {4, refined}, {0.5f, A}, {0.5f, C}}, 6);
    expectNear(records[0].points[0], expected);
    expectNear(c.limits[0], expected);
    EXPECT_TRUE(samePoint(c.limits[3], zq::Vec3{-7, -7, -7})) << "a vertex no triangle uses is not written";
    for (const auto& r : records) {
        EXPECT_EQ(r.material, 4u);
        EXPECT_EQ(r.triangle, 0u);
    }
    // Quad k starts at triangle corner k: its uv are the corner's, the side's middle, the mean, the other side's.
    EXPECT_EQ(records[1].uv, (std::array<float, 8>{1, 0, 0.5f, 0.5f, 1.0f / 3, 1.0f / 3, 0.5f, 0}));

    c.corners.assign(4, true);
    const auto held = c.run();
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(samePoint(held[k].points[0], c.positions[k])) << k;
}

TEST(PatchConstruction, JoinedQuadGivesFourRecordsFromItsEarlierTriangle) {
    mollo::test::Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.triangles = {{0, 1, 2, 3, {0, 0, 1, 0, 1, 1}}, {0, 2, 3, 3, {0, 0, 1, 1, 0, 1}}};
    Construction c(mesh);
    c.partners = {1, 0};
    c.corners.assign(4, true);
    const auto records = c.run();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& r : records)
        EXPECT_EQ(r.triangle, 0u);
    // The quad 0, 1, 2, 3: its centre is every record's far corner.
    for (const auto& r : records)
        expectNear(r.points[15], {0.5f, 0.5f, 0});
    // A flat square with fixed corners stays flat and inside the square.
    for (const auto& r : records)
        for (const auto& p : r.points)
            EXPECT_TRUE(p.z == 0 && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
}

TEST(PatchConstruction, CutCreaseGivesTwoSidesThatMeetExactly) {
    // A grid folded along x = 2; the fold is marked as a crease, its two ends as corners.
    auto folded = mollo::test::grid(4, [](uint32_t x, uint32_t) { return x > 2 ? float(x - 2) : 0.0f; });
    Construction c(folded);
    for (size_t r = 0; r < c.edges.rows.size(); ++r) {
        const auto& row = c.edges.rows[r];
        c.creases[r] = row.faces.size() != 2 || (row.a % 5 == 2 && row.b % 5 == 2);
    }
    for (uint32_t v : {0u, 4u, 20u, 24u, 2u, 22u})
        c.corners[v] = true;
    const auto records = c.run();
    const auto census = mollo::test::sideCensus(records);
    EXPECT_EQ(census.mismatched, 0u);
    // Every side but the 8 on each of the 4 outer edges has its neighbour, the fold's included.
    EXPECT_EQ(census.shared, census.sides - 4 * 8);

    // The fold's inner vertices are cut in two, and both sides hold the same point there.
    for (uint32_t y = 1; y < 4; ++y) {
        const zq::Vec3 at = c.limits[y * 5 + 2];
        // Held on the straight fold by the boundary rule, not smoothed across it.
        EXPECT_EQ(at.x, 2.0f);
        EXPECT_EQ(at.z, 0.0f);
        int seen = 0;
        for (const auto& r : records)
            seen += samePoint(r.points[0], at);
        EXPECT_EQ(seen, 6) << "three quads a side at fold vertex " << y;
    }
}

TEST(PatchConstruction, CornersKeepTheirPositionInEveryRecordAround) {
    auto bumpy = mollo::test::grid(3, [](uint32_t x, uint32_t y) { return float((x * 7 + y * 3) % 4) * 0.3f; });
    Construction c(bumpy);
    c.corners[5] = true; // an inner vertex
    const auto records = c.run();
    int around = 0;
    for (const auto& r : records) {
        for (int i : {0, 3, 12, 15}) {
            if (r.points[i].x == c.positions[5].x && r.points[i].y == c.positions[5].y) {
                EXPECT_TRUE(samePoint(r.points[i], c.positions[5]));
                ++around;
            }
        }
    }
    EXPECT_EQ(around, 6); // vertex 5 has six triangles around it, one quad each
    EXPECT_TRUE(samePoint(c.limits[5], c.positions[5]));
}

TEST(EvaluatePatch, FlatSquareAtItsCentreAndCollapsedPatches) {
    zq::PatchRecord flat;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            flat.points[4 * r + col] = {col / 3.0f, r / 3.0f, 0.0f};
    const zq::PatchSample centre = zq::evaluatePatch(flat, 0.5f, 0.5f);
    expectNear(centre.position, {0.5f, 0.5f, 0.0f});
    expectNear(centre.normal, {0, 0, 1});

    zq::PatchRecord point;
    point.points.fill({1, 2, 3});
    const zq::PatchSample collapsed = zq::evaluatePatch(point, 0.5f, 0.5f);
    expectNear(collapsed.position, {1, 2, 3});
    EXPECT_TRUE(samePoint(collapsed.normal, {}));

    // Row 0 shrunk to one point: no tangent there, so the normal is taken a little way in, and
    // the position is still the corner's.
    zq::PatchRecord fan = flat;
    for (int col = 0; col < 4; ++col)
        fan.points[col] = {0.5f, 0, 0};
    const zq::PatchSample tip = zq::evaluatePatch(fan, 0.0f, 0.0f);
    EXPECT_TRUE(samePoint(tip.position, {0.5f, 0, 0}));
    expectNear(tip.normal, {0, 0, 1}, 1e-5f);
}

} // namespace
