#pragma once
// Mesh simplification: coarser versions of a model's meshes by edge collapses, cheapest first by a
// quadric error metric, with border and seam edges held by constraint planes and collapses that
// would tear the surface, flip a face or duplicate one refused. `simplifyModel` reduces every part
// a node names, piece by piece; the teacups scene calls it on its making thread to build its
// coarser levels. Pure functions: no call sees another's working state, so any number may run at
// once on any threads.
//
// Work: the scene's pieces are a few thousand triangles each, so the plain form serves: a binary
// search for border edges, sorted triangle lists a vertex, and a four-way heap whose stale entries
// are told by stamps. A collapse costs in proportion to the triangles round its two vertices, so a
// vertex of very high valence (a fan of thousands of triangles) makes every collapse that keeps it
// re-cost all its edges; such a mesh takes time in the square of that valence.

#include "scenes/quellis/models/Model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zq {

// The upper triangle of a symmetric 4 x 4 matrix, row by row: for a plane a x + b y + c z + d = 0,
// (aa, ab, ac, ad, bb, bc, bd, cc, cd, dd).
struct Quadric {
    std::array<double, 10> q{};

    // Adds the plane's products times `weight`.
    void addPlane(double a, double b, double c, double d, double weight);
    Quadric& operator+=(const Quadric& other);
    // The error of the point under this quadric (not clamped).
    double error(double x, double y, double z) const;
};

// A candidate collapse in the heap: its cost, the kept vertex (always the lower of the pair), the
// removed one, and both vertices' stamps when it was costed. A collapse raises the kept vertex's
// stamp, so an entry whose stamps no longer match is stale and passed over when it comes up.
struct CollapseCandidate {
    double cost = 0.0;
    uint32_t keep = 0;
    uint32_t remove = 0;
    uint32_t keepStamp = 0;
    uint32_t removeStamp = 0;
};

// What merging one vertex into another costs, and where the merged vertex goes.
struct CollapseChoice {
    double cost = 0.0;
    std::array<double, 3> position{};
};

// The working state of reducing one part: positions in doubles, a quadric, a triangle list, a
// stamp, a removed and a border bit a vertex; corners and a live bit a triangle; the border-edge
// set and the heap of candidates. Made and used by one `simplifyPart` call; tests reach its steps
// through it.
class PartSimplifier {
public:
    // Takes the part's positions and triangles and sets up the quadrics (face planes, and
    // constraint planes along border and seam edges). A triangle with a repeated corner is left out
    // of the work and of the result. `usable()` is false for a skinned part or one whose triangle
    // names a missing vertex.
    explicit PartSimplifier(const ModelPart& part);

    bool usable() const { return usable_; }
    // After each collapse, raise the stamps of the kept vertex's neighbours as well and push every
    // edge round them again: the plain form whose results the lighter re-queue keeps, for tests.
    void setFullRequeue(bool on) { fullRequeue_ = on; }
    // Collapses edges until at most `targetTriangles` remain, no candidate is left, or the cheapest
    // costs more than `maxError`; then the part made of what is left.
    ModelPart reduce(uint64_t targetTriangles, bool keepBorders, double maxError);

    CollapseChoice collapseCost(uint32_t keep, uint32_t remove) const;
    // The distinct vertices sharing a live triangle with `vertex`, ascending, itself left out.
    std::vector<uint32_t> vertexNeighbours(uint32_t vertex) const;

    bool border(uint32_t vertex) const { return border_[vertex]; }
    const Quadric& quadric(uint32_t vertex) const { return quadrics_[vertex]; }
    uint64_t liveTriangles() const { return liveCount_; }

private:
    void neighboursInto(uint32_t vertex, std::vector<uint32_t>& out) const;
    bool adjacent(uint32_t u, uint32_t v) const;
    bool borderEdge(uint32_t lower, uint32_t higher) const;
    void push(uint32_t u, uint32_t v);
    bool tryCollapse(const CollapseCandidate& candidate, bool keepBorders);
    // The tests and, when they pass, the merge of b into a.
    bool collapse(uint32_t a, uint32_t b);
    // Puts back the kept vertex's edges with their new costs, and the edges refused next to the
    // collapse since their neighbourhood last changed.
    void requeue(uint32_t a, uint32_t b);

    bool usable_ = true;
    bool fullRequeue_ = false;
    const ModelPart* part_ = nullptr;
    std::vector<std::array<double, 3>> positions_;
    std::vector<Quadric> quadrics_;
    std::vector<std::vector<uint32_t>> lists_; // triangles a vertex, ascending once touched
    std::vector<uint32_t> stamps_;
    std::vector<bool> removed_;
    std::vector<bool> border_;
    std::vector<std::vector<uint32_t>> refused_; // far ends of edges refused since the last change
    std::vector<std::array<uint32_t, 3>> corners_;
    std::vector<bool> live_;
    uint64_t liveCount_ = 0;
    std::vector<uint64_t> borderEdges_; // (lower << 32 | higher), ascending
    std::vector<CollapseCandidate> heap_;
    // Scratch lists kept between collapses.
    std::vector<uint32_t> around_, aroundOther_, shared_;
    std::vector<std::array<uint32_t, 3>> triples_;
};

// The part reduced toward `targetTriangles` by edge collapses. `keepBorders` forbids collapsing an
// edge between two border vertices unless it is a border edge itself; `maxError` ends the
// reduction at the first candidate that costs more. A skinned part, or one with a triangle naming a
// missing vertex, comes back unchanged. The result holds only what its triangles use, renumbered in
// order of first use, with each triangle's material and texture coordinates unchanged.
ModelPart simplifyPart(const ModelPart& part, uint64_t targetTriangles, bool keepBorders, double maxError);

// A copy of the model whose parts named by nodes are rebuilt from their connected pieces (cut on
// the node's world positions): pieces whose box diagonal is below `minExtent` are dropped, the
// others reduced to ceil(max(density x diagonal, ratio x triangles)), at least 1 and at most what
// the piece has. Pieces keep the part's own (untransformed) positions. A part named by several
// nodes keeps the last node's rebuild; parts no node names stay as they were.
Model simplifyModel(const Model& model, float ratio, float minExtent, bool keepBorders, float density,
                    double maxError);

} // namespace zq
