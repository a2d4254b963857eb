// The patch maker: the analysis of a mesh (creases, corners, quad pairs), the construction, and
// the fitting passes that pull the limit surface toward the mesh's own vertices.

#include "scenes/quellis/patches/PatchMaker.h"

#include "scenes/quellis/patches/PatchAnalysis.h"
#include "scenes/quellis/patches/PatchConstruction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {
namespace {

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

constexpr float kDegrees = static_cast<float>(180.0 / std::numbers::pi);

// The clamp matters for near-parallel unit vectors, whose dot product can round to just above 1,
// where acos returns NaN.
float clampedAcosDegrees(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)) * kDegrees; }

// The angle between two directions in degrees; 0 when either has no length.
float angleBetween(Vec3 d1, Vec3 d2) {
    const float l1 = length(d1);
    const float l2 = length(d2);
    // Written as a negated test so that a NaN length also returns 0 rather than spreading into the
    // sums and comparisons of the callers.
    if (!(l1 > 0.0f) || !(l2 > 0.0f))
        return 0.0f;
    return clampedAcosDegrees(dot(d1, d2) / (l1 * l2));
}

// The angle between two unit face normals in degrees; 90 when either is zero.
float dihedral(Vec3 n0, Vec3 n1) { return clampedAcosDegrees(dot(n0, n1)); }

// Per vertex, its edge rows in row order (compressed rows).
struct VertexRows {
    // The rows of vertex v are rows[start[v]] up to, but not including, rows[start[v + 1]]; the
    // last entry is the total.
    std::vector<uint32_t> start; // vertexCount + 1
    std::vector<uint32_t> rows;
};

// Counts the edges at each vertex one slot ahead, sums the counts into start offsets, then files
// each row under both its ends. Edges {0,1} and {0,2} over three vertices give start 0, 2, 3, 4
// and rows 0, 1, 0, 1.
VertexRows vertexRows(size_t vertexCount, const EdgeTable& table) {
    VertexRows out;
    out.start.assign(vertexCount + 1, 0);
    for (const EdgeRow& row : table.rows) {
        ++out.start[row.a + 1];
        ++out.start[row.b + 1];
    }
    for (size_t v = 0; v < vertexCount; ++v)
        out.start[v + 1] += out.start[v];
    out.rows.resize(out.start[vertexCount]);
    // A separate write cursor per vertex, because start has to keep the offsets that readers use.
    std::vector<uint32_t> fill(out.start.begin(), out.start.end() - 1);
    for (uint32_t r = 0; r < table.rows.size(); ++r) {
        out.rows[fill[table.rows[r].a]++] = r;
        out.rows[fill[table.rows[r].b]++] = r;
    }
    return out;
}

// What one pass knows about the mesh before it decides anything.
struct PassMesh {
    // A view of the caller's positions, which must stay in place and unchanged while the pass
    // runs.
    std::span<const Vec3> control;
    std::vector<ValidTriangle> triangles;
    // One per entry of triangles; the zero vector marks a triangle without area.
    std::vector<Vec3> normals;
    EdgeTable edges;
};

// Drops unusable rows first, so the face numbers in the edge table and the normals count valid
// triangles, not the caller's rows. The same triangle list gives the same numbering in every pass,
// which is what lets a cache from an earlier pass be applied to a later mesh.
PassMesh passMesh(std::span<const Vec3> control, std::span<const ModelTriangle> rows) {
    PassMesh mesh;
    mesh.control = control;
    const size_t n = control.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ModelTriangle& row = rows[i];
        // An index out of range would read past the positions, and a repeated one would make an
        // edge from a vertex to itself.
        if (row.a >= n || row.b >= n || row.c >= n || row.a == row.b || row.b == row.c || row.a == row.c)
            continue;
        mesh.triangles.push_back({{row.a, row.b, row.c}, static_cast<uint32_t>(i), &row});
    }
    mesh.normals.resize(mesh.triangles.size());
    mesh.edges.reserve(mesh.triangles.size() * 3 / 2 + mesh.triangles.size() / 8); // 1.5 a triangle when closed
    for (uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& c = mesh.triangles[t].corners;
        // The direction follows the winding, so two coplanar neighbours wound alike have a
        // dihedral of 0 and two wound oppositely have 180.
        const Vec3 normal = cross(control[c[1]] - control[c[0]], control[c[2]] - control[c[0]]);
        const float l = length(normal);
        mesh.normals[t] = l > 0.0f ? Vec3{normal.x / l, normal.y / l, normal.z / l} : Vec3{};
        for (uint32_t k = 0; k < 3; ++k)
            mesh.edges.add(c[k], c[(k + 1) % 3], t);
    }
    return mesh;
}

