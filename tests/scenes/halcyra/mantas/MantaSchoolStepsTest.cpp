// The mantas' school against its formulas worked out again here, apart from the scene's code: the
// bubble sources and snow from their hashes, one steering step of mantas apart, near and
// overlapping, one frame step of the school's clocks, rise, flow, sources and snow, and the bubble
// and snow lists drawn from them.

#include "scenes/halcyra/mantas/MantaRecords.h"
#include "scenes/halcyra/mantas/MantaSchool.h"
#include "scenes/halcyra/shared/FilmColours.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using zq::test::pcgUnit;
using zq::test::wrapped;
constexpr double kPi = 3.141592653589793;
constexpr double kTau = 2.0 * kPi;

// How far the wing stroke has gone at the fraction q of a beat, for q from 0 to 1. It eases from 0
// up to 1 over the first 35 percent and back to 0 over the other 65, so the two branches meet at 1
// and successive beats join at 0. For example q = 0.175 and q = 0.675 both give 0.5.
double stroke(double q) {
    if (q < 0.35) {
        const double t = q / 0.35;
        return t * t * (3 - 2 * t);
    }
    const double t = (q - 0.35) / 0.65;
    return 1 - t * t * (3 - 2 * t);
}

// Three rows of the mantas' table: the home point, size, stroke offset and the orbit and wander.
struct Row {
    // The row's place in the scene's table, which is also the manta's index in each of the
    // school's arrays.
    int index;
    double x, y, z, size, stroke, radius, rate, phase, squash, wander, offsetA, offsetB;
};
// The rows are copied as numbers so that the expected values do not depend on the scene's table.
// Mantas 13 and 23 are the pair brought together later: their sizes add up to 3.263, which sets
// the distances at which they push and overlap.
constexpr Row kRows[3] = {
    {0, -12.893157559, -14.891457961, -35.246527876, 1.605934845, 0.198240478, 10.437805968, 0.225749169, 5.029794617,
     0.422492542, 0.316708694, 1.974939718, 0.608448817},
    {13, 4.599543405, -2.735243891, -10.338363011, 1.464864461, 0.213886856, 2.68282472, -0.157575149, 2.965016167,
     0.310993379, 0.308180999, 4.946929082, 1.001355732},
    {23, 3.620147231, 1.110779033, 0.214216167, 1.798383048, 0.155118885, 0.833377104, -0.118555891, 4.074539037,
     0.351331731, 0.317062933, 4.742705076, 3.915814308},
};

} // namespace

TEST(MantaSchoolSteps, SourcesAndSnowFromTheirHashes) {
    zq::MantaSchool school;
    zq::resetSchool(school);
    // The first and last sources are included, so a wrong stride or starting number shows. Each
    // source takes two draws in a row from 5000 on, spread over x from -26 to 26 and z from -62 to
    // 10.
    for (const int i : {0, 1, 57, 119}) {
        EXPECT_DOUBLE_EQ(school.sources[i][0], 52 * pcgUnit(5000 + 2 * i) - 26) << i;
        EXPECT_DOUBLE_EQ(school.sources[i][1], 72 * pcgUnit(5001 + 2 * i) - 62) << i;
    }
    ASSERT_EQ(school.snow.size(), 12000u);
    // Each fleck takes four draws in a row from 9000 on. The depth runs from 1.2 to 60 and never
    // reaches zero, which matters because the listing divides by it.
    for (const int j : {0, 1, 4321, 11999}) {
        EXPECT_DOUBLE_EQ(school.snow[j].x, 2 * pcgUnit(9000 + 4 * j) - 1) << j;
        EXPECT_DOUBLE_EQ(school.snow[j].y, 2 * pcgUnit(9001 + 4 * j) - 1) << j;
        EXPECT_DOUBLE_EQ(school.snow[j].depth, 58.8 * pcgUnit(9002 + 4 * j) + 1.2) << j;
        EXPECT_DOUBLE_EQ(school.snow[j].brightness, 0.75 * pcgUnit(9003 + 4 * j) + 0.25) << j;
    }
    for (const Row& r : kRows) {
        EXPECT_EQ(school.position[r.index][0], r.x);
        EXPECT_NEAR(school.orbitPhase[r.index], r.phase, 1e-12);
    }
}

