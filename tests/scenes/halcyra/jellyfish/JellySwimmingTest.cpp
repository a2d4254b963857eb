// Swimming, steering and the reactions to sound.

#include "JellyGroupCompare.h"

#include "scenes/halcyra/jellyfish/JellySwimming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zq::JellyBell;
using zq::JellyGroup;
using jellytest::kStart;

// Pace is 0 but the tempo is 2.5, so the bar keeps running while everything multiplied by pace
// stands still.
constexpr double kStill[6] = {0.0, 2.5, 0.5, 0.5, 0.5, 0.5};

JellyGroup started(uint32_t seed = 0) {
    JellyGroup group;
    zq::resetBells(group, seed);
    return group;
}

// Spreads the bells far apart so that no two of them push each other.
void spreadOut(JellyGroup& group) {
    // Neighbours end up 40 apart, from -100 to 100, while the widest push reaches only 1.8 times
    // 1.15 times 2.95, about 6.1. The target moves along, so it gives no pull.
    for (int i = 0; i < zq::kJellyBells; ++i) {
        group.bells[i].position[0] = 40.0 * (i - 2.5);
        group.bells[i].target = group.bells[i].position;
    }
}

TEST(JellySteps, TimeStepsSplitIntoSubstepsOfAtMostAThirtiethOfASecond) {
    struct Case {
        double dt;
        int substeps;
    };
    // The counts are the step times 30, rounded up: 0.25 gives 7.5 and so 8. Whole multiples such
    // as 0.1 must stay at 3 and not gain a substep from rounding.
    for (const Case c : {Case{0.25, 8}, Case{1.0 / 30.0, 1}, Case{1.0 / 60.0, 1}, Case{0.05, 2}, Case{0.1, 3}}) {
        JellyGroup whole = started(5);
        JellyGroup parts = whole;
        // The substeps are equal shares, 8 of 0.03125 for 0.25, not thirtieths with a remainder.
        // Running the shares by hand on a copy must leave the same state.
        zq::stepJellies(whole, c.dt, kStart, 640, 360);
        for (int i = 0; i < c.substeps; ++i)
            zq::stepJellyGroup(parts, c.dt / c.substeps, kStart, 640, 360);
        EXPECT_EQ(jellytest::differenceBetween(whole, parts), "") << c.dt;
    }
    // A step that is zero, negative or not finite must leave the group untouched, since one NaN in
    // a position would spread to later steps.
    for (double dt : {0.0, -0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        JellyGroup group = started(5);
        zq::stepJellies(group, dt, kStart, 640, 360);
        EXPECT_EQ(jellytest::differenceBetween(group, started(5)), "") << dt;
    }
}

TEST(JellySteps, SwimmingMovesEverythingAndStaysFinite) {
    JellyGroup group = started(3);
    const JellyGroup start = group;
    for (int frame = 0; frame < 600; ++frame)
        zq::stepJellies(group, 1.0 / 60.0, kStart, 640, 360);
    EXPECT_NEAR(group.elapsed, 10.0, 1e-9);
    // The clock gains 0.7 a second at pace 1, so ten seconds add 7.
    EXPECT_NEAR(group.flowClock - start.flowClock, 7.0, 1e-9);
    EXPECT_GE(group.beat, 0.0);
    EXPECT_LT(group.beat, 4.0);
    for (int i = 0; i < zq::kJellyBells; ++i) {
        const JellyBell& bell = group.bells[i];
        // Every bell swims upward overall.
        EXPECT_GT(bell.position[1], start.bells[i].position[1] + 0.3) << i;
        EXPECT_LT(bell.scallopPhase, 4.0 * std::numbers::pi);
        EXPECT_LT(bell.rimTurn, 2.0 * std::numbers::pi);
        for (const auto& chain : bell.tentacles)
            for (size_t k = 1; k < chain.points.size(); ++k) {
                const double dx = chain.points[k][0] - chain.points[k - 1][0];
                const double dy = chain.points[k][1] - chain.points[k - 1][1];
                const double dz = chain.points[k][2] - chain.points[k - 1][2];
                // A NaN or infinity in any of the three makes the sum not finite, so one check
                // covers them. It stops the test at once rather than failing for thousands of
                // further links.
                ASSERT_TRUE(std::isfinite(dx + dy + dz));
                // Links are allowed to stretch or shrink by a quarter, as the chain is only pulled
                // toward its rest length while its root is dragged along.
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), chain.segment, 0.25 * chain.segment);
            }
        // The roots stay on their anchors.
        EXPECT_EQ(bell.tentacles[7].points[0], zq::jellyTentacleAnchor(bell, 7));
        EXPECT_EQ(bell.arms[2].points[0], zq::jellyArmAnchor(bell, 2));
    }
    EXPECT_GT(group.meanHeight, 0.0);
}

