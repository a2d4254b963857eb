/*
 * Describes the bells' shape, pulse and starting state. A shape holds the outline's settings and
 * the maxima that scale it; a pose holds the current squeeze, stretch and rotation; points and
 * anchors are computed from both. So shape and pose must be updated before an anchor is asked for,
 * and resetBells keeps that order for each bell. Random values come from numbered streams, so the
 * same seed gives the same group.
 */
#include "scenes/halcyra/jellyfish/JellyModel.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {


double fract(double v) { return v - std::floor(v); }

// Unsigned arithmetic wraps, so bell -1, used for draws that belong to the whole group, is a valid
// index too.
uint32_t streamIndex(int bell, uint32_t offset, uint32_t stream) {
    return static_cast<uint32_t>(bell) * 7919u + offset + 104729u * stream;
}

// Adds the seed's share to the bell's fixed value and wraps it into [0, 1): 0.7 and 0.6 give 0.3.
// With seed 0 the fixed value is left as it is.
double phase(uint32_t seed, int bell, uint32_t stream) {
    return fract(jellyRandom(bell, stream) + jellySeedRandom(seed, bell, stream));
}

JellyShape outerShapeOf(const JellyBell& bell, double shape) {
    const double roundness = std::clamp(0.6 * shape + 0.1 + bell.spec.shapeOffset, 0.0, 1.0);
    return makeJellyShape(bell.spec.lobes, roundness, bell.scallopPhase, bell.rimTurn, 1.15, 0.12, -0.28,
                          kJellyColumns, kJellyRows);
}

JellyShape innerShapeOf(const JellyBell& bell) {
    return makeJellyShape(4, 0.3, 0.5 * bell.scallopPhase, bell.rimTurn, 0.8, 0.38, -0.1, 96, 20);
}

void hangStraight(JellyChain& chain, const JellyVec& anchor) {
    chain.points.resize(kJellyChainPoints);
    for (int k = 0; k < kJellyChainPoints; ++k)
        chain.points[k] = {anchor[0], anchor[1] - k * chain.segment, anchor[2]};
    // Both copies start equal, so the chain has no displacement left over from an earlier step.
    chain.previous = chain.points;
}

} // namespace

double jellyRandom(int bell, uint32_t stream) { return pcg01(streamIndex(bell, 17u, stream)); }

double jellySeedRandom(uint32_t seed, int bell, uint32_t stream) {
    if (seed == 0)
        return 0.0;
    // Multiplying by an odd number is reversible in 32 bits, so different seeds stay different for
    // the same bell and stream.
    return pcg01((seed * 0x9E3779B1u) ^ streamIndex(bell, 31u, stream));
}

// A superformula outline that repeats with the lobes. At roundness 1 the exponents are p = 4 and q
// = 3, so the radius runs from 1 to about 1.09; at roundness 0 they are 14 and 9 and it reaches
// about 1.19. Sine and cosine are not both 0, so the sum stays positive.
double jellyRim(const JellyShape& shape, double phi) {
    const double p = 4.0 + 10.0 * (1.0 - shape.roundness);
    const double q = 3.0 + 6.0 * (1.0 - shape.roundness);
    const double u = shape.lobes * (phi - shape.rimTurn) / 4.0;
    return std::pow(std::pow(std::abs(std::cos(u)), q) + std::pow(std::abs(std::sin(u)), q), -1.0 / p);
}

// The same kind of curve for the side view. At 45 degrees it is about 0.76 for roundness 0, which
// pinches the bell, and about 1.26 for roundness 1, which fills it out.
double jellyProfile(const JellyShape& shape, double theta) {
    const double a = 1.2 + 4.8 * shape.roundness;
    const double b = 1.0 + 5.0 * shape.roundness;
    return std::pow(std::pow(std::abs(std::cos(theta)), a) + std::pow(std::abs(std::sin(theta)), a), -1.0 / b);
}

