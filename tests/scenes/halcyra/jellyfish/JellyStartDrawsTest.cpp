// The jellyfish's start at a seed and a bell's pose against their formulas worked out again here,
// apart from the scene's code: the group's clocks and bar, every bell's place, phases, rates, roots
// and segments, the pulse, openness, stretch, calm, line scale and tilt of a pose, a substep's
// clocks, phases, rim spring and swim, the steering by the place in the picture, and the tables.

#include "scenes/halcyra/jellyfish/JellyModel.h"
#include "scenes/halcyra/jellyfish/JellyRecords.h"
#include "scenes/halcyra/jellyfish/JellySwimming.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

using zq::test::pcgUnit;
constexpr double kTau = 6.283185307179586;

// The bell's index and the draw's number each move the input by their own prime, so no two draws
// used here share an input: bell 1, draw 2 gives 7919 + 17 + 209458 = 217394. The sums wrap in
// unsigned arithmetic.
double rnd(int i, uint32_t k) {
    return pcgUnit(uint32_t(i) * 7919u + 17u + 104729u * k);
}

// Seed 0 gives exactly 0 rather than a draw, which is what makes the fixed start fixed. The group
// itself draws with i = -1, which is well defined because the conversion to uint32_t wraps.
double seedRnd(uint32_t seed, int i, uint32_t k) {
    return seed ? pcgUnit((seed * 0x9E3779B1u) ^ (uint32_t(i) * 7919u + 31u + 104729u * k)) : 0.0;
}

// Adds the seed's draw to the fixed one and keeps the fraction, so 0.7 and 0.6 give 0.3. At seed 0
// the second term is 0 and the fixed draw comes back unchanged.
double phase(uint32_t seed, int i, uint32_t k) {
    const double v = rnd(i, k) + seedRnd(seed, i, k);
    return v - std::floor(v);
}

} // namespace