// Edges with other than two faces, and edges whose faces meet at more than the crease limit.
std::vector<bool> findCreases(const PassMesh& mesh, float creaseCosine) {
    std::vector<bool> crease(mesh.edges.rows.size(), false);
    for (size_t r = 0; r < crease.size(); ++r) {
        const EdgeRow& row = mesh.edges.rows[r];
        // Open borders and edges with three or more faces are creases at every sharpness, and
        // pruneCreases leaves them set.
        if (row.faces.size() != 2) {
            crease[r] = true;
            continue;
        }
        // Cosine falls as the angle grows, so a dot product below the limit means a sharper fold:
        // with a 60 degree limit (cosine 0.5), faces at 90 degrees give 0 and form a crease. A
        // zero normal has no direction to compare, so its edge stays smooth.
        const Vec3 n0 = mesh.normals[row.faces[0]];
        const Vec3 n1 = mesh.normals[row.faces[1]];
        // Clamped, so that at the widest limit (cosine -1) no rounding makes folded faces a crease.
        crease[r] = dot(n0, n0) > 0.0f && dot(n1, n1) > 0.0f && std::clamp(dot(n0, n1), -1.0f, 1.0f) < creaseCosine;
    }
    return crease;
}

// Crease lines that stop inside a smooth region are cleared edge by edge from their loose end.
// Clearing only lowers counts, so an edge that may be cleared stays so and the fixed point does not
// depend on the order: a work list reaches the same one as repeated passes, in linear time.
void pruneCreases(const PassMesh& mesh, const VertexRows& at, std::vector<bool>& crease,
                  std::vector<uint32_t>& creaseCount) {
    // On entry creaseCount must equal the number of set crease rows at each vertex; each clearing
    // lowers both ends, so findCorners can rely on the counts afterwards.
    const auto& rows = mesh.edges.rows;
    std::vector<uint32_t> loose;
    for (uint32_t v = 0; v < creaseCount.size(); ++v)
        if (creaseCount[v] == 1)
            loose.push_back(v);
    while (!loose.empty()) {
        const uint32_t v = loose.back();
        loose.pop_back();
        // The count may have dropped since v was queued: a lone crease queues both its ends, and
        // clearing it from one leaves the other at 0.
        if (creaseCount[v] != 1)
            continue;
        for (uint32_t i = at.start[v]; i < at.start[v + 1]; ++i) {
            const uint32_t r = at.rows[i];
            if (!crease[r])
                continue;
            // A border row stays, and its loose end keeps a count of 1, which findCorners turns
            // into a corner.
            if (rows[r].faces.size() == 2) {
                crease[r] = false;
                const uint32_t other = rows[r].a == v ? rows[r].b : rows[r].a;
                --creaseCount[v];
                // Going from 2 to 1 makes the far end the new loose end, so the line unravels
                // further; going from 3 to 2 leaves a continuous line and stops there.
                if (--creaseCount[other] == 1)
                    loose.push_back(other);
            }
            break; // v has one crease row
        }
    }
}

