// The seabed's school against its formulas worked out again here, apart from the scene's code: the
// snow table of a seed, the rays' preferred heights and sizes drawn as a school is populated, a
// ray's clearance over the ground and a crab, and a step of the leader and its course.

#include "scenes/halcyra/seabed/RaySchool.h"
#include "scenes/halcyra/seabed/RaysScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

uint64_t out(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float unit(uint64_t z) {
    return float(double(out(z) >> 11) / 9007199254740992.0);
}

} // namespace

TEST(SeabedStartDraws, TheSnowTableOfASeed) {
    for (const uint64_t q : {16ull, 0x0123456789ABCDEFull}) {
        SCOPED_TRACE(q);
        const zq::SeabedSnow snow = zq::makeSeabedSnow(q);
        for (const uint64_t n : {0ull, 1ull, 350ull, 699ull}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(snow[n].x, std::fma(18.0f, unit(q + (4 * n + 1) * kGamma), -9.0f));
            EXPECT_EQ(snow[n].y, std::fma(10.0f, unit(q + (4 * n + 2) * kGamma), -5.0f));
            EXPECT_EQ(snow[n].z, std::fma(28.5f, unit(q + (4 * n + 3) * kGamma), 1.5f));
            EXPECT_EQ(snow[n].w, std::fma(0.7f, unit(q + (4 * n + 4) * kGamma), 0.3f));
        }
    }
}

TEST(SeabedStartDraws, TheRaysHeightsAndSizesAsTheSchoolIsPopulated) {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    const uint64_t seed = 0xABCDEF12345ull;
    zq::RaySchool school(seed);
    school.populate(heights, kelp);
    // Each ray draws six normal numbers (two draws each) for its place and speed, then its wing
    // phase, its preferred height and its size.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const uint64_t first = seed + uint64_t(15 * i) * kGamma;
        EXPECT_EQ(school.rays[i].depthOffset, double(std::fma(2.0f, unit(first + 14 * kGamma), -1.0f)));
        EXPECT_EQ(school.rays[i].size, double(std::fma(0.44999993f, unit(first + 15 * kGamma), 1.35f)));
    }
    EXPECT_EQ(school.rayRandom, seed + 300 * kGamma);
}

TEST(SeabedStartDraws, ARaysClearanceOverTheGroundAndACrab) {
    zq::SeabedHeights heights;
    zq::RaySchool school(6);
    const zq::Vec3d p{40.0, 0.0, 30.0};
    // A crab just beside the ray standing high, the others far off at the origin.
    zq::Crab& crab = school.crabs[3];
    crab.x = 41.2;
    crab.z = 29.5;
    crab.size = 1.2;
    crab.y = heights.groundAt(41.2, 29.5) + 1.5;
    const double size = 1.6, scale = 1.7;
    const double pi = 3.141592653589793;
    for (const zq::Vec3d w : {zq::Vec3d{0.6, 0.0, 0.8}, zq::Vec3d{-0.48, 0.6, 0.64}}) {
        // The nineteen probes: the centre, twelve on the rim and six halfway, turned to the course.
        double f = -1e9;
        const double h = std::sqrt(w.x * w.x + w.z * w.z) + 1e-9, b = w.x / h, c = w.z / h;
        for (int k = 0; k < 19; ++k) {
            const double r = k == 0 ? 0.0 : k <= 12 ? 1.0 : 0.55;
            const double a = k == 0 ? 0.0 : k <= 12 ? (k - 1) * pi / 6 : (k - 13) * pi / 3;
            const double t[2] = {b * std::cos(a) + c * std::sin(a), c * std::cos(a) - b * std::sin(a)};
            f = std::max(f, heights.groundAt(p.x + r * scale * size * t[0], p.z + r * scale * size * t[1]));
            const double x = p.x + r * size * t[0], z = p.z + r * size * t[1];
            for (const zq::Crab& other : school.crabs) {
                const double d = std::hypot(x - other.x, z - other.z);
                f = std::max(f, other.y + 0.75 * other.size - 1.1 * std::max(0.0, d - 2.25 * other.size));
            }
        }
        const double want = f + (0.95 * std::abs(w.y) + 0.23) * size + 0.3;
        EXPECT_NEAR(school.clearance(p, w, size, scale, heights), want, 1e-9) << w.y;
        EXPECT_GT(f, heights.groundAt(p.x, p.z)); // the crab is what the ray clears
    }
}

TEST(SeabedStartDraws, AStepOfTheLeaderAndItsCourse) {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    zq::RaySchool school(6);
    for (int i = 0; i < 20; ++i) {
        school.rays[i].position = {25.0 + 6.0 * (i % 5), 8.0, -10.0 + 6.0 * (i / 5)};
        school.rays[i].velocity = {0.0, 0.0, 3.6};
    }
    school.leader = {25.0, 7.0, -10.0};
    school.leaderAltitude = 7.0;
    school.heading = 0.3;
    school.smoothHeading = 0.1;
    const zq::SchoolSteer steer{1.2, 1.0, 0.7, 0.5, 0.6, 0.0};
    const double dt = 1.0 / 30.0, e = 1.2 * dt;
    school.stepRays(dt, steer, heights, kelp);
    const double heading = 0.3 + e * 0.42 * 0.5, s = std::sin(heading), c = std::cos(heading);
    const double x = 25.0 + 3.6 * e * s, z = -10.0 + 3.6 * e * c;
    double a = -1e9;
    for (const double k : {-2.0, 0.0, 3.0, 6.0, 9.0})
        a = std::max(a, heights.groundAt(x + k * s, z + k * c));
    a += 2.4;
    const double altitude = 7.0 + (a - 7.0) * (1 - std::exp(-e / (a < 7.0 ? 0.8 : 0.35)));
    EXPECT_NEAR(school.heading, heading, 1e-12);
    EXPECT_NEAR(school.leader.x, x, 1e-12);
    EXPECT_NEAR(school.leader.z, z, 1e-12);
    EXPECT_NEAR(school.leaderAltitude, altitude, 1e-12);
    EXPECT_NEAR(school.leader.y, altitude, 1e-12);
    EXPECT_NEAR(school.smoothHeading, 0.1 + (heading - 0.1) * (1 - std::exp(-dt / 1.4)), 1e-12);
}

TEST(SeabedStartDraws, AStepOfTheScenesClockSwayAndHearing) {
    zq::RaysScene scene;
    scene.parameters.values[0] = 0.8f; // pace
    scene.parameters.values[7] = 0.6f; // sway
    scene.clock = 10.0;
    scene.swayPhase = 402.0;
    scene.heardLevel = 0.5;
    const double dt = 0.2, t = 0.2 * double(0.8f);
    scene.advance(dt);
    EXPECT_NEAR(scene.clock, 10.0 + t, 1e-12);
    // 0.44 pi a second at full sway, wrapping at 128 pi.
    EXPECT_NEAR(scene.swayPhase, std::fmod(402.0 + t * double(0.6f) * 0.44 * 3.141592653589793, 128 * 3.141592653589793), 1e-9);
    EXPECT_LT(scene.swayPhase, 1.0);
    EXPECT_NEAR(scene.heardLevel, 0.5 - 0.5 * (1 - std::exp(-dt / 3)), 1e-12);
}
