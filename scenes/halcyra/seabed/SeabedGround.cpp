#include "scenes/halcyra/seabed/SeabedGround.h"

// The ground in single precision, built with contraction off. Where a sum has a product in it,
// the product's last multiplication is fused with the addition (std::fma); where a sum has two
// products, the first is rounded and the second fused into it. The bake shader follows the same
// lines, in the same order, so the processor and the picture agree on the ground.

#include <algorithm>
#include <cmath>

namespace zq {

const std::array<std::uint8_t, 256> seabedPermutation = {
    66,  29,  218, 253, 182, 76,  198, 242, 51,  94,  5,   136, 153, 57,  237, 70,  244, 117, 6,   114, 195, 150,
    105, 123, 56,  179, 143, 84,  141, 99,  200, 102, 77,  163, 188, 225, 43,  47,  90,  68,  58,  247, 34,  108,
    103, 175, 172, 30,  235, 252, 168, 4,   241, 25,  31,  19,  152, 224, 78,  176, 112, 27,  106, 82,  212, 238,
    137, 139, 138, 73,  183, 184, 209, 48,  1,   119, 125, 185, 49,  36,  81,  59,  132, 165, 83,  192, 88,  107,
    40,  131, 11,  133, 63,  52,  154, 28,  245, 75,  64,  178, 161, 18,  166, 215, 233, 122, 167, 120, 91,  250,
    142, 213, 89,  17,  164, 206, 71,  97,  230, 15,  158, 128, 3,   232, 193, 87,  251, 53,  203, 151, 86,  159,
    16,  199, 80,  113, 208, 148, 129, 7,   115, 246, 95,  69,  116, 186, 134, 85,  180, 155, 156, 93,  196, 160,
    226, 130, 54,  255, 243, 98,  9,   50,  74,  229, 146, 2,   191, 187, 162, 207, 194, 149, 248, 37,  236, 189,
    13,  45,  23,  144, 44,  197, 219, 79,  62,  26,  65,  190, 202, 210, 111, 72,  8,   214, 10,  39,  35,  22,
    216, 157, 240, 147, 177, 173, 42,  174, 38,  228, 61,  46,  33,  170, 171, 55,  110, 14,  220, 0,   67,  140,
    96,  181, 12,  124, 222, 100, 249, 104, 205, 92,  217, 231, 221, 20,  127, 21,  24,  126, 118, 121, 41,  201,
    60,  234, 169, 211, 227, 109, 32,  101, 204, 239, 135, 223, 145, 254,
};

namespace {

// The table read with any index, negative ones included: the index wraps to 0..255 the way a
// floor modulo does (-1 reads the last entry), which two's complement gives by masking.
std::int64_t perm(std::int64_t index) {
    return seabedPermutation[static_cast<std::size_t>(index & 255)];
}

constexpr float kGradientX[8] = {1.0f, -1.0f, 0.0f, 0.0f, 0.7071f, -0.7071f, 0.7071f, -0.7071f};
constexpr float kGradientY[8] = {0.0f, 0.0f, 1.0f, -1.0f, 0.7071f, 0.7071f, -0.7071f, -0.7071f};

// A corner's gradient (by its table entry) dotted with the offset from that corner.
float corner(std::int64_t entry, float dx, float dy) {
    const std::int64_t g = entry & 7;
    return std::fma(kGradientY[g], dy, kGradientX[g] * dx);
}

// 6d^5 - 15d^4 + 10d^3, in the nested form.
float fade(float d) {
    const float inner = std::fma(d, std::fma(6.0f, d, -15.0f), 10.0f);
    return d * d * d * inner;
}

float smooth(float s) {
    return s * s * std::fma(-2.0f, s, 3.0f);
}

float clamp01(float s) {
    return std::clamp(s, 0.0f, 1.0f);
}

// Octave k samples at lambda_k * (u, v) + offset_k with weight 0.5^(k+1); the lambdas are powers
// of 2.03 and the offsets multiples of (17.1, -9.3), all as single-precision constants.
constexpr float kLacunarity[4] = {1.0f, 2.03f, 4.1208997f, 8.365426f};
constexpr float kOffsetU[4] = {0.0f, 17.1f, 34.2f, 51.300003f};
constexpr float kOffsetV[4] = {0.0f, -9.3f, -18.6f, -27.900002f};
constexpr float kWeight[4] = {0.5f, 0.25f, 0.125f, 0.0625f};

} // namespace

float seabedNoise(float x, float y) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const std::int64_t i = static_cast<std::int64_t>(fx) & 255;
    const std::int64_t j = static_cast<std::int64_t>(fy);
    const float dx = x - fx;
    const float dy = y - fy;
    const std::int64_t A = perm(i) + j;
    const std::int64_t B = perm(i + 1) + j;
    const float c00 = corner(perm(A), dx, dy);
    const float c10 = corner(perm(B), dx - 1.0f, dy);
    const float c01 = corner(perm(A + 1), dx, dy - 1.0f);
    const float c11 = corner(perm(B + 1), dx - 1.0f, dy - 1.0f);
    const float u = fade(dx);
    const float v = fade(dy);
    const float a = std::fma(u, c10 - c00, c00);
    const float b = std::fma(u, c11 - c01, c01);
    return 1.4f * std::fma(v, b - a, a);
}