namespace {

// One steering step of three mantas of the table, each set at `at` with its own motion, the rest a
// hundred units away from everything; `near` puts mantas 13 and 23 that far apart (0: far too).
void steerThree(double near, const char* what) {
    SCOPED_TRACE(what);
    zq::MantaSchool school;
    zq::resetSchool(school);
    // Mantas stand 100 units apart in x, while the longest reach of any pair is 1.6 x (1.798 +
    // 1.790), under 6, so no unplanned pair can push. The other values differ from manta to manta,
    // so reading a neighbour's entry by mistake changes the result.
    for (int i = 0; i < zq::kMantas; ++i) {
        school.position[i][0] = 100.0 * i - 1200.0;
        school.position[i][1] = -3.0 + 0.2 * i;
        school.position[i][2] = -10.0 - 0.5 * i;
        school.heading[i] = 2.9 - 0.25 * i;
        school.turnRate[i] = 0.3 - 0.02 * i;
        school.climb[i] = 0.1;
        school.speed[i] = 1.2;
        school.orbitPhase[i] = 1.0 + 0.2 * i;
    }
    if (near > 0) {
        // Along a slant, the height counted two and a half times.
        const double dx = 0.6 * near, dy = 0.2 * near / 2.5, dz = std::sqrt(near * near - dx * dx - 0.04 * near * near);
        // Only manta 23 is moved, next to 13, and manta 0 stays 1300 units away as the one without
        // neighbours. The weighted squares add up to near squared: for 4.5 they are 7.29 + 0.81 +
        // 12.15 = 20.25.
        school.position[23][0] = school.position[13][0] + dx;
        school.position[23][1] = school.position[13][1] + dy;
        school.position[23][2] = school.position[13][2] + dz;
    }
    school.wanderA = 0.7;
    school.wanderB = 6.2;
    const double dt = 1.0 / 30.0, b = 1.3, tx = -0.5, ty = 0.1, tz = 0.9, clock = 2.7, gain = 0.8;
    // Orbits and wandering run at the pace relative to 1.5, here 1.3 / 1.5 = 0.867, so a slower
    // school also circles more slowly.
    const double f = b / 1.5;
    const double wanderA = wrapped(0.7 + 0.35 * f * dt, kTau), wanderB = wrapped(6.2 + 0.21 * f * dt, kTau);

    // The start is copied out because steerSchool changes the school in place, and the expected
    // values must be worked out from the state before the call.
    struct State {
        double p[3], heading, turnRate, climb, speed, orbitPhase;
    } s[3];
    for (int k = 0; k < 3; ++k) {
        const int i = kRows[k].index;
        s[k] = {{school.position[i][0], school.position[i][1], school.position[i][2]}, school.heading[i],
                school.turnRate[i], school.climb[i], school.speed[i], school.orbitPhase[i]};
    }
    // Besides the distance this fills d with the difference whose height is already multiplied by
    // 2.5. Whatever is built from d[1] is therefore in weighted units and has to be scaled back
    // before it moves a manta.
    auto apart = [](const double* a, const double* c, double d[3]) {
        d[0] = a[0] - c[0], d[1] = 2.5 * (a[1] - c[1]), d[2] = a[2] - c[2];
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    // The push of the others within reach, from the places at the start.
    double push[3][3] = {};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            if (l == k)
                continue;
            double d[3];
            const double L = apart(s[k].p, s[l].p, d), reach = 1.6 * (kRows[k].size + kRows[l].size);
            // Dividing d by L leaves only its direction, so the push has the strength ((reach - L)
            // / reach)^1.5, which falls smoothly to zero at the reach. At 4.5 with a reach of 5.22
            // that is 0.138^1.5, about 0.051; at 2.6 it is about 0.36. The two of a pair are
            // pushed equally in opposite directions.
            if (L < reach)
                for (int a = 0; a < 3; ++a)
                    push[k][a] += d[a] * std::pow((reach - L) / reach, 1.5) / L;
        }
    // Where each wants to head; the first turns with its rate held at its bound, the others are set
    // near their course, so the share of the error they turn by shows.
    const double offCourse[3] = {2.0, 0.3, -0.2};
    double phi[3], Ty[3], wx[3], wz[3];
    for (int k = 0; k < 3; ++k) {
        const Row& r = kRows[k];
        // The phase is advanced first and the target is taken at the new phase; using the old one
        // would leave the target a step behind.
        phi[k] = wrapped(s[k].orbitPhase + r.rate * f * dt, kTau);
        const double Tx = r.x + r.radius * std::cos(phi[k]), Tz = r.z - r.radius * r.squash * std::sin(phi[k]);
        Ty[k] = r.y;
        // The velocity of the target along its flattened orbit, the derivative of Tx and Tz with
        // the phase growing by f x rate a second. Adding it to the wish lets a manta keep up with
        // its target instead of trailing it.
        const double Vx = -f * r.rate * r.radius * std::sin(phi[k]), Vz = -f * r.rate * r.radius * r.squash * std::cos(phi[k]);
        // The wish adds the push, half the gap to the target, the target's own velocity and the
        // drift t. The drift is added because the position step takes it away again, so a manta
        // holds its place against it.
        wx[k] = 2.5 * b * push[k][0] + 0.5 * (Tx - s[k].p[0]) + Vx + tx;
        wz[k] = 2.5 * b * push[k][2] + 0.5 * (Tz - s[k].p[2]) + Vz + tz;
        const double wander = r.wander * std::sin(wanderA + r.offsetA) * std::cos(wanderB + r.offsetB);
        // Heading h means travel along (-sin h, -cos h), so heading 0 faces down the z axis and
        // the course towards w is atan2(-wx, -wz). Adding pi before wrapping and taking it off
        // after keeps the angle between -pi and pi. The wish does not depend on the heading, so
        // the heading can still be set here.
        s[k].heading = wrapped(std::atan2(-wx[k], -wz[k]) + wander - offCourse[k] + kPi, kTau) - kPi;
        school.heading[r.index] = s[k].heading;
    }
    zq::steerSchool(school, dt, b, tx, ty, tz, clock, gain);

    EXPECT_NEAR(school.wanderA, wanderA, 1e-12);
    EXPECT_NEAR(school.wanderB, wanderB, 1e-12);
    double p[3][3], turn[3], heading[3], speed[3], climb[3];
    for (int k = 0; k < 3; ++k) {
        const Row& r = kRows[k];
        const double want = std::atan2(-wx[k], -wz[k]);
        const double wander = r.wander * std::sin(wanderA + r.offsetA) * std::cos(wanderB + r.offsetB);
        const double e = 0.9 * (wrapped(want + wander - s[k].heading + kPi, kTau) - kPi);
        // The turn rate closes on its goal with a time constant of 0.8 s, about 4.1 percent of the
        // gap in this step. For manta 0 the goal is 0.8 x 0.45 = 0.36, so its rate goes from 0.3
        // to about 0.3024. The heading then moves by the new rate, not the old.
        turn[k] = s[k].turnRate + (gain * std::clamp(e, -0.45, 0.45) - s[k].turnRate) * (1 - std::exp(-dt / 0.8));
        heading[k] = wrapped(s[k].heading + turn[k] * dt + kPi, kTau) - kPi;
        // The speed wanted is the part of the wish that lies along the new heading, held between
        // 0.55 x 1.3 = 0.715 and 1.9 x 1.3 = 2.47. A manta whose wish lies behind it therefore
        // keeps swimming forward while it turns.
        const double wanted = std::clamp(-wx[k] * std::sin(heading[k]) - wz[k] * std::cos(heading[k]), 0.55 * b, 1.9 * b);
        speed[k] = s[k].speed + (wanted - s[k].speed) * (1 - std::exp(-dt / 1.2));
        // The stroke makes the actual pace swing between 0.85 and 1.15 of the speed. It is applied
        // only to the movement and is not stored, so school.speed stays free of the beat. Manta 0
        // is at 2.7 / 4 - 0.198 + 0.75, which wraps to about 0.227 of its beat.
        const double v = (1 + 0.3 * (stroke(wrapped(clock / 4 - r.stroke + 0.75, 1)) - 0.5)) * speed[k];
        // The climb closes on its goal with a time constant of one second. The goal mixes the
        // height missing to the home level with the upward push, so a manta can avoid another by
        // passing above or below it.
        climb[k] = s[k].climb + (0.3 * (Ty[k] - s[k].p[1]) + 3 * b * push[k][1] - s[k].climb) * (1 - std::exp(-dt));
        p[k][0] = s[k].p[0] + (-std::sin(heading[k]) * v - tx) * dt + push[k][0] * b * dt;
        // The push also shifts the place directly, not only by way of the wish. In height it is
        // multiplied by 0.4 = 1 / 2.5, which undoes the weight that d[1] carried.
        p[k][1] = s[k].p[1] + (climb[k] - ty) * dt + 0.4 * push[k][1] * b * dt;
        p[k][2] = s[k].p[2] + (-std::cos(heading[k]) * v - tz) * dt + push[k][2] * b * dt;
    }
    // Those that overlap after the step are pushed out of each other by a quarter of the overlap.
    double out[3][3] = {};
    bool overlapped = false;
    double closest = 1e9;
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            if (l == k)
                continue;
            double d[3];
            // Overlap is judged on the places after the movement, and all corrections are gathered
            // before any is applied, so the order of the mantas does not matter. Each of a pair
            // moves a quarter of the overlap: at 2.6 apart with a limit of 3.43 that is about 0.21
            // each, closing half the overlap in one step.
            const double L = apart(p[k], p[l], d), o = 1.05 * (kRows[k].size + kRows[l].size) - L;
            if (o > 0) {
                overlapped = true;
                for (int a = 0; a < 3; ++a)
                    out[k][a] += d[a] * 0.25 * o / L;
            }
        }
    double end[3][3];
    // The correction was gathered in weighted units, so its height is divided by 2.5 before it is
    // added to the real place.
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            end[k][a] = p[k][a] + (overlapped ? (a == 1 ? out[k][a] / 2.5 : out[k][a]) : 0.0);
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) {
            double d[3];
            // The distance is taken after the correction and divided by the pair's sizes, so a
            // ratio below 1.05 means the two still overlap.
            closest = std::min(closest, apart(end[k], end[l], d) / (kRows[k].size + kRows[l].size));
        }
    for (int k = 0; k < 3; ++k) {
        const int i = kRows[k].index;
        SCOPED_TRACE(i);
        EXPECT_NEAR(school.orbitPhase[i], phi[k], 1e-12);
        EXPECT_NEAR(school.turnRate[i], turn[k], 1e-12);
        EXPECT_NEAR(school.heading[i], heading[k], 1e-12);
        EXPECT_NEAR(school.speed[i], speed[k], 1e-12);
        EXPECT_NEAR(school.climb[i], climb[k], 1e-12);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(school.position[i][a], end[k][a], 1e-10) << a;
        // The body leans with its motion: nose angle from the climb against the speed, held to 0.3
        // either way, and bank from the turn rate, held to 0.45. Manta 0 banks by 1.1 x 0.3024,
        // about 0.333, which is inside the bound.
        EXPECT_NEAR(school.pitch[i], std::clamp(std::atan2(climb[k], speed[k]), -0.3, 0.3), 1e-12);
        EXPECT_NEAR(school.roll[i], std::clamp(1.1 * turn[k], -0.45, 0.45), 1e-12);
    }
    // In the far-apart case neighbours in the table are 100 units from each other while these
    // three are 1000 or more apart, so the closest pair of the three is not the closest of the
    // school.
    if (near > 0) {
        EXPECT_NEAR(school.closestRatio, closest, 1e-12);
    }
}

} // namespace

