#pragma once
// Meshes for the patch maker's tests and benchmark: the carousel's cube, a flat or folded grid,
// a subdivided icosahedron and a torus of a chosen size.

#include "scenes/quellis/models/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace mollo::test {

struct Mesh {
    std::vector<zq::Vec3> positions;
    std::vector<zq::ModelTriangle> triangles;
};

inline zq::ModelTriangle tri(uint32_t a, uint32_t b, uint32_t c, uint32_t material = 0) {
    return {a, b, c, material, {}};
}

// Corners at +-1 (vertex i has x, y, z from its bits 0, 1, 2), each face two triangles wound
// outward, split along the diagonal from its first corner.
inline Mesh cube() {
    Mesh m;
    for (uint32_t i = 0; i < 8; ++i)
        m.positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        m.triangles.push_back({f[0], f[1], f[2], 0, {0, 0, 1, 0, 1, 1}});
        m.triangles.push_back({f[0], f[2], f[3], 0, {0, 0, 1, 1, 0, 1}});
    }
    return m;
}

// (n + 1) x (n + 1) vertices over [0, n] x [0, n], cells cut along one diagonal, wound toward +z;
// height(x, y) gives z. Vertex (x, y) is y (n + 1) + x; uv is (x, y) / n.
template <typename Height>
Mesh grid(uint32_t n, Height height) {
    Mesh m;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            m.positions.push_back({float(x), float(y), height(x, y)});
    auto uv = [n](uint32_t i) { return std::pair<float, float>{float(i % (n + 1)) / n, float(i / (n + 1)) / n}; };
    auto row = [&](uint32_t a, uint32_t b, uint32_t c) {
        zq::ModelTriangle t = tri(a, b, c);
        const uint32_t corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            t.uv[2 * k] = uv(corners[k]).first;
            t.uv[2 * k + 1] = uv(corners[k]).second;
        }
        return t;
    };
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t v = y * (n + 1) + x;
            m.triangles.push_back(row(v, v + 1, v + n + 2));
            m.triangles.push_back(row(v, v + n + 2, v + n + 1));
        }
    }
    return m;
}

// The unit icosahedron with each triangle split into four `levels` times, on the unit sphere.
inline Mesh icosphere(int levels) {
    const float g = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Mesh m;
    m.positions = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                   {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    const uint32_t f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                               {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& t : f)
        m.triangles.push_back(tri(t[0], t[1], t[2]));
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
        auto middle = [&](uint32_t a, uint32_t b) {
            const auto key = std::minmax(a, b);
            auto it = middles.find(key);
            if (it != middles.end())
                return it->second;
            const zq::Vec3 p = m.positions[a], q = m.positions[b];
            m.positions.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
            return middles[key] = uint32_t(m.positions.size() - 1);
        };
        std::vector<zq::ModelTriangle> finer;
        for (const zq::ModelTriangle& t : m.triangles) {
            const uint32_t ab = middle(t.a, t.b), bc = middle(t.b, t.c), ca = middle(t.c, t.a);
            finer.insert(finer.end(), {tri(t.a, ab, ca), tri(t.b, bc, ab), tri(t.c, ca, bc), tri(ab, bc, ca)});
        }
        m.triangles = std::move(finer);
    }
    for (zq::Vec3& p : m.positions) {
        const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        p = {p.x / l, p.y / l, p.z / l};
    }
    return m;
}

// A torus of `around` x `across` cells, two triangles each, with texture coordinates that jump
// where they wrap (a seam, as in real models).
inline Mesh torus(uint32_t around, uint32_t across) {
    Mesh m;
    const float pi = 3.14159265f;
    for (uint32_t i = 0; i < around; ++i) {
        for (uint32_t j = 0; j < across; ++j) {
            const float a = 2 * pi * i / around, b = 2 * pi * j / across;
            const float r = 1.0f + 0.35f * std::cos(b);
            m.positions.push_back({r * std::cos(a), 0.35f * std::sin(b), r * std::sin(a)});
        }
    }
    auto at = [&](uint32_t i, uint32_t j) { return (i % around) * across + j % across; };
    for (uint32_t i = 0; i < around; ++i) {
        for (uint32_t j = 0; j < across; ++j) {
            const float u0 = float(i) / around, u1 = float(i + 1) / around;
            const float v0 = float(j) / across, v1 = float(j + 1) / across;
            m.triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), 0, {u0, v0, u0, v1, u1, v1}});
            m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j), 0, {u0, v0, u1, v1, u1, v0}});
        }
    }
    return m;
}

} // namespace mollo::test
