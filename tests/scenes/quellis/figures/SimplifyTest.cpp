// Mesh simplification: compaction, border and seam planes, the border rule, the ends of the
// reduction, the pieces of a model, and sound output on generated meshes.

#include "scenes/quellis/figures/MeshPieces.h"
#include "scenes/quellis/figures/Simplify.h"
#include "tests/scenes/quellis/figures/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace {

using zq::ModelPart;
using zq::ModelTriangle;
using zq::Vec3;

bool sameBytes(const ModelPart& a, const ModelPart& b)
{
    if (a.name != b.name || a.skinned != b.skinned || a.positions.size() != b.positions.size() ||
        a.triangles.size() != b.triangles.size())
        return false;
    for (size_t i = 0; i < a.positions.size(); ++i)
        if (std::memcmp(&a.positions[i], &b.positions[i], sizeof(Vec3)) != 0)
            return false;
    for (size_t i = 0; i < a.triangles.size(); ++i)
        if (std::memcmp(&a.triangles[i], &b.triangles[i], sizeof(ModelTriangle)) != 0)
            return false;
    return true;
}

std::vector<bool> borderBits(const ModelPart& part)
{
    zq::PartSimplifier s(part);
    std::vector<bool> bits;
    for (uint32_t v = 0; v < part.positions.size(); ++v)
        bits.push_back(s.border(v));
    return bits;
}

TEST(SimplifyPart, WithoutACollapseTheOutputIsStillCompacted)
{
    ModelPart part;
    part.name = "loose";
    part.positions = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {7, 7, 7}, {0, 1, 0}, {1, 1, 0}};
    part.triangles = {{4, 2, 1, 3, {0.5f, 0, 0, 0, 1, 1}}, {2, 5, 4, 3, {1, 1, 1, 0, 0, 0}}};
    const ModelPart out = zq::simplifyPart(part, 2, false, 1e30);
    EXPECT_EQ(out.name, "loose");
    ASSERT_EQ(out.positions.size(), 4u);
    // Numbered by first use: 4, 2, 1, then 5.
    EXPECT_FLOAT_EQ(out.positions[0].y, 1.0f);
    EXPECT_FLOAT_EQ(out.positions[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out.positions[2].x, 0.0f);
    EXPECT_FLOAT_EQ(out.positions[3].x, 1.0f);
    ASSERT_EQ(out.triangles.size(), 2u);
    EXPECT_EQ(out.triangles[0].a, 0u);
    EXPECT_EQ(out.triangles[0].c, 2u);
    EXPECT_EQ(out.triangles[1].a, 1u);
    EXPECT_EQ(out.triangles[1].b, 3u);
    EXPECT_EQ(out.triangles[1].c, 0u);
    EXPECT_EQ(out.triangles[1].material, 3u);
    EXPECT_EQ(out.triangles[0].uv, part.triangles[0].uv);

    // Skinned, or naming a missing vertex: unchanged.
    ModelPart skinned = part;
    skinned.skinned = true;
    skinned.joints.assign(6, {0, 0, 0, 0});
    EXPECT_TRUE(sameBytes(zq::simplifyPart(skinned, 0, false, 1e30), skinned));
    ModelPart broken = part;
    broken.triangles[1].b = 6;
    EXPECT_TRUE(sameBytes(zq::simplifyPart(broken, 0, false, 1e30), broken));
}

