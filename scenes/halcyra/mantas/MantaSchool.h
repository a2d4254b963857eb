#pragma once
// The mantas' school: the fixed table of the 24 mantas, the school's state (positions, headings,
// speeds, the beat clock, the bubble sources and the snow), its start and every step of its
// motion. Pure functions over a MantaSchool in doubles; called from the mantas scene's reseed,
// advance and hear (the making thread for the first reseed, the main thread after it).

#include <cstdint>
#include <vector>

namespace zq {

inline constexpr int kMantas = 24;
inline constexpr int kBubbleSources = 120;
inline constexpr int kSnowFlecks = 12000;

struct MantaRow {
    double x, y, z; // home point
    double size;
    double stroke; // fraction of the four-beat cycle
    double shade;
    int32_t layer; // 1 (nearest) to 5
    double tint[3];
    double orbitRadius;
    double orbitRate; // radians per second at unit pace
    double orbitPhase;
    double orbitSquash; // z extent over x extent
    double wander;      // amplitude, radians
    double wanderOffsetA;
    double wanderOffsetB;
};

extern const MantaRow mantaTable[kMantas];

struct SnowPoint {
    double x = 0.0;     // [-1, 1)
    double y = 0.0;     // [-1, 1)
    double depth = 0.0; // [1.2, 60)
    double brightness = 0.0;
};

struct MantaSchool {
    double position[kMantas][3] = {};
    double heading[kMantas] = {}; // [-pi, pi); forward is (-sin, 0, -cos)
    double turnRate[kMantas] = {};
    double climb[kMantas] = {};
    double speed[kMantas] = {};
    double pitch[kMantas] = {};
    double roll[kMantas] = {};
    double orbitPhase[kMantas] = {}; // [0, 2 pi)
    double wanderA = 0.0;
    double wanderB = 0.0;
    double beatClock = 0.0; // beats, [0, 4)
    double beatBoost = 0.0;
    double noseAngle = 0.0;
    double paceGlow = 0.19;
    double rise = 0.0;
    double riseSmooth = 0.0;
    double flowPhase = 0.0;
    double distance = 0.0;
    double bubbleClock = 0.0; // [0, 38)
    // Closest approach of two mantas since the last start, over the sum of their sizes.
    double closestRatio = 1e9;
    double extentX = 1.0;
    double extentY = 1.0;
    int32_t snowMoving = 4200;
    double sources[kBubbleSources][2] = {}; // x, z
    std::vector<SnowPoint> snow;
};

// The five values in the order of the parameter table.
struct MantaValues {
    double pace = 1.0;
    double beats = 2.52;
    double speed = 0.39;
    double flow = 0.64;
    double nose = 0.5;
};

// The wing stroke over one cycle q in [0, 1): rises over the first 35 %, falls over the rest.
double strokePulse(double q);
// Distance between mantas i and j with the vertical difference weighted 2.5.
double mantaDistance(const MantaSchool& school, int i, int j);

void resetSchool(MantaSchool& school);
// resetSchool, then five seconds of steering at the default values (the mantas alone).
void startSchool(MantaSchool& school);
void steerSchool(MantaSchool& school, double dt, double swim, double travelX, double travelY, double travelZ,
                 double clock, double gain);
// One frame step; the values already sanitised.
void stepSchool(MantaSchool& school, double dt, const MantaValues& values, double extentX, double extentY);
// Sanitises the values and extents and splits dt into sub-steps of at most 1/30 s; nothing unless
// dt is a positive finite number.
void advanceSchool(MantaSchool& school, double dt, const MantaValues& values, double extentX, double extentY);
// Pulls the beat clock toward the heard beat position (in beats); nothing unless it is finite and
// dt is above 0.
void followBeat(MantaSchool& school, double beatPosition, double dt);

// The run-ahead of a seed in seconds: 0 for seed 0, else a SplitMix64 fraction of 90 s.
double mantaRunAhead(uint32_t seed);

} // namespace zq