TEST(JellyStartDraws, EveryBellsDrawsAtASeed) {
    // Typed out here rather than read from jellySpecs, so a changed entry there shows up as a
    // failure instead of moving both sides of the comparison together.
    const double homeX[6] = {0.4, -4.8, 4.9, -6.5, 2.6, 10.5};
    const double homeZ[6] = {0, -7.5, -9.0, -21.0, -26.0, -18.0};
    const double sizes[6] = {1.55, 1.25, 1.15, 1.4, 1.3, 1.3};
    // Seed 0 takes the branch without seeded draws, and the largest seed makes the multiplication
    // in the hash wrap.
    for (const uint32_t seed : {0u, 2024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        zq::JellyGroup group;
        zq::resetBells(group, seed);
        // The bar is four beats long, so the draw spreads the start over the whole bar. The two
        // clocks below share draw 0 and so start at the same fraction of their ranges, 420 and 60;
        // at seed 0 all three are 0.
        EXPECT_DOUBLE_EQ(group.beat, 4.0 * seedRnd(seed, -1, 1));
        EXPECT_DOUBLE_EQ(group.flowClock, 420.0 * seedRnd(seed, -1, 0));
        EXPECT_DOUBLE_EQ(group.slowClock, 60.0 * seedRnd(seed, -1, 0));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const zq::JellyBell& b = group.bells[i];
            // The fixed start keeps the table's places; a seed moves a bell sideways.
            const double x = seed ? homeX[i] + 0.55 * 0.25 * 0.45 * std::abs(homeZ[i] - 12.5) * (2 * seedRnd(seed, i, 20) - 1)
                                  : homeX[i];
            // The sideways reach grows with the distance from z = 12.5: 0.061875 times 12.5 is
            // about 0.77 for bell 0, and 0.061875 times 33.5 is about 2.07 for bell 3. The target
            // gets the same x, so a fresh bell has no sideways way to go.
            EXPECT_NEAR(b.position[0], x, 1e-12);
            EXPECT_EQ(b.position[2], homeZ[i]);
            EXPECT_NEAR(b.target[0], x, 1e-12);
            EXPECT_DOUBLE_EQ(b.scallopPhase, 6 * phase(seed, i, 0));
            EXPECT_DOUBLE_EQ(b.rimTurn, 6 * phase(seed, i, 1));
            // Drawn with rnd alone, so it is the same at every seed. Phases and angles go through
            // phase() and shift with the seed, while offsets, periods and rates keep a bell's
            // character.
            EXPECT_DOUBLE_EQ(b.pulseOffset, 0.12 * rnd(i, 2));
            EXPECT_DOUBLE_EQ(b.asymmetry, 0.1 + 0.08 * rnd(i, 3));
            EXPECT_DOUBLE_EQ(b.asymmetryAngle, kTau * phase(seed, i, 4));
            EXPECT_DOUBLE_EQ(b.vigourPeriod, 7 + 5 * rnd(i, 5));
            EXPECT_DOUBLE_EQ(b.vigourPhase, kTau * phase(seed, i, 6));
            // Draw 7 sets the size of the rate, 0.25 to 0.45, and the separate draw 8 its
            // direction, so the two do not depend on each other.
            EXPECT_DOUBLE_EQ(b.driftRate, (0.25 + 0.2 * rnd(i, 7)) * (rnd(i, 8) < 0.5 ? -1 : 1));
            EXPECT_DOUBLE_EQ(b.driftPhase, kTau * phase(seed, i, 9));
            std::array<double, 40> angles;
            for (int t = 0; t < 40; ++t)
                angles[t] = kTau * rnd(i, 100 + t);
            // The bell holds its angles in rising order, so the reference has to be sorted before
            // the two can be compared place by place.
            std::sort(angles.begin(), angles.end());
            for (int t = 0; t < 40; ++t)
                EXPECT_DOUBLE_EQ(b.tentacleAngles[t], angles[t]) << t;
            for (int a = 0; a < 4; ++a) {
                // The arms sit a quarter turn apart, each shifted by less than 0.3 radians. That
                // is well under the 1.57 between them, so they keep their order round the bell.
                EXPECT_DOUBLE_EQ(b.armAngles[a], 0.3 * rnd(i, 200 + a) + a * kTau / 4) << a;
                EXPECT_DOUBLE_EQ(b.armPhases[a], 6 * phase(seed, i, 210 + a)) << a;
                EXPECT_DOUBLE_EQ(b.arms[a].segment, 2.4 * sizes[i] / 35) << a;
            }
            // The tentacles' rest lengths are drawn by their own index, not their sorted place.
            for (int t = 0; t < 40; ++t)
                EXPECT_DOUBLE_EQ(b.tentacles[t].segment, (2.8 + 1.6 * rnd(i, 300 + t)) * sizes[i] / 35) << t;
            // The arm's root: a fifth of the size out along its angle, a little below, turned by the bell's tilt.
            const double r = 0.2 * sizes[i], angle = b.armAngles[1];
            // For bell 0, of size 1.55, the root lies 0.31 out from the axis and 0.062 below the
            // bell's origin before the turn.
            const double v[3] = {r * std::cos(angle), -0.04 * sizes[i], r * std::sin(angle)};
            // A fixed lean of 0.25 is added to the pitch, so a bell with pitch 0 is still tilted.
            // The roll has no such offset.
            const double cp = std::cos(b.pitch + 0.25), sp = std::sin(b.pitch + 0.25);
            const double cr = std::cos(b.roll), sr = std::sin(b.roll);
            // This is the turn about z by the roll times the turn about x by the leaned pitch, so
            // the pitch acts on the vector first. Swapping the two would give another matrix.
            const double rot[3][3] = {{cr, -sr * cp, sr * sp}, {sr, cr * cp, -cr * sp}, {0, sp, cp}};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(b.arms[1].points[0][k], rot[k][0] * v[0] + rot[k][1] * v[1] + rot[k][2] * v[2] + b.position[k], 1e-12);
        }
    }
}