TEST(SimplifyPart, BordersAndSeamsGetConstraintPlanes)
{
    // A closed surface: no border anywhere.
    const ModelPart closed = mollo::test::octahedron();
    EXPECT_EQ(borderBits(closed), std::vector<bool>(6, false));

    // An open rim: every rim vertex, and only those.
    const ModelPart grid = mollo::test::bumpyGrid(4);
    const std::vector<bool> rim = borderBits(grid);
    for (uint32_t v = 0; v < 16; ++v) {
        const uint32_t x = v % 4, y = v / 4;
        EXPECT_EQ(rim[v], x == 0 || y == 0 || x == 3 || y == 3) << v;
    }

    // A material boundary round the equator of a closed surface, and a texture seam from pole to
    // pole: both act as rims.
    ModelPart twoMaterials = closed;
    for (size_t t = 4; t < 8; ++t)
        twoMaterials.triangles[t].material = 1;
    EXPECT_EQ(borderBits(twoMaterials), (std::vector<bool>{true, true, true, true, false, false}));
    // Every vertex has one texture coordinate, but vertex 0 another u in the two faces on one side
    // of the line 4-0-5 (0 and 4) than in the two on the other (3 and 7).
    ModelPart seam = closed;
    for (size_t t = 0; t < 8; ++t) {
        ModelTriangle& row = seam.triangles[t];
        const uint32_t c[3] = {row.a, row.b, row.c};
        for (int k = 0; k < 3; ++k) {
            row.uv[2 * k] = 0.1f * float(c[k]) + ((t == 0 || t == 4) && c[k] == 0 ? 1.0f : 0.0f);
            row.uv[2 * k + 1] = 0.2f * float(c[k]);
        }
    }
    EXPECT_EQ(borderBits(seam), (std::vector<bool>{true, false, false, false, true, true}));

    // Border planes hold a rim vertex to its rim: moving along the rim costs little, off it a lot.
    zq::PartSimplifier open(grid);
    const zq::Quadric& rimVertex = open.quadric(1);
    const Vec3 at = grid.positions[1];
    const double along = rimVertex.error(at.x + 0.2, at.y, at.z);
    const double off = rimVertex.error(at.x, at.y - 0.2, at.z);
    EXPECT_GT(off, 100.0 * along);
}

TEST(SimplifyPart, KeepBordersHoldsEdgesAcrossBetweenTwoBorders)
{
    // A band round a cylinder: every vertex is on one of its two rims, and every edge across the
    // band joins two border vertices without being a border edge.
    ModelPart band;
    band.name = "band";
    const uint32_t n = 24;
    for (uint32_t k = 0; k < 2 * n; ++k) {
        const float a = 6.2831853f * float(k % n) / float(n);
        band.positions.push_back({std::cos(a), std::sin(a), k < n ? 0.0f : 0.3f});
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t p = k, q = (k + 1) % n, r = q + n, s = p + n;
        band.triangles.push_back({p, q, r, 0, {}});
        band.triangles.push_back({p, r, s, 0, {}});
    }
    const ModelPart kept = zq::simplifyPart(band, 0, true, 1e30);
    for (const Vec3& p : kept.positions)
        EXPECT_TRUE(p.z == 0.0f || p.z == 0.3f) << "a vertex moved off its rim: z " << p.z;
    EXPECT_GE(kept.triangles.size(), 6u);

    const ModelPart free = zq::simplifyPart(band, 0, false, 1e30);
    EXPECT_LT(free.triangles.size(), kept.triangles.size());
}

TEST(SimplifyPart, StopsAboveTheTargetWhenEveryCollapseIsRefused)
{
    // Collapsing any edge of a tetrahedron folds its other two faces onto each other.
    ModelPart tetra;
    tetra.name = "tetra";
    tetra.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra.triangles = {{0, 2, 1, 0, {}}, {0, 1, 3, 0, {}}, {1, 2, 3, 0, {}}, {0, 3, 2, 0, {}}};
    EXPECT_EQ(zq::simplifyPart(tetra, 0, false, 1e30).triangles.size(), 4u);

    // The octahedron goes down to a tetrahedron and no further.
    const ModelPart octa = zq::simplifyPart(mollo::test::octahedron(), 0, false, 1e30);
    EXPECT_EQ(octa.triangles.size(), 4u);
    EXPECT_EQ(octa.positions.size(), 4u);
}

TEST(SimplifyPart, TheErrorLimitStopsTheReductionAndAHugeOneDoesNot)
{
    const ModelPart torus = mollo::test::bumpyTorus(40, 20);
    EXPECT_EQ(zq::simplifyPart(torus, 100, false, 1e30).triangles.size(), 100u);
    // A flat-ish region can go for nothing, the bumps cannot.
    const size_t stopped = zq::simplifyPart(torus, 100, false, 1e-9).triangles.size();
    EXPECT_GT(stopped, 100u);
    EXPECT_LE(stopped, torus.triangles.size());
    // A flat grid's inside collapses at no cost, so a zero limit still reduces it.
    ModelPart flat = mollo::test::bumpyGrid(6);
    for (Vec3& p : flat.positions)
        p.z = 0.0f;
    EXPECT_LT(zq::simplifyPart(flat, 0, false, 0.0).triangles.size(), flat.triangles.size());
}

