/*
 * Computes the nested rides of a frame from the figure's measurements and a few angles. The layout
 * from layOutCups feeds both teacupCamera and walkRides, and the walk uses the camera's target as
 * the fixed point of the chain in cup 3, so both must get the same layout and spin. The walk goes
 * breadth first from one huge ride, culling against the camera's planes, and writes the rides to
 * show. chooseTeacupLevels and teacupHue then work from a listed ride's size and nesting.
 */
#include "scenes/quellis/teacups/TeacupRides.h"

#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr float kEyeDistance = 2.2f;
constexpr float kFieldOfView = 1.05f;
constexpr float kNear = 0.05f;
constexpr float kFar = 60.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Takes the stronger of two ramps that do not overlap. Passing runs from 0 at scale 1.5 through
// 0.85 at 4.5 to 1 at 30, so scale 3 gives 0.425; vanishing runs from 0 at 0.044 to 1 at 0.004, so
// scale 0.014 gives 0.75.
float fadeOf(float scale) {
    const float passing = 0.85f * clamp01((scale - kPassingScale) / 3.0f) + 0.15f * clamp01((scale - 4.5f) / 25.5f);
    const float vanishing = 1.0f - clamp01((scale - kSmallestRide) / 0.04f);
    return std::max(passing, vanishing);
}

} // namespace

Mat4 scaledAbout(Vec3 p, float s) {
    // The rightmost factor acts first: p goes to the origin, the scaling is done, and p returns
    // unmoved. With p.x = 2 and s = 0.5, x = 4 lands on 3.
    return multiply(translation(p), multiply(scaling(s), translation({-p.x, -p.y, -p.z})));
}

CupsLaidOut layOutCups(const Figure& figure) {
    CupsLaidOut out;
    TeacupsLayout& layout = out.layout;
    layout.reach = 0.0f;
    std::array<float, 6> widest{};
    std::array<bool, 6> found{};
    for (const FigureGroup& group : figure.groups) {
        layout.reach = std::max({layout.reach, std::abs(group.lowest.x), std::abs(group.highest.x),
                                 std::abs(group.lowest.z), std::abs(group.highest.z)});
        if (group.node < 2 || group.node > 7)
            continue;
        const size_t k = group.node - 2;
        const float width = group.highest.x - group.lowest.x;
        TeacupCup& cup = layout.cups[k];
        if (!found[k] || width > widest[k]) {
            widest[k] = width;
            cup.x = (group.lowest.x + group.highest.x) / 2.0f;
            cup.z = (group.lowest.z + group.highest.z) / 2.0f;
        }
        // The first group sets the top outright, as the default 0 would win over a rim below the
        // ground plane. Unlike the centre, the top comes from all of the cup's groups.
        cup.top = found[k] ? std::max(cup.top, group.highest.y) : group.highest.y;
        found[k] = true;
    }
    out.allCups = std::all_of(found.begin(), found.end(), [](bool f) { return f; });
    layout.cupRadius = 0.0f;
    // A second pass is needed because a later, wider group can still move a cup's centre during
    // the first.
    for (const FigureGroup& group : figure.groups) {
        if (group.node < 2 || group.node > 7)
            continue;
        const TeacupCup& cup = layout.cups[group.node - 2];
        for (float x : {group.lowest.x, group.highest.x})
            for (float z : {group.lowest.z, group.highest.z})
                layout.cupRadius = std::max(layout.cupRadius, std::hypot(x - cup.x, z - cup.z));
    }
    layout.height = figure.highest.y;
    return out;
}

