#pragma once
// Models for the model-file tests, the fuzzer's seeds and the benchmark: a small one that uses
// every section and every kind of record, and a large plain one of a chosen size.

#include "scenes/quellis/models/Model.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mollo::test {

// Two pictures, two materials (one with no picture), three nodes (a child, a skinned part's node
// and a bare one), a plain and a skinned part, one skin and one clip with a channel of each mode.
inline zq::Model everySectionModel() {
    zq::Model m;
    m.scale = 0.5f;
    m.offset = {1.0f, 2.0f, 3.0f};
    m.lowest = {-1.0f, -2.0f, -3.0f};
    m.highest = {4.0f, 5.0f, 6.0f};
    m.pictures = {{"wood", {0x89, 'P', 'N', 'G', 1, 2, 3}}, {"", {}}};
    m.materials = {{"oak", {1u, 2u, 0x3F800000u, 0xFFFFFFFFu}, 0}, {"bare", {}, -1}};
    m.nodes = {{"root", -1, 0, -1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
               {"arm", 0, 1, 0, {1.0f, 0.0f, 0.0f}, {0.0f, 0.7071f, 0.0f, 0.7071f}, {2.0f, 2.0f, 2.0f}},
               {"tip", 1, -1, -1, {}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}};
    zq::ModelPart plain;
    plain.name = "board";
    plain.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    plain.triangles = {{0, 1, 2, 0, {0, 0, 1, 0, 0, 1}}, {1, 3, 2, 1, {1, 0, 1, 1, 0, 1}}};
    zq::ModelPart skinned;
    skinned.name = "sleeve";
    skinned.skinned = true;
    skinned.positions = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}};
    skinned.joints = {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}};
    skinned.weights = {{0x3F800000u, 0, 0, 0}, {0x3F000000u, 0x3F000000u, 0, 0}, {0, 0, 0, 0x3F800000u}};
    skinned.triangles = {{0, 1, 2, 1, {0, 0, 0, 1, 1, 1}}};
    m.parts = {plain, skinned};
    zq::ModelSkin skin;
    skin.root = 0;
    skin.joints = {1, 2};
    skin.matrices.resize(2);
    for (zq::Mat4& matrix : skin.matrices)
        for (int i = 0; i < 4; ++i)
            matrix.m[5 * i] = 1.0f;
    skin.matrices[1].m[13] = -2.0f;
    m.skins = {skin};
    zq::ModelClip clip;
    clip.name = "wave";
    clip.value = 2.5f;
    clip.channels = {{1, 0, 0, 3, {0.0f, 0.5f, 0.5f}, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
                     {2, 1, 2, 4, {0.0f, 1.0f, 2.0f}, std::vector<float>(36, 0.25f)},
                     {0, 3, 1, 1, {1.0f}, {7.0f}}};
    m.clips = {clip};
    return m;
}

// One plain part of a grid of triangles under one node, written to about `bytes` bytes; not
// `placed`, the node carries no part, so the grid may be larger than a figure may be.
inline zq::Model largePlainModel(size_t bytes, bool placed = true) {
    zq::Model m;
    m.materials = {{"paint", {}, -1}};
    m.nodes = {{"grid", -1, placed ? 0 : -1, -1, {}, {0, 0, 0, 1}, {1, 1, 1}}};
    zq::ModelPart part;
    part.name = "grid";
    // A square of n x n vertices takes 12 n^2 bytes and 2 (n - 1)^2 triangles of 40 bytes.
    size_t n = 2;
    while (12 * (n + 1) * (n + 1) + 80 * n * n < bytes)
        ++n;
    part.positions.reserve(n * n);
    for (size_t y = 0; y < n; ++y)
        for (size_t x = 0; x < n; ++x)
            part.positions.push_back({float(x), float(y), float((x * 7 + y * 3) % 5)});
    for (uint32_t y = 0; y + 1 < n; ++y)
        for (uint32_t x = 0; x + 1 < n; ++x) {
            const uint32_t i = y * uint32_t(n) + x, j = i + uint32_t(n);
            part.triangles.push_back({i, i + 1, j, 0, {0, 0, 1, 0, 0, 1}});
            part.triangles.push_back({i + 1, j + 1, j, 0, {1, 0, 1, 1, 0, 1}});
        }
    m.parts = {std::move(part)};
    return m;
}

} // namespace mollo::test