// Samples the outline twice: first for the largest rim and profile, then, with those divided out,
// for the widest reach along an axis. The second stage needs the finished maxima of the first.
JellyShape makeJellyShape(double lobes, double roundness, double scallopPhase, double rimTurn, double scale,
                          double depth, double margin, int columns, int rows) {
    JellyShape s;
    s.lobes = lobes;
    s.roundness = roundness;
    s.scallopPhase = scallopPhase;
    s.rimTurn = rimTurn;
    s.scale = scale;
    s.depth = depth;
    s.margin = margin;
    s.rimMax = 1e-9;
    s.profileMax = 1e-9;
    for (int c = 0; c < columns; ++c)
        s.rimMax = std::max(s.rimMax, jellyRim(s, kTwoPi * c / columns));
    const double span = std::numbers::pi / 2.0 - 0.02 - margin;
    // A single row would otherwise divide 0 by 0.
    const double lastRow = rows > 1 ? rows - 1 : 1;
    for (int r = 0; r < rows; ++r)
        s.profileMax = std::max(s.profileMax, jellyProfile(s, margin + span * r / lastRow));
    double g = 1e-9;
    for (int c = 0; c < columns; ++c) {
        const double phi = kTwoPi * c / columns;
        const double rim = jellyRim(s, phi) * depth / s.rimMax + 1.0 - depth;
        g = std::max(g, rim * std::max(std::abs(std::sin(phi)), std::abs(std::cos(phi))));
    }
    double h = 1e-9;
    for (int r = 0; r < rows; ++r) {
        const double theta = margin + span * r / lastRow;
        h = std::max(h, jellyProfile(s, theta) / s.profileMax * std::cos(theta));
    }
    // Dividing by this keeps the sampled points of an unsqueezed bell within -1 to 1 in x and z.
    s.norm = g * h;
    return s;
}

// One pulse over L from 0 to 1: a smooth rise to 1 at 0.19, a slower release until 0.64, then rest
// at 0. The power 0.6 makes the release start quickly, so halfway through, at L = 0.415, about
// 0.27 is left.
double jellyPulse(double L) {
    if (L < 0.19) {
        const double s = std::clamp(L / 0.19, 0.0, 1.0);
        return s * s * (3.0 - 2.0 * s);
    }
    const double m = std::pow(std::clamp((L - 0.19) / 0.45, 0.0, 1.0), 0.6);
    return 1.0 - m * m * (3.0 - 2.0 * m);
}

// Row 0 is the margin and row 33 the crown. The pulse reaches the margin 0.16 of a cycle after the
// crown, and the asymmetry shifts it around the bell. Near the margin `mc` blends the pulse into
// the bell's own contraction: wholly at row 0, not at all from d = 0.3 up.
double jellyContraction(const JellyPose& pose, double rimTurn, int row, double phi) {
    const double d = row / 33.0;
    const double v = std::cos(phi - rimTurn - pose.asymmetryAngle);
    const double lopsided = 1.0 + pose.asymmetry * v;
    const double L = fract(pose.pulsePhase - (0.16 * (1.0 - d) - 0.25 * pose.asymmetry * v));
    const double mc = std::pow(std::clamp(1.0 - d / 0.3, 0.0, 1.0), 1.5);
    return pose.pulseAmplitude * lopsided * jellyPulse(L) * (1.0 - mc) + mc * lopsided * pose.contraction;
}

JellyVec jellyPoint(const JellyShape& shape, const JellyPose& pose, int row, int column) {
    const double phi = kTwoPi * column / 144.0;
    const double theta = shape.margin + (std::numbers::pi / 2.0 - 0.02 - shape.margin) * row / 33.0;
    const double d = row / 33.0;
    const double h = jellyProfile(shape, theta) / shape.profileMax;
    const double rim = 1.0 - shape.depth + shape.depth * jellyRim(shape, phi) / shape.rimMax;
    // The scallops are full at the margin and fade out 0.8 radians above it.
    const double w = std::clamp(1.0 - (theta - shape.margin) / 0.8, 0.0, 1.0);
    const double m = std::sin(0.5 * shape.lobes * (phi - shape.rimTurn) - shape.scallopPhase);
    const double x = std::cos(phi) * std::cos(theta) * h * rim / shape.norm;
    const double z = std::sin(phi) * std::cos(theta) * h * rim / shape.norm;
    const double y = (shape.scale * h * std::sin(theta) + 0.055 * w * w * m) / shape.norm;
    // The margin takes the whole contraction, the crown only 0.35 of it.
    const double squeeze = 1.0 - (0.35 + 0.65 * (1.0 - d)) * jellyContraction(pose, shape.rimTurn, row, phi);
    return {x * squeeze, y * pose.elongation, z * squeeze};
}