TEST(JellySteps, WithoutPaceTheClocksPhasesAndThrustStop) {
    JellyGroup group = started(8);
    // The slow sway of drift and vigour still tilts the bells without pace; hold it still so that
    // the anchors come to rest and the chains can settle.
    for (auto& bell : group.bells) {
        bell.driftRate = 0.0;
        // The period is a divisor and cannot be 0. One this long leaves the sine practically
        // constant over the 40 seconds simulated.
        bell.vigourPeriod = 1e12;
    }
    const JellyGroup start = group;
    for (int frame = 0; frame < 1200; ++frame)
        zq::stepJellies(group, 1.0 / 30.0, kStill, 640, 360);
    // Compared exactly: with pace 0 the increments are 0, so not even rounding may change these
    // values.
    EXPECT_EQ(group.flowClock, start.flowClock);
    EXPECT_EQ(group.slowClock, start.slowClock);
    for (int i = 0; i < zq::kJellyBells; ++i) {
        const JellyBell& bell = group.bells[i];
        EXPECT_EQ(bell.scallopPhase, start.bells[i].scallopPhase);
        EXPECT_EQ(bell.rimTurn, start.bells[i].rimTurn);
        EXPECT_EQ(bell.asymmetryAngle, start.bells[i].asymmetryAngle);
        EXPECT_EQ(bell.position[1], start.bells[i].position[1]);
        // The amplitude has pace as a factor and is exactly 0, whereas the contraction is a damped
        // spring that only dies away toward 0, hence the tolerance below.
        EXPECT_EQ(bell.pose.pulseAmplitude, 0.0);
        EXPECT_NEAR(bell.contraction, 0.0, 1e-6);
        // The chains have come to rest below their anchors: every point lower than the one
        // above it, none moving more than half a percent of a segment a substep.
        for (const auto& chain : bell.tentacles) {
            double fastest = 0.0;
            for (size_t k = 1; k < chain.points.size(); ++k) {
                EXPECT_LT(chain.points[k][1], chain.points[k - 1][1]);
                // previous holds the point one substep back, so the difference along each axis is
                // the movement in that substep.
                for (int a = 0; a < 3; ++a)
                    fastest = std::max(fastest, std::abs(chain.points[k][a] - chain.previous[k][a]));
            }
            EXPECT_LT(fastest, 0.005 * chain.segment) << i;
        }
    }
}

