#pragma once
// The construction half of the patch maker: given a triangle mesh whose analysis is decided
// (crease edges, corner vertices, quad partners), it cuts the mesh open along the creases into
// wedges, forms the mixed mesh of lone triangles and joined quads, refines it once by
// Catmull-Clark into quads only, and turns every refined quad into one 16-point bicubic patch
// (interior, edge and corner control points; boundary rules keep cut creases sharp and corners
// fixed). The same corner rule gives each input vertex's limit position, which the fitting passes
// aim at. Called by patchPass on the thread that makes a scene; no state outlives a call.

#include "scenes/quellis/patches/PatchMaker.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

struct EdgeRow {
    uint32_t a = 0;              // the smaller vertex index
    uint32_t b = 0;              // the larger
    std::vector<uint32_t> faces; // in the order they were added; exactly two: an inner edge
};

// The edges of a mesh, in order of first insertion. Rows never move, and every walk over the
// edges goes through `rows` in this order. The index finds a row from its two ends: open
// addressing over row numbers in one flat array, hashed on (smaller << 32 | larger); it is only
// looked up, never walked.
struct EdgeTable {
    std::vector<EdgeRow> rows;
    std::vector<uint32_t> slots; // the index: row + 1 per slot, 0 for an empty one; a power of two long

    // Room for `count` edges without growing.
    void reserve(size_t count);
    // Finds or appends the row of {v, w} and appends `face` to it; returns the row.
    uint32_t add(uint32_t v, uint32_t w, uint32_t face);
    // The row of {v, w}, or UINT32_MAX when the edge is not in the table.
    uint32_t row(uint32_t v, uint32_t w) const;

private:
    void grow(size_t slotCount);
};

struct VertexKinds {
    std::vector<uint8_t> kind;        // 0 inner, 1 on a boundary curve, 2 corner (held fixed)
    std::vector<uint32_t> neighbours; // two per vertex: far ends of its first two boundary edges, else 0
};

// Kinds from the boundary rows (faces not exactly two) and the corner flags.
VertexKinds classifyVertices(uint64_t vertexCount, const EdgeTable& table, const std::vector<bool>& cornerFlags);

// Where a corner of a joined quad comes from: triangle A or B, and its corner there.
struct QuadSource {
    bool fromA = false;
    uint32_t corner = 0;
};

// The quad of two triangles sharing an edge that `a` runs one way and `b` the other; `a` is the
// earlier triangle and its first corner leads the quad. False (nothing written) when they share
// no such edge, as when both run the shared edge the same way.
bool joinTriangles(const std::array<uint32_t, 3>& a, const std::array<uint32_t, 3>& b,
                   std::array<QuadSource, 4>& sources, std::array<uint32_t, 4>& quad);

// One face of the mixed mesh, over wedges.
struct PatchFace {
    std::array<uint32_t, 4> corners{}; // the fourth is 0 for a triangle
    std::array<float, 8> uv{};         // (u, v) per corner; the fourth (0, 0) for a triangle
    uint32_t cornerCount = 3;
    uint32_t material = 0;
    uint32_t triangle = 0;
};

// One quad of the refined mesh.
struct PatchQuad {
    std::array<uint32_t, 4> corners{};
    std::array<float, 8> uv{};
    uint32_t material = 0;
    uint32_t triangle = 0;
};

// A triangle that the patches are made from: its corners, its index in the caller's list and
// its row there (material and texture coordinates).
struct ValidTriangle {
    std::array<uint32_t, 3> corners{};
    uint32_t index = 0;
    const ModelTriangle* row = nullptr;
};

// What the analysis decided, in the form the construction reads.
struct PatchTopology {
    std::span<const ValidTriangle> triangles;
    const EdgeTable* edges = nullptr;            // over the valid triangles (face entries index them)
    const std::vector<bool>* creases = nullptr;  // one bit per row of `edges`
    const std::vector<bool>* corners = nullptr;  // one bit per control position
    std::span<const uint32_t> partners;          // one per valid triangle
};

// The records of the mesh; the limit position of every wedge is written to `limits` at its input
// vertex (where several wedges share a vertex, the last wedge's stays).
std::vector<PatchRecord> constructPatches(std::span<const Vec3> control, const PatchTopology& topology,
                                          std::vector<Vec3>& limits);
// The same limits without the records, for the fitting passes, whose records are dropped.
void constructLimits(std::span<const Vec3> control, const PatchTopology& topology, std::vector<Vec3>& limits);

} // namespace zq
