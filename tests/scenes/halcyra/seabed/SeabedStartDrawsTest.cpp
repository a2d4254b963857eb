// The seabed's school against its formulas worked out again here, apart from the scene's code: the
// snow table of a seed, the rays' preferred heights and sizes drawn as a school is populated, a
// ray's clearance over the ground and a crab, a step of the leader and its course, two rays pushing,
// flocking and lifting through a step, the crabs', stars' and camera's placing and motion, and a
// step of the scene's clock, sway and hearing.

#include "scenes/halcyra/seabed/RaySchool.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using zq::test::splitMixOut;
constexpr uint64_t kGamma = zq::test::kGolden;

// A uniform draw rounded to single precision, as the seabed takes them.
float unit(uint64_t z) {
    return float(zq::test::splitMixUnit(z));
}

// The leader after a step of the school's own time e from (25, y, -10) on the course 0.3, turning
// at 0.5: its course, its place, and its altitude following the ground ahead from y.
struct LeaderStep {
    double heading, s, c, x, z, altitude;
};
LeaderStep leaderStep(zq::SeabedHeights& heights, double e, double y) {
    LeaderStep l;
    l.heading = 0.3 + e * 0.42 * 0.5;
    l.s = std::sin(l.heading);
    l.c = std::cos(l.heading);
    l.x = 25.0 + 3.6 * e * l.s;
    l.z = -10.0 + 3.6 * e * l.c;
    double a = -1e9;
    for (const double k : {-2.0, 0.0, 3.0, 6.0, 9.0})
        a = std::max(a, heights.groundAt(l.x + k * l.s, l.z + k * l.c));
    a += 2.4;
    l.altitude = y + (a - y) * (1 - std::exp(-e / (a < y ? 0.8 : 0.35)));
    return l;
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
        school.rays[i].phase = 6283.0 + 0.01 * i; // the wing beats wrap at 2000 pi, 6283.185...
    }
    school.leader = {25.0, 7.0, -10.0};
    school.leaderAltitude = 7.0;
    school.heading = 0.3;
    school.smoothHeading = 0.1;
    const zq::SchoolSteer steer{1.2, 1.0, 0.7, 0.5, 0.6, 0.0};
    const double dt = 1.0 / 30.0, e = 1.2 * dt;
    school.stepRays(dt, steer, heights, kelp);
    const LeaderStep l = leaderStep(heights, e, 7.0);
    const double heading = l.heading, x = l.x, z = l.z, altitude = l.altitude;
    EXPECT_NEAR(school.heading, heading, 1e-12);
    EXPECT_NEAR(school.leader.x, x, 1e-12);
    EXPECT_NEAR(school.leader.z, z, 1e-12);
    EXPECT_NEAR(school.leaderAltitude, altitude, 1e-12);
    EXPECT_NEAR(school.leader.y, altitude, 1e-12);
    EXPECT_NEAR(school.smoothHeading, 0.1 + (heading - 0.1) * (1 - std::exp(-dt / 1.4)), 1e-12);
    // Each wing beats 0.84 pi a second at the cruising speed of 3.6, in proportion to its speed.
    int wrappedBeats = 0;
    for (int i = 0; i < 20; ++i) {
        const zq::Vec3d& v = school.rays[i].velocity;
        const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const double unwrapped = 6283.0 + 0.01 * i + e * speed / 3.6 * 0.84 * 3.141592653589793;
        EXPECT_NEAR(school.rays[i].phase, std::fmod(unwrapped, 2000 * 3.141592653589793), 1e-9) << i;
        wrappedBeats += unwrapped >= 2000 * 3.141592653589793;
    }
    EXPECT_GT(wrappedBeats, 0);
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