// The three distances take the step through its cases: no push at all, push without overlap
// between 3.4 and 5.2, and both together below 3.4.
TEST(MantaSchoolSteps, OneSteeringStepOfMantasFarApartPushingAndOverlapping) {
    steerThree(0.0, "far apart");
    steerThree(4.5, "within reach");    // 1.6 x the sizes is 5.2
    steerThree(2.6, "overlapping");     // 1.05 x the sizes is 3.4
}

TEST(MantaSchoolSteps, OneFrameStepOfTheSchoolsClocksAndWhatStreamsPast) {
    zq::MantaSchool school;
    zq::resetSchool(school);
    school.beatClock = 3.9;
    school.beatBoost = 0.1;
    school.rise = 0.2;
    school.riseSmooth = 0.1;
    school.flowPhase = 6.2;
    school.distance = 5.0;
    school.bubbleClock = 37.9;
    // This source is placed a hundredth inside two edges of the field and moves towards both, so
    // it leaves at x = 26 and comes back near -26, and leaves at z = -62 and comes back near 10,
    // in the same step.
    school.sources[3][0] = 25.99;
    school.sources[3][1] = -61.99;
    // Only the first ten flecks move, numbers 0 to 9. Fleck 4 is followed below, and fleck 10, the
    // first one beyond the limit, must keep its depth.
    school.snowMoving = 10;
    school.snow[4] = {0.999, -0.3, 59.99, 0.5};
    const zq::SnowPoint still = school.snow[10];
    const zq::MantaValues values{0.8, 2.1, 0.6, 0.3, 0.8};
    const double dt = 1.0 / 30.0, ex = 1.5, ey = 1.2;
    zq::stepSchool(school, dt, values, ex, ey);

    // The 1.1 is one plus the boost of 0.1 as it was before this step; the boost decays only
    // afterwards. The clock goes from 3.9 to 3.977 and wraps at 4, one whole beat.
    const double beat = wrapped(3.9 + dt * 1.1 * 2.1, 4.0);
    const double l = 0.8 * (0.9 + 1.4 * 0.6), m = 0.8;
    // The pace of the school with its beat: l is 0.8 x 1.74 = 1.392, and the stroke, at 0.744 of
    // the beat, brings it down to about 1.326. The rise, the sources and the snow all use this one
    // pace, so they surge together.
    const double B = l * (1 + 0.3 * (stroke(wrapped(beat / 4 + 0.75, 1)) - 0.5));
    const double nose = (0.8 - 0.5) * 0.55;
    // The nose lifts the school by the pace times its sine, and 0.12 of the rise is taken off each
    // second, so the rise settles instead of growing without end. The smoothed rise below follows
    // the new value, not the old one.
    const double rise = 0.2 + dt * (B * std::sin(nose) - 0.12 * 0.2);
    EXPECT_NEAR(school.beatClock, beat, 1e-12);
    EXPECT_NEAR(school.beatBoost, 0.1 * std::exp(-0.5 * dt), 1e-12);
    EXPECT_NEAR(school.noseAngle, nose, 1e-12);
    EXPECT_NEAR(school.rise, rise, 1e-12);
    EXPECT_NEAR(school.riseSmooth, 0.1 + (rise - 0.1) * (1 - std::exp(-dt / 2.5)), 1e-12);
    EXPECT_NEAR(school.flowPhase, wrapped(6.2 + dt * m * kTau * (0.1 + 0.35 * 0.3), kTau), 1e-12);
    EXPECT_NEAR(school.distance, 5.0 + dt * 0.08 * l, 1e-12);
    EXPECT_NEAR(school.paceGlow, 0.19 * m, 1e-12);
    EXPECT_NEAR(school.bubbleClock, wrapped(37.9 + dt * (0.35 + 0.55 * 0.3) * m, 38), 1e-12);
    // The two factors here and in the next line, 0.472 and -0.882, form a direction of length one,
    // so the sources stream past at exactly the pace B. Shifting by 26 before the wrap and back
    // after it keeps x between -26 and 26.
    EXPECT_NEAR(school.sources[3][0], wrapped(25.99 + 0.47203054128988264 * B * dt + 26, 52) - 26, 1e-12);
    EXPECT_NEAR(school.sources[3][1], wrapped(-61.99 - 0.8815821958782859 * B * dt + 62, 72) - 62, 1e-12);
    // The depth moves first, and x and y then use the new depth. It goes from 59.99 past 60 and
    // comes back at about 1.22.
    const double depth = wrapped(59.99 + 0.65 * B * dt - 1.2, 58.8) + 1.2, Q = depth / 10;
    EXPECT_NEAR(school.snow[4].depth, depth, 1e-12);
    // A fleck's x and y are fractions of the picture's spread at its depth, so a movement in world
    // units is divided by that spread and by the extent. Near flecks thus cross the picture faster
    // than far ones. Here x passes 1 and returns at about -0.995.
    EXPECT_NEAR(school.snow[4].x, wrapped(0.999 + 0.47 * B * dt / ((1 + 12 * Q) * ex) + 1, 2) - 1, 1e-12);
    EXPECT_NEAR(school.snow[4].y, wrapped(-0.3 + 0.55 * B * dt / ((1 + 7 * Q) * ey) + 1, 2) - 1, 1e-12);
    EXPECT_LT(depth, 2.0);               // it came round
    EXPECT_LT(school.snow[4].x, -0.99); // and so did x
    EXPECT_EQ(school.snow[10].depth, still.depth);
    EXPECT_EQ(school.extentX, ex);
    EXPECT_EQ(school.extentY, ey);
}