TeacupCamera teacupCamera(const TeacupsLayout& layout, float spin, float tilt, float width, float height) {
    const TeacupCup& cup = layout.cups[3];
    const float c = std::cos(spin), s = std::sin(spin);
    // Cup 3's rim point turned with the ride, moved out to the point that the chain of ever
    // smaller rides in cup 3 closes on.
    const float keep = 1.0f - kRideShrink;
    TeacupCamera camera;
    camera.target = {(cup.x * c + cup.z * s) / keep, cup.top / keep, (cup.z * c - cup.x * s) / keep};
    camera.eye = {camera.target.x, camera.target.y + kEyeDistance * std::cos(tilt),
                  camera.target.z + kEyeDistance * std::sin(tilt)};
    // Up is −z because the eye may look straight down, where +y would be parallel to the view. A
    // tilt of a quarter turn would make −z parallel instead.
    const Mat4 view = lookAt(camera.eye, camera.target, {0.0f, 0.0f, -1.0f});
    const Mat4 projection = perspective(kFieldOfView, width / std::max(1.0f, height), kNear, kFar);
    camera.viewProjection = multiply(projection, view);
    return camera;
}

std::array<std::array<float, 4>, 6> frustumPlanes(const Mat4& m) {
    const auto row = [&m](int r) { return std::array<float, 4>{m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; };
    const std::array<float, 4> r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<std::array<float, 4>, 6> planes{};
    for (int i = 0; i < 4; ++i) {
        planes[0][i] = r3[i] + r0[i];
        planes[1][i] = r3[i] - r0[i];
        planes[2][i] = r3[i] + r1[i];
        planes[3][i] = r3[i] - r1[i];
        // Depth starts at 0 rather than −w, so the near plane is the third row alone.
        planes[4][i] = r2[i];
        planes[5][i] = r3[i] - r2[i];
    }
    return planes;
}

bool sphereInFrustum(const std::array<std::array<float, 4>, 6>& planes, Vec3 centre, float radius) {
    for (const std::array<float, 4>& p : planes) {
        const float normal = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The planes are not normalised, so the radius is scaled by the normal's length instead:
        // with length 2 and radius 1, the sphere is outside below −2.
        if (-radius * normal > p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3])
            return false;
    }
    return true;
}

void walkRides(const TeacupsLayout& layout, double zoom, float spin, float whirl, const TeacupCamera& camera,
               std::vector<TeacupRide>& rides, uint32_t limit) {
    std::vector<TeacupWalkNode> queue;
    walkRides(layout, zoom, spin, whirl, camera, rides, queue, limit);
}