TEST(JellySteering, HomingIsBoundedInSpeedAndStopsNearItsTarget) {
    JellyGroup group = started();
    spreadOut(group);
    JellyBell& bell = group.bells[1];
    // Offsets of 6 and 8 make a distance of 10. The height given here plays no part, as homing
    // moves a bell only in x and z.
    bell.target = {bell.position[0] + 6.0, 0.0, bell.position[2] - 8.0}; // 10 units away
    bell.homing = true;
    const double dt = 1.0 / 30.0;
    bool fast = false;
    int steps = 0;
    // The limit on steps ends the loop if the bell never arrives; the check on homing after the
    // loop then fails.
    while (bell.homing && steps < 20000) {
        const double x = bell.position[0], z = bell.position[2];
        const double before = std::hypot(bell.target[0] - x, bell.target[2] - z);
        zq::stepJellyGroup(group, dt, kStill, 640, 360);
        const double moved = std::hypot(bell.position[0] - x, bell.position[2] - z);
        // The cap is about 0.0117 a step, and easing covers about 1.1 percent of the distance, so
        // the cap gives way to easing at roughly 1.06 units from the target.
        EXPECT_LE(moved, 0.35 * dt + 1e-12);
        // Far out at the speed limit, then closing in with a time constant of 3 s.
        EXPECT_NEAR(moved, std::min(0.35 * dt, (1.0 - std::exp(-dt / 3.0)) * before), 1e-12);
        fast = fast || std::abs(moved - 0.35 * dt) < 1e-12;
        // Arrival is judged by the distance before the move, so the step that clears homing still
        // moves the bell.
        if (!bell.homing)
            EXPECT_LE(before, 0.05);
        else
            EXPECT_GT(before, 0.05);
        ++steps;
    }
    // Shows that the speed limit was really reached, so the bound above was not met merely by slow
    // easing.
    EXPECT_TRUE(fast);
    EXPECT_FALSE(bell.homing);
    // With homing over and pace 0 the bell must stay exactly where it stopped, even though it is
    // not exactly on the target.
    const auto resting = bell.position;
    zq::stepJellyGroup(group, dt, kStill, 640, 360);
    EXPECT_EQ(bell.position, resting);
}

TEST(JellySteering, OverlappingBellsArePushedApartByAQuarterOfTheShortfallEach) {
    struct Case {
        const char* name;
        double gap;    // horizontal distance between bells 0 and 1
        double height; // bell 1's height
        bool moves;
    };
    // 1.15 times the two sizes is 3.22, and bells nearer than 1.05 times that, 3.381, are moved.
    // The last case lies 0.01 beyond this limit. In the third, bell 1's top at about -10.4 is
    // below bell 0's lowest reach at about -6.7, so the pair is left alone.
    const double reach = 1.15 * (1.55 + 1.25);
    for (const Case c : {Case{"close", 1.0, -0.2, true}, Case{"touching", 3.0, 2.0, true},
                         Case{"below the reach", 1.0, -12.0, false}, Case{"just apart", 1.05 * reach + 0.01, -0.2, false}}) {
        JellyGroup group = started();
        spreadOut(group);
        JellyBell& a = group.bells[0];
        JellyBell& b = group.bells[1];
        a.position = {1.0, -0.2, -3.0};
        // Along a slant so both components are checked.
        b.position = {1.0 - 0.6 * c.gap, c.height, -3.0 + 0.8 * c.gap};
        zq::steerJellies(group, 1.0 / 30.0, 640, 360);
        // For a gap of 1 the shortfall is 2.381, and each bell moves 0.595 along the line between
        // them. The gap becomes about 2.19, so half the shortfall remains for later steps.
        const double shortfall = c.moves ? 1.05 * reach - c.gap : 0.0;
        const double ax = 1.0 + 0.6 * 0.25 * shortfall, az = -3.0 - 0.8 * 0.25 * shortfall;
        EXPECT_NEAR(a.position[0], ax, 1e-12) << c.name;
        EXPECT_NEAR(a.position[2], az, 1e-12) << c.name;
        EXPECT_NEAR(b.position[0], 1.0 - 0.6 * (c.gap + 0.25 * shortfall), 1e-12) << c.name;
        EXPECT_NEAR(b.position[2], -3.0 + 0.8 * (c.gap + 0.25 * shortfall), 1e-12) << c.name;
        EXPECT_EQ(a.position[1], -0.2);
        EXPECT_EQ(b.position[1], c.height);
        // The smallest distance is measured after the move and divided by the reach: 2.19 / 3.22
        // is about 0.68 in the first case.
        if (c.height > -10.0)
            EXPECT_NEAR(group.closest, (c.gap + 0.5 * shortfall) / reach, 1e-12) << c.name;
        else
            EXPECT_GT(group.closest, 2.0) << c.name; // only the far-apart pairs counted
    }
}

