#pragma once
// The seabed's creatures: the school of twenty rays following an invisible leader over the ground,
// the sixteen crabs walking sideways below it, the fourteen sea stars lying on it, and the camera
// that follows the school. Also the ray template and the per-frame lists the shaders read (the
// bodies, their shadows and the lines). Plain records and functions in doubles; owned by the
// seabed scene and called from its reseed and advance (the making thread for the first, the main
// thread after it). rayShape() is shared by every scene and safe to call from any thread.

#include "scenes/halcyra/seabed/KelpField.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

inline constexpr int kRays = 20;
inline constexpr int kCrabs = 16;
inline constexpr int kStars = 14;

// A position or direction in doubles (the model scenes' Vec3 is in floats).
struct Vec3d {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Ray {
    Vec3d position;
    Vec3d velocity;
    double phase = 0.0;       // the wing beat, radians in [0, 2000 pi)
    double depthOffset = 0.0; // preferred height above the leader's altitude, [-1, 1)
    double size = 1.5;        // body length scale, 1.35 to 1.8
};
static_assert(sizeof(Ray) == 72);

struct Crab {
    double x = 0.0, z = 0.0, y = 0.0;
    double size = 1.0;     // 0.9 to 1.3
    double heading = 0.0;  // walks along (cos, 0, sin)
    double turnRate = 0.0; // radians per unit of gait
    double gaitPhase = 0.0;
    bool grounded = false; // false until its height was first set
};
static_assert(sizeof(Crab) == 64);

struct SeaStar {
    double x = 0.0, z = 0.0; // centre when the common drift is 0
    double radius = 0.5;
    double armPhase = 0.0;
    double driftAngle = 0.0;
    double spin = 1.0; // +1 or -1
};
static_assert(sizeof(SeaStar) == 48);

// The steering of one step, from the scene's parameters.
struct SchoolSteer {
    double glide = 0.0;
    double align = 0.0;
    double cohere = 0.0;
    double turn = 0.0;
    double stride = 0.0;
    double pulseStep = 0.0;
};

struct BodyVertex {
    float x, y, z; // relative to the eye
    float id;      // ray i: i + 1; crab i: i + 21
};
static_assert(sizeof(BodyVertex) == 16);

struct ShadowVertex {
    float x, z; // relative to the shadow origin
};
static_assert(sizeof(ShadowVertex) == 8);

struct LineSegment {
    float fromX, fromY, fromZ;
    float kind; // 0 ray spine, 2 crab limb, 3 sea star
    float toX, toY, toZ;
    float weight;
    float extra;
    float unused[3];
};
static_assert(sizeof(LineSegment) == 48);

struct KelpInstance {
    float x, y, z; // the stalk's foot, relative to the eye
    float height;
    float phase;
    float unused[3];
};
static_assert(sizeof(KelpInstance) == 32);

inline constexpr size_t kMaxKelpInstances = 8192;

// Lists the stalks within 140 units of the eye and at most 12 behind it along the camera's
// horizontal view direction (viewX, viewZ), in the field's order, at most kMaxKelpInstances.
void listKelp(const KelpField& kelp, const Vec3d& eye, double viewX, double viewZ,
              std::vector<KelpInstance>& instances);

// The ray template: wing points (chord, span, thickness, wave) and the triangles over the 80 posed
// points (both wings, then four head-lobe points a side).
struct RayShape {
    std::array<std::array<double, 4>, 36> points{};
    std::array<std::array<uint16_t, 3>, 100> triangles{};
};

inline constexpr int kRayPoints = 80;
inline constexpr int kBodyVertices = kRays * 300 + kCrabs * 180;
inline constexpr int kShadowVertices = kRays * 300;
inline constexpr int kLineSegments = kRays * 12 + kCrabs * 26 + kStars * 240;

// Made on first use, once per process.
const RayShape& rayShape();
// A ray's frame from its velocity: F ahead, L to its left, U up out of its back.
void rayFrame(const Vec3d& velocity, Vec3d& F, Vec3d& L, Vec3d& U);
std::array<Vec3d, kRayPoints> poseRay(const Vec3d& position, const Vec3d& F, const Vec3d& L, const Vec3d& U,
                                     double phase, double size);

struct RaySchool {
    uint64_t rayRandom = 0;
    uint64_t crabRandom = 0;
    uint64_t starRandom = 0;
    std::array<Ray, kRays> rays{};
    std::array<Crab, kCrabs> crabs{};
    std::array<SeaStar, kStars> stars{};
    std::vector<const Kelp*> nearKelp;
    std::vector<const Kelp*> probeKelp;
    Vec3d leader;
    double leaderAltitude = 0.0;
    double heading = 0.0; // 0 toward +z; travels along (sin, 0, cos); within [-1.1, 1.1]
    Vec3d centroid;
    double smoothHeading = 0.0;
    double eyeHeight = 0.0;
    bool eyeSet = false;
    Vec3d eye;
    Vec3d target;
    double starDrift = 0.0;

    RaySchool() = default;
    explicit RaySchool(uint64_t seed);

    void populate(SeabedHeights& heights, KelpField& kelp);
    void stepRays(double dt, const SchoolSteer& steer, SeabedHeights& heights, const KelpField& kelp);
    // The lowest y at which a ray of that size centred at p clears the ground, nearKelp and the crabs.
    double clearance(const Vec3d& p, const Vec3d& direction, double size, double scale, SeabedHeights& heights);
    double obstacleAt(double x, double z) const;
    Vec3d meanPosition() const;

    void placeCrab(Crab& crab, double x, double z);
    void placeStar(SeaStar& star, double x, double z);
    void moveCrabsAndStars(double dt, const SchoolSteer& steer, SeabedHeights& heights);
    void respawn(const KelpField& kelp);
    void placeCamera(double dt, SeabedHeights& heights);

    // Clears and refills the lists; shadows only when both shadows and heights are given.
    void bodyGeometry(std::vector<BodyVertex>& bodies, std::vector<ShadowVertex>* shadows, double originX,
                      double originZ, SeabedHeights* heights) const;
    void lineGeometry(std::vector<LineSegment>& lines, SeabedHeights& heights) const;

    // Random draws, as the school's start and respawns take them.
    static uint64_t next(uint64_t& state);
    static double uniform(uint64_t& state, double base, double span);
    static double normal(uint64_t& state);
};

} // namespace zq