// Decides each vertex by its crease count after pruning: 1 or at least 3 is a corner outright, 0
// is tested as a cone tip, and 2 is tested for how sharply the crease line turns.
std::vector<bool> findCorners(const PassMesh& mesh, const VertexRows& at, const std::vector<bool>& crease,
                              const std::vector<uint32_t>& creaseCount, const PatchLimits& limits) {
    const auto& rows = mesh.edges.rows;
    const auto& P = mesh.control;
    // Sum of the triangle angles meeting at each vertex: 360 on a flat interior, 270 at the corner
    // of a cube, and 0 where no triangle contributes an angle.
    std::vector<float> angleSum(P.size(), 0.0f);
    for (const ValidTriangle& t : mesh.triangles) {
        for (uint32_t k = 0; k < 3; ++k) {
            const Vec3 p = P[t.corners[k]];
            angleSum[t.corners[k]] += angleBetween(P[t.corners[(k + 1) % 3]] - p, P[t.corners[(k + 2) % 3]] - p);
        }
    }
    std::vector<bool> corner(P.size(), false);
    for (uint32_t v = 0; v < P.size(); ++v) {
        const uint32_t count = creaseCount[v];
        if (count == 1 || count >= 3) {
            corner[v] = true;
            continue;
        }
        // Read only when the count is exactly 2, in which case the walk below fills both entries.
        uint32_t neighbours[2] = {0, 0};
        uint32_t found = 0;
        float largestSmooth = 0.0f;
        for (uint32_t i = at.start[v]; i < at.start[v + 1]; ++i) {
            const uint32_t r = at.rows[i];
            if (crease[r]) {
                if (found < 2)
                    neighbours[found++] = rows[r].a == v ? rows[r].b : rows[r].a;
            } else if (rows[r].faces.size() == 2) {
                // A triangle without area counts as a 90 degree bend here, since its zero normal
                // gives a dot product of 0; that alone keeps the vertex from becoming a corner.
                largestSmooth = std::max(largestSmooth,
                                         dihedral(mesh.normals[rows[r].faces[0]], mesh.normals[rows[r].faces[1]]));
            }
        }
        // With smooth faces already bending this much around the vertex, neither the cone nor the
        // turn test is applied and it stays free.
        if (largestSmooth > 30.0f)
            continue;
        // The cone test takes the missing angle: a cube corner lacks 90 degrees. A saddle sums to
        // more than 360, so its negative result never passes a positive limit.
        if (count == 0)
            corner[v] = angleSum[v] > 0.0f && 360.0f - angleSum[v] > limits.cone;
        else {
            // A straight crease has theta 180 and so turns by 0; a right-angled one has theta 90
            // and turns by 90.
            const float theta = angleBetween(P[neighbours[0]] - P[v], P[neighbours[1]] - P[v]);
            corner[v] = 180.0f - theta > limits.turn;
        }
    }
    return corner;
}