TEST(SeabedStartDraws, CrabsStarsAndTheCamera) {
    zq::SeabedHeights heights;
    zq::RaySchool school(0x5EED);
    const double pi = 3.141592653589793;

    // Placed: the crab's and the star's draws in order.
    zq::Crab& crab = school.crabs[2];
    const uint64_t crabs = school.crabRandom;
    school.placeCrab(crab, 30.0, 12.0);
    EXPECT_EQ(crab.size, double(std::fma(0.39999998f, unit(crabs + kGamma), 0.9f)));
    EXPECT_EQ(crab.heading, double(6.2831855f * unit(crabs + 2 * kGamma)));
    EXPECT_EQ(crab.turnRate, double(std::fma(0.1f, unit(crabs + 3 * kGamma), -0.05f)));
    EXPECT_EQ(crab.gaitPhase, double(6.28f * unit(crabs + 4 * kGamma)));
    EXPECT_FALSE(crab.grounded);
    school.starDrift = 3.0;
    zq::SeaStar& star = school.stars[4];
    const uint64_t stars = school.starRandom;
    school.placeStar(star, 20.0, 40.0);
    EXPECT_EQ(star.radius, double(std::fma(0.35000002f, unit(stars + kGamma), 0.45f)));
    EXPECT_EQ(star.armPhase, double(6.28f * unit(stars + 2 * kGamma)));
    EXPECT_EQ(star.driftAngle, double(6.28f * unit(stars + 3 * kGamma)));
    EXPECT_EQ(star.spin, splitMixOut(stars + 4 * kGamma) & 1 ? 1.0 : -1.0);
    EXPECT_NEAR(star.x, 20.0 - 3.0 * std::cos(star.driftAngle), 1e-12);
    EXPECT_NEAR(star.z, 40.0 - 3.0 * std::sin(star.driftAngle), 1e-12);

    // Moved: a gait step, a turn, a sideways walk, the height settling on the ground beneath.
    crab.grounded = true;
    crab.y = 5.0;
    const zq::Crab before = crab;
    const zq::SeaStar starBefore = star;
    const zq::SchoolSteer steer{0.8, 1.0, 0.7, 0.0, 0.7, 0.05};
    const double dt = 0.05, k = 0.05 * pi, d = 0.7;
    school.moveCrabsAndStars(dt, steer, heights);
    const double heading = before.heading + k * before.turnRate;
    const double step = k * 0.9 * before.size / (2 * pi) * d;
    const double x = before.x + step * std::cos(heading), z = before.z + step * std::sin(heading);
    double g = heights.groundAt(x, z);
    for (int n = 0; n < 6; ++n)
        g = std::max(g, heights.groundAt(x + 0.45 * before.size * std::cos(n * pi / 3), z + 0.45 * before.size * std::sin(n * pi / 3)));
    EXPECT_NEAR(crab.gaitPhase, before.gaitPhase + k, 1e-12);
    EXPECT_NEAR(crab.heading, heading, 1e-12);
    EXPECT_NEAR(crab.x, x, 1e-12);
    EXPECT_NEAR(crab.z, z, 1e-12);
    EXPECT_NEAR(crab.y, 5.0 + (0.55 * before.size + g - 5.0) * (1 - std::exp(-dt / 0.4)), 1e-9);
    EXPECT_NEAR(star.armPhase, starBefore.armPhase + dt * d * 0.1 * starBefore.spin, 1e-12);
    EXPECT_NEAR(school.starDrift, 3.0 + dt * d * 0.06, 1e-12);

    // The camera: behind the school and above the ground ahead, looking past its centre.
    school.centroid = {40.0, 6.0, 25.0};
    school.smoothHeading = 0.35;
    school.eyeSet = true;
    school.eyeHeight = 9.0;
    school.placeCamera(dt, heights);
    const double s = std::sin(0.35), c = std::cos(0.35);
    const double ex = 40.0 - 8.5 * s, ez = 25.0 - 8.5 * c;
    double ground = -1e9;
    for (const double a : {0.0, 3.0, 6.0, 9.0})
        ground = std::max(ground, heights.groundAt(ex + a * s, ez + a * c));
    const double wanted = std::max(ground + 2.2, 6.0 + 1.8);
    EXPECT_NEAR(school.eye.x, ex, 1e-12);
    EXPECT_NEAR(school.eye.z, ez, 1e-12);
    EXPECT_NEAR(school.eye.y, 9.0 + (wanted - 9.0) * (1 - std::exp(-dt)), 1e-12);
    EXPECT_NEAR(school.target.x, 40.0 + 7 * s, 1e-12);
    EXPECT_NEAR(school.target.y, 5.5, 1e-12);
    EXPECT_NEAR(school.target.z, 25.0 + 7 * c, 1e-12);
}

