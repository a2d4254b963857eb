#pragma once
// The patch maker: turns a triangle mesh into the bicubic Bézier patches the model scenes
// tessellate. It decides from the angles between faces which edges are creases and which vertices
// are corners (one `sharpness` between 0 and 1), joins good pairs of neighbouring triangles into
// quads, and builds 16-point patches over one Catmull-Clark step of the mesh cut along its creases;
// a few fitting passes then move the control positions so that the smooth limit surface passes
// close to the mesh's own vertices. Creases, corners and quad pairs are decided once, on the input
// positions, and kept while the fitting moves the control positions, so a mesh always yields the
// same patch layout.
//
// The figure builder calls makePatches once per node's part, the carousel for its bulb; both on
// the thread that makes the scene. Every call owns all its data: any thread, several at once.
// Nothing is refused or reported: rows with an index out of range or two equal indices are left
// out of the patches, and a mesh without a usable triangle gives no patches.

#include "scenes/framework/Maths.h"
#include "scenes/quellis/models/Model.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

// One bicubic patch. Callers copy ranges of it byte for byte into GPU records, so its layout is
// fixed: 232 bytes, every field 4-byte aligned.
struct PatchRecord {
    // Row r, column c at index 4r + c; u runs along the columns, v along the rows.
    std::array<Vec3, 16> points{};
    // (u, v) at the points (0,0), (0,3), (3,3) and (3,0), in that order.
    std::array<float, 8> uv{};
    uint32_t material = 0;
    // The source triangle's index in the list given to makePatches; for a joined quad, the
    // earlier of its two triangles.
    uint32_t triangle = 0;
};
static_assert(sizeof(PatchRecord) == 232, "PatchRecord is copied byte for byte");
static_assert(alignof(PatchRecord) == 4, "PatchRecord is copied byte for byte");

struct PatchSample {
    Vec3 position;
    Vec3 normal; // unit length, or zero where the patch has no tangent plane
};

struct PatchOptions {
    float sharpness = 0.5f;   // 0: every edge between two faces is smooth; 1: edges above 10 degrees are sharp
    int32_t iterations = 4;   // fitting passes before the last one; 0 or less: none
    float offsetScale = 0.3f; // how far a control position may move, as a share of its mean edge length
    bool makeQuads = true;    // join neighbouring triangles into quads
};

// The decisions of the first pass, which every later pass of the same mesh reuses.
struct PatchCache {
    std::vector<bool> creaseEdges;     // one bit per edge row of the valid triangles
    std::vector<bool> cornerVertices;  // one bit per control position
    std::vector<uint32_t> partners;    // per valid triangle: its quad partner, or itself
};

// The patches of the mesh: per lone triangle 3 records, per joined quad 4, in the order of the
// valid triangles (a quad at its earlier triangle).
std::vector<PatchRecord> makePatches(std::span<const Vec3> positions, std::span<const ModelTriangle> triangles,
                                     const PatchOptions& options);

// One pass: the analysis (or the decisions in `cache`, when they fit this mesh) and the
// construction. `limits` receives the limit position of every vertex a valid triangle uses and
// the control position of every other vertex. makePatches' own step; public for its tests.
std::vector<PatchRecord> patchPass(std::span<const Vec3> control, std::span<const ModelTriangle> triangles,
                                   const PatchOptions& options, std::vector<Vec3>& limits, PatchCache& cache);

// The patch's point and unit normal (Pu x Pv) at (u, v). Where the normal vanishes (a collapsed
// corner) it is taken a little toward the middle; a patch with no tangent plane there has normal 0.
PatchSample evaluatePatch(const PatchRecord& patch, float u, float v);

} // namespace zq