// Every directed edge of a closed, consistently wound mesh is met once each way: none turned
// over, none doubled, no edge shared by more than two faces.
void expectClosedAndWound(const ModelPart& part, const std::string& what)
{
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    std::set<std::array<uint32_t, 3>> faces;
    for (const ModelTriangle& t : part.triangles) {
        ASSERT_TRUE(t.a != t.b && t.b != t.c && t.a != t.c) << what;
        std::array<uint32_t, 3> sorted = {t.a, t.b, t.c};
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(faces.insert(sorted).second) << what << ": a duplicate face";
        ++directed[{t.a, t.b}];
        ++directed[{t.b, t.c}];
        ++directed[{t.c, t.a}];
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << what << ": edge met " << count << " times one way";
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << what << ": an edge without its twin";
    }
    // Wound outward still: the enclosed volume stays positive.
    double volume = 0.0;
    for (const ModelTriangle& t : part.triangles) {
        const Vec3 &p = part.positions[t.a], &q = part.positions[t.b], &r = part.positions[t.c];
        volume += (double(p.x) * (double(q.y) * r.z - double(q.z) * r.y) -
                   double(p.y) * (double(q.x) * r.z - double(q.z) * r.x) +
                   double(p.z) * (double(q.x) * r.y - double(q.y) * r.x)) / 6.0;
    }
    EXPECT_GT(volume, 0.0) << what;
}

TEST(SimplifyPart, GeneratedMeshesComeOutClosedWoundAndWithoutDuplicates)
{
    for (uint32_t size : {2000u, 10000u}) {
        const ModelPart torus = mollo::test::bumpyTorusOf(size);
        for (double ratio : {0.35, 0.04, 0.005}) {
            const uint64_t target = uint64_t(std::ceil(ratio * double(torus.triangles.size())));
            const ModelPart out = zq::simplifyPart(torus, target, false, 1e30);
            const std::string what = std::to_string(size) + " at " + std::to_string(ratio);
            // A torus needs at least 14 faces; a collapse takes 2 from a closed mesh.
            EXPECT_LE(out.triangles.size(), std::max<uint64_t>(target, 32)) << what;
            EXPECT_GE(out.triangles.size(), std::max<uint64_t>(target, 15) - 1) << what;
            expectClosedAndWound(out, what);
        }
    }
    // An open grid keeps its faces turned one way and undoubled.
    const ModelPart grid = mollo::test::bumpyGrid(40);
    const ModelPart out = zq::simplifyPart(grid, 60, false, 1e30);
    std::set<std::array<uint32_t, 3>> faces;
    for (const ModelTriangle& t : out.triangles) {
        std::array<uint32_t, 3> sorted = {t.a, t.b, t.c};
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(faces.insert(sorted).second);
        const Vec3 &p = out.positions[t.a], &q = out.positions[t.b], &r = out.positions[t.c];
        EXPECT_GT((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x), 0.0f) << "a face turned over";
    }
}

TEST(SimplifyPart, TheLightRequeueGivesTheResultsOfPushingEveryEdgeRoundACollapse)
{
    std::vector<std::pair<std::string, ModelPart>> meshes = {{"torus", mollo::test::bumpyTorusOf(3000)},
                                                            {"grid", mollo::test::bumpyGrid(30)},
                                                            {"octahedron", mollo::test::octahedron()}};
    // Flat: every inside collapse costs nothing, so ties decide.
    ModelPart flat = mollo::test::bumpyGrid(20);
    for (Vec3& p : flat.positions)
        p.z = 0.0f;
    meshes.push_back({"flat", flat});
    for (const auto& [name, part] : meshes)
        for (double ratio : {0.35, 0.04, 0.0})
            for (bool keepBorders : {false, true}) {
                const uint64_t target = uint64_t(ratio * double(part.triangles.size()));
                zq::PartSimplifier full(part);
                full.setFullRequeue(true);
                EXPECT_TRUE(sameBytes(zq::simplifyPart(part, target, keepBorders, 1e30), full.reduce(target, keepBorders, 1e30)))
                    << name << " at " << ratio << (keepBorders ? " keeping borders" : "");
            }
}