TEST(MantaSchoolSteps, BubblesAndSnowListedFromTheirSourcesAndFlecks) {
    zq::MantaSchool school;
    zq::resetSchool(school);
    // One source in the open, one near an edge, the rest on the edge, where no bubble rises.
    for (int i = 0; i < zq::kBubbleSources; ++i) {
        school.sources[i][0] = -26.0;
        school.sources[i][1] = 0.0;
    }
    school.sources[5][0] = 0.0;
    school.sources[5][1] = -30.0;
    // This source fades on two sides at once: (26 - 24.5) / 4 = 0.375 and (10 - 6) / 6 = 0.667
    // multiply to 0.25, so none of its bubbles is stronger than that.
    school.sources[77][0] = 24.5;
    school.sources[77][1] = 6.0;
    school.bubbleClock = 12.3;
    school.rise = 0.4;
    school.riseSmooth = 0.1;
    const auto& film = zq::filmColours();
    struct Want {
        double x, y, z, radius, strength;
        float red, green, blue;
        int layer;
    };
    std::vector<Want> want;
    for (const int i : {5, 77}) {
        const double x = school.sources[i][0], z = school.sources[i][1];
        const double E = std::clamp((x + 26) / 4, 0.0, 1.0) * std::clamp((26 - x) / 4, 0.0, 1.0) *
                         std::clamp((z + 62) / 6, 0.0, 1.0) * std::clamp((10 - z) / 6, 0.0, 1.0);
        for (int b = 0; b < 50; ++b) {
            // Each bubble takes three draws, for its place in the climb, its angle and its size,
            // and fifty bubbles make the 150 by which the sources are set apart, so no two bubbles
            // share a draw.
            const uint32_t n = 20000 + 150 * i + 3 * b;
            // The height climbs with the bubble clock and starts again at the bottom, always
            // between -30 and 8. The bubble is faded out at both ends, so the jump is not seen.
            const double m = wrapped(38 * pcgUnit(n) + 12.3, 38) - 30;
            const double t = std::clamp((30 + m) / 3, 0.0, 1.0) * std::clamp((8 - m) / 3, 0.0, 1.0) * E;
            // Faint bubbles are left off the list and not merely drawn weakly, so the same limit
            // has to apply here or the two lists would differ in length.
            if (t <= 0.01)
                continue;
            const double a = kTau * pcgUnit(n + 1);
            // The 0.3 added to the height is the rise less the smoothed rise, 0.4 - 0.1. The same
            // angle a sets the phase of the sway and, below, the film's thickness.
            Want w{x + 0.06 * std::sin(2.1 * m + a), m + 0.3, z + 0.06 * std::cos(1.7 * m + a), 0.025 + 0.035 * pcgUnit(n + 2), t};
            // The angle picks a film of 400 to 900 nm, which is turned into a table index and cut
            // down, not rounded: half a turn gives 650 nm, 550 / 1200 x 2047 = 938.2, entry 938.
            const int k = int(std::clamp((400 + 500 * a / kTau - 100) / 1200 * 2047, 0.0, 2047.0));
            w.red = float(1.125 * film[k][0] + 0.4125);
            w.green = float(1.125 * film[k][1] + 0.506);
            w.blue = float(1.125 * film[k][2] + 0.55);
            // The depth along the camera's forward axis from its place at (0, 7.5, 7.5); x drops
            // out because that axis has no x part. The source at z = -30 gives depths of about 29
            // to 53, and the one at z = 6 about 0.7 to 24, so between them they reach every layer.
            const double D = -0.6246950475544243 * (w.y - 7.5) - 0.7808688094430304 * (w.z - 7.5);
            if (D <= 0.1)
                continue;
            w.layer = 0;
            // The layer is the number of edges the depth has reached, so a bubble at exactly 11.5
            // counts two and belongs to layer 2.
            for (const double edge : {5.0, 11.5, 18.0, 26.0, 36.0})
                w.layer += D >= edge;
            want.push_back(w);
        }
    }
    // The sort must be stable: the lists are compared entry by entry, so within a layer the
    // bubbles have to stay in the order of their sources and numbers.
    std::stable_sort(want.begin(), want.end(), [](const Want& l, const Want& r) { return l.layer < r.layer; });
    std::vector<zq::Bubble> list;
    zq::listBubbles(school, list);
    ASSERT_EQ(list.size(), want.size());
    // Guards against a comparison that passes because both lists are almost empty.
    ASSERT_GT(list.size(), 20u);
    for (size_t j = 0; j < list.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(list[j].x, want[j].x, 1e-12);
        EXPECT_NEAR(list[j].y, want[j].y, 1e-12);
        EXPECT_NEAR(list[j].z, want[j].z, 1e-12);
        EXPECT_NEAR(list[j].radius, want[j].radius, 1e-12);
        EXPECT_NEAR(list[j].strength, want[j].strength, 1e-12);
        EXPECT_EQ(list[j].red, want[j].red);
        EXPECT_EQ(list[j].green, want[j].green);
        EXPECT_EQ(list[j].blue, want[j].blue);
        EXPECT_EQ(list[j].layer, want[j].layer);
    }

    // The snow: the first flecks asked for, spread by their depth over the picture's extents.
    school.extentX = 1.5;
    school.extentY = 1.2;
    // The depths 3.99 and 4.0 lie on either side of the first edge, and the middle fleck is the
    // farthest, so the listing has to reorder them.
    school.snow[0] = {0.5, -0.25, 3.99, 0.6};
    school.snow[1] = {-0.75, 0.5, 40.0, 0.9};
    school.snow[2] = {0.1, 0.2, 4.0, 0.3};
    std::vector<zq::SnowFleck> snow;
    zq::listSnow(school, snow, 3);
    ASSERT_EQ(snow.size(), 3u);
    const int order[3] = {0, 2, 1}; // by layer: 0, 1, 5
    const int layers[3] = {0, 1, 5};
    for (int j = 0; j < 3; ++j) {
        const zq::SnowPoint& f = school.snow[order[j]];
        SCOPED_TRACE(j);
        EXPECT_NEAR(snow[j].x, f.x * (1 + 1.2 * f.depth) * 1.5, 1e-12);
        EXPECT_NEAR(snow[j].y, f.y * (1 + 0.7 * f.depth) * 1.2, 1e-12);
        EXPECT_EQ(snow[j].depth, f.depth);
        // The light falls off as 5 / depth between the bounds 0.08 and 1.6. The three flecks get
        // about 1.253, 1.25 and 0.125, so none of them touches a bound.
        EXPECT_NEAR(snow[j].brightness, std::clamp(5 / f.depth, 0.08, 1.6) * f.brightness, 1e-12);
        EXPECT_EQ(snow[j].layer, layers[j]);
    }
}