TEST(JellySteering, BellsNearTheEdgesLeanBackAndSwimByTheirPlaceInThePicture) {
    JellyGroup group = started();
    spreadOut(group);
    // Bell 0 far to the right at the camera's height, bell 1 far to the left, bell 2 high, bell 3 low.
    group.bells[0].position = {9.0, 0.0, 0.0};
    group.bells[1].position = {-9.0, 0.0, 0.0};
    group.bells[2].position = {30.0, 9.0, -4.0};
    group.bells[3].position = {-30.0, -6.0, -4.0};
    for (auto& bell : group.bells)
        bell.target = bell.position;
    // Ten seconds are many times the 1.5 and 1.2 s time constants, so the values have settled.
    // Bells 0 and 1 appear at about 1.5 half widths, beyond the 0.95 where the lean is full.
    for (int i = 0; i < 300; ++i)
        zq::steerJellies(group, 1.0 / 30.0, 640, 360);
    EXPECT_GT(group.bells[0].restRoll, group.bells[1].restRoll);
    EXPECT_LT(group.bells[2].screenFactor, 0.5);
    EXPECT_GT(group.bells[3].screenFactor, 1.5);
}

TEST(JellySteps, MeanHeightFollowsTheBellsWithATimeConstantOfThreeSeconds) {
    JellyGroup group = started();
    spreadOut(group);
    for (auto& bell : group.bells)
        bell.position[1] = 3.0;
    // One second in substeps of a thirtieth; pace 0 keeps the bells at height 3. The mean starts
    // at 0 and reaches about 0.85, then about 1.90 after three seconds.
    for (int i = 0; i < 30; ++i)
        zq::stepJellies(group, 1.0 / 30.0, kStill, 640, 360);
    EXPECT_NEAR(group.meanHeight, 3.0 * (1.0 - std::exp(-1.0 / 3.0)), 1e-9);
    for (int i = 0; i < 60; ++i)
        zq::stepJellies(group, 1.0 / 30.0, kStill, 640, 360);
    EXPECT_NEAR(group.meanHeight, 3.0 * (1.0 - std::exp(-1.0)), 1e-9);
}

TEST(JellyHearing, TempoNudgeIsBoundedAndFades) {
    struct Case {
        double beat, heard, nudge;
    };
    // The nudge is 0.3 times the difference in beats, taken the short way round the four-beat bar
    // and held to 0.15. From 3.8 to 0.1 is 0.3 forward, giving 0.09; from 0 to 3.9 is 0.1 back,
    // giving -0.03; and 9 is the same place as 1.
    for (const Case c : {Case{0.0, 0.2, 0.06}, Case{0.0, 1.0, 0.15}, Case{0.0, 3.9, -0.03}, Case{0.0, -0.5, -0.15},
                         Case{3.8, 0.1, 0.09}, Case{1.0, 9.0, 0.0}, Case{2.0, 3.0, 0.15}}) {
        JellyGroup group = started();
        group.beat = c.beat;
        zq::nudgeJellyTempo(group, c.heard, 1.0 / 60.0);
        EXPECT_NEAR(group.tempoNudge, c.nudge, 1e-12) << c.beat << " " << c.heard;
    }
    JellyGroup group = started();
    group.tempoNudge = 0.1;
    // A beat that is not a number and a step of no time are both ignored, leaving the earlier
    // nudge exactly as it was.
    zq::nudgeJellyTempo(group, std::numeric_limits<double>::quiet_NaN(), 0.1);
    zq::nudgeJellyTempo(group, 1.0, 0.0);
    EXPECT_EQ(group.tempoNudge, 0.1);

    group.tempoNudge = 0.15;
    // Two seconds at a fading rate of 0.5 a second bring the nudge down by a factor of e, to about
    // 0.055.
    for (int i = 0; i < 60; ++i)
        zq::stepJellies(group, 1.0 / 30.0, kStart, 640, 360);
    EXPECT_NEAR(group.tempoNudge, 0.15 * std::exp(-1.0), 1e-12);
}