void walkRides(const TeacupsLayout& layout, double zoom, float spin, float whirl, const TeacupCamera& camera,
               std::vector<TeacupRide>& rides, std::vector<TeacupWalkNode>& queue, uint32_t limit) {
    rides.clear();
    const std::array<std::array<float, 4>, 6> planes = frustumPlanes(camera.viewProjection);
    const double whole = std::floor(zoom);
    const float f = float(zoom - whole);
    const Vec3 target = camera.target;
    queue.clear();
    {
        TeacupWalkNode root;
        // At f = 0 the root's scale is 0.17⁻³, about 203.5, and near f = 1 about 1197. When zoom
        // passes a whole number, the new root takes the place of the old root's child in cup 3, so
        // the picture does not jump.
        root.scale = std::pow(kRideShrink, -3.0f - f);
        root.matrix = scaledAbout(target, root.scale);
        // Adding 61 is subtracting 3 modulo 64: the ride three generations below the root carries
        // the zoom's whole part. fmod keeps the sign, so −9 becomes 55, and a non-finite value
        // must not reach the cast.
        const double nesting = std::fmod(whole + 61.0, 64.0);
        root.nesting = std::isfinite(nesting) ? int32_t(nesting < 0.0 ? nesting + 64.0 : nesting) : 0;
        root.onChain = true;
        queue.push_back(root);
    }
    const float halfHeight = layout.height / 2.0f;
    const float rideRadius = std::sqrt(layout.reach * layout.reach + halfHeight * halfHeight);
    const Mat4 turn = rotationY(spin);
    // The queue grows while it is read, so its size is checked anew each time. Parents come before
    // children, which puts larger scales first.
    for (size_t head = 0; head < queue.size() && rides.size() < limit; ++head) {
        // A copy: pushing the children may move the queue.
        const TeacupWalkNode node = queue[head];
        if (node.scale <= kSmallestRide)
            continue;
        // The ride's turn can be left out here, since it does not move a point on its own axis.
        const Vec3 centre = transformPoint(node.matrix, {0.0f, halfHeight, 0.0f});
        if (!sphereInFrustum(planes, centre, node.scale * rideRadius))
            continue;

        TeacupRide ride;
        ride.ride = multiply(node.matrix, turn);
        ride.scale = node.scale;
        ride.nesting = node.nesting;
        // A ride of scale 1 seen from 2.2 away measures 1; the floor of 0.05 keeps the size finite
        // when the eye is at the ride's centre.
        ride.size = 2.2f * node.scale / std::max(0.05f, length(minus(camera.eye, centre)));
        ride.flags = 1;
        ride.fade = fadeOf(node.scale);

        const float childScale = kRideShrink * node.scale;
        for (int i = 0; i < 6; ++i) {
            const TeacupCup& cup = layout.cups[size_t(i)];
            // Cup 3 undoes the ride's turn, so the ride it carries stays aligned with the world,
            // as the fixed point of the chain requires. The others whirl in alternate directions:
            // with whirl 0.5, cup 2 stands at 2.5 and cup 1 at 0.5.
            const float angle = i == 3 ? -spin : (i % 2 == 0 ? float(i) + whirl : float(i) - whirl);
            const Mat4 atCup = multiply(ride.ride, multiply(translation({cup.x, 0.0f, cup.z}), rotationY(angle)));
            ride.cups[size_t(i)] = multiply(atCup, translation({-cup.x, 0.0f, -cup.z}));
            const Vec3 cupCentre = transformPoint(ride.ride, {cup.x, cup.top / 2.0f, cup.z});
            const float cupRadius =
                node.scale * std::sqrt(layout.cupRadius * layout.cupRadius + cup.top * cup.top / 4.0f);
            if (sphereInFrustum(planes, cupCentre, cupRadius))
                ride.flags |= uint8_t(1u << (i + 1));

            TeacupWalkNode child;
            child.scale = childScale;
            child.nesting = (node.nesting + 1) % 64;
            if (i == 3 && node.onChain) {
                // Equals the product in the other branch but is built straight from the target, so
                // rounding does not accumulate down the chain the camera looks at.
                child.matrix = scaledAbout(target, childScale);
                child.onChain = true;
            } else {
                child.matrix = multiply(atCup, multiply(translation({0.0f, cup.top, 0.0f}), scaling(kRideShrink)));
            }
            queue.push_back(child);
        }
        // Comes after the children are queued, so a ride too large to show still leads to the
        // smaller ones inside it.
        if (ride.fade < 1.0f)
            rides.push_back(ride);
    }
}

TeacupLevelChoice chooseTeacupLevels(float o) {
    for (uint32_t level = 0; level < 4; ++level) {
        const float threshold = kTeacupThresholds[level];
        // Each band ends above the next threshold, so at most two levels meet. For o = 0.095 the
        // band is 0.0893 to 0.1, giving level 0 with weight about 0.53.
        const float lower = threshold * 25.0f / 28.0f;
        if (o >= threshold)
            return {level, 1, 0.0f};
        if (o > lower)
            return {level, 2, (o - lower) / (threshold - lower)};
    }
    return {4, 1, 0.0f};
}

std::array<float, 3> teacupHue(int32_t nesting, double drift, float tint) {
    // Eight nestings make a full turn, and 64 is a multiple of 8, so the wrap from 63 to 0 keeps
    // the colours continuous.
    const double a = kTwoPi * (0.125 * double(nesting) + drift);
    const float c = float(std::cos(a));
    const float s = float(std::sin(a) / std::sqrt(3.0));
    const float h = (1.0f - c) / 3.0f;
    // The three entries sum to 1, which leaves greys unchanged. At tint 1 a third of a turn gives
    // (0, 0, 1), a pure exchange of channels; tint 0 gives (1, 0, 0), no change.
    return {(1.0f - tint) + tint * (c + h), tint * (h - s), tint * (h + s)};
}

} // namespace zq
