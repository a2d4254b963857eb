/*
 * Builds closed triangle pieces from outlines and paths. A Profile is sampled into points that
 * lathe turns into level rings, while bezier gives a spine that sweep dresses with rings for
 * capsule to round off. Both routes end in tube, which joins the rings and closes the ends; box
 * makes its own corners. Pieces are appended to the builder's shared position and triangle lists,
 * and faceOutward then settles the winding of the triangles just added. That test relies on each
 * piece being closed and wound consistently.
 */
#include "tools/quellis-assets/MeshKit.h"

#include <algorithm>
#include <cmath>

namespace zq::assets {

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector yields straight up instead of a division by zero, so callers always get a unit
// direction.
Vec3 normalize(Vec3 a) {
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : Vec3{0, 1, 0};
}
// A positive angle turns +z toward +x: a quarter turn takes (0, 0, 1) to (1, 0, 0).
Vec3 turnY(Vec3 p, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {p.x * c + p.z * s, p.y, p.z * c - p.x * s};
}

// Stored as x, y, z, w, and turning the same way as turnY.
std::array<float, 4> quaternionY(float angle) { return {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)}; }

// ---- Profiles

Profile& Profile::smooth(float r, float y) {
    // The curve passes through a smooth knot without a corner, though sample need not put a point
    // on it.
    knots.push_back({{r, y}, false});
    return *this;
}

Profile& Profile::sharp(float r, float y) {
    // A sharp knot ends one curve and starts the next, and sample always emits it exactly.
    knots.push_back({{r, y}, true});
    return *this;
}