void updateJellyPose(const JellyGroup& group, JellyBell& bell, const double parameters[6]) {
    bell.outerShape = outerShapeOf(bell, parameters[JellyShapeParameter]);
    bell.innerShape = innerShapeOf(bell);

    JellyPose& pose = bell.pose;
    // One pulse lasts four beats. At beat 5, a bell with slot 2 and no offset is at 0.75.
    pose.pulsePhase = fract((group.beat - bell.spec.beatSlot) * 0.25 - bell.pulseOffset);
    pose.pulseAmplitude = 0.2 * parameters[JellyPace] * (0.85 + 0.15 * bell.vigour);
    pose.asymmetry = bell.asymmetry;
    pose.asymmetryAngle = bell.asymmetryAngle;
    pose.contraction = bell.contraction;

    // The bell's mean squeeze, over the whole height and over its lower half.
    double all = 0.0;
    // jellyContraction reads the pose fields set above, so they have to be filled before this
    // loop.
    double lower = 0.0;
    for (int r = 0; r < kJellyRows; ++r) {
        const double weight = 0.35 + 0.65 * (1.0 - r / 33.0);
        double row = 0.0;
        for (int k = 0; k < 36; ++k)
            row += jellyContraction(pose, bell.rimTurn, r, kTwoPi * 4.0 * k / 144.0) * weight;
        all += row;
        if (r <= 16)
            lower += row;
    }
    // The divisors are the sample counts: 34 rows of 36 make 1,224, and the lower 17 rows make
    // 612. They must change with kJellyRows or the loop.
    pose.openness = 1.0 - 0.7 * all / 1224.0;
    const double shut = 1.0 - lower / 612.0;
    // A narrower bell grows taller. With no squeeze, `shut` is 1 and the root is 1.15, which gives
    // 1; at 0.8 the result is about 1.13. The floor of 0.2 keeps the root real.
    pose.elongation = std::sqrt(std::max(0.2, 2.3225 - shut * shut)) / 1.15;
    pose.calm = std::clamp(0.5 - 3.0 * bell.contraction, 0.0, 1.0);
    pose.lineScale = std::clamp(1.0 / std::max(0.001, (1.0 - all / 1224.0) * pose.elongation), 0.75, 1.33);

    const double cr = std::cos(bell.roll), sr = std::sin(bell.roll);
    const double cp = std::cos(bell.pitch + 0.25), sp = std::sin(bell.pitch + 0.25);
    // Pitch is applied first, about x and with a constant 0.25 radians added, then roll about z.
    const double rotation[3][3] = {{cr, -sr * cp, sr * sp}, {sr, cr * cp, -cr * sp}, {0.0, sp, cp}};
    std::copy(&rotation[0][0], &rotation[0][0] + 9, &pose.rotation[0][0]);
}

JellyVec jellyTransform(const double rotation[3][3], const JellyVec& v, const JellyVec& offset) {
    JellyVec out;
    for (int i = 0; i < 3; ++i)
        out[i] = rotation[i][0] * v[0] + rotation[i][1] * v[1] + rotation[i][2] * v[2] + offset[i];
    return out;
}

JellyVec jellyTentacleAnchor(const JellyBell& bell, int tentacle) {
    // The remainder brings an angle of a full turn back to column 0.
    const auto column = static_cast<int>(static_cast<int64_t>(bell.tentacleAngles[tentacle] / kTwoPi * 144.0) % 144);
    const JellyVec v = jellyPoint(bell.outerShape, bell.pose, 1, column);
    const double s = 0.97 * bell.spec.size;
    return jellyTransform(bell.pose.rotation, {s * v[0], s * v[1], s * v[2]}, bell.position);
}