// Meshes that reach every path of the reduction: seams and materials, shuffled vertex numbers,
// flat ties (in order and shuffled), a fan of high valence, degenerate and repeated faces, and a
// tangle of random faces.
std::vector<std::pair<std::string, ModelPart>> hardMeshes()
{
    std::vector<std::pair<std::string, ModelPart>> meshes = {{"torus", mollo::test::bumpyTorusOf(6000)},
                                                            {"grid", mollo::test::bumpyGrid(35)},
                                                            {"octahedron", mollo::test::octahedron()}};
    ModelPart flat = mollo::test::bumpyGrid(25);
    for (Vec3& p : flat.positions)
        p.z = 0.0f;
    meshes.push_back({"flat", flat});

    // Materials in bands and texture coordinates that part along a line of the torus.
    ModelPart seams = mollo::test::bumpyTorusOf(4000);
    for (size_t t = 0; t < seams.triangles.size(); ++t) {
        ModelTriangle& row = seams.triangles[t];
        row.material = uint32_t(t / 700 % 3);
        const uint32_t c[3] = {row.a, row.b, row.c};
        for (int k = 0; k < 3; ++k) {
            row.uv[2 * k] = float(c[k] % 50) / 50.0f + (t % 400 < 200 && c[k] % 50 == 0 ? 1.0f : 0.0f);
            row.uv[2 * k + 1] = float(c[k] / 50) / 80.0f;
        }
    }
    meshes.push_back({"seams", seams});

    // The torus with its vertices numbered at random and its faces in random order.
    std::mt19937 random(38);
    ModelPart shuffled = mollo::test::bumpyTorusOf(5000);
    std::vector<uint32_t> order(shuffled.positions.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<Vec3> moved(order.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        moved[order[i]] = shuffled.positions[i];
    shuffled.positions = moved;
    for (ModelTriangle& row : shuffled.triangles) {
        row.a = order[row.a];
        row.b = order[row.b];
        row.c = order[row.c];
    }
    std::shuffle(shuffled.triangles.begin(), shuffled.triangles.end(), random);
    meshes.push_back({"shuffled", shuffled});

    // The flat grid numbered at random: whole runs of equal costs, ordered only by their pairs.
    ModelPart flatShuffled = flat;
    std::vector<uint32_t> renumber(flatShuffled.positions.size());
    for (uint32_t i = 0; i < renumber.size(); ++i)
        renumber[i] = i;
    std::shuffle(renumber.begin(), renumber.end(), random);
    for (uint32_t i = 0; i < renumber.size(); ++i)
        flatShuffled.positions[renumber[i]] = flat.positions[i];
    for (ModelTriangle& row : flatShuffled.triangles) {
        row.a = renumber[row.a];
        row.b = renumber[row.b];
        row.c = renumber[row.c];
    }
    meshes.push_back({"flat shuffled", flatShuffled});

    // A disc of 600 triangles round one centre, with a few faces doubled or shrunk to an edge.
    ModelPart fan;
    fan.positions.push_back({0, 0, 0.3f});
    for (uint32_t i = 0; i < 600; ++i) {
        const float a = 6.2831853f * float(i) / 600.0f;
        fan.positions.push_back({std::cos(a), std::sin(a), 0.05f * std::sin(7.0f * a)});
    }
    for (uint32_t i = 0; i < 600; ++i)
        fan.triangles.push_back({0, 1 + i, 1 + (i + 1) % 600, 0, {}});
    fan.triangles.push_back(fan.triangles[17]);
    fan.triangles.push_back({5, 5, 9, 0, {}});
    fan.triangles.push_back({0, 300, 0, 0, {}});
    meshes.push_back({"fan", fan});

    // Random faces over few vertices: edges of many faces, pinches and faces doubled.
    ModelPart tangle;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 150; ++i)
        tangle.positions.push_back({unit(random), unit(random), unit(random)});
    std::uniform_int_distribution<uint32_t> pick(0, 149);
    for (int i = 0; i < 900; ++i)
        tangle.triangles.push_back({pick(random), pick(random), pick(random), uint32_t(i % 2), {}});
    meshes.push_back({"tangle", tangle});
    return meshes;
}

// FNV-1a over bytes, 64 bits.
void mix(uint64_t& hash, const void* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<const unsigned char*>(bytes)[i];
        hash *= 0x100000001b3ull;
    }
}