namespace {

// The stroke over one bar: a smooth rise from 0 to 1 by 0.19, then a fall back to 0 at 0.64, where
// it stays for the rest. At 0.095 it is 0.5.
double pulse(double L) {
    if (L < 0.19) {
        const double s = std::clamp(L / 0.19, 0.0, 1.0);
        return s * s * (3 - 2 * s);
    }
    // The power 0.6 makes the fall quick at first and slow at its end: halfway through, at 0.415,
    // m is about 0.66 and the stroke is already down to 0.27. The clamp holds the value at 0
    // beyond 0.64.
    const double m = std::pow(std::clamp((L - 0.19) / 0.45, 0.0, 1.0), 0.6);
    return 1 - m * m * (3 - 2 * m);
}

// Rounding down rather than toward zero carries negative phases up into the bar: -0.1 becomes 0.9.
// A bell whose slot has not come round yet depends on this.
double fract(double v) {
    return v - std::floor(v);
}

} // namespace

TEST(JellyStartDraws, ThePoseOfABell) {
    zq::JellyGroup group;
    zq::resetBells(group, 2024);
    // Bell 1 starts its stroke at beat 2, so it is 0.7 beats in, or 0.175 of the bar less its
    // offset of at most 0.12. That falls in the rising part of the stroke.
    group.beat = 2.7;
    zq::JellyBell& bell = group.bells[1]; // beat slot 2
    // The values set here differ from one another and from zero, so a term that is left out or
    // mixed up changes the result.
    bell.vigour = 1.3;
    bell.contraction = 0.06;
    bell.roll = 0.2;
    bell.pitch = -0.1;
    const double parameters[6] = {0.8, 2.0, 0.4, 0.6, 0.3, 0.7};
    zq::updateJellyPose(group, bell, parameters);
    const zq::JellyPose& pose = bell.pose;

    const double phase = fract((2.7 - 2) * 0.25 - bell.pulseOffset);
    // The first parameter scales the amplitude directly, and vigour changes only 0.15 of it: 0.16
    // times 1.045 gives 0.1672.
    const double amplitude = 0.2 * 0.8 * (0.85 + 0.15 * 1.3);
    EXPECT_NEAR(pose.pulsePhase, phase, 1e-12);
    EXPECT_NEAR(pose.pulseAmplitude, amplitude, 1e-12);
    EXPECT_EQ(pose.asymmetry, bell.asymmetry);
    EXPECT_EQ(pose.asymmetryAngle, bell.asymmetryAngle);
    EXPECT_EQ(pose.contraction, 0.06);
    // Sums over 34 rings of 36 points, which is 1224 in all, and over the first 17 rings alone,
    // which is 612. These are the divisors used for the means below.
    double all = 0, low = 0;
    for (int r = 0; r <= 33; ++r) {
        const double d = r / 33.0;
        for (int k = 0; k < 36; ++k) {
            const double phi = kTau * 4 * k / 144.0;
            const double v = std::cos(phi - bell.rimTurn - bell.asymmetryAngle);
            // The ring at d = 1 follows the bar at once and the one at d = 0 comes 0.16 of a bar
            // later, so the stroke travels between them. The asymmetry lets one side run ahead of
            // the other.
            const double L = fract(phase - (0.16 * (1 - d) - 0.25 * bell.asymmetry * v));
            // The weight of the rim's own spring: 1 at d = 0, about 0.35 at d = 0.15 and 0 from d
            // = 0.3 on, where the bar's stroke alone counts.
            const double m = std::pow(std::clamp(1 - d / 0.3, 0.0, 1.0), 1.5);
            const double c = amplitude * (1 + bell.asymmetry * v) * pulse(L) * (1 - m) + m * (1 + bell.asymmetry * v) * 0.06;
            const double weighted = c * (0.35 + 0.65 * (1 - d));
            all += weighted;
            if (r <= 16)
                low += weighted;
        }
    }
    // 2.3225 is 1 + 1.15 squared, so with no contraction the root is 1.15 and the stretch exactly
    // 1. A mean contraction of 0.1 gives sqrt(2.3225 - 0.81) / 1.15, about 1.07. The floor of 0.2
    // keeps the root real when the mean is strongly negative.
    const double elongation = std::sqrt(std::max(0.2, 2.3225 - (1 - low / 612) * (1 - low / 612))) / 1.15;
    EXPECT_NEAR(pose.openness, 1 - 0.7 * all / 1224, 1e-9);
    EXPECT_NEAR(pose.elongation, elongation, 1e-9);
    EXPECT_NEAR(pose.calm, std::clamp(0.5 - 3 * 0.06, 0.0, 1.0), 1e-12);
    // The inner floor guards the division if the bell closes almost fully, and the outer limits
    // keep the scale between 0.75 and 1.33.
    EXPECT_NEAR(pose.lineScale, std::clamp(1 / std::max(0.001, (1 - all / 1224) * elongation), 0.75, 1.33), 1e-9);
    EXPECT_LT(pose.openness, 1.0); // the pulse is under way
    // 0.15 is the pitch of -0.1 set above plus the fixed lean of 0.25.
    const double cr = std::cos(0.2), sr = std::sin(0.2), cp = std::cos(0.15), sp = std::sin(0.15);
    const double rotation[3][3] = {{cr, -sr * cp, sr * sp}, {sr, cr * cp, -cr * sp}, {0, sp, cp}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(pose.rotation[i][j], rotation[i][j], 1e-12) << i << " " << j;
}

TEST(JellyStartDraws, ASubstepOfTheClocksBarPhasesAndRimSpring) {
    zq::JellyGroup group;
    zq::resetBells(group, 2024);
    // Close enough to the end of the bar that one substep crosses it: 3.95 plus about 0.081 wraps
    // to about 0.031. The step uses the nudge as it was before fading.
    group.beat = 3.95;
    group.tempoNudge = 0.1;
    group.flowClock = 5.0;
    group.slowClock = 2.0;
    const double parameters[6] = {0.9, 2.2, 0.4, 0.65, 0.3, 0.55};
    const double pace = 0.9, dt = 1.0 / 30.0;
    // The step overwrites these fields, and the expected values need them as they were. The last
    // one is the height part of the bell's axis from the pose before the step.
    struct Was {
        double scallop, rimTurn, rollBase, asymmetryAngle, contraction, rate, vigour, pulseOffset, y, axisY;
    } was[6];
    for (int i = 0; i < 6; ++i) {
        zq::JellyBell& b = group.bells[i];
        b.contraction = 0.02 * i - 0.03;
        b.contractionRate = 0.1 - 0.03 * i;
        b.rollBase = 0.05 * i;
        was[i] = {b.scallopPhase, b.rimTurn,     b.rollBase,    b.asymmetryAngle,       b.contraction,
                  b.contractionRate, b.vigour, b.pulseOffset, b.position[1], b.pose.rotation[1][1]};
    }
    zq::stepJellyGroup(group, dt, parameters, 640.0, 360.0);
    const double beat = std::fmod(3.95 + dt * 1.1 * 2.2, 4.0);
    EXPECT_NEAR(group.flowClock, 5.0 + dt * pace * 0.7, 1e-12);
    EXPECT_NEAR(group.slowClock, 2.0 + dt * pace * 0.1, 1e-12);
    EXPECT_NEAR(group.beat, beat, 1e-12);
    EXPECT_NEAR(group.tempoNudge, 0.1 * std::exp(-0.5 * dt), 1e-12);
    const int spins[6] = {1, -1, 1, 1, -1, -1};
    const int slots[6] = {0, 2, 1, 1, 3, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const zq::JellyBell& b = group.bells[i];
        // This phase wraps after two turns, not one, unlike rimTurn below. Here it runs at 0.9
        // times 0.315, about 0.28 turns a second.
        EXPECT_NEAR(b.scallopPhase, std::fmod(was[i].scallop + dt * kTau * pace * (0.12 + 0.3 * 0.65), 2 * kTau), 1e-12);
        EXPECT_NEAR(b.rimTurn, std::fmod(was[i].rimTurn + dt * kTau * pace * (0.006 + 0.018 * 0.65), kTau), 1e-12);
        EXPECT_NEAR(b.roll, was[i].rollBase + spins[i] * 0.45 * (0.3 - 0.5), 1e-12);
        // A full turn is added before the remainder because bells with spin -1 count down, and
        // fmod would keep a negative sign.
        EXPECT_NEAR(b.asymmetryAngle, std::fmod(was[i].asymmetryAngle + dt * 0.15 * spins[i] * pace + kTau, kTau), 1e-12);
        // The rim spring pulled toward the bar's stroke, 1.3 cycles a second.
        const double ph = fract((beat - slots[i]) * 0.25 - was[i].pulseOffset);
        // The spring aims at the stroke a tenth of a bar late, minus a dip around 0.62 that lets
        // the rim flare outward. The vigour is read after the step, since steering renews it
        // before the spring uses it.
        const double target = 0.2 * pace * (0.85 + 0.15 * b.vigour) *
                              (pulse(fract(ph - 0.1)) - 0.4 * std::exp(-((ph - 0.62) / 0.1) * ((ph - 0.62) / 0.1)));
        const double w = kTau * 1.3;
        // The damping term is w times the rate, half of critical, so the rim overshoots a little.
        // The new rate, not the old one, then moves the contraction, and that order must match the
        // scene's for the numbers to agree.
        const double rate = was[i].rate + dt * (w * w * (target - was[i].contraction) - w * was[i].rate);
        EXPECT_NEAR(b.contractionRate, rate, 1e-9);
        EXPECT_NEAR(b.contraction, was[i].contraction + dt * rate, 1e-9);
        // The swim along the bell's axis: a stroke peaking at 0.17 of the bar, a smaller push at 0.52.
        const double x = ph / 0.17, second = (ph - 0.52) / 0.07;
        // The first term is exactly 1 at x = 1 and falls off on both sides; the second adds up to
        // 0.32 late in the bar.
        const double thrust = x * x * std::exp(2 * (1 - x)) + 0.32 * std::exp(-second * second);
        // The part without thrust, 1.2 times 0.078, keeps a bell gliding between strokes. Pace
        // multiplies the whole, so at pace 0 a bell does not rise.
        const double swim = dt * pace * b.vigour * (1.2 * (0.03 + 0.12 * 0.4) + 1.1 * thrust);
        EXPECT_NEAR(b.position[1], was[i].y + was[i].axisY * swim, 1e-12);
    }
}

TEST(JellyStartDraws, TheTablesOfTheBellsAndTheKelp) {
    // Home x, y, z, size, layer, lobes, shape offset, spin, beat slot, palette, vigour.
    const double bells[6][11] = {{0.4, -0.2, 0, 1.55, 1, 8, 0, 1, 0, 1, 1.0},
                                 {-4.8, -0.4, -7.5, 1.25, 2, 12, 0.15, -1, 2, 1, 1.45},
                                 {4.9, -1.4, -9.0, 1.15, 2, 6, -0.15, 1, 1, 2, 0.62},
                                 {-6.5, -1.5, -21.0, 1.4, 3, 8, 0.25, 1, 1, 2, 1.3},
                                 {2.6, -2.2, -26.0, 1.3, 3, 10, -0.05, -1, 3, 0, 0.7},
                                 {10.5, -0.6, -18.0, 1.3, 3, 16, 0.1, -1, 0, 1, 1.12}};
    for (int i = 0; i < 6; ++i) {
        const zq::JellySpec& s = zq::jellySpecs[i];
        // Whole numbers are widened to double so that one loop can compare all eleven columns; a
        // failure prints the bell and the column.
        const double got[11] = {s.home[0], s.home[1], s.home[2], s.size, double(s.layer), double(s.lobes),
                                s.shapeOffset, double(s.spin), double(s.beatSlot), double(s.palette), s.vigour};
        for (int k = 0; k < 11; ++k)
            EXPECT_EQ(got[k], bells[i][k]) << i << " " << k;
    }

    const double stand[11][3] = {{-2, 6, 1},       {2.5, 5.6, 2},  {-2.8, -2.2, 3}, {3.6, -3.4, 4},
                                 {-7.8, -10.5, 5}, {7.6, -12, 6},  {0.6, -14, 7},   {-12.5, -24, 8},
                                 {6, -28, 9},      {14, -22, 10},  {-3, -31, 11}};
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(zq::jellyKelp[k].x, stand[k][0]) << k;
        EXPECT_EQ(zq::jellyKelp[k].z, stand[k][1]) << k;
        EXPECT_EQ(zq::jellyKelp[k].e, stand[k][2]) << k;
    }
}