namespace {

struct P2 {
    double x, y;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(P2 a, double s) { return {a.x * s, a.y * s}; }
double len(P2 a) { return std::hypot(a.x, a.y); }

// Centripetal Catmull-Rom between p1 and p2 at t in [0, 1].
P2 catmullRom(P2 p0, P2 p1, P2 p2, P2 p3, double t) {
    // Spacing the knots by the square root of the distance keeps the curve from looping where
    // knots are unevenly spaced. The floor of 1e-6 avoids dividing by zero when two points
    // coincide.
    auto knot = [](double k, P2 a, P2 b) { return k + std::max(1e-6, std::sqrt(len(b - a))); };
    const double t0 = 0, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
    // t covers the stretch from t1 to t2, so the result starts at p1 and ends at p2; p0 and p3
    // only shape the way between.
    const double s = t1 + (t2 - t1) * t;
    auto lerp = [](P2 a, P2 b, double ta, double tb, double x) { return a * ((tb - x) / (tb - ta)) + b * ((x - ta) / (tb - ta)); };
    const P2 a1 = lerp(p0, p1, t0, t1, s), a2 = lerp(p1, p2, t1, t2, s), a3 = lerp(p2, p3, t2, t3, s);
    const P2 b1 = lerp(a1, a2, t0, t2, s), b2 = lerp(a2, a3, t1, t3, s);
    return lerp(b1, b2, t1, t2, s);
}

// The change of direction at b in radians, 0 for a straight line or when either step has no
// length. The clamp matters because rounding can push the cosine just past 1, where acos gives no
// number.
double turnOf(P2 a, P2 b, P2 c) {
    const P2 d0 = b - a, d1 = c - b;
    const double l = len(d0) * len(d1);
    if (l <= 0)
        return 0;
    return std::acos(std::clamp((d0.x * d1.x + d0.y * d1.y) / l, -1.0, 1.0));
}

} // namespace

// Splits the knots into runs at the sharp ones and curves each run by itself, so no bend leaks
// across a corner. The first knot and the end of each run come out exactly; between them, points
// appear where the turn or the distance since the last point reaches its limit. No knots give an
// empty result, and one knot gives itself.
std::vector<ProfilePoint> Profile::sample(float maxTurnDegrees, float maxStep) const {
    std::vector<ProfilePoint> out;
    if (knots.empty())
        return out;
    out.push_back(knots.front().p);
    size_t start = 0;
    while (start + 1 < knots.size()) {
        size_t end = start + 1;
        // The last knot closes its run even when it is smooth.
        while (end + 1 < knots.size() && !knots[end].sharp)
            ++end;
        std::vector<P2> run;
        for (size_t k = start; k <= end; ++k)
            run.push_back({knots[k].p.r, knots[k].p.y});
        // The whole run as a fine polyline, then points wherever the curve has turned or run far
        // enough since the last one: the knots only shape the curve.
        std::vector<P2> fine;
        constexpr int kFine = 160;
        for (size_t s = 0; s + 1 < run.size(); ++s) {
            const P2 p1 = run[s], p2 = run[s + 1];
            // At the ends of a run the missing neighbour is mirrored from the other side. A run of
            // two knots therefore comes out as a straight line.
            const P2 p0 = s > 0 ? run[s - 1] : p1 * 2.0 - p2;
            const P2 p3 = s + 2 < run.size() ? run[s + 2] : p2 * 2.0 - p1;
            // Later segments skip their first point, which repeats the end of the one before.
            for (int i = s == 0 ? 0 : 1; i <= kFine; ++i)
                fine.push_back(catmullRom(p0, p1, p2, p3, double(i) / kFine));
        }
        double arc = 0, total = 0, turned = 0;
        for (size_t i = 1; i < fine.size(); ++i)
            total += len(fine[i] - fine[i - 1]);
        const double limit = maxTurnDegrees * 3.14159265358979 / 180.0;
        for (size_t i = 1; i + 1 < fine.size(); ++i) {
            arc += len(fine[i] - fine[i - 1]);
            turned += turnOf(fine[i - 1], fine[i], fine[i + 1]);
            // Keep the last step from coming out a sliver.
            const double left = total - arc;
            // A point is dropped if what remains is under 0.3 of the step just made. On a straight
            // run of 0.65 with a maxStep of 0.3, a point falls at 0.3 but none at 0.6, where only
            // 0.05 is left, so the last step is 0.35.
            if ((turned >= limit || arc >= maxStep) && left > 0.3 * arc) {
                out.push_back({float(fine[i].x), float(fine[i].y)});
                // From here total means the length from this point to the run's end, which keeps
                // the next subtraction right.
                total = left;
                arc = 0;
                turned = 0;
            }
        }
        out.push_back(knots[end].p);
        start = end;
    }
    return out;
}

// ---- Spines

std::vector<Vec3> bezier(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int count) {
    // Gives count + 1 points including both ends, so count must be at least 1. They are even in t,
    // not in distance.
    std::vector<Vec3> out;
    for (int i = 0; i <= count; ++i) {
        const float t = float(i) / float(count), s = 1.0f - t;
        out.push_back(a * (s * s * s) + b * (3 * s * s * t) + c * (3 * s * t * t) + d * (t * t * t));
    }
    return out;
}

// Sets a ring across the path at each spine point. The hint picks which way the section's first
// axis u leans, and the radius functions receive the share of the path's length covered so far,
// from 0 to 1, not the point's index.
std::vector<Ring> sweep(const std::vector<Vec3>& spine, Vec3 hint, const std::function<float(float)>& up,
                        const std::function<float(float)>& across, float squareness) {
    std::vector<float> along(spine.size(), 0.0f);
    for (size_t i = 1; i < spine.size(); ++i)
        along[i] = along[i - 1] + length(spine[i] - spine[i - 1]);
    std::vector<Ring> rings;
    for (size_t i = 0; i < spine.size(); ++i) {
        // The direction between the two neighbours, or toward the single one at either end, so a
        // ring at a bend halves the angle.
        const Vec3 ahead = spine[std::min(i + 1, spine.size() - 1)] - spine[i > 0 ? i - 1 : 0];
        const Vec3 t = normalize(ahead);
        // Removes the part of the hint along the path, leaving u square to it.
        Vec3 u = hint - t * dot(hint, t);
        // A hint parallel to the path leaves nothing, so another axis steps in: y, or z when the
        // path itself is nearly vertical.
        if (length(u) < 1e-4f)
            u = std::abs(t.y) < 0.9f ? Vec3{0, 1, 0} - t * t.y : Vec3{0, 0, 1} - t * t.z;
        u = normalize(u);
        // A spine whose points all coincide has no length, and its rings take the radii at 0.
        const float f = along.back() > 0 ? along[i] / along.back() : 0.0f;
        rings.push_back({spine[i], u, normalize(cross(t, u)), up(f), across(f), squareness});
    }
    return rings;
}

// ---- Pieces

uint32_t MeshBuilder::add(Vec3 p) {
    positions.push_back(p);
    return uint32_t(positions.size() - 1);
}

// The corners' u and v are shares of the uv rectangle. They are kept per triangle rather than per
// vertex, which lets one vertex have u = 0 on one side of a seam and u = 1 on the other.
void MeshBuilder::triangle(uint32_t a, uint32_t b, uint32_t c, float ua, float va, float ub, float vb, float uc,
                           float vc, const UvRect& uv, uint32_t material) {
    auto U = [&](float u) { return uv.u0 + (uv.u1 - uv.u0) * u; };
    auto V = [&](float v) { return uv.v0 + (uv.v1 - uv.v0) * v; };
    triangles.push_back({a, b, c, material, {U(ua), V(va), U(ub), V(vb), U(uc), V(vc)}});
}

// Sums six times the signed volume of the triangles from `first` on. For a closed piece the sign
// does not depend on where the origin lies, and a negative sum means the faces look inward. All
// are flipped together, so they must already agree with one another.
void MeshBuilder::faceOutward(size_t first) {
    double volume = 0;
    for (size_t t = first; t < triangles.size(); ++t) {
        const Vec3 a = positions[triangles[t].a], b = positions[triangles[t].b], c = positions[triangles[t].c];
        volume += double(dot(a, cross(b, c)));
    }
    if (volume >= 0)
        return;
    for (size_t t = first; t < triangles.size(); ++t) {
        ModelTriangle& tri = triangles[t];
        std::swap(tri.b, tri.c);
        // The texture pairs travel with the corners: entries 2 and 3 belong to b, 4 and 5 to c.
        std::swap(tri.uv[2], tri.uv[4]);
        std::swap(tri.uv[3], tri.uv[5]);
    }
}

void MeshBuilder::tube(const std::vector<Ring>& rings, Vec3 start, Vec3 end, int n, UvRect uv, uint32_t material) {
    const size_t firstTriangle = triangles.size();
    // Rings of no size at either end stand for the poles.
    size_t lo = 0, hi = rings.size();
    // A ring of no size would become n vertices in one spot with empty triangles between them, so
    // its centre replaces the given pole.
    if (hi > 0 && rings.front().ru <= 0 && rings.front().rv <= 0) {
        start = rings.front().centre;
        ++lo;
    }
    if (hi > lo && rings.back().ru <= 0 && rings.back().rv <= 0) {
        end = rings.back().centre;
        --hi;
    }
    // Nothing with any width is left, so the mesh stays as it was.
    if (hi <= lo)
        return;
    const uint32_t base = vertexCount();
    for (size_t i = lo; i < hi; ++i) {
        const Ring& r = rings[i];
        // A squareness of 2 gives exponent 1, a plain ellipse, and larger values fill out the
        // corners. At 2.2 the exponent is about 0.91, and the 45 degree point moves from 0.707 to
        // about 0.73 of each radius.
        const float e = 2.0f / r.squareness;
        for (int j = 0; j < n; ++j) {
            const float t = 2.0f * kPi * float(j) / float(n);
            const float c = std::cos(t), s = std::sin(t);
            // The power is taken of the absolute value, as a negative base with a fractional
            // exponent has no real result; the sign is put back afterwards.
            const float cc = std::copysign(std::pow(std::abs(c), e), c);
            const float ss = std::copysign(std::pow(std::abs(s), e), s);
            add(r.centre + r.u * (r.ru * cc) + r.v * (r.rv * ss));
        }
    }
    const uint32_t south = add(start), north = add(end);
    const size_t count = hi - lo;
    // The remainder brings j = n back to the ring's first vertex, closing the ring without a
    // duplicate.
    auto at = [&](size_t i, int j) { return base + uint32_t(i * n + (j % n)); };
    // v runs with the distance along the surface's first meridian, poles included.
    std::vector<float> v(count + 2, 0.0f);
    // Entry 0 belongs to the start pole, entries 1 to count to the rings, and the last to the end
    // pole, hence the offsets of one below.
    v[1] = length(positions[at(0, 0)] - start);
    for (size_t i = 1; i < count; ++i)
        v[i + 1] = v[i] + length(positions[at(i, 0)] - positions[at(i - 1, 0)]);
    v[count + 1] = v[count] + length(end - positions[at(count - 1, 0)]);
    // The divisor is the list's own last entry, which is reached last, so it holds the full length
    // until the others have been divided.
    for (float& x : v)
        x /= v[count + 1];
    for (int j = 0; j < n; ++j) {
        // A pole is shared by n triangles, so each gives it the u of its own middle, which spreads
        // the texture evenly.
        const float u0 = float(j) / float(n), u1 = float(j + 1) / float(n), um = (u0 + u1) / 2;
        triangle(south, at(0, j + 1), at(0, j), um, v[0], u1, v[1], u0, v[1], uv, material);
        for (size_t i = 0; i + 1 < count; ++i) {
            const uint32_t a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            triangle(a, b, c, u0, v[i + 1], u1, v[i + 1], u1, v[i + 2], uv, material);
            triangle(a, c, d, u0, v[i + 1], u1, v[i + 2], u0, v[i + 2], uv, material);
        }
        triangle(north, at(count - 1, j), at(count - 1, j + 1), um, v[count + 1], u0, v[count], u1, v[count], uv,
                 material);
    }
    // Callers may list rings in either direction; the winding is put right here.
    faceOutward(firstTriangle);
}

void MeshBuilder::capsule(const std::vector<Ring>& rings, int n, UvRect uv, uint32_t material, float capScale,
                          bool roundStart, bool roundEnd) {
    // The direction of a cap comes from the neighbouring ring, so two are needed.
    if (rings.size() < 2)
        return;
    // Each end is rounded off by two more rings on a quarter ellipse, `capScale` of the end's
    // radius long, and a pole.
    auto cap = [&](const Ring& end, Vec3 out, bool before, std::vector<Ring>& into) {
        // The smaller radius sets the length, so a flat section does not grow a long nose.
        const float reach = capScale * std::min(end.ru, end.rv);
        // At 30 degrees the ring lies half the reach out with 0.87 of the radius, at 60 degrees
        // 0.87 out with half the radius.
        for (float a : {kPi / 6, kPi / 3}) {
            Ring r = end;
            r.centre = end.centre + out * (reach * std::sin(a));
            r.ru *= std::cos(a);
            r.rv *= std::cos(a);
            // At the start each new ring goes in front of the last, which leaves the 60 degree
            // ring outermost, next to the pole.
            into.insert(before ? into.begin() : into.end(), r);
        }
        return end.centre + out * reach;
    };
    // The caps read their end rings from `rings` and grow this copy, since inserting into the list
    // being read would leave the references dangling. An end that is not rounded is closed by a
    // flat fan around its ring's centre.
    std::vector<Ring> all = rings;
    const Vec3 start = roundStart ? cap(rings.front(), normalize(rings.front().centre - rings[1].centre), true, all)
                                  : rings.front().centre;
    const Vec3 end = roundEnd ? cap(rings.back(), normalize(rings.back().centre - rings[rings.size() - 2].centre), false, all)
                              : rings.back().centre;
    tube(all, start, end, n, uv, material);
}

// The profile must hold at least one point. A first or last radius of 0 closes in a point on the
// axis, and a larger one gets a flat disc.
void MeshBuilder::lathe(const std::vector<ProfilePoint>& profile, Vec3 centre, int n, UvRect uv, uint32_t material) {
    std::vector<Ring> rings;
    for (const ProfilePoint& p : profile)
        rings.push_back({centre + Vec3{0, p.y, 0}, {1, 0, 0}, {0, 0, -1}, p.r, p.r});
    tube(rings, rings.front().centre, rings.back().centre, n, uv, material);
}

// c is the centre, h the half sizes and ax, ay, az the box's own axes. The bits of i choose the
// signs: corner 5 is +x, -y, +z. All six faces show the full uv rectangle, and a mirrored set of
// axes is put right by faceOutward.
void MeshBuilder::box(Vec3 c, Vec3 h, Vec3 ax, Vec3 ay, Vec3 az, UvRect uv, uint32_t material) {
    const size_t firstTriangle = triangles.size();
    uint32_t corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = add(c + ax * ((i & 1) ? h.x : -h.x) + ay * ((i & 2) ? h.y : -h.y) + az * ((i & 4) ? h.z : -h.z));
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces) {
        triangle(corner[f[0]], corner[f[1]], corner[f[2]], 0, 0, 1, 0, 1, 1, uv, material);
        triangle(corner[f[0]], corner[f[2]], corner[f[3]], 0, 0, 1, 1, 0, 1, uv, material);
    }
    faceOutward(firstTriangle);
}

// Moves the vertices from firstVertex to the end, so take vertexCount before adding a piece. The
// winding is not checked again: an f that mirrors would turn the piece inside out.
void MeshBuilder::transform(uint32_t firstVertex, const std::function<Vec3(Vec3)>& f) {
    for (size_t i = firstVertex; i < positions.size(); ++i)
        positions[i] = f(positions[i]);
}

void MeshBuilder::append(const MeshBuilder& other, const std::function<Vec3(Vec3)>& f) {
    const uint32_t base = vertexCount();
    for (const Vec3& p : other.positions)
        positions.push_back(f(p));
    // Triangles are copied and their indices shifted past the vertices already here: with 100
    // present, 0, 1, 2 become 100, 101, 102. `other` must be a different builder, since its lists
    // are read while these grow.
    for (ModelTriangle t : other.triangles) {
        t.a += base;
        t.b += base;
        t.c += base;
        triangles.push_back(t);
    }
}

// Copies the lists, so the builder can go on growing without changing the part.
ModelPart MeshBuilder::part(const std::string& name) const {
    ModelPart p;
    p.name = name;
    p.positions = positions;
    p.triangles = triangles;
    return p;
}

} // namespace zq::assets
