// The ray template and the lists each frame hands to the seabed's shaders: the bodies (rays and
// crab shells), the rays' shadows and the lines (spines, crab limbs, sea stars).

#include "scenes/halcyra/seabed/RaySchool.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

// Turns the school's state into the vertex, shadow and line lists that the seabed's shaders read.
// One template of points and triangles serves all the rays: rayFrame gets a ray's axes from its
// velocity, poseRay places the 80 points with them, and bodyGeometry expands the triangles into
// plain corners and, when asked, casts the rays' corners onto the ground as shadows. Body, line
// and shadow positions stay in doubles until the eye or the shadow origin has been subtracted. The
// school itself is read and not changed.
Vec3d add(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d scaled(const Vec3d& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
// a + s (f F + l L + u U)
Vec3d along(const Vec3d& a, double s, const Vec3d& F, double f, const Vec3d& L, double l, const Vec3d& U, double u) {
    return {a.x + s * (f * F.x + l * L.x + u * U.x), a.y + s * (f * F.y + l * L.y + u * U.y),
            a.z + s * (f * F.z + l * L.z + u * U.z)};
}

RayShape makeRayShape() {
    RayShape shape;
    for (int i = 0; i <= 8; ++i) {
        const double a = i / 8.0;
        // The cut at a = 0.12 keeps the base of pow from going negative, which would give NaN. The
        // divisor is 0.88 to the power 1.25, so at the tip the fraction is 1 and the leading edge
        // ends at 0.26 - 0.32 = -0.06, next to the trailing edge's 0.17 - 0.22 = -0.05.
        const double lead = 0.26 - 0.32 * std::pow(std::max(0.0, a - 0.12), 1.25) / 0.8523212967428732;
        const double trail = 0.17 * std::pow(a, 0.55) - 0.22;
        for (int j = 0; j < 4; ++j) {
            auto& p = shape.points[4 * i + j];
            p[0] = lead + (trail - lead) * j / 3.0;
            p[1] = 0.62 * a;
            p[2] = 0.06 * (1.0 - a) * (1.0 - a) * std::sin(j * std::numbers::pi / 3.0);
            p[3] = a;
        }
    }
    int t = 0;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 3; ++j) {
                // Two triangles for each cell between neighbouring stations. The second wing uses
                // the same indices 36 higher: its last cell has p = 28 + 2 + 36 = 66 and reaches p
                // + 5 = 71, just below the lobes' points. Its points are mirrored, so its
                // triangles wind the other way round.
                const auto p = static_cast<uint16_t>(4 * i + j + 36 * side);
                shape.triangles[t++] = {p, static_cast<uint16_t>(p + 4), static_cast<uint16_t>(p + 5)};
                shape.triangles[t++] = {p, static_cast<uint16_t>(p + 5), static_cast<uint16_t>(p + 1)};
            }
    // The lobes' 4 triangles follow the wings' 96 and fill the array's 100 exactly, so a finer
    // grid needs larger arrays and a new kBodyVertices.
    shape.triangles[t++] = {72, 73, 75};
    shape.triangles[t++] = {72, 75, 74};
    shape.triangles[t++] = {76, 77, 79};
    shape.triangles[t++] = {76, 79, 78};
    return shape;
}

// Subtracts in doubles and narrows last, so that a body far from the world's origin keeps its fine
// detail in floats.
BodyVertex bodyVertex(const Vec3d& q, const Vec3d& eye, int id) {
    return {static_cast<float>(q.x - eye.x), static_cast<float>(q.y - eye.y), static_cast<float>(q.z - eye.z),
            static_cast<float>(id)};
}

void appendLine(std::vector<LineSegment>& lines, const Vec3d& from, const Vec3d& to, const Vec3d& eye, float kind,
                float weight, float extra) {
    lines.push_back({static_cast<float>(from.x - eye.x), static_cast<float>(from.y - eye.y),
                     static_cast<float>(from.z - eye.z), kind, static_cast<float>(to.x - eye.x),
                     static_cast<float>(to.y - eye.y), static_cast<float>(to.z - eye.z), weight, extra, {0, 0, 0}});
}

} // namespace

