#include "scenes/halcyra/combjellies/CombJellyRecords.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/halcyra/shared/DriftingCells.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// Each slot's place in depth, and its column across the picture.
constexpr int kOrder[kCombSlots] = {5, 1, 9, 3, 7, 0, 11, 4, 8, 2, 10, 6};
constexpr int kColumn[kCombSlots] = {3, 8, 0, 10, 5, 1, 7, 11, 4, 9, 2, 6};


// The depth of a slot's nearest jelly at v = q, its farthest at q + 0.7.
float depthAt(float v) {
    return 3.2f * std::exp(0.10289537f * v);
}

float slotQ(int slot) {
    return float(kOrder[slot]) + 0.15f;
}

// The unit quaternion of the turn whose matrix has the columns a, b, c (a turn, not a mirror).
std::array<float, 4> quaternionOf(const double a[3], const double b[3], const double c[3]) {
    // m[row][column]
    const double m[3][3] = {{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double q[4]; // x, y, z, w
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q[3] = 0.25 * s;
        q[0] = (m[2][1] - m[1][2]) / s;
        q[1] = (m[0][2] - m[2][0]) / s;
        q[2] = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        q[3] = (m[2][1] - m[1][2]) / s;
        q[0] = 0.25 * s;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        q[3] = (m[0][2] - m[2][0]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = 0.25 * s;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        q[3] = (m[1][0] - m[0][1]) / s;
        q[0] = (m[0][2] + m[2][0]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = 0.25 * s;
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {float(q[0] / n), float(q[1] / n), float(q[2] / n), float(q[3] / n)};
}

// v within [-1, 1] as the bits of a signed 16-bit number.
uint32_t signedSixteen(float v) {
    return uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
}

// v within [0, 1] in n bits.
uint32_t unsignedBits(float v, int n) {
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * float((1u << n) - 1u)));
}

// A quaternion's values but its largest lie within [-1/sqrt(2), 1/sqrt(2)]; each is held in 15 bits.
constexpr double kSmallHalf = 0.70710678118654752;

uint32_t fifteenBits(double v) {
    return uint32_t(std::lround(std::clamp(0.5 * (v / kSmallHalf + 1.0), 0.0, 1.0) * 32767.0));
}

float fromFifteenBits(uint32_t bits) {
    return float(bits & 0x7FFFu) * float(2.0 * kSmallHalf / 32767.0) - float(kSmallHalf);
}

// The body whose axis is U and which is turned about it so that V lies across it: the turn takes
// its own axes onto V, U and -W with W = U x V (so that it turns and does not mirror).
bool bodyOf(const float U[3], const float V[3], const float place[2], float depth, float minor, float major,
            float variety, float fade, float reach, CombBody& body) {
    body = {};
    if (!(std::abs(place[0]) <= reach && std::abs(place[1]) <= reach && depth > 0.0f))
        return false;
    const double u[3] = {U[0], U[1], U[2]};
    const double v[3] = {V[0], V[1], V[2]};
    const double w[3] = {-(u[1] * v[2] - u[2] * v[1]), -(u[2] * v[0] - u[0] * v[2]), -(u[0] * v[1] - u[1] * v[0])};
    const std::array<float, 4> q = quaternionOf(v, u, w);
    int largest = 0;
    for (int k = 1; k < 4; ++k)
        if (std::abs(q[k]) > std::abs(q[largest]))
            largest = k;
    // q and -q make the same turn: the one whose largest value is positive.
    const double sign = q[largest] < 0.0f ? -1.0 : 1.0;
    uint32_t kept[3];
    for (int k = 0, n = 0; k < 4; ++k)
        if (k != largest)
            kept[n++] = fifteenBits(sign * q[k]);
    body.words[0] = signedSixteen(place[0] / reach) | signedSixteen(place[1] / reach) << 16;
    body.words[1] = kept[0] | kept[1] << 15 | uint32_t(largest) << 30;
    body.words[2] = kept[2] | unsignedBits(major / depth / kCombBodySpan, 17) << 15;
    body.words[3] = unsignedBits(variety, 11) | unsignedBits(fade, 11) << 11 |
                    unsignedBits(2.0f * (major > 0.0f ? minor / major : 0.0f) - 1.0f, 10) << 22;
    return true;
}

} // namespace

CombPasser combPasser(int32_t id) {
    const uint32_t a = lowbias32(uint32_t(id) ^ 0x529FBFA8u);
    auto h = [a](uint32_t salt) { return hash01(a ^ salt); };
    CombPasser p;
    const bool lobed = h(0x0250CFB5u) < 0.6f;
    p.kind = lobed ? 1.0f : 2.0f;
    p.direction = h(0x657CB560u) < 0.5f ? -1.0f : 1.0f;
    p.height = 0.02f + 0.28f * h(0xC8A89B0Bu);
    p.depth = 16.0f + 6.0f * h(0xB8841762u);
    const float g = h(0x2BD480B6u);
    p.bodySize = p.depth * ((lobed ? 0.3f : 0.34f) + 0.08f * g) / 1.6f;
    p.glide = (0.9f + 0.2f * h(0x8F006661u)) * (lobed ? 0.085f : 0.075f);
    p.phase = h(0xF22C4C0Cu);
    p.cost = 0.6f + 0.8f * h(0x555831B7u);
    p.radius = (lobed ? 0.75f : 0.58f) * p.bodySize + 0.1f;
    return p;
}

float combPasserSpan(const CombPasser& p, float aspect) {
    return (p.depth * 0.5f * aspect + p.radius * std::sqrt(0.25f * aspect * aspect + 1.6f * 1.6f)) / 1.6f;
}

double combCellLength(int slot) {
    return 2.0 * (double(0.7f) + 0.5 * double(depthAt(slotQ(slot) + 0.7f)) / double(1.6f));
}

double combJitterSpan(int slot) {
    return 0.8 * double(depthAt(slotQ(slot))) / double(1.6f);
}

uint32_t combSlotKey(int slot, uint32_t cell) {
    uint32_t x = 0x9E3779B9u + uint32_t(slot);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= cell;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

CombJelly combSlotRecord(int32_t slot, double position, double clock, float aspect, float visibility) {
    const double length = combCellLength(slot);
    const uint32_t cell = driftCell(position, length);
    const uint32_t key = combSlotKey(slot, cell);
    auto H = [key](uint32_t salt) { return hash01(key ^ salt); };
    CombJelly j{};
    const float s = depthAt(slotQ(slot) + 0.7f * H(0xC657CB56u));
    j.depth = s;
    j.majorRadius = 0.5f * (0.85f + 0.26999998f * H(0x2983B101u));
    j.minorRadius = (0.66f + 0.14f * H(0x8CAF96ACu)) * j.majorRadius;

    const float ac = std::isfinite(aspect) ? std::clamp(aspect, 0.25f, 8.0f) : 1.0f;
    const float base = ((float(kColumn[slot]) + 0.5f + 1.6f * (H(0xEFDB7C57u) - 0.5f)) / 12.0f - 0.5f) * 0.94f * ac *
                       s / 1.6f;
    j.x = base + 0.1f * slowSine(9.0 + std::floor(6.0f * H(0x53076202u)), clock, H(0xB63347ADu));
    j.y = float(position - length * double(cell) - 0.5 * length);

    // Tilt, lean and spin: fixed offsets and slow turns, a whole number of cycles per 600 s.
    const float alpha = 0.5f * (H(0x195F2D58u) - 0.5f) +
                        0.16f * slowSine(10.0 + std::floor(5.0f * H(0x7C8B1303u)), clock, H(0xDFB6F8AEu));
    const float beta = 0.5f * (H(0x42E2DE59u) - 0.5f) +
                       0.28f * slowSine(8.0 + std::floor(6.0f * H(0xA60EC404u)), clock, H(0x093AA9AFu));
    const float turns = 4.0f + std::floor(3.0f * H(0x6C668F5Au));
    const float spin = H(0xCF927505u) >= 0.5f ? turns : -turns;
    const float gamma = float(6.28318530717958 * double(spin) * clock / 600.0) + kTwoPiF * H(0x32BE5AB0u);
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    const float cb = std::cos(beta), sb = std::sin(beta);
    const float cg = std::cos(gamma), sg = std::sin(gamma);
    const float u[3] = {-sa * cb, ca * cb, sb};
    const float v[3] = {cg * ca - sg * sa * sb, cg * sa + sg * ca * sb, -sg * cb};
    const float w[3] = {-cg * sa * sb - sg * ca, cg * ca * sb - sg * sa, -cg * cb};
    std::copy(u, u + 3, j.axis);
    std::copy(v, v + 3, j.crossA);
    std::copy(w, w + 3, j.crossB);

    j.screenPlace[0] = 1.6f * j.x / s;
    j.screenPlace[1] = 1.6f * j.y / s;
    const float r = std::hypot(j.screenPlace[0], j.screenPlace[1]) / 1.6f;
    const float len = std::sqrt(j.x * j.x + j.y * j.y + s * s);
    j.screenRadius = sphereScreenRadius(r, 1.02f * j.majorRadius / len);
    j.variety = H(0x95EA405Bu);
    j.fade = std::exp(-0.1f * (s - 3.2f)) * visibility;
    return j;
}

CombLobe combLobe(const CombPasser& p, int32_t lobe, float t) {
    const uint32_t a = lowbias32(uint32_t(std::trunc(4096.0f * p.phase)) + 0x9E3779B9u);
    const uint32_t key = lowbias32(a ^ uint32_t(lobe));
    auto G = [key](uint32_t salt) { return hash01(key ^ salt); };
    const float S = p.bodySize;
    const float rho = std::sqrt(G(0x632BE5ABu));
    const float phi = kTwoPiF * G(0xC657CB56u);
    const float e = 2.0f * G(0xEFDB7C57u) - 1.0f;
    const float pp = G(0x8CAF96ACu);
    const float q = G(0x2983B101u);
    // A place spread evenly over a flat ellipse, stirred by a wave that crosses it every 8 s.
    const float a0 = 0.46f * S * rho * std::cos(phi);
    const float b0 = 0.2f * S * rho * std::sin(phi);
    const float w1 = std::sin(kTwoPiF * (t / 8.0f + 0.8f * a0 / S));
    const float w2 = std::sin(kTwoPiF * (pp + t / (5.0f + 3.0f * q)));
    const float w3 = std::cos(kTwoPiF * (q + t / (6.0f + 2.0f * pp)));
    return {a0 + 0.012f * S * w2, b0 + 0.035f * S * w1 + 0.012f * S * w3, 0.35f * S * e,
            0.055f * S * (0.8f + 0.4f * q)};
}

void fillCombPasser(const CombPasser& p, float progress, float t, float aspect, CombJelliesUniforms* block) {
    CombPasserBlock& out = block->passer;
    out.kind = p.kind;
    out.direction = p.direction;
    out.bodySize = p.bodySize;
    const float h = combPasserSpan(p, aspect);
    const float X = (2.0f * progress - 1.0f) * p.direction * h;
    const float Y = (p.height + 0.03f * std::sin(3.1415927f * progress)) * p.depth / 1.6f;
    const float Z = p.depth;
    out.centre[0] = X;
    out.centre[1] = Y;
    out.centre[2] = Z;
    out.sway = 0.16f * std::sin(kTwoPiF * t / 7.0f);
    const float theta = 0.48f + 0.16f * p.phase + 0.1f * std::sin(kTwoPiF * t / 23.0f);
    out.heading[0] = std::cos(theta);
    out.heading[1] = std::sin(theta);
    if (p.kind == 1.0f) {
        for (int b = 0; b < kCombLobes; ++b)
            out.lobes[b] = combLobe(p, b, t);
        std::sort(out.lobes, out.lobes + kCombLobes, [](const CombLobe& l, const CombLobe& r) { return l.z > r.z; });
        for (CombLobe& lobe : out.lobes) {
            lobe.x += X;
            lobe.y += Y;
            lobe.z += Z;
        }
        out.lobeCount = float(kCombLobes);
    }
    out.screenPlace[0] = 1.6f * X / Z;
    out.screenPlace[1] = 1.6f * Y / Z;
    const float r = std::hypot(out.screenPlace[0], out.screenPlace[1]) / 1.6f;
    out.screenRadius = sphereScreenRadius(r, p.radius / std::sqrt(X * X + Y * Y + Z * Z));
}

float combPlaceReach(float aspect) {
    return 0.5f * aspect + 1.0f;
}

CombBodyRead readCombBody(const CombBody& body, float reach) {
    const uint32_t* w = body.words;
    CombBodyRead read;
    read.place[0] = float(int16_t(uint16_t(w[0]))) * (reach / 32767.0f);
    read.place[1] = float(int16_t(uint16_t(w[0] >> 16))) * (reach / 32767.0f);
    const float small[3] = {fromFifteenBits(w[1]), fromFifteenBits(w[1] >> 15), fromFifteenBits(w[2])};
    const float largest =
        std::sqrt(std::max(1.0f - (small[0] * small[0] + small[1] * small[1] + small[2] * small[2]), 0.0f));
    const int left = int(w[1] >> 30);
    for (int k = 0, n = 0; k < 4; ++k)
        read.turn[k] = k == left ? largest : small[n++];
    read.span = kCombBodySpan * float(w[2] >> 15) / 131071.0f;
    read.variety = float(w[3] & 2047u) / 2047.0f;
    read.fade = float((w[3] >> 11) & 2047u) / 2047.0f;
    read.minorOverMajor = 0.5f + 0.5f * float(w[3] >> 22) / 1023.0f;
    return read;
}

bool combBody(const CombJelly& j, float reach, CombBody& body) {
    return bodyOf(j.axis, j.crossA, j.screenPlace, j.depth, j.minorRadius, j.majorRadius, j.variety, j.fade, reach,
                  body);
}

bool combTrailsTentacles(const CombJelly& j) {
    return j.variety < 0.45f;
}

bool combPasserBody(const CombPasserBlock& p, float reach, CombBody& body) {
    const float angle = 0.35f * p.sway;
    const float hx = p.direction * p.heading[0], hy = p.heading[1];
    const float c = std::cos(angle), s = std::sin(angle);
    const float U[3] = {hx * c - hy * s, hx * s + hy * c, 0.0f};
    const float V[3] = {-U[1], U[0], 0.0f};
    return bodyOf(U, V, p.screenPlace, p.centre[2], 0.34f * p.bodySize, 0.56f * p.bodySize, 0.9f, 0.5f, reach, body);
}

bool combBodyBox(const CombBodyRead& body, float pixel, float box[4]) {
    const double major = body.span, minor = major * body.minorOverMajor;
    if (!(minor > 0.0))
        return false;
    double q[4];
    std::copy(body.turn, body.turn + 4, q);
    // The body at depth 1, its radii in proportion.
    const double c[3] = {body.place[0] / 1.6, body.place[1] / 1.6, 1.0};
    // The shader covers a pixel while its ray passes within half a pixel there of the body's
    // surface, a pixel measured in minor radii: the body grown by that much has the pixels' outline.
    const double grow = 1.0 + 0.5 * pixel * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / (1.6 * minor);
    const double rm = grow * minor, rB = grow * major;
    // The ellipsoid's axis U (the body's second axis as the quaternion turns it) and its spread,
    // rm^2 across and rB^2 along U.
    const auto [x, y, z, w] = q;
    const double a[3] = {2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x)};
    auto spread = [&](int i, int j) { return (i == j ? rm * rm : 0.0) + (rB * rB - rm * rm) * a[i] * a[j]; };
    // The planes through the eye that touch it, 1.6 p[k] = s p.z for the screen's s along k, are the
    // roots of A s^2 - 2 B s + C.
    const double A = c[2] * c[2] - spread(2, 2);
    if (!(A > 0.0) || !(c[2] > 0.0))
        return false;
    for (int k = 0; k < 2; ++k) {
        const double B = 1.6 * (c[k] * c[2] - spread(k, 2));
        const double C = 2.56 * (c[k] * c[k] - spread(k, k));
        const double root = std::sqrt(std::max(B * B - A * C, 0.0));
        box[k] = float((B - root) / A);
        box[k + 2] = float((B + root) / A);
    }
    return true;
}

float combTentacleReach(const CombBodyRead& body) {
    const float x = body.place[0] / 1.6f, y = body.place[1] / 1.6f;
    return 1.632f * body.span * std::sqrt(x * x + y * y + 1.0f);
}

void combTentacleBox(const CombBodyRead& body, float pixel, float box[4]) {
    const float reach = combTentacleReach(body);
    // Their roots 0.42 of the reach to either side, a sway of 0.14 and a spread of 0.05 for each
    // reach along them, 3.2 at most, and the fringe 0.08 beyond the line.
    const float side = 1.11f * reach + 2.0f * pixel;
    box[0] = body.place[0] - side;
    box[1] = body.place[1] - 3.5f * reach - pixel;
    box[2] = body.place[0] + side;
    box[3] = body.place[1] - 0.3f * reach + pixel;
}

bool combIsColony(float kind) {
    return kind > 0.5f && kind < 1.5f;
}

std::array<float, 3> combColony(const CombPasserBlock& p) {
    if (!combIsColony(p.kind))
        return {0.0f, 0.0f, 0.0f};
    return {p.screenPlace[0], p.screenPlace[1], p.centre[2] / (1.6f * p.bodySize)};
}

} // namespace zq