TEST(SeabedStartDraws, TwoRaysNearEachOtherSwimAStep) {
    zq::SeabedHeights heights;
    zq::KelpField kelp;
    zq::RaySchool school(6);
    for (int i = 0; i < 20; ++i) {
        school.rays[i].position = {100.0 + 6.0 * i, 20.0, 100.0};
        school.rays[i].velocity = {0.0, 0.0, 3.6};
    }
    // Two rays 3.3 apart, within each other's push (3.4) and flock (5), high above the ground.
    school.rays[0].position = {25.0, 20.0, -10.0};
    school.rays[0].velocity = {0.2, 0.1, 3.5};
    school.rays[1].position = {25.0 + 3.3 * 0.6, 20.0, -10.0 + 3.3 * 0.8};
    school.rays[1].velocity = {-0.1, 0.0, 3.7};
    school.rays[1].depthOffset = 0.5;
    school.leader = {25.0, 19.0, -10.0};
    school.leaderAltitude = 19.0;
    school.heading = 0.3;
    const zq::SchoolSteer steer{1.2, 0.9, 0.7, 0.5, 0.6, 0.0};
    const double dt = 1.0 / 30.0, e = 1.2 * dt;
    const LeaderStep l = leaderStep(heights, e, 19.0);
    const double s = l.s, c = l.c, lx = l.x, lz = l.z, ly = l.altitude;

    zq::Vec3d want[2][2]; // position, velocity
    for (int i = 0; i < 2; ++i) {
        const zq::Ray& r = school.rays[i];
        const zq::Ray& o = school.rays[1 - i];
        const zq::Vec3d p = r.position, v = r.velocity;
        const double d[3] = {p.x - o.position.x, p.y - o.position.y, p.z - o.position.z};
        const double E2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double sep[3] = {d[0] / E2, d[1] / E2, d[2] / E2};
        const double coh[3] = {-d[0], -d[1], -d[2]};
        const double ali[3] = {o.velocity.x - v.x, o.velocity.y - v.y, o.velocity.z - v.z};
        const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const zq::Vec3d dir{v.x / speed, v.y / speed, v.z / speed};
        double h = -1e9;
        for (const double k : {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0})
            h = std::max(h, school.clearance({p.x + k * v.x, p.y + k * v.y, p.z + k * v.z}, dir, r.size, 1.7, heights));
        h = std::max({h + 1.0, heights.groundAt(p.x, p.z) + 1.4, ly + r.depthOffset});
        const double M = h - p.y, q = std::clamp(M / 0.6, 0.0, 1.0), P = q * q * (3 - 2 * q);
        const double lift = M * (1.2 + 1.8 * P) - (P + 0.9) * v.y;
        const double O = (lx - p.x) * s + (lz - p.z) * c;
        const double acc[3] = {
            0.9 * (3.6 * s - v.x) + 0.035 * O * s + 0.1 * (lx - p.x - O * s) + 0.9 * 0.7 * coh[0] + 1.4 * sep[0] + 1.3 * 0.9 * ali[0],
            lift - 0.9 * v.y + 0.9 * 0.7 * coh[1] + 1.4 * sep[1] + 1.3 * 0.9 * ali[1],
            0.9 * (3.6 * c - v.z) + 0.035 * O * c + 0.1 * (lz - p.z - O * c) + 0.9 * 0.7 * coh[2] + 1.4 * sep[2] + 1.3 * 0.9 * ali[2]};
        zq::Vec3d nv{v.x + e * acc[0], v.y + e * acc[1], v.z + e * acc[2]};
        const double n = std::sqrt(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z) + 1e-9;
        const double held = std::clamp(n, 1.98, 5.22) / n;
        nv = {nv.x * held, nv.y * held, nv.z * held};
        want[i][0] = {p.x + e * nv.x, p.y + e * nv.y, p.z + e * nv.z};
        want[i][1] = nv;
    }
    school.stepRays(dt, steer, heights, kelp);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const zq::Ray& r = school.rays[i];
        EXPECT_NEAR(r.velocity.x, want[i][1].x, 1e-9);
        EXPECT_NEAR(r.velocity.y, want[i][1].y, 1e-9);
        EXPECT_NEAR(r.velocity.z, want[i][1].z, 1e-9);
        EXPECT_NEAR(r.position.x, want[i][0].x, 1e-9);
        EXPECT_NEAR(r.position.y, want[i][0].y, 1e-9);
        EXPECT_NEAR(r.position.z, want[i][0].z, 1e-9);
    }
}