// Compared exactly, since both sides are meant to be the same written numbers. The layer column
// never rises from one row to the next, which is what lets each layer of mantas be one unbroken
// range, so rows must not be moved across layers.
TEST(MantaSchoolSteps, TheTableOfTheTwentyFourMantas) {
    // Home x, y, z, size, stroke, shade, layer, tint, orbit radius, rate, phase, squash, wander
    // and its two offsets, row by row.
    const double table[24][17] = {
    {-12.893157559, -14.891457961, -35.246527876, 1.605934845, 0.198240478, 119, 5, 0.6, 0.95, 0.95, 10.437805968, 0.225749169, 5.029794617, 0.422492542, 0.316708694, 1.974939718, 0.608448817},
    {18.643906238, -14.896373308, -36.662809933, 1.75228258, 0.10290539, 217, 5, 0.55, 0.92, 1, 8.676018977, -0.188187513, 2.776853063, 0.301858376, 0.312787228, 6.20754599, 0.48856611},
    {-8.968358198, -10.758727034, -29.690922196, 1.592152279, 0.156034243, 80, 5, 0.7, 0.75, 1, 4.454361383, 0.139022112, 4.214718934, 0.400386162, 0.334528876, 4.590307864, 3.426520467},
    {-3.250777308, -9.250386782, -26.696083101, 1.737614054, 0.207058078, 196, 5, 0.55, 1, 0.85, 4.679131242, 0.153512513, 6.121524629, 0.273435623, 0.416226733, 5.231796936, 4.266431281},
    {-16.626537762, -13.273541535, -33.63509923, 1.56419617, 0.027819157, 36, 5, 0.65, 0.85, 1, 5.850242064, -0.150990432, 1.303574932, 0.257383417, 0.41047352, 0.406600925, 0.174303374},
    {2.746141779, -12.958353542, -31.056067389, 1.762532656, 0.186563488, 92, 5, 0.75, 0.7, 1, 5.821546976, -0.162424642, 3.965413222, 0.385210165, 0.434505319, 0.544913785, 4.250970199},
    {5.83049389, -13.025361865, -25.252958334, 1.583850763, 0.214106326, 174, 5, 0.6, 0.95, 0.95, 8.283831118, 0.228208109, 0.522168685, 0.336338587, 0.399584177, 0.971178984, 0.996809092},
    {4.226468816, -7.886109431, -20.824766456, 1.695758374, 0.003673881, 152, 4, 0.6, 0.95, 0.95, 2.462194921, -0.114528262, 2.922061777, 0.440236036, 0.212499067, 2.364172895, 0.130776038},
    {-4.455521485, -6.568751692, -18.851787566, 1.642077115, 0.002076414, 254, 4, 0.55, 0.92, 1, 3.924669431, -0.159779903, 1.013659785, 0.437179763, 0.270794072, 6.043501981, 4.441634069},
    {9.317073563, -6.693919398, -18.866079796, 1.513053804, 0.096346336, 81, 4, 0.7, 0.75, 1, 6.585697354, -0.226611664, 4.815970426, 0.401411989, 0.275536735, 4.017896294, 4.959155344},
    {-7.283300451, -8.580151486, -19.608981125, 1.526089149, 0.165316203, 177, 4, 0.55, 1, 0.85, 6.591137633, 0.221387434, 0.672795175, 0.406474655, 0.230250756, 6.28080113, 0.797826209},
    {9.560759739, -9.665130999, -19.192023946, 1.572111382, 0.16279095, 162, 4, 0.65, 0.85, 1, 5.770183616, -0.196636006, 2.792766685, 0.386782287, 0.442016315, 5.019911524, 5.277998008},
    {10.578199389, -6.985997752, -16.560470705, 1.512317566, 0.100917995, 230, 4, 0.75, 0.7, 1, 2.502701475, 0.120919653, 0.446316749, 0.401560718, 0.412887416, 3.240696981, 1.736532278},
    {4.599543405, -2.735243891, -10.338363011, 1.464864461, 0.213886856, 89, 3, 0.55, 0.92, 1, 2.68282472, -0.157575149, 2.965016167, 0.310993379, 0.308180999, 4.946929082, 1.001355732},
    {4.316600219, -5.444660375, -10.643453664, 1.462311527, 0.212571005, 168, 3, 0.7, 0.75, 1, 5.11335075, -0.239328776, 5.571355507, 0.441500135, 0.219341482, 6.197376656, 1.591112076},
    {-0.369210498, -4.496013976, -13.457935896, 1.544989635, 0.058211339, 41, 3, 0.55, 1, 0.85, 5.936554632, -0.256501299, 4.835566906, 0.407082423, 0.297551046, 5.105610443, 4.19365591},
    {1.865558983, -4.945183106, -12.451543084, 1.500505895, 0.106062477, 50, 3, 0.65, 0.85, 1, 4.573292721, 0.213148983, 2.97894469, 0.417082746, 0.251021458, 3.928752596, 4.334204318},
    {-4.408841284, -4.854027078, -7.454671215, 1.527178272, 0.154643013, 328, 3, 0.75, 0.7, 1, 1.773739651, 0.125739677, 5.787547534, 0.256051236, 0.295381673, 0.283311874, 0.489665736},
    {-6.229182802, -4.533863348, -4.115433113, 1.527640291, 0.139789466, 14, 2, 0.55, 1, 0.85, 4.046339401, -0.240563639, 3.078633537, 0.298461131, 0.314754895, 4.164281725, 3.790269566},
    {-4.56218124, -0.012798748, -3.819916503, 1.452094734, 0.207951098, 214, 2, 0.65, 0.85, 1, 1.280723307, -0.12590327, 1.623727526, 0.31331789, 0.448286546, 1.356385925, 5.509403318},
    {-2.961250109, -4.454304746, -3.685880427, 1.498578678, 0.184886768, 234, 2, 0.75, 0.7, 1, 2.05274656, -0.154301922, 0.892021611, 0.426157604, 0.308833015, 5.390563229, 4.978466889},
    {-1.993791964, -1.78577259, -6.394685871, 1.585421331, 0.120810781, 234, 2, 0.6, 0.95, 0.95, 2.121210767, 0.156515611, 5.137845663, 0.360847103, 0.216420243, 0.785928126, 5.40739789},
    {0.337357955, 1.196591822, 0.376790491, 1.790317181, 0.014889218, 206, 1, 0.55, 0.92, 1, 1.263278798, 0.162104397, 0.943527117, 0.385483023, 0.290573574, 2.445650154, 5.075287282},
    {3.620147231, 1.110779033, 0.214216167, 1.798383048, 0.155118885, 242, 1, 0.7, 0.75, 1, 0.833377104, -0.118555891, 4.074539037, 0.351331731, 0.317062933, 4.742705076, 3.915814308},
    };
    for (int i = 0; i < zq::kMantas; ++i) {
        SCOPED_TRACE(i);
        const zq::MantaRow& r = zq::mantaTable[i];
        // The fields are listed in the order of the table's columns, and the column number in a
        // failure message counts from 0 in this list.
        const double got[17] = {r.x, r.y, r.z, r.size, r.stroke, r.shade, double(r.layer), r.tint[0], r.tint[1],
                                r.tint[2], r.orbitRadius, r.orbitRate, r.orbitPhase, r.orbitSquash, r.wander,
                                r.wanderOffsetA, r.wanderOffsetB};
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(got[k], table[i][k]) << "column " << k;
    }
}