// Neighbouring triangles that make a good quad, best first, each triangle in at most one quad.
std::vector<uint32_t> pairTriangles(const PassMesh& mesh, const std::vector<bool>& crease, bool makeQuads) {
    const auto& tris = mesh.triangles;
    // A triangle that is its own partner is unpaired, which is also the result for all of them
    // when quads are off.
    std::vector<uint32_t> partner(tris.size());
    for (uint32_t t = 0; t < tris.size(); ++t)
        partner[t] = t;
    if (!makeQuads)
        return partner;

    struct Candidate {
        float score;
        uint32_t t0;
        uint32_t t1;
    };
    std::vector<Candidate> candidates;
    const auto& P = mesh.control;
    for (size_t r = 0; r < mesh.edges.rows.size(); ++r) {
        const EdgeRow& row = mesh.edges.rows[r];
        if (crease[r] || row.faces.size() != 2)
            continue;
        // joinTriangles expects the earlier triangle first, whichever order the edge lists its
        // faces in.
        const uint32_t t0 = std::min(row.faces[0], row.faces[1]);
        const uint32_t t1 = std::max(row.faces[0], row.faces[1]);
        const ModelTriangle& r0 = *tris[t0].row;
        const ModelTriangle& r1 = *tris[t1].row;
        if (r0.material != r1.material)
            continue;
        std::array<QuadSource, 4> sources;
        std::array<uint32_t, 4> quad;
        if (!joinTriangles(tris[t0].corners, tris[t1].corners, sources, quad))
            continue;
        bool seam = false;
        // A quad keeps one texture coordinate per corner, so both triangles must agree at the two
        // vertices they share. The negated comparison makes a NaN coordinate count as a seam.
        for (uint32_t i = 0; i < 3 && !seam; ++i) {
            for (uint32_t j = 0; j < 3 && !seam; ++j) {
                if (tris[t0].corners[i] != tris[t1].corners[j])
                    continue;
                seam = !(std::fabs(r0.uv[2 * i] - r1.uv[2 * j]) <= 1e-4f) ||
                       !(std::fabs(r0.uv[2 * i + 1] - r1.uv[2 * j + 1]) <= 1e-4f);
            }
        }
        if (seam)
            continue;
        float score = 0.0f;
        bool square = true;
        // Each corner is measured between its next and previous neighbours, and the score adds its
        // distance from 90. Corners of 80, 100, 80 and 100 score 40, and a bend of 10 makes 50;
        // lower is better.
        for (uint32_t k = 0; k < 4 && square; ++k) {
            const Vec3 p = P[quad[k]];
            const float angle = angleBetween(P[quad[(k + 1) % 4]] - p, P[quad[(k + 3) % 4]] - p);
            square = angle > 35.0f && angle < 145.0f;
            score += std::fabs(angle - 90.0f);
        }
        if (!square)
            continue;
        // A triangle without area gives 90 here and is rejected. A NaN bend also fails the test
        // below, so only ordinary numbers reach the sort.
        const float bend = dihedral(mesh.normals[t0], mesh.normals[t1]);
        if (!(bend < 30.0f))
            continue;
        candidates.push_back({bend + score, t0, t1});
    }
    // Stable, so that equal scores stay in edge order and the pairing is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.score < y.score; });
    // Greedy: a pair is taken only while both triangles are still their own partners. With edges
    // 1-2 at 10, 2-3 at 12 and 3-4 at 15, the first and last are taken.
    for (const Candidate& c : candidates) {
        if (partner[c.t0] == c.t0 && partner[c.t1] == c.t1) {
            partner[c.t0] = c.t1;
            partner[c.t1] = c.t0;
        }
    }
    return partner;
}

} // namespace

float clampSharpness(float sharpness) {
    // NaN and both infinities take the middle setting; they are not clamped to an end.
    if (!std::isfinite(sharpness))
        return 0.5f;
    return std::clamp(sharpness, 0.0f, 1.0f);
}

// Two straight pieces that meet at sharpness 0.5, where both give 50, 65 and 50. At 0 the limits
// lie just above 180, 180 and 360 degrees, beyond what the measured angles reach; at 1 they fall
// to 10, 15 and 15. Sharpness 0.25 gives 115.5, 123 and 205.5.
PatchLimits patchLimits(float sharpness) {
    const float s = clampSharpness(sharpness);
    if (s < 0.5f) {
        const float t = 2.0f * s;
        return {181.0f - 131.0f * t, 181.0f - 116.0f * t, 361.0f - 311.0f * t};
    }
    const float t = 2.0f * (s - 0.5f);
    return {50.0f - 40.0f * t, 65.0f - 50.0f * t, 50.0f - 35.0f * t};
}