const RayShape& rayShape() {
    // A function-local static: made once, safely under concurrent first calls.
    static const RayShape shape = makeRayShape();
    return shape;
}

// The floors of 1e-12 prevent a division by zero: without any speed all three axes are zero and a
// posed body shrinks to its position. Travel along +z gives F = (0, 0, 1), L = (1, 0, 0) and U =
// (0, 1, 0). L has no y part, so a ray pitches as it climbs but does not bank.
void rayFrame(const Vec3d& velocity, Vec3d& F, Vec3d& L, Vec3d& U) {
    const double v = std::max(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z),
                              1e-12);
    F = scaled(velocity, 1.0 / v);
    const double l = std::max(std::hypot(F.z, F.x), 1e-12);
    L = {F.z / l, 0.0, -F.x / l};
    U = {F.y * L.z - F.z * L.y, F.z * L.x - F.x * L.z, F.x * L.y - F.y * L.x};
}

// Points 0 to 35 are one wing, 36 to 71 its mirror image with the same lift, so both beat
// together, and 72 to 79 are the lobes. The order must match the indices made in makeRayShape.
std::array<Vec3d, kRayPoints> poseRay(const Vec3d& P, const Vec3d& F, const Vec3d& L, const Vec3d& U, double phase,
                                     double size) {
    const RayShape& shape = rayShape();
    std::array<Vec3d, kRayPoints> out{};
    const double s = size;
    for (int k = 0; k < 36; ++k) {
        const auto& p = shape.points[k];
        // 0 at the root, so the centre line does not beat, and 1 at the tip, which runs 1.8
        // radians behind and moves by up to 0.1488 times the size, 0.22 units at size 1.5.
        const double wave = p[3];
        // The wing beat: a wave running out along the span, over the body's bulge.
        const double u = p[2] + 0.1488 * std::pow(wave, 1.6) * std::sin(phase - 1.8 * wave);
        out[k] = along(P, s, F, p[0], L, p[1], U, u);
        out[36 + k] = along(P, s, F, p[0], L, -p[1], U, u);
    }
    for (int side = 0; side < 2; ++side) {
        const double m = side == 0 ? 1.0 : -1.0;
        const int b = 72 + 4 * side;
        out[b + 0] = along(P, s, F, 0.26, L, 0.055 * m, U, 0.0);
        out[b + 1] = along(P, s, F, 0.22, L, 0.1 * m, U, 0.0);
        out[b + 2] = along(P, s, F, 0.38, L, 0.05 * m, U, -0.012);
        out[b + 3] = along(P, s, F, 0.36, L, 0.085 * m, U, -0.02);
    }
    return out;
}

