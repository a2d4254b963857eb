/*
 * Draws patch-built figures in software: each patch is sampled on a small grid, the triangles
 * between the samples are rasterised against a depth buffer at twice the final size, and the
 * result is averaged down. Lighting works in view space on linear values, and sRGB encoding comes
 * after the averaging. The contact sheet runs that drawing twice for each entry, from roughly
 * opposite sides, and copies the pictures into a grid of tiles. The buffers belong to one drawing,
 * so nothing carries over between figures.
 */
#include "tests/tools/quellis/ContactSheet.h"

#include "scenes/quellis/patches/PatchMaker.h"
#include "tools/quellis-assets/MeshKit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zq::test {

using namespace assets;

namespace {

// Widens a half float by moving its bits. The exponent bias goes from 15 to 127, hence the 112:
// 0x3C00 has exponent 15, becomes 127 and reads as 1.0. Exponent 0 has no implied leading one, so
// those values are scaled directly.
float floatOfHalf(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    if (exponent == 0)
        return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// Takes the nearest texel without filtering and leaves its fourth channel out. A coordinate of 1
// would land one past the edge, so it is held to the last column or row; an empty picture gives
// plain grey.
Vec3 linearAt(const orv::DecodedImage& picture, float u, float v) {
    if (picture.isEmpty())
        return {0.6f, 0.6f, 0.6f};
    const uint32_t x = std::min(picture.width - 1, uint32_t(std::max(0.0f, u * float(picture.width))));
    const uint32_t y = std::min(picture.height - 1, uint32_t(std::max(0.0f, v * float(picture.height))));
    const uint16_t* p = &picture.pixels[(size_t(y) * picture.width + x) * 4];
    return {floatOfHalf(p[0]), floatOfHalf(p[1]), floatOfHalf(p[2])};
}

float encodeSrgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

struct Vertex {
    Vec3 p;  // in the tile: x, y in pixels, z toward the viewer
    Vec3 n;  // in view space
    float u, v;
};

} // namespace

Canvas drawFigure(const SheetEntry& entry, int size, float azimuth, float elevation) {
    constexpr int kSuper = 2, kGrid = 6;
    const int s = size * kSuper;
    // The view: turn about y, then tip down by the elevation.
    const float ca = std::cos(azimuth), sa = std::sin(azimuth), ce = std::cos(elevation), se = std::sin(elevation);
    auto view = [&](Vec3 p) {
        const Vec3 q{p.x * ca + p.z * sa, p.y, p.z * ca - p.x * sa};
        return Vec3{q.x, q.y * ce - q.z * se, q.y * se + q.z * ce};
    };
    const Figure& f = entry.figure;
    // The bits of i choose low or high on each axis, which visits all eight corners of the
    // figure's box. Their extent after turning frames the figure without sampling its patches
    // first.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        const Vec3 c = view({(i & 1) ? f.highest.x : f.lowest.x, (i & 2) ? f.highest.y : f.lowest.y,
                             (i & 4) ? f.highest.z : f.lowest.z});
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    // The longer side fills 90% of the tile: with s = 200 and an extent of 2, the scale is 90 and
    // the figure spans 180 samples. The small floor avoids dividing by zero for a box without
    // extent.
    const float scale = 0.9f * float(s) / std::max({hi.x - lo.x, hi.y - lo.y, 1e-6f});
    const Vec3 mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0};
    // Rows grow downward, so y is flipped; z is scaled alike and stays larger toward the viewer.
    auto toTile = [&](Vec3 q) {
        return Vec3{float(s) / 2 + (q.x - mid.x) * scale, float(s) / 2 - (q.y - mid.y) * scale, q.z * scale};
    };
    std::vector<float> depth(size_t(s) * s, -1e30f);
    // A red of -1 marks a sample that no triangle has covered; the averaging below tests for it.
    std::vector<Vec3> colour(size_t(s) * s, Vec3{-1, 0, 0});
    // Normals reach the shading in view space, so both lights stay fixed to the viewer however the
    // figure is turned.
    const Vec3 key = normalize({-0.5f, 0.7f, 0.6f}), fill = normalize({0.7f, 0.1f, -0.4f});
    auto shade = [&](const Vertex& v) {
        Vec3 n = normalize(v.n);
        if (n.z < 0) // a back face seen through a gap: light it as its front
            n = n * -1.0f;
        const Vec3 albedo = linearAt(entry.picture, v.u, v.v);
        const float light = 0.18f + 0.85f * std::max(0.0f, dot(n, key)) + 0.35f * std::max(0.0f, dot(n, fill)) +
                            0.12f * (0.5f + 0.5f * n.y);
        const Vec3 h = normalize(key + Vec3{0, 0, 1});
        const float shine = 0.25f * std::pow(std::max(0.0f, dot(n, h)), 40.0f);
        return Vec3{albedo.x * light + shine, albedo.y * light + shine, albedo.z * light + shine};
    };
    auto triangle = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        // Twice the signed area. Dividing by it makes the inside weights positive for either
        // winding, so triangles facing away are drawn too; nearly flat ones are dropped before the
        // division.
        const float area = (b.p.x - a.p.x) * (c.p.y - a.p.y) - (b.p.y - a.p.y) * (c.p.x - a.p.x);
        if (std::abs(area) < 1e-9f)
            return;
        const int x0 = std::max(0, int(std::floor(std::min({a.p.x, b.p.x, c.p.x}))));
        const int x1 = std::min(s - 1, int(std::ceil(std::max({a.p.x, b.p.x, c.p.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.p.y, b.p.y, c.p.y}))));
        const int y1 = std::min(s - 1, int(std::ceil(std::max({a.p.y, b.p.y, c.p.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float wa = ((b.p.x - px) * (c.p.y - py) - (b.p.y - py) * (c.p.x - px)) / area;
                const float wb = ((c.p.x - px) * (a.p.y - py) - (c.p.y - py) * (a.p.x - px)) / area;
                const float wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                const float z = wa * a.p.z + wb * b.p.z + wc * c.p.z;
                const size_t i = size_t(y) * s + x;
                // Nearer samples win and ties keep the first one drawn. Testing before shading
                // spares the lighting for hidden samples.
                if (z <= depth[i])
                    continue;
                depth[i] = z;
                Vertex m{{}, a.n * wa + b.n * wb + c.n * wc, wa * a.u + wb * b.u + wc * c.u, wa * a.v + wb * b.v + wc * c.v};
                colour[i] = shade(m);
            }
    };
    for (const FigurePatch& patch : f.patches) {
        PatchRecord record;
        std::memcpy(record.points.data(), patch.points, sizeof patch.points);
        Vertex grid[kGrid + 1][kGrid + 1];
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                const float u = float(i) / kGrid, v = float(j) / kGrid;
                const PatchSample sample = evaluatePatch(record, u, v);
                // The corners' texture coordinates sit at (0,0), (u=1,0), (1,1), (0,v=1).
                const float tu = (1 - u) * (1 - v) * patch.uv[0] + u * (1 - v) * patch.uv[2] + u * v * patch.uv[4] +
                                 (1 - u) * v * patch.uv[6];
                const float tv = (1 - u) * (1 - v) * patch.uv[1] + u * (1 - v) * patch.uv[3] + u * v * patch.uv[5] +
                                 (1 - u) * v * patch.uv[7];
                grid[j][i] = {toTile(view(sample.position)), view(sample.normal), tu, tv};
            }
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                // Both triangles share the diagonal from (i, j) to (i + 1, j + 1), so a cell has
                // no gap; a patch gives 36 cells and 72 triangles.
                triangle(grid[j][i], grid[j][i + 1], grid[j + 1][i + 1]);
                triangle(grid[j][i], grid[j + 1][i + 1], grid[j + 1][i]);
            }
    }
    Canvas out(size, size, assets::rgb(0x1E2128));
    out.paint([&](float x, float y, Colour under) {
        Vec3 sum{};
        int covered = 0;
        for (int dy = 0; dy < kSuper; ++dy)
            for (int dx = 0; dx < kSuper; ++dx) {
                const Vec3 c = colour[size_t(int(y) * kSuper + dy) * s + int(x) * kSuper + dx];
                if (c.x < 0)
                    continue;
                sum = sum + c;
                ++covered;
            }
        if (covered == 0)
            return under;
        // The sum is divided by the covered samples alone, and coverage then sets the blend: with
        // one of four covered, the figure's colour counts for a quarter over the background.
        const float k = float(covered) / (kSuper * kSuper);
        const Colour c{encodeSrgb(sum.x / covered), encodeSrgb(sum.y / covered), encodeSrgb(sum.z / covered), 1};
        return assets::mix(under, c, k);
    });
    return out;
}

Canvas contactSheet(const std::vector<SheetEntry>& entries, int tile, int columns) {
    // Rounded up to whole rows: 5 entries make 10 views, which need 3 rows at 4 columns. An even
    // number of columns keeps an entry's two views side by side.
    const int views = int(entries.size()) * 2, rows = (views + columns - 1) / columns;
    Canvas sheet(columns * tile, rows * tile, assets::rgb(0x15171C));
    for (int k = 0; k < views; ++k) {
        const bool back = k % 2 == 1;
        const Canvas one = drawFigure(entries[size_t(k / 2)], tile - 4, back ? 3.5f : 0.6f, back ? 0.55f : 0.3f);
        // The picture is 4 pixels smaller than its tile, leaving a margin of 2 on each side. With
        // tile 100 and 4 columns, view 5 starts at (102, 102).
        const int ox = (k % columns) * tile + 2, oy = (k / columns) * tile + 2;
        sheet.paint([&](float x, float y, Colour under) {
            const int ix = int(x) - ox, iy = int(y) - oy;
            if (ix < 0 || iy < 0 || ix >= one.width() || iy >= one.height())
                return under;
            return one.at(ix, iy);
        });
    }
    return sheet;
}

} // namespace zq::test