namespace {

std::vector<PatchRecord> runPass(std::span<const Vec3> control, std::span<const ModelTriangle> triangles,
                                 const PatchOptions& options, std::vector<Vec3>& limits, PatchCache& cache,
                                 bool makeRecords) {
    // Vertices that no valid triangle uses keep their own position as their limit, so fitting sees
    // no error from the surface there.
    limits.assign(control.begin(), control.end());
    PassMesh mesh = passMesh(control, triangles);
    if (mesh.triangles.empty())
        return {};

    // The match is by size alone, so a cache must be reused only with the same triangles and
    // options. Positions may differ: the decisions then stay those of the pass that filled it.
    const bool cached = cache.creaseEdges.size() == mesh.edges.rows.size() &&
                        cache.partners.size() == mesh.triangles.size() &&
                        cache.cornerVertices.size() == control.size();
    if (!cached) {
        const PatchLimits limit = patchLimits(options.sharpness);
        // Past 180 degrees the cosine rises again, so 181 would make fully folded faces a crease;
        // capped at 180 it is -1, which no clamped dot product falls below.
        const float creaseCosine = std::cos(std::min(limit.crease, 180.0f) / kDegrees);
        std::vector<bool> crease = findCreases(mesh, creaseCosine);
        std::vector<uint32_t> creaseCount(control.size(), 0);
        for (size_t r = 0; r < crease.size(); ++r) {
            if (crease[r]) {
                ++creaseCount[mesh.edges.rows[r].a];
                ++creaseCount[mesh.edges.rows[r].b];
            }
        }
        const VertexRows at = vertexRows(control.size(), mesh.edges);
        // Pruning comes before corners and pairing because both read the crease bits: a cleared
        // crease no longer makes a corner and may become the inside of a quad.
        pruneCreases(mesh, at, crease, creaseCount);
        cache.cornerVertices = findCorners(mesh, at, crease, creaseCount, limit);
        cache.partners = pairTriangles(mesh, crease, options.makeQuads);
        // Moved last, since the calls above still read it.
        cache.creaseEdges = std::move(crease);
    }

    PatchTopology topology;
    // The topology only borrows from mesh and cache, so both must outlive the construction call.
    topology.triangles = mesh.triangles;
    topology.edges = &mesh.edges;
    topology.creases = &cache.creaseEdges;
    topology.corners = &cache.cornerVertices;
    topology.partners = cache.partners;
    if (!makeRecords) {
        constructLimits(control, topology, limits);
        return {};
    }
    return constructPatches(control, topology, limits);
}

} // namespace

std::vector<PatchRecord> patchPass(std::span<const Vec3> control, std::span<const ModelTriangle> triangles,
                                   const PatchOptions& options, std::vector<Vec3>& limits, PatchCache& cache) {
    return runPass(control, triangles, options, limits, cache, true);
}

// Each fitting pass computes the limit surface and shifts the control points by the remaining
// error; a last pass then builds the records from the fitted points. With zero or negative
// iterations the records come straight from the input positions.
std::vector<PatchRecord> makePatches(std::span<const Vec3> positions, std::span<const ModelTriangle> triangles,
                                     const PatchOptions& options) {
    const size_t n = positions.size();
    // How far each vertex may move: a share of its mean edge length.
    std::vector<float> lengthSum(n, 0.0f);
    std::vector<uint32_t> edgeCount(n, 0);
    for (const ModelTriangle& row : triangles) {
        const uint32_t corners[3] = {row.a, row.b, row.c};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = corners[k];
            const uint32_t b = corners[(k + 1) % 3];
            if (a >= n || b >= n)
                continue;
            // An edge shared by two triangles is added once for each, so it weighs twice as much
            // in the mean as a border edge.
            const float l = length(positions[b] - positions[a]);
            lengthSum[a] += l;
            lengthSum[b] += l;
            ++edgeCount[a];
            ++edgeCount[b];
        }
    }
    std::vector<float> reach(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const float r = edgeCount[i] == 0 ? 0.0f : options.offsetScale * lengthSum[i] / static_cast<float>(edgeCount[i]);
        // A negative or undefined share would turn the clamp below around: such a vertex stays put.
        reach[i] = r > 0.0f ? r : 0.0f;
    }

    std::vector<Vec3> control(positions.begin(), positions.end());
    std::vector<Vec3> limits;
    // Shared by all passes, so creases, corners and pairs are decided on the input positions and
    // do not flip as the control points move.
    PatchCache cache;
    for (int32_t pass = 0; pass < options.iterations; ++pass) {
        runPass(control, triangles, options, limits, cache, false); // its records would be dropped
        for (size_t i = 0; i < n; ++i) {
            // The control point moves by the gap between the input vertex and its limit: with both
            // at 10 and the limit at 8, the target is 12.
            const Vec3 target = control[i] + (positions[i] - limits[i]);
            Vec3 offset = target - positions[i];
            const float l = length(offset);
            // The offset is measured from the input position, not the previous control point, so
            // reach bounds the total movement over all passes. In that example a reach of 1.5
            // gives 11.5. Since reach is never negative, l is above 0 whenever it divides.
            if (l > reach[i])
                offset = offset * (reach[i] / l);
            control[i] = positions[i] + offset;
        }
    }
    return patchPass(control, triangles, options, limits, cache);
}

} // namespace zq