namespace {

// Also works with the edges given in falling order, as the steering test needs: from -0.4 to
// -0.85, x = -0.625 gives t = 0.5, because both differences change sign.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

TEST(JellyStartDraws, SteeringByThePlaceInThePicture) {
    zq::JellyGroup group;
    zq::resetBells(group, 2024);
    // The sways are worked out from this time. The 12.5 taken from z further down is the
    // viewpoint's depth and only happens to be the same number.
    group.elapsed = 12.5;
    group.meanHeight = 0.4;
    // High, low, near the right edge and in the middle; bells 2 and 3 near enough to push each other
    // gently (within 1.8 and beyond 1.05 times their reach), the others far apart.
    const double places[6][3] = {{-30, 5.5, 0}, {-15, -6, -7.5}, {0, 0, -9}, {3, 0.3, -7}, {40, 2, -26}, {-45, -2, -18}};
    for (int i = 0; i < 6; ++i) {
        zq::JellyBell& b = group.bells[i];
        for (int k = 0; k < 3; ++k)
            b.position[k] = places[i][k];
        // Only the depth differs from the bell's place, by 1.5. Half of that is 0.75, inside the
        // clamp to 1 in the pitch formula, so the pull toward the target is tested unclamped.
        b.target = {places[i][0], places[i][1], places[i][2] + 1.5};
        b.screenFactor = 0.9;
        b.restPitch = 0.05;
        b.restRoll = -0.05;
        b.driftVelocity = {0.1, -0.2};
    }
    // Steering writes into the group, while the expected values need the places, angles and
    // velocities from before the call.
    const zq::JellyGroup before = group;
    const double dt = 1.0 / 30.0, halfW = 640, halfH = 360;
    zq::steerJellies(group, dt, halfW, halfH);

    double push[6][2] = {};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            if (i == j)
                continue;
            const zq::JellyBell &a = before.bells[i], &c = before.bells[j];
            // For bells 2 and 3 this is 1.15 times 2.55, about 2.93. They stand 3.61 apart,
            // between 1.05 R = 3.08 and 1.8 R = 5.28, so near is about 0.18 and bell 2 is pushed
            // by about -0.15 in x.
            const double R = 1.15 * (a.spec.size + c.spec.size);
            const double dx = a.position[0] - c.position[0], dz = a.position[2] - c.position[2];
            const double dist = std::max(1e-6, std::hypot(dx, dz));
            // A bell is taken to reach from 4.2 sizes below its origin, tentacles included, to 1.3
            // above. The result is negative when one hangs wholly below the other, and the level
            // then fades to 0 over a gap of 1.5 sizes.
            const double overlap = std::min(a.position[1] + 1.3 * a.spec.size, c.position[1] + 1.3 * c.spec.size) -
                                   std::max(a.position[1] - 4.2 * a.spec.size, c.position[1] - 4.2 * c.spec.size);
            const double near = std::pow(std::clamp((1.8 * R - dist) / (1.8 * R), 0.0, 1.0), 1.5);
            const double level = std::clamp((overlap + 1.5 * a.spec.size) / (1.5 * a.spec.size), 0.0, 1.0);
            push[i][0] += dx * level * near / dist;
            push[i][1] += dz * level * near / dist;
        }
    // Without a real push the formulas below would agree even if the push were never applied.
    EXPECT_GT(std::abs(push[2][0]), 0.01);
    const double h = 0.4 + 1.3, n = std::sqrt(16.0 + 14.5 * 14.5);
    // The view looks down along (0, -4, -14.5) scaled to length 1, and u is the upward direction
    // at right angles to it.
    const double f[3] = {0, -4 / n, -14.5 / n}, u[3] = {0, 14.5 / n, -4 / n};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const zq::JellyBell& was = before.bells[i];
        const zq::JellyBell& b = group.bells[i];
        const double e[3] = {was.position[0], was.position[1] + 0.5 * was.spec.size - (h + 3.6), was.position[2] - 12.5};
        // The floor keeps a bell beside or behind the viewpoint from dividing by zero or flipping
        // its sign.
        const double depth = std::max(0.1, e[0] * f[0] + e[1] * f[1] + e[2] * f[2]);
        const double sx = 1408 * e[0] / depth / halfW, sy = -1408 * (e[0] * u[0] + e[1] * u[1] + e[2] * u[2]) / depth / halfH;
        // The place runs from -1 at the top of the picture to 1 at the bottom. The goal is 1 in
        // the middle, falls to 0.35 near the top and rises to 1.7 near the bottom, which holds the
        // bells in view.
        const double goal = (1 - 0.65 * smoothstep(-0.4, -0.85, sy)) * (1 + 0.7 * smoothstep(0.35, 0.85, sy));
        const double factor = 0.9 + (goal - 0.9) * (1 - std::exp(-dt / 1.5));
        const double vigour = was.spec.vigour * (1 + 0.32 * std::sin(kTau * 12.5 / was.vigourPeriod + was.vigourPhase)) * factor;
        EXPECT_NEAR(b.screenFactor, factor, 1e-12);
        EXPECT_NEAR(b.vigour, vigour, 1e-12);
        // Tilt turns swimming into sideways motion, so a weak bell must lean further for the same
        // drift. The floor of 0.3 keeps the divisor at 0.165 or more.
        const double g = was.driftRate * 12.5 + was.driftPhase, den = 0.55 * std::max(0.3, vigour);
        const double pitch =
            std::clamp((0.063 * std::sin(g) + 0.45 * push[i][1] - 0.6 * std::clamp(0.5 * -1.5, -1.0, 1.0)) / den, -0.4, 0.4);
        // Nothing up to 0.65 of the half width, full strength from 0.95. The sign is opposite to
        // the side the bell is on, and the roll formula negates it once more.
        const double edge = (sx > 0 ? -0.3 : 0.3) * smoothstep(0.65, 0.95, std::abs(sx));
        const double roll = std::clamp(-(0.45 * push[i][0] + 0.18 * std::cos(g) + edge) / den, -0.4, 0.4);
        EXPECT_NEAR(b.restPitch, 0.05 + (pitch - 0.05) * (1 - std::exp(-dt / 1.2)), 1e-12);
        EXPECT_NEAR(b.restRoll, -0.05 + (roll + 0.05) * (1 - std::exp(-dt / 1.2)), 1e-12);
        // Eases toward 0.35 times the push with a time constant of 0.8 s, so a bell nobody pushes
        // loses its drift instead of keeping it.
        EXPECT_NEAR(b.driftVelocity[0], 0.1 + (0.35 * push[i][0] - 0.1) * (1 - std::exp(-dt / 0.8)), 1e-12);
        EXPECT_NEAR(b.driftVelocity[1], -0.2 + (0.35 * push[i][1] + 0.2) * (1 - std::exp(-dt / 0.8)), 1e-12);
        // Not so near that they are moved apart.
        EXPECT_EQ(b.position[0], was.position[0]);
        EXPECT_EQ(b.position[2], was.position[2]);
    }
    // The high bell swims weaker, the low one harder.
    EXPECT_LT(group.bells[0].screenFactor, 0.9);
    EXPECT_GT(group.bells[1].screenFactor, 0.9);
}
