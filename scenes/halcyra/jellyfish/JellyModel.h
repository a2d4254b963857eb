#pragma once
// The jellyfish's bell model: the fixed table of the six bells, each bell's record, the
// superformula shapes of the outer and inner bell, a bell's pulse and pose, a point on a bell's
// surface, and the seeded start of the group. Everything is in doubles, y up, the camera looking
// toward negative z from z = 12.5. Plain records and pure functions; owned by the jellyfish scene
// and used on the thread that steps it (the functions themselves may run on any thread).

#include <array>
#include <cstdint>
#include <vector>

namespace zq {

using JellyVec = std::array<double, 3>;

// The fixed description of one bell.
struct JellySpec {
    JellyVec home{};           // the start position
    double size = 0.0;
    int32_t layer = 0;         // 1 near, 2 middle, 3 far
    int32_t lobes = 0;         // scallops of the rim
    double shapeOffset = 0.0;  // added to the "shape" parameter
    int32_t spin = 0;          // +1 or -1: the sense of the slow turning and leaning
    int32_t beatSlot = 0;      // the beat of the bar (0 to 3) the bell pulses on
    int32_t palette = 0;       // row of the colour table
    double vigour = 0.0;       // base swimming strength
};

inline constexpr int kJellyBells = 6;
inline constexpr int kJellyTentacles = 40;
inline constexpr int kJellyArms = 4;
inline constexpr int kJellyChainPoints = 36;
// The outer bell's grid, which jellyPoint always addresses.
inline constexpr int kJellyRows = 34;
inline constexpr int kJellyColumns = 144;

inline constexpr std::array<JellySpec, kJellyBells> jellySpecs{{
    {{0.4, -0.2, 0.0}, 1.55, 1, 8, 0.0, +1, 0, 1, 1.0},
    {{-4.8, -0.4, -7.5}, 1.25, 2, 12, 0.15, -1, 2, 1, 1.45},
    {{4.9, -1.4, -9.0}, 1.15, 2, 6, -0.15, +1, 1, 2, 0.62},
    {{-6.5, -1.5, -21.0}, 1.4, 3, 8, 0.25, +1, 1, 2, 1.3},
    {{2.6, -2.2, -26.0}, 1.3, 3, 10, -0.05, -1, 3, 0, 0.7},
    {{10.5, -0.6, -18.0}, 1.3, 3, 16, 0.1, -1, 0, 1, 1.12},
}};

// A superformula bell surface: seven inputs, then three normalisers makeJellyShape computes.
struct JellyShape {
    double lobes = 8.0;
    double roundness = 0.5; // 0 gives the sharpest lobes, 1 the roundest bell
    double scallopPhase = 0.0;
    double rimTurn = 0.0;
    double scale = 1.15;
    double depth = 0.12;
    double margin = -0.28;
    double rimMax = 1.0;
    double profileMax = 1.0;
    double norm = 1.0;
};

// What a bell's surface needs beyond its shape; `rotation` (row by row) turns the bell's own
// frame into the scene's, its column 1 being the bell's axis.
struct JellyPose {
    double pulseAmplitude = 0.0;
    double asymmetry = 0.14;
    double asymmetryAngle = 0.0;
    double pulsePhase = 0.0; // in [0, 1): the bell's place in its bar
    double contraction = 0.0;
    double elongation = 1.0;
    double openness = 1.0;
    double calm = 0.5;
    double lineScale = 1.0;
    double rotation[3][3] = {};
};

// A tentacle or oral arm as a Verlet chain, root first.
struct JellyChain {
    std::vector<JellyVec> points;
    std::vector<JellyVec> previous; // the points one substep earlier
    double segment = 0.1;           // rest length between neighbours
};

struct JellyBell {
    JellySpec spec;
    JellyVec position{};
    double scallopPhase = 0.0; // [0, 4 pi): the ripple of the rim
    double rimTurn = 0.0;      // [0, 2 pi): the slow turn of the lobes
    double roll = 0.0;
    double pulseOffset = 0.0;  // a fraction of a bar, [0, 0.12)
    double asymmetry = 0.14;
    double asymmetryAngle = 0.0;
    double contraction = 0.0;
    double contractionRate = 0.0;
    double vigour = 1.0;
    double screenFactor = 1.0;
    double vigourPeriod = 9.0;
    double vigourPhase = 0.0;
    double driftRate = 0.3;
    double driftPhase = 0.0;
    double pitch = 0.0;
    double rollBase = 0.0;
    double pitchRate = 0.0;
    double rollRate = 0.0;
    double restPitch = 0.0;
    double restRoll = 0.0;
    std::array<double, 2> driftVelocity{}; // x, z
    std::array<double, kJellyTentacles> tentacleAngles{};
    std::array<double, kJellyArms> armAngles{};
    std::array<double, kJellyArms> armPhases{};
    JellyShape outerShape;
    JellyShape innerShape;
    JellyPose pose;
    std::array<JellyChain, kJellyTentacles> tentacles;
    std::array<JellyChain, kJellyArms> arms;
    JellyVec target{};
    bool homing = false;
};

struct JellyGroup {
    std::array<JellyBell, kJellyBells> bells;
    double meanHeight = 0.0; // smoothed; the camera rides at meanHeight + 1.3
    double beat = 0.0;       // [0, 4): the place in the bar of four beats
    double flowClock = 0.0;
    double slowClock = 0.0;
    double elapsed = 0.0;
    double closest = 1e9;    // smallest gap between overlapping bells seen, over their reach
    double tempoNudge = 0.0; // [-0.15, 0.15]
};

// The parameters as the model reads them: pace, beats, surge, ripple, lean, shape.
enum JellyParameter : int { JellyPace, JellyBeats, JellySurge, JellyRipple, JellyLean, JellyShapeParameter };

// A bell's fixed stream value (bell -1 is the group).
double jellyRandom(int bell, uint32_t stream);
// The seed's stream value: 0 for seed 0.
double jellySeedRandom(uint32_t seed, int bell, uint32_t stream);

// The rim function R(phi) and profile function P(theta) of a shape.
double jellyRim(const JellyShape& shape, double phi);
double jellyProfile(const JellyShape& shape, double theta);

JellyShape makeJellyShape(double lobes, double roundness, double scallopPhase, double rimTurn, double scale,
                          double depth, double margin, int columns, int rows);

// The stroke of a pulse at bar place L in [0, 1): rises to 1 by 0.19, back to 0 by 0.64.
double jellyPulse(double L);

// How far the bell is drawn in at row r (0 to 33) and azimuth phi.
double jellyContraction(const JellyPose& pose, double rimTurn, int row, double phi);

// A point of the bell's surface in its own frame: row 0 (the margin) to 33 (near the top), column
// 0 to 143.
JellyVec jellyPoint(const JellyShape& shape, const JellyPose& pose, int row, int column);

// Recomputes the bell's shapes and pose from its state, the group's bar and the parameters.
void updateJellyPose(const JellyGroup& group, JellyBell& bell, const double parameters[6]);

// rotation * v + offset.
JellyVec jellyTransform(const double rotation[3][3], const JellyVec& v, const JellyVec& offset);
// Where tentacle t and arm a of a bell are rooted, from its current pose and position.
JellyVec jellyTentacleAnchor(const JellyBell& bell, int tentacle);
JellyVec jellyArmAnchor(const JellyBell& bell, int arm);

// Puts the group at its start for the seed; seed 0 is the fixed start.
void resetBells(JellyGroup& group, uint32_t seed);

} // namespace zq
