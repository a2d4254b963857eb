#pragma once
// The shapes' building kit: closed triangle meshes made of tubes (rings of points around a spine,
// closed at each end by a pole), lathes (a profile turned about the vertical axis) and boxes, each
// piece wound outward and given texture coordinates that run continuously over its grid. A profile
// is drawn through a few knots, smooth or sharp, and sampled finely enough that neighbouring bands
// turn by well under the patch maker's smooth limit, so only the sharp knots become creases.
// Plain values; the generator's thread only.

#include "scenes/framework/Maths.h"
#include "scenes/quellis/models/Model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zq::assets {

inline constexpr float kPi = 3.14159265358979f;

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 a);
Vec3 normalize(Vec3 a);
// (x, y, z) turned about y by `angle`: (x cos + z sin, y, z cos - x sin).
Vec3 turnY(Vec3 p, float angle);

// Where a piece's texture coordinates land in the picture: its grid's (0..1, 0..1) squeezed in.
struct UvRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// A point of a lathe's profile: `r` from the axis at height `y`.
struct ProfilePoint {
    float r = 0.0f;
    float y = 0.0f;
};

// A profile drawn through knots: smooth knots are joined by a spline that passes through them;
// a sharp knot breaks the spline there, so the surface keeps an edge. Sampled so that no step
// turns by more than `maxTurnDegrees` nor is longer than `maxStep`.
class Profile {
public:
    Profile& smooth(float r, float y);
    Profile& sharp(float r, float y);
    std::vector<ProfilePoint> sample(float maxTurnDegrees, float maxStep) const;

private:
    struct Knot {
        ProfilePoint p;
        bool sharp;
    };
    std::vector<Knot> knots;
};

// One cross-section of a tube: points centre + U r_u cos t + V r_v sin t, squared off toward a
// rounded box as `squareness` rises above 2.
struct Ring {
    Vec3 centre;
    Vec3 u{1, 0, 0};
    Vec3 v{0, 0, 1};
    float ru = 0.0f;
    float rv = 0.0f;
    float squareness = 2.0f;
};

// Rings along a spine: the section at t (0 to 1) is the spine's point with the half-sizes
// `across` (along the spine's side) and `up` (along the section's up, which leans toward `hint`).
std::vector<Ring> sweep(const std::vector<Vec3>& spine, Vec3 hint, const std::function<float(float)>& up,
                        const std::function<float(float)>& across, float squareness = 2.0f);

// A cubic Bezier curve through four points, as `count` + 1 samples.
std::vector<Vec3> bezier(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int count);

// One part under construction. Every add makes one closed piece, turned outward.
class MeshBuilder {
public:
    // Rings in order, closed at both ends by poles: `start` before the first ring and `end` after
    // the last (a ring of no size is itself taken as a pole).
    void tube(const std::vector<Ring>& rings, Vec3 start, Vec3 end, int segments, UvRect uv, uint32_t material);
    // Rings with the ends rounded off: a quarter ellipse `capScale` of the end's radius long. An
    // end that is not rounded is closed flat (for an end buried inside another piece).
    void capsule(const std::vector<Ring>& rings, int segments, UvRect uv, uint32_t material, float capScale = 1.0f,
                 bool roundStart = true, bool roundEnd = true);
    // A profile from the axis at its bottom to the axis at its top, turned about y through `centre`.
    void lathe(const std::vector<ProfilePoint>& profile, Vec3 centre, int segments, UvRect uv, uint32_t material);
    // A box with the given centre, half sizes along its three axes, and axes (unit vectors).
    void box(Vec3 centre, Vec3 half, Vec3 ax, Vec3 ay, Vec3 az, UvRect uv, uint32_t material);

    // Moves every point added from `firstVertex` on.
    void transform(uint32_t firstVertex, const std::function<Vec3(Vec3)>& f);
    uint32_t vertexCount() const { return uint32_t(positions.size()); }
    // Adds another builder's pieces, placed by `f`.
    void append(const MeshBuilder& other, const std::function<Vec3(Vec3)>& f);

    ModelPart part(const std::string& name) const;

private:
    uint32_t add(Vec3 p);
    void triangle(uint32_t a, uint32_t b, uint32_t c, float ua, float va, float ub, float vb, float uc, float vc,
                  const UvRect& uv, uint32_t material);
    // Turns the triangles from `first` on so that their enclosed volume is positive.
    void faceOutward(size_t first);

    std::vector<Vec3> positions;
    std::vector<ModelTriangle> triangles;
};

// A quaternion (x, y, z, w) that turns about y by `angle` (the same turn as turnY).
std::array<float, 4> quaternionY(float angle);

} // namespace zq::assets
