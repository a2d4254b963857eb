#pragma once
// What the figure builder and the mesh simplifier both need of a model's meshes, besides the world
// matrix of every node (`nodeMatrices`, Model.h): the connected pieces of a part's triangles, and
// the gathering of small pieces that overlap or nest into groups. Pure functions of their
// arguments, called on a scene's making thread; any number may run at once.

#include "scenes/framework/Maths.h"
#include "scenes/quellis/models/Model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

// One connected piece of a part: the triangles that reach one another through shared vertices.
struct MeshPiece {
    std::vector<uint32_t> triangles; // indices into the part's triangle list, ascending
    Vec3 lowest;                     // bounds of the piece's vertices
    Vec3 highest;
    uint32_t vertices = 0; // distinct vertices its triangles use
};

// The connected pieces of the usable triangles (all three corners inside the positions and
// pairwise different), in the order of their first triangle. Other triangles belong to no piece.
// Near-linear: a union-find with path halving and one seen bit a vertex.
std::vector<MeshPiece> splitMesh(const Vec3* positions, size_t positionCount, const ModelTriangle* triangles,
                                 size_t triangleCount);

// Gathers pieces whose boxes nest or overlap enough into groups; a piece that spans more than
// `fraction` of the overall box along an axis that is not flat stays alone. Groups come in the
// order of their lowest piece and list their pieces ascending. Only pairs of pieces whose padded
// boxes come near each other, and are not joined yet, are tested.
std::vector<std::vector<uint32_t>> groupPieces(const MeshPiece* pieces, size_t pieceCount, float fraction);

} // namespace zq
