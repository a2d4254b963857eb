// Making a diatom from the scene's random state, the layout of its cells and the time until it
// leaves the view. Every draw happens in the order written here: the scene is reproducible from
// its seed because of it.
#include "scenes/halcyra/diatoms/Diatom.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/halcyra/diatoms/DiatomRandom.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using diatom::Mat3;
using diatom::Vec3;
using diatom::ranged;

// Logarithms of the near and far depths, and of the depth from which a diatom counts as far.
constexpr float kLogNear = 1.5260563f;  // ln 4.6
constexpr float kLogFarStart = 2.8903718f; // ln 18
constexpr float kLogFar = 3.2958369f;   // ln 27
// A diatom must leave the view while farther than this.
constexpr float kNearestExit = 3.4f + 0.2f;

float normalFloat(uint64_t& state) { return static_cast<float>(diatom::normal(state)); }

// Turns the diatom halfway towards facing the viewer.
void turnTowardsViewer(Mat3& r)
{
    // The cross product of the diatom's own axis (column 2) with the direction to the viewer, (0,
    // 0, -1): turning about it carries the axis straight towards the viewer. The 1e-9 terms leave
    // a usable direction when the two are parallel and the product is zero.
    const Vec3 k = diatom::normalised({-r.m[1][2] + 1e-9f, r.m[0][2] + 1e-9f, 1e-9f});
    // Half the angle between the own axis and the direction to the viewer. An axis lying across
    // the view (m[2][2] = 0) is 90° away and turns by 45°. The clamp matters because rounding can
    // push the element just past 1, where acos gives NaN.
    const float theta = 0.5f * std::acos(-std::clamp(r.m[2][2], -1.0f, 1.0f));
    r = diatom::rotationAbout(k, theta) * r;
}

} // namespace

Mat3 randomRotation(uint64_t& state)
{
    // Four separate statements fix the order of the draws, w first; each normal number takes two
    // steps of the state. Normalising four independent normal numbers gives a rotation uniformly
    // distributed over all orientations.
    float w = normalFloat(state);
    float x = normalFloat(state);
    float y = normalFloat(state);
    float z = normalFloat(state);
    const float n = std::max(std::sqrt(x * x + w * w + y * y + z * z), 1e-12f);
    w /= n;
    x /= n;
    y /= n;
    z /= n;
    Mat3 r;
    r.m[0][0] = w * w + x * x - y * y - z * z;
    r.m[0][1] = 2.0f * (x * y - w * z);
    r.m[0][2] = 2.0f * (x * z + w * y);
    r.m[1][0] = 2.0f * (x * y + w * z);
    r.m[1][1] = w * w - x * x + y * y - z * z;
    r.m[1][2] = 2.0f * (y * z - w * x);
    r.m[2][0] = 2.0f * (x * z - w * y);
    r.m[2][1] = 2.0f * (y * z + w * x);
    r.m[2][2] = w * w - x * x - y * y + z * z;
    return r;
}