TEST(SimplifyPart, KeepsItsResultsToTheLastBit)
{
    // Every edge's cost and position, then every reduction of the hard meshes, folded into one
    // digest. The digest was taken when two simplifiers written apart (a plain one and one tuned
    // for large meshes) gave these results byte for byte; the teacups' coarser levels, and so the
    // scene's pictures, depend on every bit of them.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto& [name, part] : hardMeshes()) {
        const zq::PartSimplifier s(part);
        for (const ModelTriangle& t : part.triangles)
            for (const auto& [u, v] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
                const zq::CollapseChoice choice = s.collapseCost(u, v);
                mix(hash, &choice.cost, sizeof(double));
                mix(hash, choice.position.data(), 3 * sizeof(double));
            }
        for (double ratio : {0.6, 0.35, 0.04, 0.005, 0.0})
            for (bool keepBorders : {false, true})
                for (double maxError : {1e30, 1e-5}) {
                    const uint64_t target = uint64_t(std::ceil(ratio * double(part.triangles.size())));
                    const ModelPart out = zq::simplifyPart(part, target, keepBorders, maxError);
                    const uint64_t counts[2] = {out.positions.size(), out.triangles.size()};
                    mix(hash, counts, sizeof(counts));
                    mix(hash, out.positions.data(), out.positions.size() * sizeof(Vec3));
                    mix(hash, out.triangles.data(), out.triangles.size() * sizeof(ModelTriangle));
                }
    }
    EXPECT_EQ(hash, 0x399103d032f749bdull);
}

