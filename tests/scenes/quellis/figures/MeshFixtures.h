#pragma once
// Generated meshes for the figure and simplification tests and the simplification benchmark: a
// bumpy closed torus of a chosen size, an open bumpy grid, and small shapes.

#include "scenes/quellis/models/Model.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace mollo::test {

// A closed torus (ring radius 1, tube radius 0.35) with bumps, `around` x `across` quads split
// into 2 triangles each, wound outward, one material and no texture seams.
inline zq::ModelPart bumpyTorus(uint32_t around, uint32_t across)
{
    zq::ModelPart part;
    part.name = "torus";
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < around; ++i)
        for (uint32_t j = 0; j < across; ++j) {
            const double u = 2.0 * pi * i / around, v = 2.0 * pi * j / across;
            const double r = 0.35 * (1.0 + 0.12 * std::sin(7.0 * u) * std::cos(3.0 * v) + 0.05 * std::sin(23.0 * u + 11.0 * v));
            part.positions.push_back({float((1.0 + r * std::cos(v)) * std::cos(u)),
                                      float((1.0 + r * std::cos(v)) * std::sin(u)), float(r * std::sin(v))});
        }
    auto at = [&](uint32_t i, uint32_t j) { return (i % around) * across + (j % across); };
    for (uint32_t i = 0; i < around; ++i)
        for (uint32_t j = 0; j < across; ++j) {
            const uint32_t p = at(i, j), q = at(i + 1, j), r = at(i + 1, j + 1), s = at(i, j + 1);
            part.triangles.push_back({p, q, r, 0, {}});
            part.triangles.push_back({p, r, s, 0, {}});
        }
    return part;
}

// The torus nearest to `triangles` triangles, twice as many quads around as across.
inline zq::ModelPart bumpyTorusOf(uint32_t triangles)
{
    const uint32_t across = static_cast<uint32_t>(std::lround(std::sqrt(triangles / 4.0)));
    return bumpyTorus(2 * across, across);
}

// An open n x n grid of vertices over [0, 1]^2 with a gentle bump, quads split into 2 triangles.
inline zq::ModelPart bumpyGrid(uint32_t n)
{
    zq::ModelPart part;
    part.name = "grid";
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const float fx = float(x) / float(n - 1), fy = float(y) / float(n - 1);
            part.positions.push_back({fx, fy, 0.2f * std::sin(3.0f * fx) * std::cos(2.0f * fy)});
        }
    for (uint32_t y = 0; y + 1 < n; ++y)
        for (uint32_t x = 0; x + 1 < n; ++x) {
            const uint32_t i = y * n + x, j = i + n;
            part.triangles.push_back({i, i + 1, j + 1, 0, {}});
            part.triangles.push_back({i, j + 1, j, 0, {}});
        }
    return part;
}

// The octahedron of radius 1, wound outward: the top four faces first, then the bottom four.
// Vertices: 0 +x, 1 +y, 2 -x, 3 -y, 4 +z, 5 -z.
inline zq::ModelPart octahedron()
{
    zq::ModelPart part;
    part.name = "octahedron";
    part.positions = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t k = 0; k < 4; ++k)
        part.triangles.push_back({k, (k + 1) % 4, 4, 0, {}});
    for (uint32_t k = 0; k < 4; ++k)
        part.triangles.push_back({(k + 1) % 4, k, 5, 0, {}});
    return part;
}

} // namespace mollo::test