Diatom makeDiatom(uint64_t& state, bool entering, float halfX, float halfY)
{
    Diatom d;

    // A request to enter gives, about one time in three, a far diatom that fades in where it is.
    bool enters = false;
    bool far = false;
    if (entering) {
        enters = diatomUnit(state) < 0.65f;
        far = !enters;
    }
    // Drawn evenly in the logarithm, so equal ratios of depth are equally likely and nearer depths
    // come up more often than an even draw would give.
    d.depth = std::exp(ranged(state, far ? kLogFarStart : kLogNear, kLogFar));

    if (diatomUnit(state) < 0.32f) {
        d.colonyKind = static_cast<uint8_t>(diatomNext(state) % 3 + 1);
        d.size = ranged(state, 0.9f, 1.5f);
    } else {
        d.colonyKind = Diatom::Single;
        d.size = ranged(state, 0.35f, 0.85f);
    }

    // Drawn also for an entering diatom, whose x is then replaced, so both cases use the same
    // number of draws here. The range leans to the left because the drift runs to the right.
    d.x = ranged(state, -1.1f * d.depth * halfX, 0.9f * d.depth * halfX);
    d.y = ranged(state, -d.depth * halfY, d.depth * halfY);
    if (enters)
        d.x = -d.depth * halfX - 1.2f * d.size;

    d.orientation = randomRotation(state);
    // Only a diatom whose own axis is more than about 63° from the direction to the viewer is
    // turned (cos 63° is about 0.45). A chain is left as drawn.
    if (d.colonyKind != Diatom::Chain && d.orientation.m[2][2] > -0.45f)
        turnTowardsViewer(d.orientation);

    d.tumbleAxis.x = normalFloat(state);
    d.tumbleAxis.y = normalFloat(state);
    d.tumbleAxis.z = normalFloat(state);

    d.tumbleRate = ranged(state, 0.1f, 0.28f);
    if (diatom::evenDraw(state))
        d.tumbleRate = -d.tumbleRate;
    d.spinRate = ranged(state, 0.15f, 0.45f);
    if (diatom::evenDraw(state))
        d.spinRate = -d.spinRate;
    d.shimmerBand = static_cast<int32_t>(diatomNext(state) & 7);
    d.swayBand = static_cast<int32_t>(diatomNext(state) & 3);
    d.shimmerPhase = kTwoPiF * diatomUnit(state);
    d.swayPhase = kTwoPiF * diatomUnit(state);
    d.shimmerRate = ranged(state, 0.18f, 0.32f);

    // Fading in ends at age 1.5, so 10 makes a diatom fully faded in from the start, while a far
    // one begins invisible.
    d.age = far ? 0.0f : 10.0f;

    // The shape is made once, but the diatom comes nearer as it drifts, so the resolution is
    // chosen for a depth up to 9 nearer than the start, though not below 3.9. Depth 27 gives 18;
    // depth 10 gives 3.9.
    const float nearest = std::max(d.depth - 9.0f, 3.9f);
    if (d.colonyKind != Diatom::Single) {
        d.cellCount = static_cast<int32_t>(diatomNext(state) % 5 + 5);
        d.cellSize = d.size * (d.colonyKind == Diatom::Chain ? 0.16f : 0.3f);
        const float resolution = std::clamp(d.cellSize * 3097.6f / nearest, 32.0f, 360.0f);
        d.shape = makeDiatomShape(state, d.colonyKind == Diatom::Chain ? 0 : 7, resolution);
        d.halfThickness = d.cellSize * 0.55f;
    } else {
        const float resolution = std::clamp(d.size * 3097.6f / nearest, 40.0f, 700.0f);
        // Every kind once, except kind 5, which comes twice as often.
        const uint64_t r = diatomNext(state) % 19;
        // Draws 0 to 4 are the kind itself, 5 and 6 both give kind 5, and 7 to 18 give kinds 6 to
        // 17.
        const uint8_t kind = static_cast<uint8_t>(r <= 4 ? r : r <= 6 ? 5 : r - 1);
        d.shape = makeDiatomShape(state, kind, resolution);
        // The thickness depends on the outline class, so the shape has to be made first. Either
        // branch takes exactly one draw.
        d.halfThickness = d.size * (d.shape.outlineClass == 2 ? ranged(state, 0.1f, 0.2f)
                                                              : ranged(state, 0.18f, 0.38f));
    }

    DiatomCell cells[Diatom::kMaxCells];
    // The layout reads the kind, cell count, cell size, half thickness and sway phase, so all of
    // them must be set by now.
    const int32_t n = colonyCells(d, cells);
    float reach = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float face = std::max(diatom::length(cells[i].axisU), diatom::length(cells[i].axisV));
        reach = std::max(reach, diatom::length(cells[i].centre) + face);
    }
    // The bound stays fixed while the sway goes on changing the layout, hence the tenth added to
    // the reach measured here. For a single cell the reach equals its size, so 1.3 times the size
    // wins.
    d.bound = std::max(reach * 1.1f, 1.3f * d.size);
    // The starting place needs the bound, which is known only now: the diatom's right edge lies on
    // the view's left edge.
    if (enters)
        d.x = -d.depth * halfX - std::max(d.bound, 1.2f * d.size);
    return d;
}

Diatom spawnDiatom(uint64_t& state, bool entering, float halfX, float halfY)
{
    // Rejected diatoms have advanced the state too, so changing this test changes every later
    // draw. The cap of 64 guarantees that the loop ends.
    for (int tries = 1;; ++tries) {
        Diatom d = makeDiatom(state, entering, halfX, halfY);
        if (tries == 64)
            return d;
        const float t = d.exitTime(halfX, halfY);
        // Rejects both a diatom that meets no edge (t is -1) and one whose depth at the exit would
        // be below 3.6.
        if (t >= 0.0f && d.depth - kDriftDepth * t >= kNearestExit)
            return d;
    }
}