TEST(SimplifyPart, NeighboursAndCostsFollowTheQuadrics)
{
    const ModelPart octa = mollo::test::octahedron();
    zq::PartSimplifier s(octa);
    EXPECT_EQ(s.vertexNeighbours(4), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.vertexNeighbours(0), (std::vector<uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(s.liveTriangles(), 8u);
    // Across the octahedron the midpoint (the centre) is cheaper than either end: 1/3 from each of
    // the 8 face planes, each weighted by its area.
    const zq::CollapseChoice across = s.collapseCost(0, 2);
    EXPECT_EQ(across.position, (std::array<double, 3>{0, 0, 0}));
    EXPECT_NEAR(across.cost, 8.0 * (std::sqrt(3.0) / 2.0) / 3.0, 1e-12);
    // On a flat inside every point costs nothing, and the kept end stays where it is.
    ModelPart flat = mollo::test::bumpyGrid(4);
    for (Vec3& p : flat.positions)
        p.z = 0.0f;
    zq::PartSimplifier plane(flat);
    const zq::CollapseChoice still = plane.collapseCost(5, 6);
    EXPECT_EQ(still.cost, 0.0);
    EXPECT_EQ(still.position, (std::array<double, 3>{double(flat.positions[5].x), double(flat.positions[5].y), 0.0}));

    // The error of a point is its weighted squared distance from the planes.
    zq::Quadric q;
    q.addPlane(0, 0, 1, -2, 3.0); // z = 2, weight 3
    EXPECT_DOUBLE_EQ(q.error(5, -1, 4), 12.0);
}

// A model of three nodes: two pieces in one part (one tiny), a one-triangle part, a part no node
// names and a part two nodes name.
zq::Model piecesModel()
{
    zq::Model m;
    m.materials = {{"m", {}, -1}};
    ModelPart two = mollo::test::bumpyTorus(20, 10);
    const uint32_t base = uint32_t(two.positions.size());
    two.positions.push_back({5, 5, 5});
    two.positions.push_back({5.001f, 5, 5});
    two.positions.push_back({5, 5.001f, 5});
    two.triangles.insert(two.triangles.begin() + 3, ModelTriangle{base, base + 1, base + 2, 0, {}});
    ModelPart one;
    one.name = "one";
    one.positions = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
    one.triangles = {{0, 1, 2, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}}};
    ModelPart unnamed = mollo::test::octahedron();
    m.parts = {two, one, unnamed, mollo::test::bumpyGrid(8)};
    m.nodes = {{"a", -1, 0, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
               {"b", -1, 1, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
               {"c", -1, 3, -1, {0, 0, 0}, {0, 0, 0, 1}, {9, 9, 9}},
               {"d", -1, 3, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    return m;
}

// The reduction of one part as first stated: each piece handed over with every position of the
// part, the pieces' results appended in turn.
ModelPart reducedWithEveryPosition(const ModelPart& part, const zq::Mat4& world, float ratio, float minExtent,
                                   bool keepBorders, float density, double maxError)
{
    std::vector<Vec3> placed;
    for (const Vec3& p : part.positions)
        placed.push_back(zq::transformPoint(world, p));
    ModelPart out;
    out.name = part.name;
    for (const zq::MeshPiece& piece : zq::splitMesh(placed.data(), placed.size(), part.triangles.data(), part.triangles.size())) {
        const float extent = std::hypot(piece.highest.x - piece.lowest.x, piece.highest.y - piece.lowest.y,
                                        piece.highest.z - piece.lowest.z);
        if (extent < minExtent)
            continue;
        ModelPart temp;
        temp.positions = part.positions;
        for (uint32_t t : piece.triangles)
            temp.triangles.push_back(part.triangles[t]);
        const double f = double(temp.triangles.size());
        const double want = std::ceil(std::max(double(density) * double(extent), double(ratio) * f));
        const uint64_t target = uint64_t(std::clamp(want, 1.0, f));
        const ModelPart r = zq::simplifyPart(temp, target, keepBorders, maxError);
        const uint32_t base = uint32_t(out.positions.size());
        out.positions.insert(out.positions.end(), r.positions.begin(), r.positions.end());
        for (ModelTriangle t : r.triangles) {
            t.a += base;
            t.b += base;
            t.c += base;
            out.triangles.push_back(t);
        }
    }
    return out;
}

TEST(SimplifyModel, ReducesEachPieceOfEveryNamedPartAsIfHandedTheWholePart)
{
    const zq::Model model = piecesModel();
    const std::vector<zq::Mat4> world = zq::nodeMatrices(model);
    struct Case {
        float ratio, minExtent;
        bool keepBorders;
        float density;
        double maxError;
    };
    for (const Case& c : {Case{0.2f, 0.0f, false, 0.0f, 1e30}, Case{0.5f, 0.01f, true, 3.0f, 1e30},
                          Case{0.05f, 0.0f, false, 10.0f, 1e-4}}) {
        const zq::Model out = zq::simplifyModel(model, c.ratio, c.minExtent, c.keepBorders, c.density, c.maxError);
        ASSERT_EQ(out.parts.size(), 4u);
        EXPECT_TRUE(sameBytes(out.parts[0], reducedWithEveryPosition(model.parts[0], world[0], c.ratio, c.minExtent,
                                                                     c.keepBorders, c.density, c.maxError)));
        // The last node that names a part is the one whose rebuild stays.
        EXPECT_TRUE(sameBytes(out.parts[3], reducedWithEveryPosition(model.parts[3], world[3], c.ratio, c.minExtent,
                                                                     c.keepBorders, c.density, c.maxError)));
        EXPECT_TRUE(sameBytes(out.parts[2], model.parts[2]));
        EXPECT_LT(out.parts[0].triangles.size(), model.parts[0].triangles.size());
        EXPECT_EQ(out.nodes.size(), model.nodes.size());
        EXPECT_EQ(out.materials.size(), 1u);
    }
}

TEST(SimplifyModel, AOneTrianglePieceStaysAndTheMinimumExtentIsKeptExactly)
{
    const zq::Model model = piecesModel();
    // The lone triangle's box is 3 x 4 x 0: its diagonal is exactly 5.
    for (const auto& [minExtent, kept] : std::vector<std::pair<float, bool>>{{5.0f, true}, {std::nextafter(5.0f, 6.0f), false}}) {
        const zq::Model out = zq::simplifyModel(model, 0.0f, minExtent, false, 0.0f, 1e30);
        ASSERT_EQ(out.parts[1].triangles.size(), kept ? 1u : 0u) << minExtent;
        if (kept) {
            EXPECT_EQ(out.parts[1].positions.size(), 3u);
            EXPECT_EQ(out.parts[1].triangles[0].uv, model.parts[1].triangles[0].uv);
        }
    }
    // The torus's tiny piece goes below a small minimum extent, the torus stays.
    const zq::Model out = zq::simplifyModel(model, 1.0f, 0.01f, false, 0.0f, 1e30);
    EXPECT_EQ(out.parts[0].triangles.size(), 400u);
    EXPECT_EQ(out.parts[0].positions.size(), 200u);
}

TEST(SimplifyModel, APartOfManyPiecesIsReducedWithoutACopyOfThePartForEachPiece)
{
    // 40,000 separate triangles: handing each piece every position of the part would copy
    // 120,000 positions 40,000 times over.
    zq::Model model;
    ModelPart dust;
    dust.name = "dust";
    for (uint32_t i = 0; i < 40000; ++i) {
        const float x = float(i % 200), y = float(i / 200);
        dust.positions.insert(dust.positions.end(), {{x, y, 0}, {x + 0.5f, y, 0}, {x, y + 0.5f, 0}});
        dust.triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2, 0, {}});
    }
    model.parts = {dust};
    model.nodes = {{"dust", -1, 0, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    const zq::Model out = zq::simplifyModel(model, 0.1f, 0.0f, false, 0.0f, 1e30);
    EXPECT_TRUE(sameBytes(out.parts[0], dust));
}

} // namespace
