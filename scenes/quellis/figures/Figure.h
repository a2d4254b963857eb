#pragma once
// Figures: a model turned into the bicubic patches that the model scenes upload and draw
// tessellated, sorted into groups of nearby pieces, with the bounds of the whole figure. The
// chessboard, the carousel zoom and the teacups build theirs with `buildFigure` on their making
// threads; it is a pure function, so several scenes may build at once.

#include "scenes/framework/Maths.h"
#include "scenes/quellis/figures/MeshPieces.h"
#include "scenes/quellis/models/Model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zq {

// One bicubic patch, copied byte for byte into the scenes' GPU records: 228 bytes, no gaps.
struct FigurePatch {
    Vec3 points[16]; // a 4 x 4 grid row by row: row r, column c at 4r + c
    float uv[8];     // (u, v) at control points 0, 3, 15 and 12, in that order
    uint32_t group;  // index into the figure's groups
};
static_assert(sizeof(FigurePatch) == 228, "the scenes copy patches byte for byte");

// Pieces of one node's part gathered because they overlap or nest.
struct FigureGroup {
    uint32_t node = 0;
    std::vector<uint32_t> pieces; // indices into that node's split, ascending
    Vec3 lowest;
    Vec3 highest;
    uint32_t triangles = 0;
};

struct Figure {
    std::vector<FigurePatch> patches; // every patch of group 0, then of group 1, ...
    std::vector<FigureGroup> groups;  // in node order, then in the grouping's order
    Vec3 lowest;                      // over every control point; (0, 0, 0) without patches
    Vec3 highest;
};

struct FigureOverride {
    std::string node; // a node name, compared byte for byte
    float sharpness = 0.0f;
};

struct FigureOptions {
    float sharpness = 0.5f; // the patch maker's 0 to 1 parameter
    std::vector<FigureOverride> overrides; // for the named node; the last matching row counts
};

// The figure of every node that carries a part: each such part once a node, placed by the node's
// world matrix, split into pieces, grouped, and made into patches tagged with their group. Cannot
// fail; a model without a usable triangle gives an empty figure.
Figure buildFigure(const Model& model, const FigureOptions& options);

} // namespace zq