JellyVec jellyArmAnchor(const JellyBell& bell, int arm) {
    const double size = bell.spec.size;
    const double angle = bell.armAngles[arm];
    return jellyTransform(bell.pose.rotation, {0.2 * size * std::cos(angle), -0.04 * size, 0.2 * size * std::sin(angle)},
                          bell.position);
}

void resetBells(JellyGroup& group, uint32_t seed) {
    const double u0 = jellySeedRandom(seed, -1, 0);
    const double u1 = jellySeedRandom(seed, -1, 1);
    group.meanHeight = 0.0;
    group.beat = 4.0 * u1;
    // Both clocks come from the same draw, so a seed moves them together; seed 0 starts them at 0.
    group.flowClock = 420.0 * u0;
    group.slowClock = 60.0 * u0;
    group.elapsed = 0.0;
    group.closest = 1e9;
    group.tempoNudge = 0.0;

    static constexpr double kStartParameters[6] = {1.0, 2.5, 0.5, 0.5, 0.5, 0.5};
    for (int i = 0; i < kJellyBells; ++i) {
        JellyBell& bell = group.bells[i];
        bell = JellyBell{};
        bell.spec = jellySpecs[i];
        bell.position = bell.spec.home;
        // The fixed start keeps the table's places; a seed moves each bell sideways within a
        // range that grows with its distance from the camera.
        if (seed != 0)
            bell.position[0] += 0.55 * 0.25 * 0.45 * std::abs(bell.spec.home[2] - 12.5) *
                                (2.0 * jellySeedRandom(seed, i, 20) - 1.0);
        // The target starts at the bell's own place, so a fresh bell has no sideways or upward way
        // to go.
        bell.target = {bell.position[0], bell.position[1], bell.spec.home[2]};

        bell.scallopPhase = 6.0 * phase(seed, i, 0);
        bell.rimTurn = 6.0 * phase(seed, i, 1);
        bell.pulseOffset = 0.12 * jellyRandom(i, 2);
        bell.asymmetry = 0.1 + 0.08 * jellyRandom(i, 3);
        bell.asymmetryAngle = kTwoPi * phase(seed, i, 4);
        bell.vigourPeriod = 7.0 + 5.0 * jellyRandom(i, 5);
        bell.vigourPhase = kTwoPi * phase(seed, i, 6);
        bell.driftRate = 0.25 + 0.2 * jellyRandom(i, 7);
        // The sign is drawn apart from the size, so the rate is between 0.25 and 0.45 either way.
        if (jellyRandom(i, 8) < 0.5)
            bell.driftRate = -bell.driftRate;
        bell.driftPhase = kTwoPi * phase(seed, i, 9);

        for (int t = 0; t < kJellyTentacles; ++t)
            bell.tentacleAngles[t] = kTwoPi * jellyRandom(i, 100 + t);
        // Sorted, so that tentacles next to each other in the list are also neighbours around the
        // rim.
        std::sort(bell.tentacleAngles.begin(), bell.tentacleAngles.end());
        for (int a = 0; a < kJellyArms; ++a) {
            bell.armAngles[a] = 0.3 * jellyRandom(i, 200 + a) + a * std::numbers::pi / 2.0;
            bell.armPhases[a] = 6.0 * phase(seed, i, 210 + a);
        }

        // Needs the phases and asymmetry set above, and gives the anchors below their shape and
        // rotation. Hanging the chains earlier would fix them to an empty pose.
        updateJellyPose(group, bell, kStartParameters);

        for (int t = 0; t < kJellyTentacles; ++t) {
            JellyChain& chain = bell.tentacles[t];
            // Segment lengths grow with the bell's size and differ between tentacles, from 2.8 to
            // 4.4 parts in 35 of it; the arms all use 2.4.
            chain.segment = (2.8 + 1.6 * jellyRandom(i, 300 + t)) * bell.spec.size / 35.0;
            hangStraight(chain, jellyTentacleAnchor(bell, t));
        }
        for (int a = 0; a < kJellyArms; ++a) {
            JellyChain& chain = bell.arms[a];
            chain.segment = 2.4 * bell.spec.size / 35.0;
            hangStraight(chain, jellyArmAnchor(bell, a));
        }
    }
}

} // namespace zq