float Diatom::exitTime(float halfX, float halfY) const
{
    // The same reach as in gone(), so the predicted exit agrees with the removal test.
    const float r = std::max(bound, 1.3f * size);
    // With halfX = 1 the right edge closes in at 0.28 while the diatom moves right at 0.34, a rate
    // of 0.62; the left edge follows at only 0.28 - 0.34 = -0.06 and is never met. The max with 0
    // makes a diatom already past an edge count as leaving now.
    const float gx = depth * halfX + r;
    const float gy = depth * halfY + r;
    // The view's edges close in as the depth falls; each candidate is when one meets the
    // diatom's edge, counted only where they do approach each other.
    const float candidates[4][2] = {
        {std::max(0.0f, gx - x), kDriftX + kDriftDepth * halfX},
        {std::max(0.0f, x + gx), kDriftDepth * halfX - kDriftX},
        {std::max(0.0f, gy - y), kDriftY + kDriftDepth * halfY},
        {std::max(0.0f, y + gy), kDriftDepth * halfY - kDriftY},
    };
    float best = -1.0f;
    for (const auto& [distance, rate] : candidates) {
        if (!(rate > 0.0f))
            continue;
        const float t = distance / rate;
        if (t >= 0.0f && (best < 0.0f || t < best))
            best = t;
    }
    return best;
}

int32_t colonyCells(const Diatom& d, DiatomCell* out)
{
    // Keeps the writes inside the caller's array of kMaxCells.
    const int32_t n = std::clamp(d.cellCount, 1, Diatom::kMaxCells);
    const float c = d.cellSize;
    const float phi = d.swayPhase;
    switch (d.colonyKind) {
    case Diatom::Chain: {
        // Each cell's own axis lies along the chain, so neighbours face each other along a
        // gently curving line.
        const float spacing = 2.0f * d.halfThickness + 0.25f * c;
        float a = 0.0f;
        // Starts half the chain's straight length to the left, so that an unbent chain is centred
        // on the origin.
        Vec3 centre{-0.5f * spacing * static_cast<float>(n - 1), 0.0f, 0.0f};
        for (int32_t i = 0; i < n; ++i) {
            if (i == 0) {
                a = 0.16f * std::sin(phi);
            } else {
                // Each cell adds its bend to the angle of the one before, so the curve accumulates
                // along the chain. The lag of 0.9 radians per cell makes the sway run along it as
                // a wave.
                a = a + 0.16f * std::sin(phi - 0.9f * static_cast<float>(i));
                centre = centre + spacing * Vec3{std::cos(a), std::sin(a), 0.0f};
            }
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            out[i] = {centre, c * Vec3{-sa, ca, 0.0f}, Vec3{0.0f, 0.0f, c}, Vec3{ca, sa, 0.0f},
                      0.5f * static_cast<float>(i)};
        }
        return n;
    }
    case Diatom::Zigzag: {
        float px = -0.9f * c * static_cast<float>(n);
        float py = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            // Cells lean about 0.8 radians alternately up and down, each swaying a little later
            // than its neighbour.
            float a = 0.8f + 0.18f * std::sin(phi - 0.7f * static_cast<float>(i));
            if (i % 2 == 1)
                a = -a;
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            const Vec3 centre{px + c * ca, py + c * sa, 0.0f};
            // The next cell begins 1.85 radii on, not 2, so neighbouring cells overlap slightly at
            // the corners.
            px = px + 1.85f * c * ca;
            py = py + 1.85f * c * sa;
            out[i] = {centre, c * Vec3{ca, sa, 0.0f}, c * Vec3{-sa, ca, 0.0f}, Vec3{0.0f, 0.0f, 1.0f},
                      0.5f * static_cast<float>(i)};
        }
        return n;
    }
    case Diatom::Star: {
        for (int32_t i = 0; i < n; ++i) {
            const float theta = kTwoPiF * static_cast<float>(i) / static_cast<float>(n)
                              + 0.14f * std::sin(phi - 1.1f * static_cast<float>(i));
            const float ct = std::cos(theta);
            const float st = std::sin(theta);
            // 0.0484 is 0.22², so dir has unit length and every arm tilts the same way out of the
            // star's plane.
            const float norm = std::sqrt(ct * ct + st * st + 0.0484f);
            const Vec3 dir{ct / norm, st / norm, 0.22f / norm};
            const Vec3 side = diatom::normalised({-dir.y, dir.x, 0.0f});
            // The centre lies 1.05 radii out, which leaves each cell's inner end 0.05 radii from
            // the middle.
            out[i] = {1.05f * c * dir, c * dir, c * side, diatom::cross(dir, side),
                      0.6f * static_cast<float>(i)};
        }
        return n;
    }
    default:
        out[0] = {Vec3{}, Vec3{d.size, 0.0f, 0.0f}, Vec3{0.0f, d.size, 0.0f}, Vec3{0.0f, 0.0f, 1.0f},
                  0.0f};
        return 1;
    }
}

} // namespace zq