float seabedFbm(float u, float v, int octaves) {
    float sum = 0.0f;
    for (int k = 0; k < octaves && k < 4; ++k) {
        const float n = seabedNoise(std::fma(kLacunarity[k], u, kOffsetU[k]), std::fma(kLacunarity[k], v, kOffsetV[k]));
        sum = std::fma(kWeight[k], n, sum);
    }
    return sum;
}

float seabedBoulders(float x, float z, bool sandy) {
    const std::int64_t cellX = static_cast<std::int64_t>(std::floor(x / 3.2f));
    const std::int64_t cellZ = static_cast<std::int64_t>(std::floor(z / 3.2f));
    float highest = 0.0f;
    for (std::int64_t cx = cellX - 1; cx <= cellX + 1; ++cx) {
        for (std::int64_t cz = cellZ - 1; cz <= cellZ + 1; ++cz) {
            const auto hash = [cx, cz](std::int64_t a, std::int64_t b) {
                return static_cast<float>(perm(perm(7 * cx + 7 + a) + 13 * cz + b)) / 255.0f;
            };
            if (hash(24, 1) > 0.26f)
                continue;
            const bool sand = sandy && hash(117, 4) < 0.4f;
            float radius = std::fma(1.15f, hash(-108, 5), 0.45f);
            if (sand)
                radius = radius * 1.3f;
            const float centreX = std::fma(0.7f, hash(55, 2), static_cast<float>(cx) + 0.15f) * 3.2f;
            const float centreZ = std::fma(0.7f, hash(86, 3), static_cast<float>(cz) + 0.15f) * 3.2f;
            const float ox = x - centreX;
            const float oz = z - centreZ;
            const float q = std::fma(oz, oz, ox * ox) / (radius * radius);
            if (q < 1.0f) {
                const float bumps = seabedNoise(std::fma(1.7f, x, static_cast<float>(cx)), std::fma(1.7f, z, static_cast<float>(cz)));
                const float height = std::fma(0.18f, bumps, 1.0f) * std::sqrt(1.0f - q) * radius * (sand ? 0.55f : 0.8f);
                highest = std::max(highest, height);
            }
        }
    }
    return highest;
}

SeabedSample seabedGround(float x, float z) {
    // The position warped by slow noise, so that large shapes do not line up with the axes.
    const float g = std::fma(9.0f, seabedFbm(std::fma(0.013f, x, 5.2f), std::fma(0.013f, z, 1.3f), 3), x);
    const float h = std::fma(9.0f, seabedFbm(std::fma(0.013f, x, -3.1f), std::fma(0.013f, z, 7.7f), 3), z);
    const float V = seabedFbm(0.01f * g, 0.01f * h, 4);
    const float t = smooth(clamp01((seabedFbm(std::fma(0.016f, x, 11.0f), std::fma(0.016f, z, -4.0f), 2) + 0.12f) / 0.42000002f));
    // Ridges.
    const float a = seabedNoise(0.032f * g, 0.032f * h);
    const float b = seabedNoise(std::fma(0.11f, g, 3.3f), std::fma(0.11f, h, -8.1f));
    const float P = 1.0f - std::fabs(a);
    const float O = 1.0f - std::fabs(b);
    // Trenches along the zero line of r, where the mask is up.
    const float r = seabedNoise(std::fma(0.015f, g, 40.0f), std::fma(0.015f, h, -17.0f));
    const float mask = smooth(clamp01(2.0f * (seabedFbm(std::fma(0.012f, x, -21.0f), std::fma(0.012f, z, 3.0f), 2) + 0.3f)));
    const float rt = r / 0.075f;
    const float trench = -14.0f * std::exp(-(rt * rt)) * mask;
    const float rs = r / 0.12f;
    const bool sandy = t < 0.2f && mask * std::exp(-(rs * rs)) < 0.2f;
    const float W = seabedFbm(0.3f * x, 0.3f * z, 3);
    const float I = seabedBoulders(x, z, sandy);
    // Base height.
    const float P3 = P * P * P;
    const float O3 = O * O * O;
    const float ridges = std::fma(2.6f * O3, P, 13.0f * P3);
    float Q = 7.0f * V;
    Q = std::fma(t, ridges, Q);
    Q = Q + trench;
    Q = std::fma(0.9f * std::fma(0.75f, t, 0.25f), W, Q);
    // Terraces of 1.7 in rock: flat treads, each rising over the last 30% of its step.
    const float c = Q / 1.7f;
    const float cf = std::floor(c);
    const float f = c - cf;
    const float e = smooth(clamp01((f - 0.7f) / 0.3f));
    const float step = std::fma(cf + e, 1.7f, -Q) * 0.6f;
    const float K = std::fma(t, step, Q) + I;
    // Ripples in sand, their direction wandering; they fade on boulders and in trenches.
    const float angle = std::fma(0.8f, seabedFbm(0.02f * x, 0.02f * z, 2), 0.6f);
    const float along = std::fma(z, std::sin(angle), x * std::cos(angle));
    const float phase = std::fma(3.0f, seabedFbm(0.08f * x, 0.08f * z, 2), 3.2f * along);
    const float amplitude = (1.0f - t) * (1.0f - std::min(3.0f * I, 1.0f)) * smooth(clamp01((6.0f - std::fabs(trench)) / 5.0f));
    const float height = std::fma(0.13f * amplitude, std::sin(phase), K) * 1.4f;
    return {height, t};
}

} // namespace zq