TEST(JellyHearing, RetargetingKeepsTargetsNearHome) {
    JellyGroup group = started(4);
    double widest = 0.0, deepest = 0.0;
    for (uint32_t n = 1; n <= 400; ++n) {
        zq::retargetJellies(group, n);
        for (const JellyBell& bell : group.bells) {
            // The sideways range is measured from x = 0, not from the bell's home, and grows with
            // depth: about 3.09 for bell 0 at z = 0 and 9.53 for bell 4 at z = -26.
            const double range = 0.45 * 0.55 * std::abs(bell.spec.home[2] - 12.5);
            EXPECT_LE(std::abs(bell.target[0]), range);
            EXPECT_LE(std::abs(bell.target[2] - bell.spec.home[2]), 1.5);
            // The target takes the bell's present height, so a new target never asks it to climb
            // or sink.
            EXPECT_EQ(bell.target[1], bell.position[1]);
            EXPECT_TRUE(bell.homing);
            widest = std::max(widest, std::abs(bell.target[0]) / range);
            deepest = std::max(deepest, std::abs(bell.target[2] - bell.spec.home[2]));
        }
    }
    // Over 2400 draws the targets must come close to both limits; targets that never left the
    // middle would pass the bounds above but fail here.
    EXPECT_GT(widest, 0.95);
    EXPECT_GT(deepest, 1.4);
}

TEST(JelliesScene, AdvanceScrollsTheSnowWithinItsPeriod) {
    struct Case {
        uint32_t width, height;
        double period;
    };
    // The period depends only on the picture's shape: 1024 times 1280/720 times height over width.
    // Both 16:9 sizes give 1024, the square about 1820 and the upright one about 3236.
    for (const Case c : {Case{1280, 720, 1024.0}, Case{1920, 1080, 1024.0}, Case{720, 1280, 1024.0 * 1280 * 1280 / (720.0 * 720.0)},
                         Case{1000, 1000, 1024.0 * 1280.0 / 720.0}}) {
        jellytest::Jellies scene;
        scene.size = {c.width, c.height};
        EXPECT_NEAR(scene.snowPeriod(), c.period, 1e-9);
        scene.advance(0.25);
        EXPECT_NEAR(scene.snowOffset, 0.03, 1e-12);
        // The snow moves 0.12 a second, so a quarter second adds 0.03. Starting 0.01 short of the
        // period, it must carry the remaining 0.02 over instead of restarting at 0.
        scene.snowOffset = c.period - 0.01;
        scene.advance(0.25);
        EXPECT_NEAR(scene.snowOffset, 0.02, 1e-9);
    }
}

TEST(JelliesScene, HeardTargetsStayWithinTheRows) {
    jellytest::Jellies scene;
    std::vector<float> spectrum(64, 0.0f), samples(512, 0.0f);
    orv::FrameInput frame;
    frame.dt = 1.0 / 60.0;
    for (int i = 0; i < 240; ++i) {
        // Twenty quiet frames alternate with twenty loud ones, so the targets are driven both ways
        // and through sudden changes, not just held at one level.
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = (i / 20) % 2 ? 2.0f + float(k % 7) : 0.01f;
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = (i / 20) % 2 ? float(std::sin(0.3 * double(k))) : 0.0f;
        frame.spectrum = spectrum;
        frame.samples = samples;
        frame.beatPeriod = 0.8;
        scene.step(frame);
        // Checked after each frame, because a target could leave its row briefly at a change of
        // loudness and be back by the end.
        for (size_t r = 0; r < scene.parameters.rows.size(); ++r) {
            EXPECT_GE(scene.parameters.targets[r], scene.parameters.rows[r].minimum);
            EXPECT_LE(scene.parameters.targets[r], scene.parameters.rows[r].maximum);
        }
    }
    EXPECT_EQ(scene.parameters.targets[zq::JellyBeats], 1.0f); // a period of 0.8 held to the row
}

} // namespace
