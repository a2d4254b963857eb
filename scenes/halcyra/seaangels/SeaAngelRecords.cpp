#include "scenes/halcyra/seaangels/SeaAngelRecords.h"

#include "scenes/halcyra/shared/DriftingCells.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// Each angel's depth slot, and its column across the picture: two permutations of 0 to 31.
constexpr int kOrder[kSeaAngels] = {31, 15, 8,  23, 16, 3, 9, 18, 13, 26, 21, 27, 28, 1,  20, 6,
                                    12, 29, 19, 24, 4,  7, 2, 22, 11, 10, 5,  30, 17, 25, 0,  14};
constexpr int kColumns[kSeaAngels] = {30, 21, 10, 31, 19, 26, 7, 12, 13, 3,  28, 25, 1,  24, 29, 5,
                                      20, 8,  23, 11, 18, 27, 17, 0, 6,  2,  14, 4,  16, 22, 9,  15};

constexpr float kDepthGrowth = 0.0756365061f;
constexpr uint32_t kGolden = 0x9E3779B9u;

float slotO(int angel) {
    return float(kOrder[angel]) + 0.15f;
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

uint32_t pack(uint32_t low, uint32_t high) {
    return low | high << 16;
}

uint32_t snorm16(float v) {
    return uint32_t(int32_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))) & 0xFFFFu;
}

uint32_t unorm16(float v) {
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
}

} // namespace

double seaAngelCellSize(int angel) {
    const float far = std::exp(kDepthGrowth * (slotO(angel) + 0.7f));
    return 2.0 * (double(0.15525f) + 0.5 * double(0.8f * far) / double(1.6f));
}

double seaAngelJitter(int angel) {
    const float near = std::exp(kDepthGrowth * slotO(angel));
    return double(0.8f * near) * 0.8 / double(1.6f);
}

uint32_t seaAngelKey(int angel) {
    return lowbias32(lowbias32(uint32_t(angel) + kGolden));
}

uint32_t seaAngelKey(int angel, uint32_t cell) {
    return lowbias32(lowbias32(uint32_t(angel) + kGolden) ^ cell);
}

SeaAngel seaAngelRecord(int angel, double travel, double clock, double wingPhase, float aspect, float fade) {
    const double S = seaAngelCellSize(angel);
    const uint32_t cell = driftCell(travel, S);
    const uint32_t key = seaAngelKey(angel, cell);
    auto H = [key](uint32_t salt) { return hash01(key ^ salt); };
    SeaAngel a{};
    const float depth = 0.8f * std::exp(kDepthGrowth * (slotO(angel) + 0.7f * H(0xC657CB56u)));
    a.depth = depth;
    a.size = (0.85f + 0.29999995f * H(0x2983B101u)) * 0.06f;

    const float ac = std::isfinite(aspect) ? std::clamp(aspect, 0.25f, 8.0f) : 1.0f;
    const float base =
        depth * ac * 0.96f * ((float(kColumns[angel]) + 0.5f + 1.6f * (H(0xEFDB7C57u) - 0.5f)) / 32.0f - 0.5f) / 1.6f;
    a.x = base + 0.8f * a.size * slowSine(9.0 + std::floor(6.0f * H(0x53076202u)), clock, H(0xB63347ADu));
    a.y = float(travel - S * double(cell) - 0.5 * S);

    // Three body angles: fixed offsets and slow sines, a whole number of cycles per 600 s.
    const float a1 = 0.3f * (H(0x195F2D58u) - 0.5f) +
                     0.1f * slowSine(10.0 + std::floor(5.0f * H(0x7C8B1303u)), clock, H(0xDFB6F8AEu));
    const float a2 = 0.4f * (H(0x42E2DE59u) - 0.5f) +
                     0.12f * slowSine(8.0 + std::floor(6.0f * H(0xA60EC404u)), clock, H(0x093AA9AFu));
    const float a3 = 1.2f * (H(0x32BE5AB0u) - 0.5f) + (H(0xCF927505u) < 0.5f ? 0.0f : 3.1415927f) +
                     0.3f * slowSine(6.0 + std::floor(5.0f * H(0x6C668F5Au)), clock, H(0xF9162606u));
    const float c1 = std::cos(a1), s1 = std::sin(a1);
    const float c2 = std::cos(a2), s2 = std::sin(a2);
    const float c3 = std::cos(a3), s3 = std::sin(a3);
    const float P[3] = {-s1 * c2, c1 * c2, s2};
    const float Q[3] = {c1 * s3 - s1 * s2 * c3, s1 * s3 + c1 * s2 * c3, -c2 * c3};
    std::copy(P, P + 3, a.firstAxis);
    std::copy(Q, Q + 3, a.secondAxis);

    // Toward the eye, square to the body's axis.
    const float len = std::sqrt(a.x * a.x + a.y * a.y + depth * depth);
    const float v[3] = {-a.x / len, -a.y / len, -depth / len};
    const float along = v[0] * P[0] + v[1] * P[1] + v[2] * P[2];
    const float w[3] = {v[0] - along * P[0], v[1] - along * P[1], v[2] - along * P[2]};
    const float norm = std::sqrt(std::max(1e-12f, w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    for (int k = 0; k < 3; ++k)
        a.facing[k] = w[k] / norm;

    const float ph = 6.2831855f * float(wingPhase);
    a.flap = 0.08f + 0.62f * std::sin(ph);
    a.swing[0] = 0.42f * std::cos(ph);
    a.swing[1] = -0.24f * std::cos(ph);

    a.screenPlace[0] = 1.6f * a.x / depth;
    a.screenPlace[1] = 1.6f * a.y / depth;
    const float r = std::hypot(a.screenPlace[0], a.screenPlace[1]) / 1.6f;
    a.screenRadius = sphereScreenRadius(r, a.size * 1.5f * 1.02f / len);
    a.spare = H(0x95EA405Bu);
    a.fade = fade * std::exp(-0.11f * (depth - 0.8f));
    return a;
}

SeaAngelLook seaAngelLook(const SeaAngel& a) {
    // How far the wings turn across the eye: their span, square to the body's axis and front, seen
    // along the side the eye sees.
    float side[3], span[3];
    cross(a.firstAxis, a.facing, side);
    cross(a.firstAxis, a.secondAxis, span);
    const float across = std::max(std::abs(span[0] * side[0] + span[1] * side[1] + span[2] * side[2]), 0.3f);
    return {{pack(snorm16(a.firstAxis[0]), snorm16(a.firstAxis[2])), pack(snorm16(a.flap), snorm16(a.swing[0])),
             pack(unorm16(across), unorm16(a.spare)), pack(unorm16(a.fade), unorm16(a.size / 0.1f))}};
}

} // namespace zq