void RaySchool::bodyGeometry(std::vector<BodyVertex>& bodies, std::vector<ShadowVertex>* shadows, double originX,
                             double originZ, SeabedHeights* heights) const {
    bodies.clear();
    const bool withShadows = shadows != nullptr && heights != nullptr;
    if (withShadows)
        shadows->clear();
    const RayShape& shape = rayShape();
    for (int i = 0; i < kRays; ++i) {
        const Ray& r = rays[i];
        Vec3d F, L, U;
        rayFrame(r.velocity, F, L, U);
        const auto points = poseRay(r.position, F, L, U, r.phase, r.size);
        // One ground height, below the ray's centre, serves its whole shadow, which is cast on a
        // level plane with one lookup instead of 300.
        const double g = withShadows ? heights->groundAt(r.position.x, r.position.z) : 0.0;
        for (const auto& tri : shape.triangles)
            for (uint16_t corner : tri) {
                const Vec3d& q = points[corner];
                bodies.push_back(bodyVertex(q, eye, i + 1));
                if (withShadows) {
                    // The three constants are the parts of a unit vector, so D is the distance to
                    // that plane along the light. A corner 2 units above g has D = 2.12 and lands
                    // 0.53 farther along x and 0.47 along z.
                    const double D = (q.y - g) / 0.942595712234026;
                    shadows->push_back({static_cast<float>(q.x + 0.2506903489984112 * D - originX),
                                        static_cast<float>(q.z + 0.22060750711860186 * D - originZ)});
                }
            }
    }
    for (int i = 0; i < kCrabs; ++i) {
        const Crab& c = crabs[i];
        const double s = c.size;
        const Vec3d W{std::cos(c.heading), 0.0, std::sin(c.heading)};
        const Vec3d Fc{-std::sin(c.heading), 0.0, std::cos(c.heading)};
        Vec3d ring[3][12];
        const double heightOf[3] = {-0.05, 0.09, 0.16};
        const double scaleOf[3] = {1.0, 0.78, 0.45};
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 12; ++k) {
                const double u = 2.0 * std::numbers::pi * k / 12.0;
                const double w = s * scaleOf[b] * 0.36 * std::sin(u), f = s * scaleOf[b] * 0.3 * std::cos(u);
                ring[b][k] = {c.x + w * W.x + f * Fc.x, c.y + heightOf[b] * s, c.z + w * W.z + f * Fc.z};
            }
        const Vec3d top{c.x, c.y + 0.19 * s, c.z};
        const int id = i + 21;
        // Two bands of 12 quads and a cap of 12 triangles make 2 * 12 * 6 + 12 * 3 = 180 vertices,
        // a crab's share of kBodyVertices.
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 12; ++k) {
                const int n = (k + 1) % 12;
                for (const Vec3d* q : {&ring[b][k], &ring[b][n], &ring[b + 1][n], &ring[b][k], &ring[b + 1][n],
                                      &ring[b + 1][k]})
                    bodies.push_back(bodyVertex(*q, eye, id));
            }
        for (int k = 0; k < 12; ++k) {
            const int n = (k + 1) % 12;
            bodies.push_back(bodyVertex(ring[2][k], eye, id));
            bodies.push_back(bodyVertex(ring[2][n], eye, id));
            bodies.push_back(bodyVertex(top, eye, id));
        }
    }
}

void listKelp(const KelpField& kelp, const Vec3d& eye, double viewX, double viewZ,
              std::vector<KelpInstance>& instances) {
    instances.clear();
    for (const Kelp& k : kelp.all) {
        if (instances.size() >= kMaxKelpInstances)
            break;
        const double dx = k.x - eye.x, dz = k.z - eye.z;
        // 19600 is 140 squared, which saves a square root. The view direction must have length 1
        // for -12 to mean 12 units.
        if (dx * dx + dz * dz < 19600.0 && viewX * dx + viewZ * dz > -12.0)
            instances.push_back({static_cast<float>(dx), static_cast<float>(k.y - eye.y), static_cast<float>(dz),
                                 k.height, k.phase, {0, 0, 0}});
    }
}

