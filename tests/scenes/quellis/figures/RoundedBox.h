#pragma once
// A small closed model for the figure path's tests: a box with rounded edges and corners, each face
// a grid of `cells` by `cells` squares cut into two triangles, every vertex shared by the faces that
// meet at it, wound counter-clockwise seen from outside. One node, one part, one material.

#include "scenes/quellis/models/Model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace zq::test {

// `halfSize` from the centre to a face, `radius` of the rounding as a share of it (0 to 1).
inline Model roundedBox(int cells, float halfSize, float radius) {
    ModelPart part;
    part.name = "box";
    std::map<std::array<int, 3>, uint32_t> index;
    const auto vertex = [&](std::array<int, 3> at) {
        const auto found = index.find(at);
        if (found != index.end())
            return found->second;
        float c[3];
        float inner[3];
        float away[3];
        float length = 0.0f;
        for (int k = 0; k < 3; ++k) {
            c[k] = 2.0f * float(at[k]) / float(cells) - 1.0f;
            inner[k] = std::clamp(c[k], radius - 1.0f, 1.0f - radius);
            away[k] = c[k] - inner[k];
            length += away[k] * away[k];
        }
        length = std::sqrt(length);
        Vec3 p;
        float* out[3] = {&p.x, &p.y, &p.z};
        for (int k = 0; k < 3; ++k)
            *out[k] = halfSize * (length > 0.0f ? inner[k] + radius * away[k] / length : c[k]);
        const uint32_t made = static_cast<uint32_t>(part.positions.size());
        part.positions.push_back(p);
        index.emplace(at, made);
        return made;
    };
    const auto add = [&](uint32_t a, uint32_t b, uint32_t c, std::array<float, 6> uv) {
        // Counter-clockwise from outside: the normal points away from the centre.
        const Vec3 &p = part.positions[a], &q = part.positions[b], &r = part.positions[c];
        const float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
        const float vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        ModelTriangle t;
        t.a = a;
        t.material = 0;
        if (nx * (p.x + q.x + r.x) + ny * (p.y + q.y + r.y) + nz * (p.z + q.z + r.z) >= 0.0f) {
            t.b = b;
            t.c = c;
            t.uv = uv;
        } else {
            t.b = c;
            t.c = b;
            t.uv = {uv[0], uv[1], uv[4], uv[5], uv[2], uv[3]};
        }
        part.triangles.push_back(t);
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {0, cells})
            for (int i = 0; i < cells; ++i)
                for (int j = 0; j < cells; ++j) {
                    const auto at = [&](int di, int dj) {
                        std::array<int, 3> p{};
                        p[axis] = side;
                        p[(axis + 1) % 3] = i + di;
                        p[(axis + 2) % 3] = j + dj;
                        return vertex(p);
                    };
                    const float u0 = float(i) / cells, u1 = float(i + 1) / cells;
                    const float v0 = float(j) / cells, v1 = float(j + 1) / cells;
                    add(at(0, 0), at(1, 0), at(1, 1), {u0, v0, u1, v0, u1, v1});
                    add(at(0, 0), at(1, 1), at(0, 1), {u0, v0, u1, v1, u0, v1});
                }

    Model model;
    ModelNode node;
    node.name = "box";
    node.part = 0;
    node.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    node.scale = {1.0f, 1.0f, 1.0f};
    model.nodes.push_back(node);
    model.parts.push_back(std::move(part));
    model.materials.push_back({"paint", {}, -1});
    model.lowest = {-halfSize, -halfSize, -halfSize};
    model.highest = {halfSize, halfSize, halfSize};
    return model;
}

} // namespace zq::test
