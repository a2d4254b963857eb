// The school of rays: its draws, its start, the step's guarantees (a still school at glide 0, the
// course that never turns back, the speed band, the floor under every ray, coincident rays), and
// the crabs, the sea stars and the camera that follow it.

#include "scenes/halcyra/seabed/RaySchool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The steering that most steps here start from; tests copy it and change only glide or turn. The
// last two values are the stride and the pulse step, as the crab tests below use them.
constexpr zq::SchoolSteer kCalm{0.8, 1.0, 0.7, 0.0, 0.6, 0.0};

// Each test gets its own freshly populated school from the fixed seed 6, so it may move rays,
// crabs and stars about without touching another test. The heights and the kelp are kept beside
// the school because its later steps take them again.
struct Populated : testing::Test {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    zq::RaySchool school{6};
    void SetUp() override { school.populate(heights, kelp); }
};

bool finite(const zq::Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double speed(const zq::Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(RaySchool, DrawsAndConstruction) {
    uint64_t state = 0;
    // One call adds the constant checked below to the state and returns a mix of the new state, so
    // a state of 0 is a valid start.
    EXPECT_EQ(zq::RaySchool::next(state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(state, 0x9E3779B97F4A7C15ull);

    const zq::RaySchool school(0x1000);
    // The rays draw from the seed itself, the crabs and stars from the seed crossed with a
    // constant each. The three streams stay apart, so an extra draw for a crab does not change the
    // rays.
    EXPECT_EQ(school.rayRandom, 0x1000u);
    EXPECT_EQ(school.crabRandom, 0x1000u ^ 0x63726162u);
    EXPECT_EQ(school.starRandom, 0x1000u ^ 0x73746172u);
    // Without populate the records hold fixed defaults; a crab that finds no place at the start
    // keeps them, as FailedPlacementKeepsTheRecord checks.
    for (const zq::Ray& r : school.rays)
        EXPECT_EQ(r.size, 1.5);
    for (const zq::Crab& c : school.crabs)
        EXPECT_EQ(c.size, 1.0);
    for (const zq::SeaStar& s : school.stars) {
        EXPECT_EQ(s.radius, 0.5);
        EXPECT_EQ(s.spin, 1.0);
        EXPECT_EQ(s.x, 0.0);
        EXPECT_EQ(s.armPhase, 0.0);
    }
}

TEST_F(Populated, StartsInRangeWithTheCameraSettled) {
    for (const zq::Ray& r : school.rays) {
        EXPECT_TRUE(finite(r.position));
        EXPECT_GE(r.size, 1.35);
        EXPECT_LE(r.size, 1.8);
        EXPECT_GE(r.depthOffset, -1.0);
        EXPECT_LT(r.depthOffset, 1.0);
    }
    for (const zq::Crab& c : school.crabs) {
        EXPECT_TRUE(c.grounded);
        EXPECT_GE(c.size, 0.9);
        EXPECT_LE(c.size, 1.3);
    }
    EXPECT_TRUE(school.eyeSet);
    // Heading 0 looks along +z, so a point k ahead of the eye is k * sin away in x and k * cos in
    // z.
    const double s = std::sin(school.smoothHeading), c = std::cos(school.smoothHeading);
    double g = -1e9;
    for (double k : {0.0, 3.0, 6.0, 9.0})
        g = std::max(g, heights.groundAt(school.eye.x + k * s, school.eye.z + k * c));
    // The eye takes the higher of two limits at once, with no easing at the start: if the highest
    // ground sampled is 3 and the centroid is at 6, they are 5.2 and 7.8, and the eye is at 7.8.
    EXPECT_DOUBLE_EQ(school.eye.y, std::max(g + 2.2, school.centroid.y + 1.8));
}

TEST_F(Populated, GlideZeroHoldsTheSchoolWhileTheSmoothingSettles) {
    school.heading = 0.5; // the smoothed heading has somewhere to go
    // Copied after the heading is set but before ray 0 is moved, so ray 0 is compared with its own
    // saved position and the centroid with its value before the move.
    const zq::RaySchool before = school;
    zq::SchoolSteer still = kCalm;
    still.glide = 0.0;
    // A full turn is asked for, to show that the heading holds at glide 0 even then.
    still.turn = 1.0;
    school.rays[0].position.x += 2.0; // and so has the centroid
    const zq::Vec3d moved = school.rays[0].position;
    school.stepRays(0.5, still, heights, kelp);
    EXPECT_EQ(school.heading, 0.5);
    EXPECT_EQ(school.leader.x, before.leader.x);
    EXPECT_EQ(school.leader.z, before.leader.z);
    EXPECT_EQ(school.rays[0].position.x, moved.x);
    for (int i = 1; i < zq::kRays; ++i) {
        EXPECT_EQ(school.rays[i].position.z, before.rays[i].position.z);
        EXPECT_EQ(school.rays[i].phase, before.rays[i].phase);
    }
    EXPECT_NE(school.centroid.x, before.centroid.x);
    EXPECT_GT(school.smoothHeading, before.smoothHeading);
}

TEST_F(Populated, CourseAndSpeedStayInTheirBands) {
    // The school is not populated again between the two turns, so the second starts at a heading
    // of 1.1 and has 120 steps, 4 seconds, to cross to -1.1.
    for (double turn : {1.0, -1.0}) {
        zq::SchoolSteer steer = kCalm;
        steer.turn = turn;
        steer.glide = 2.0;
        for (int n = 0; n < 120; ++n) {
            school.stepRays(1.0 / 30.0, steer, heights, kelp);
            ASSERT_GE(school.heading, -1.1);
            // 1.1 radians is about 63 degrees, short of a right angle, so the course always keeps
            // a part along +z.
            ASSERT_LE(school.heading, 1.1);
            for (const zq::Ray& r : school.rays) {
                ASSERT_GE(speed(r.velocity), 1.98 - 1e-9);
                ASSERT_LE(speed(r.velocity), 5.22 + 1e-9);
                ASSERT_GE(r.phase, 0.0);
            }
        }
        // The last step must sit on the limit itself, which shows that the heading is held there
        // and not merely kept inside.
        EXPECT_DOUBLE_EQ(school.heading, 1.1 * turn);
    }
}

TEST_F(Populated, ARayPushedUnderTheGroundEndsOnItsClearance) {
    // A reference into the school, so the checks after the step read the moved ray.
    zq::Ray& r = school.rays[3];
    r.position.y = heights.groundAt(r.position.x, r.position.z) - 5.0;
    r.velocity.y = -3.0;
    // Held still (glide 0) so the lift cannot carry it out first: the floor alone moves it.
    zq::SchoolSteer still = kCalm;
    still.glide = 0.0;
    // The floor is taken along the velocity it had before the floor stopped its fall.
    const double v = speed(r.velocity);
    // Saved before the step, which changes the velocity. The fall of 3 set above keeps v at 3 or
    // more, so the division is sound.
    const zq::Vec3d falling{r.velocity.x / v, r.velocity.y / v, r.velocity.z / v};
    school.stepRays(1.0 / 30.0, still, heights, kelp);
    const double floor = school.clearance(r.position, falling, r.size, 1.0, heights);
    EXPECT_EQ(r.position.y, floor);
    EXPECT_GE(r.velocity.y, 0.0);
}

TEST_F(Populated, RaysAtOnePointStayFinite) {
    // With equal positions the vector between the two rays has no length to divide by, and with
    // equal velocities their own motion does not part them.
    school.rays[5].position = school.rays[4].position;
    school.rays[5].velocity = school.rays[4].velocity;
    for (int n = 0; n < 30; ++n)
        school.stepRays(1.0 / 30.0, kCalm, heights, kelp);
    for (const zq::Ray& r : school.rays) {
        EXPECT_TRUE(finite(r.position));
        EXPECT_TRUE(finite(r.velocity));
    }
    EXPECT_TRUE(finite(school.centroid));
}

TEST(RaySchoolCrabs, FailedPlacementKeepsTheRecord) {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    kelp.refresh(25.0, -10.0, 150.0);
    // Stalks every 4 units over the crabs' whole start area: every attempt lands within 3.5 of one,
    // and the refresh inside populate keeps the list since the set of tiles is the same.
    for (double x = 16.0; x <= 56.0; x += 4.0)
        for (double z = 2.0; z <= 82.0; z += 4.0)
            kelp.all.push_back({x, -50.0, z, 1.0f, 0.0f});
    // The farthest a point can be from a grid of spacing 4 is the middle of a square, 2 * sqrt(2)
    // or about 2.83 away, which is under 3.5.
    zq::RaySchool school(6);
    school.populate(heights, kelp);
    for (const zq::Crab& c : school.crabs) {
        EXPECT_EQ(c.x, 0.0);
        EXPECT_EQ(c.z, 0.0);
        EXPECT_EQ(c.size, 1.0);
        EXPECT_EQ(c.heading, 0.0);
        EXPECT_EQ(c.turnRate, 0.0);
        EXPECT_EQ(c.gaitPhase, 0.0);
        // Even an unplaced crab is given a height, that of the ground at its default place.
        EXPECT_TRUE(c.grounded);
        EXPECT_GE(c.y, heights.groundAt(0.0, 0.0) + 0.55);
    }
}

TEST_F(Populated, PulseAndStrideGateTheCrabsAndStars) {
    // pulseStep 0: gait, walk and turn hold; the height still settles.
    for (zq::Crab& c : school.crabs)
        c.y += 1.0;
    // Taken after the crabs are raised by 1, so b.y - 1 is the height they started from: they must
    // sink towards it without reaching it in half a second.
    zq::RaySchool before = school;
    zq::SchoolSteer steer{1.0, 1.0, 1.0, 0.0, 1.0, 0.0};
    school.moveCrabsAndStars(0.5, steer, heights);
    for (int i = 0; i < zq::kCrabs; ++i) {
        const zq::Crab &c = school.crabs[i], &b = before.crabs[i];
        EXPECT_EQ(c.x, b.x);
        EXPECT_EQ(c.z, b.z);
        EXPECT_EQ(c.heading, b.heading);
        EXPECT_EQ(c.gaitPhase, b.gaitPhase);
        EXPECT_LT(c.y, b.y);
        EXPECT_GT(c.y, b.y - 1.0);
    }

    // stride 0: no walking, no turning stars, no drift; the gait still runs.
    before = school;
    steer = {1.0, 1.0, 1.0, 0.0, 0.0, 0.25};
    school.moveCrabsAndStars(0.5, steer, heights);
    for (int i = 0; i < zq::kCrabs; ++i) {
        EXPECT_EQ(school.crabs[i].x, before.crabs[i].x);
        EXPECT_EQ(school.crabs[i].z, before.crabs[i].z);
        // The pulse step of 0.25 moves the gait on by a quarter of pi, about 0.785, although the
        // stride is 0.
        EXPECT_DOUBLE_EQ(school.crabs[i].gaitPhase, before.crabs[i].gaitPhase + 0.25 * std::numbers::pi);
    }
    for (int i = 0; i < zq::kStars; ++i)
        EXPECT_EQ(school.stars[i].armPhase, before.stars[i].armPhase);
    EXPECT_EQ(school.starDrift, before.starDrift);
}

TEST_F(Populated, APlacedCrabTakesItsHeightAtOnce) {
    zq::Crab& c = school.crabs[0];
    school.placeCrab(c, c.x + 40.0, c.z + 40.0);
    EXPECT_FALSE(c.grounded);
    // The pulse step is 0, so the crab does not walk between the two calls and both aim at the
    // same height.
    const zq::SchoolSteer hold{1.0, 1.0, 1.0, 0.0, 1.0, 0.0};
    // A millisecond is too short for easing to cover the change, so the height can only match the
    // settled one if it was set outright.
    school.moveCrabsAndStars(1e-3, hold, heights);
    const double first = c.y;
    school.moveCrabsAndStars(1e6, hold, heights); // settled: the wanted height itself
    EXPECT_DOUBLE_EQ(first, c.y);
}

TEST_F(Populated, RespawnsLandAheadOfTheEye) {
    school.smoothHeading = 0.4;
    for (zq::Crab& c : school.crabs)
        c.z = school.eye.z - 100.0; // all behind
    for (zq::SeaStar& s : school.stars)
        s.x = school.eye.x + 500.0; // all far aside
    school.respawn(kelp);
    const double s = std::sin(0.4), c = std::cos(0.4);
    int placed = 0;
    const auto check = [&](double x, double z, double side) {
        const double dx = x - school.eye.x, dz = z - school.eye.z;
        // Turns the offset from the eye into parts along and across the smoothed heading. A point
        // at 130 * (s, c) from the eye gives 130 ahead and 0 aside.
        const double ahead = dz * c + dx * s, aside = dx * c - dz * s;
        EXPECT_GE(ahead, 128.0 - 1e-9);
        EXPECT_LE(ahead, 140.0 + 1e-9);
        EXPECT_LE(std::abs(aside), side + 1e-9);
        ++placed;
    };
    for (const zq::Crab& crab : school.crabs) {
        if (crab.z == school.eye.z - 100.0)
            continue; // thirty failed attempts leave it for the next respawn
        EXPECT_FALSE(crab.grounded);
        check(crab.x, crab.z, 9.0);
    }
    // A star's place includes the school's shared drift along its own angle, so the drift is added
    // before the distance is checked.
    for (const zq::SeaStar& star : school.stars)
        check(star.x + school.starDrift * std::cos(star.driftAngle),
              star.z + school.starDrift * std::sin(star.driftAngle), 10.0);
    // Every star is counted whether or not it lands well, so this bound really asks that at least
    // half the crabs were placed.
    EXPECT_GE(placed, zq::kStars + zq::kCrabs / 2);
}

TEST_F(Populated, SettledCameraKeepsAboveGroundAndSchool) {
    for (int frame = 0; frame < 300; ++frame) {
        // The rays step first, since the camera follows the centroid and smoothed heading that the
        // step leaves.
        school.stepRays(1.0 / 30.0, kCalm, heights, kelp);
        school.placeCamera(1.0 / 30.0, heights);
    }
    // The school now stands still while the camera has 60 seconds to close what easing left open;
    // before that the limits below need not hold.
    for (int n = 0; n < 60; ++n)
        school.placeCamera(1.0, heights);
    const double s = std::sin(school.smoothHeading), c = std::cos(school.smoothHeading);
    for (double k : {0.0, 3.0, 6.0, 9.0})
        EXPECT_GE(school.eye.y, heights.groundAt(school.eye.x + k * s, school.eye.z + k * c) + 2.2 - 1e-9);
    EXPECT_GE(school.eye.y, school.centroid.y + 1.8 - 1e-9);
    EXPECT_DOUBLE_EQ(school.target.y, school.centroid.y - 0.5);
}

} // namespace
