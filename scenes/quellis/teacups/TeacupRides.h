#pragma once
// The endlessly nested teacup rides of one frame: where the cups of a ride stand, the camera that
// sinks toward the copy in cup 3, the walk from the largest ride in view down through every cup's
// smaller ride, and for each ride the levels of detail its size on the screen calls for. Every cup
// carries a copy of the whole ride at its rim, scaled by 0.17; the copies along cup 3 form the
// chain whose common point the camera looks at, so one unit of zoom brings the picture back at the
// next smaller scale. Pure functions in 32-bit floats; the teacups scene calls them on the main
// thread each frame (layOutCups on its making thread).

#include "scenes/framework/Maths.h"
#include "scenes/quellis/figures/Figure.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zq {

inline constexpr float kRideShrink = 0.17f;   // a cup's ride beside the ride that carries it
inline constexpr uint32_t kMostRides = 2048;  // a frame's rides
inline constexpr float kSmallestRide = 0.004f; // rides this small are not walked
inline constexpr float kPassingScale = 1.5f;   // rides larger than this fade as the eye passes them
// A passing ride is gone once its fade reaches this (at scale 4.5): the figures' function shows it
// less and less up to there and not at all beyond, so it is not drawn.
inline constexpr float kPassedFade = 0.85f;

// Scaling by s about the point p.
Mat4 scaledAbout(Vec3 p, float s);

struct TeacupCup {
    float x = 0.0f; // the cup's centre on the ground plane
    float top = 0.0f; // the height of its rim
    float z = 0.0f;
};

// Where a ride's six cups stand and how large the ride is, in the model's space.
struct TeacupsLayout {
    std::array<TeacupCup, 6> cups{};
    float reach = 0.95f;    // the largest horizontal coordinate's magnitude
    float cupRadius = 0.26f; // the farthest a cup's box corner lies from its centre, horizontally
    float height = 1.0f;
};

struct CupsLaidOut {
    TeacupsLayout layout;
    bool allCups = false; // each of nodes 2 to 7 has a group
};

// The layout of the ride's figure: cup k is node k + 2, its centre the middle of its widest group.
CupsLaidOut layOutCups(const Figure& figure);

struct TeacupCamera {
    Mat4 viewProjection; // column-major, depth 0 to 1
    Vec3 eye;
    Vec3 target;
};

// The eye over the chain's common point: `spin` turns the ride, `tilt` leans the eye from straight
// above toward +z.
TeacupCamera teacupCamera(const TeacupsLayout& layout, float spin, float tilt, float width, float height);

struct TeacupRide {
    Mat4 ride;                // the walk's matrix times the ride's turn
    std::array<Mat4, 6> cups; // each cup's own whirl about its centre
    float scale = 0.0f;       // beside the model
    float size = 0.0f;        // on the screen: 2.2 × scale / the eye's distance to its centre
    int32_t nesting = 0;      // 0 to 63
    float fade = 0.0f;        // 0 fully shown, 1 and above not drawn
    uint8_t flags = 0;        // bit 0 the base; bit k, cup k − 1 is in view
};

// False when the sphere lies wholly outside one of the six planes (a, b, c, d), a x + b y + c z + d
// being positive inside.
bool sphereInFrustum(const std::array<std::array<float, 4>, 6>& planes, Vec3 centre, float radius);

// The six planes of a view-projection (column-major, depth 0 to 1), left unnormalised.
std::array<std::array<float, 4>, 6> frustumPlanes(const Mat4& viewProjection);

// A ride waiting in the walk's queue.
struct TeacupWalkNode {
    Mat4 matrix; // the model's space to the world
    float scale = 0.0f;
    int32_t nesting = 0;
    bool onChain = false;
};

// The rides in view this frame, largest first, at most `limit`. A ride outside the view takes
// every ride below it along; rides of scale 30 and more are walked but not listed. `queue` is the
// walk's working list, emptied first: a caller that keeps it between frames allocates nothing once
// it has grown to a frame's walk.
void walkRides(const TeacupsLayout& layout, double zoom, float spin, float whirl, const TeacupCamera& camera,
               std::vector<TeacupRide>& rides, std::vector<TeacupWalkNode>& queue, uint32_t limit = kMostRides);
// The same with a queue of its own.
void walkRides(const TeacupsLayout& layout, double zoom, float spin, float whirl, const TeacupCamera& camera,
               std::vector<TeacupRide>& rides, uint32_t limit = kMostRides);

// The levels of detail a bin of measure `o` (the ride's size, half of it for a cup) draws, finer
// first: one level with the window (0, 2), or near a threshold two, the finer with (0, w) and the
// coarser with (w, 2). Not a number draws the coarsest.
struct TeacupLevelChoice {
    uint32_t level = 4;   // the finer
    uint32_t count = 1;   // 1 or 2 levels
    float weight = 0.0f;  // w, when two
};
TeacupLevelChoice chooseTeacupLevels(float o);

// The threshold at or above which level L (0 to 3) is drawn alone; two levels are drawn from 25/28
// of it up.
inline constexpr std::array<float, 4> kTeacupThresholds{0.1f, 0.05f, 0.03f, 0.012f};

// The hue turn of a ride about the grey axis: a = 2π (0.125 nesting + drift), mixed with the
// identity by `tint`; the rows (I, J, K).
std::array<float, 3> teacupHue(int32_t nesting, double drift, float tint);

} // namespace zq