void RaySchool::lineGeometry(std::vector<LineSegment>& lines, SeabedHeights& heights) const {
    lines.clear();
    for (const Ray& r : rays) {
        Vec3d F, L, U;
        rayFrame(r.velocity, F, L, U);
        const double s = r.size, phi = r.phase;
        Vec3d previous = along(r.position, s, F, 0.21, L, 0.0, U, 0.06);
        for (int j = 0; j < 12; ++j) {
            const double n = -0.05 - 0.9 * j / 11.0;
            // The tail sways at half the wing's rate. The phase wraps at 2000 pi, which halved is
            // 500 whole turns, so the sway does not jump there.
            const Vec3d p = along(r.position, s, F, n, L, 0.035 * std::sin(0.5 * phi - 7.0 * n), U,
                                 0.04 * std::clamp(n + 0.22, 0.0, 1.0) + 0.012);
            appendLine(lines, previous, p, eye, 0.0f, 0.9f, 0.0f);
            previous = p;
        }
    }

    const Vec3d Y{0.0, 1.0, 0.0};
    for (const Crab& c : crabs) {
        const double s = c.size;
        const Vec3d M{c.x, c.y, c.z};
        const Vec3d W{std::cos(c.heading), 0.0, std::sin(c.heading)};
        const Vec3d F{-std::sin(c.heading), 0.0, std::cos(c.heading)};
        for (double sigma : {-1.0, 1.0}) {
            for (int k = 0; k < 4; ++k) {
                const double beta = (45.0 + 30.0 * k) * std::numbers::pi / 180.0;
                const Vec3d d = add(scaled(W, sigma * std::sin(beta)), scaled(F, std::cos(beta)));
                // Neighbouring legs, and the two legs facing each other across the body, step half
                // a cycle apart.
                const bool shifted = (sigma > 0.0) != (k % 2 == 1);
                const double lambda = c.gaitPhase + (shifted ? std::numbers::pi : 0.0);
                const Vec3d hip = add(M, scaled(d, 0.32 * s));
                Vec3d foot = add(add(hip, scaled(d, s)), scaled(W, 0.15 * s * std::sin(lambda)));
                // The foot is lifted while cos(lambda) is positive, which is when a growing phase
                // carries it along W; for the other half of the cycle it stays on the ground and
                // moves back relative to the body.
                foot.y = heights.groundAt(foot.x, foot.z) + 0.14 * s * std::max(std::cos(lambda), 0.0);
                Vec3d knee{hip.x + 0.4 * (foot.x - hip.x), 0.0, hip.z + 0.4 * (foot.z - hip.z)};
                knee.y = std::max(foot.y, hip.y) + 0.3 * s;
                appendLine(lines, hip, knee, eye, 2.0f, 0.75f, 0.0f);
                appendLine(lines, knee, foot, eye, 2.0f, 0.75f, 0.0f);
            }
            const Vec3d K1 = along(M, s, F, 0.28, W, 0.12 * sigma, Y, 0.0);
            const Vec3d K2 = along(K1, s, F, 0.38, W, 0.18 * sigma, Y, 0.28);
            const Vec3d K3 = along(K2, s, F, 0.32, W, 0.0, Y, -0.12);
            const Vec3d K4 = along(K3, s, F, 0.17, W, 0.05 * sigma, Y, 0.0);
            // K4 and K5 both start from K3, which forks the limb's end. With 8 leg lines, 4 here
            // and 1 below, a side has 13 lines and a crab the 26 counted in kLineSegments.
            const Vec3d K5 = along(K3, s, F, 0.15, W, 0.0, Y, -0.06);
            appendLine(lines, K1, K2, eye, 2.0f, 0.75f, 0.0f);
            appendLine(lines, K2, K3, eye, 2.0f, 0.75f, 0.0f);
            appendLine(lines, K3, K4, eye, 2.0f, 0.75f, 0.0f);
            appendLine(lines, K3, K5, eye, 2.0f, 0.75f, 0.0f);
            const Vec3d E1 = along(M, s, F, 0.25, W, 0.07 * sigma, Y, 0.12);
            const Vec3d E2 = along(E1, s, F, 0.03, W, 0.0, Y, 0.1);
            appendLine(lines, E1, E2, eye, 2.0f, 0.75f, 0.0f);
        }
    }

    for (const SeaStar& star : stars) {
        const double cx = star.x + starDrift * std::cos(star.driftAngle);
        const double cz = star.z + starDrift * std::sin(star.driftAngle);
        const auto outline = [&](int b) {
            const double theta = 2.0 * std::numbers::pi * b / 120.0;
            // Five peaks a turn. The base lies in [0, 1], so the power is defined; a star of
            // radius 0.5 has its outline between 0.15 and 0.5 from its centre.
            const double arm = std::pow(0.5 * (1.0 + std::cos(5.0 * (theta - star.armPhase))), 1.6);
            const double d = star.radius * (0.3 + 0.7 * arm);
            // y stays 0, since no ground height is looked up for the stars here; the line pass
            // gives its vertex stage the baked heights.
            return Vec3d{cx + d * std::cos(theta), 0.0, cz + d * std::sin(theta)};
        };
        const auto centre = [&](int b) {
            const double theta = 2.0 * std::numbers::pi * b / 120.0;
            return Vec3d{cx + 0.2 * star.radius * std::cos(theta), 0.0, cz + 0.2 * star.radius * std::sin(theta)};
        };
        // b = 120 is the same angle as b = 0, so the outline closes. This loop and the next give a
        // star its 240 lines.
        for (int b = 1; b <= 120; ++b)
            appendLine(lines, outline(b - 1), outline(b), eye, 3.0f, 0.85f, 0.07f);
        for (int b = 1; b <= 120; ++b)
            appendLine(lines, centre(b - 1), centre(b), eye, 3.0f, 0.85f, 0.07f);
    }
}

} // namespace zq
