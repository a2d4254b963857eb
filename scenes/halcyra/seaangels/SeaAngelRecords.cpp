#include "scenes/halcyra/seaangels/SeaAngelRecords.h"

#include "scenes/framework/FullTurn.h"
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

// v within [0, 1] as a whole number of `bits` bits.
uint32_t unorm(float v, int bits) {
    const float top = float((1u << bits) - 1u);
    return uint32_t(std::lround((std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f) * top));
}

// v within [-1, 1] as a signed whole number of `bits` bits, two's complement.
uint32_t snorm(float v, int bits) {
    const float top = float((1u << (bits - 1)) - 1u);
    const int32_t n = int32_t(std::lround((std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f) * top));
    return uint32_t(n) & ((1u << bits) - 1u);
}

// The wings' beat in turns, [0, 1), from their lift and sweep.
double beatTurns(const SeaAngel& a) {
    const double turns = std::atan2((double(a.flap) - 0.08) / 0.62, double(a.swing[0]) / 0.42) / kTwoPi;
    return turns - std::floor(turns);
}

// How far the wings turn across the eye: their span, square to the body's axis and front, seen
// along the side the eye sees.
float wingsAcross(const SeaAngel& a) {
    float side[3], span[3];
    cross(a.firstAxis, a.facing, side);
    cross(a.firstAxis, a.secondAxis, span);
    return std::max(std::abs(span[0] * side[0] + span[1] * side[1] + span[2] * side[2]), 0.3f);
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

    const float ph = kTwoPiF * float(wingPhase);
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

SeaAngelLook seaAngelLook(const SeaAngel& a, float width, float height) {
    const float longer = std::max({width, height, 1.0f});
    const float x = 0.5f * width + height * a.screenPlace[0];
    const float y = 0.5f * height - height * a.screenPlace[1];
    const uint32_t beat = uint32_t(std::lround(beatTurns(a) * 65536.0)) & 0xFFFFu;
    return {{unorm((x / longer + 1.0f) / 3.0f, 16) | unorm((y / longer + 1.0f) / 3.0f, 16) << 16,
             snorm(a.firstAxis[0], 12) | snorm(a.firstAxis[2], 12) << 12 | unorm(a.fade, 8) << 24,
             beat | unorm((wingsAcross(a) - 0.3f) / 0.7f, 16) << 16,
             unorm(a.depth / (1.6f * a.size) / 128.0f, 16) | unorm(a.spare, 16) << 16}};
}

bool seaAngelBox(const SeaAngel& a, float pixel, float box[4]) {
    // The shape in the angel's own units of size, on the plane through its centre square to
    // `facing`: x across (`firstAxis` x `facing`), y along the axis. The body with its smooth neck
    // and swaying tail stays within 0.4 of the axis and from -1.16 to 0.83 along it; each wing is a
    // paddle from (0.1, 0.42) to its tip, at most 0.24 thick. A little more on every side.
    const double across = wingsAcross(a);
    const double tipX = across * (0.3 + 0.55 * std::cos(double(a.flap)) + 0.3 * double(a.swing[0]));
    const double tipY = 0.62 * std::sin(double(a.flap)) + 0.4 * double(a.swing[1]);
    const double len = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.depth) * a.depth);
    // A pixel in the angel's units: edges fade out over half of it.
    const double margin = double(pixel) * len / (1.6 * double(a.size));
    const double half = std::max(0.42, 0.36 + std::max(tipX, 0.0)) + margin;
    const double low = std::min(-1.18, 0.16 + std::min(tipY, 0.0)) - margin;
    const double high = std::max(0.85, 0.68 + std::max(tipY, 0.0)) + margin;
    float side[3];
    cross(a.firstAxis, a.facing, side);
    double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
    for (double u : {-half, half})
        for (double v : {low, high}) {
            double at[3];
            const float centre[3] = {a.x, a.y, a.depth};
            for (int k = 0; k < 3; ++k)
                at[k] = double(centre[k]) + double(a.size) * (u * side[k] + v * a.firstAxis[k]);
            if (!(at[2] > 1e-3 * double(a.depth)))
                return false;
            const double sx = 1.6 * at[0] / at[2], sy = 1.6 * at[1] / at[2];
            left = std::min(left, sx);
            right = std::max(right, sx);
            bottom = std::min(bottom, sy);
            top = std::max(top, sy);
        }
    box[0] = float(left);
    box[1] = float(bottom);
    box[2] = float(right);
    box[3] = float(top);
    return std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]);
}

} // namespace zq
