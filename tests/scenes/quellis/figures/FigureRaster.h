#pragma once
// The figure tests' processor side: patches evaluated with the patch maker's own evaluation,
// projected and rasterised into a coverage mask at the pixel centres as the engine's passes place
// them (x from the left, rows from the top, clip space's y up), how two masks overlap, and the holes
// of a mask. Test thread only.

#include "scenes/quellis/figures/FigureRecords.h"
#include "scenes/quellis/patches/PatchMaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zq::test {

struct PlacedPatch {
    const FigurePatchRecord* record = nullptr;
    Mat4 toClip; // the model's space to clip space
};

inline PatchRecord patchOf(const FigurePatchRecord& record) {
    PatchRecord patch;
    std::memcpy(patch.points.data(), record.points, sizeof record.points);
    std::memcpy(patch.uv.data(), record.uv, sizeof record.uv);
    return patch;
}

inline std::array<float, 4> clipOf(const Mat4& m, Vec3 p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
    return out;
}

// Marks the pixel centres inside the triangle (either winding) in a width x height mask.
inline void coverTriangle(std::vector<uint8_t>& mask, uint32_t width, uint32_t height, const float (&x)[3],
                          const float (&y)[3]) {
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0.0f || !std::isfinite(area))
        return;
    const int left = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
    const int right = std::min(int(width) - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
    const int top = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
    const int bottom = std::min(int(height) - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
    for (int py = top; py <= bottom; ++py)
        for (int px = left; px <= right; ++px) {
            const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                const int n = (k + 1) % 3;
                const float edge = (x[n] - x[k]) * (cy - y[k]) - (cx - x[k]) * (y[n] - y[k]);
                inside = area > 0.0f ? edge >= 0.0f : edge <= 0.0f;
            }
            if (inside)
                mask[size_t(py) * width + size_t(px)] = 1;
        }
}

// The pixels the patches cover, each cut into `cuts` x `cuts` squares of two triangles.
inline std::vector<uint8_t> coverOfPatches(const std::vector<PlacedPatch>& patches, uint32_t width, uint32_t height,
                                           int cuts) {
    std::vector<uint8_t> mask(size_t{width} * height);
    std::vector<std::array<float, 2>> grid(size_t(cuts + 1) * (cuts + 1));
    for (const PlacedPatch& placed : patches) {
        const PatchRecord patch = patchOf(*placed.record);
        for (int j = 0; j <= cuts; ++j)
            for (int i = 0; i <= cuts; ++i) {
                const PatchSample s = evaluatePatch(patch, float(i) / cuts, float(j) / cuts);
                const std::array<float, 4> c = clipOf(placed.toClip, s.position);
                grid[size_t(j) * (cuts + 1) + i] = {(c[0] / c[3] + 1.0f) * 0.5f * float(width),
                                                    (1.0f - c[1] / c[3]) * 0.5f * float(height)};
            }
        for (int j = 0; j < cuts; ++j)
            for (int i = 0; i < cuts; ++i) {
                const auto& a = grid[size_t(j) * (cuts + 1) + i];
                const auto& b = grid[size_t(j) * (cuts + 1) + i + 1];
                const auto& c = grid[size_t(j + 1) * (cuts + 1) + i + 1];
                const auto& d = grid[size_t(j + 1) * (cuts + 1) + i];
                coverTriangle(mask, width, height, {a[0], b[0], c[0]}, {a[1], b[1], c[1]});
                coverTriangle(mask, width, height, {a[0], c[0], d[0]}, {a[1], c[1], d[1]});
            }
    }
    return mask;
}

struct Overlap {
    size_t common = 0; // covered in both
    size_t united = 0; // covered in either
    double ratio() const { return united == 0 ? 1.0 : double(common) / double(united); }
};

inline Overlap overlapOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Overlap o;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        o.common += a[i] && b[i];
        o.united += a[i] || b[i];
    }
    return o;
}

// The pixels that are not solid and cannot be reached from the picture's border through pixels that
// are not solid either: holes in what is drawn.
inline size_t enclosedOpenPixels(const std::vector<uint8_t>& solid, uint32_t width, uint32_t height) {
    std::vector<uint8_t> reached(solid.size());
    std::vector<size_t> todo;
    const auto visit = [&](size_t at) {
        if (!solid[at] && !reached[at]) {
            reached[at] = 1;
            todo.push_back(at);
        }
    };
    for (uint32_t x = 0; x < width; ++x) {
        visit(x);
        visit(size_t(height - 1) * width + x);
    }
    for (uint32_t y = 0; y < height; ++y) {
        visit(size_t(y) * width);
        visit(size_t(y) * width + width - 1);
    }
    while (!todo.empty()) {
        const size_t at = todo.back();
        todo.pop_back();
        const size_t x = at % width, y = at / width;
        if (x > 0)
            visit(at - 1);
        if (x + 1 < width)
            visit(at + 1);
        if (y > 0)
            visit(at - width);
        if (y + 1 < height)
            visit(at + width);
    }
    size_t enclosed = 0;
    for (size_t i = 0; i < solid.size(); ++i)
        enclosed += !solid[i] && !reached[i];
    return enclosed;
}

} // namespace zq::test
