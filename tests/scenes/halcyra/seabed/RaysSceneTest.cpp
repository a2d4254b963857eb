// The seabed scene: construction against reseed(0), a still step, the rays' sub-steps against the
// crabs' single step, a seed's run-ahead, the snow, the hearing path, and scenes made on several
// threads at once.

#include "scenes/halcyra/seabed/RaysScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Seabed = zq::RaysScene;

void expectSameSchool(const zq::RaySchool& a, const zq::RaySchool& b, double tolerance) {
    for (int i = 0; i < zq::kRays; ++i) {
        EXPECT_NEAR(a.rays[i].position.x, b.rays[i].position.x, tolerance) << "ray " << i;
        EXPECT_NEAR(a.rays[i].position.y, b.rays[i].position.y, tolerance) << "ray " << i;
        EXPECT_NEAR(a.rays[i].velocity.z, b.rays[i].velocity.z, tolerance) << "ray " << i;
        EXPECT_NEAR(a.rays[i].phase, b.rays[i].phase, tolerance) << "ray " << i;
    }
    for (int i = 0; i < zq::kCrabs; ++i) {
        EXPECT_EQ(a.crabs[i].x, b.crabs[i].x) << "crab " << i;
        EXPECT_NEAR(a.crabs[i].y, b.crabs[i].y, tolerance) << "crab " << i;
        EXPECT_EQ(a.crabs[i].gaitPhase, b.crabs[i].gaitPhase) << "crab " << i;
    }
    for (int i = 0; i < zq::kStars; ++i) {
        EXPECT_EQ(a.stars[i].x, b.stars[i].x) << "star " << i;
        EXPECT_EQ(a.stars[i].armPhase, b.stars[i].armPhase) << "star " << i;
    }
    EXPECT_NEAR(a.eye.x, b.eye.x, tolerance);
    EXPECT_NEAR(a.eye.y, b.eye.y, tolerance);
    EXPECT_NEAR(a.eye.z, b.eye.z, tolerance);
    EXPECT_EQ(a.rayRandom, b.rayRandom);
    EXPECT_EQ(a.crabRandom, b.crabRandom);
    EXPECT_EQ(a.starRandom, b.starRandom);
}

bool sameSnow(const zq::SeabedSnow& a, const zq::SeabedSnow& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

TEST(RaysScene, ConstructionEqualsReseedZero) {
    Seabed fresh;
    EXPECT_EQ(fresh.centroidMean, 0.5f);
    EXPECT_EQ(fresh.clock, 0.0);
    EXPECT_TRUE(sameSnow(fresh.snow, zq::makeSeabedSnow(16)));

    Seabed moved;
    moved.reseed(99);
    for (int n = 0; n < 30; ++n)
        moved.advance(1.0 / 60.0);
    moved.reseed(0);
    // The kelp list may come in another order after the field followed the eye, so the sums
    // of the kelp pushes may differ in their last bits.
    expectSameSchool(moved.school, fresh.school, 1e-9);
    EXPECT_TRUE(sameSnow(moved.snow, fresh.snow));
    EXPECT_EQ(moved.clock, 0.0);
    EXPECT_EQ(moved.swayPhase, 0.0);
}

TEST(RaysScene, ZeroStepMovesNothingButHearingAndKelp) {
    Seabed scene;
    scene.advance(1.0 / 60.0);
    scene.heardSinceAdvance = true;
    const zq::RaySchool school = scene.school;
    const zq::SeabedSnow snow = scene.snow;
    const double clock = scene.clock, sway = scene.swayPhase, trim = scene.trimClock;
    scene.advance(0.0);
    expectSameSchool(scene.school, school, 0.0);
    EXPECT_TRUE(sameSnow(scene.snow, snow));
    EXPECT_EQ(scene.clock, clock);
    EXPECT_EQ(scene.swayPhase, sway);
    EXPECT_EQ(scene.trimClock, trim);
    EXPECT_FALSE(scene.heardSinceAdvance);
}

TEST(RaysScene, RaysTakeSubStepsTheRestOneStep) {
    for (double dt : {0.25, 1.0 / 60.0, 0.1}) {
        SCOPED_TRACE(dt);
        Seabed whole, parts;
        whole.advance(dt);
        // The same by hand: ceil(dt * 30) sub-steps for the rays, one step for the rest.
        parts.clock += dt;
        const zq::SchoolSteer steer = parts.steering(dt);
        const int n = static_cast<int>(std::ceil(dt * 30.0 - 1e-9));
        for (int k = 0; k < n; ++k)
            parts.school.stepRays(dt / n, steer, parts.heights, parts.kelp);
        parts.school.moveCrabsAndStars(dt, steer, parts.heights);
        parts.school.respawn(parts.kelp);
        parts.school.placeCamera(dt, parts.heights);
        expectSameSchool(whole.school, parts.school, 0.0);
        EXPECT_EQ(whole.school.centroid.x, parts.school.centroid.x);
    }
}

TEST(RaysScene, SeedRunsAheadAndSettlesTheCamera) {
    for (uint32_t seed : {1u, 7u, 123456u}) {
        SCOPED_TRACE(seed);
        uint64_t state = seed * 0xD1B54A32D192ED03ull;
        for (int k = 0; k < 2; ++k)
            zq::RaySchool::next(state);
        const double clock = (zq::RaySchool::next(state) >> 11) * 1219.0 / 9007199254740992.0;
        zq::RaySchool::next(state);
        const double ahead = (zq::RaySchool::next(state) >> 11) * 30.0 / 9007199254740992.0;

        Seabed scene;
        scene.reseed(seed);
        EXPECT_LE(ahead, 30.0);
        EXPECT_NEAR(scene.clock - clock, ahead, 1e-6); // pace 1
        const zq::RaySchool& s = scene.school;
        EXPECT_TRUE(s.eyeSet);
        const double sh = std::sin(s.smoothHeading), ch = std::cos(s.smoothHeading);
        EXPECT_DOUBLE_EQ(s.eye.x, s.centroid.x - 8.5 * sh);
        EXPECT_DOUBLE_EQ(s.eye.z, s.centroid.z - 8.5 * ch);
        EXPECT_GE(s.eye.y, s.centroid.y + 1.0);
        EXPECT_LT(s.eye.y, s.centroid.y + 8.0);
        EXPECT_FALSE(sameSnow(scene.snow, zq::makeSeabedSnow(16)));
    }
}

TEST(RaysScene, SnowStaysInItsBox) {
    zq::SeabedSnow snow = zq::makeSeabedSnow(16);
    for (const zq::SeabedFleck& f : snow) {
        EXPECT_GE(f.z, 1.5f);
        EXPECT_LT(f.z, 30.0f);
        EXPECT_GE(f.w, 0.3f);
    }
    for (int n = 0; n < 400; ++n)
        zq::moveSeabedSnow(snow, 0.25, 1.0);
    for (const zq::SeabedFleck& f : snow) {
        ASSERT_GE(f.z, 1.5f);
        ASSERT_LT(f.z, 30.0f);
        ASSERT_LE(std::abs(f.x), 1.0f + 0.9f * f.z + 1e-4f);
        ASSERT_LE(std::abs(f.y), 1.0f + 0.5f * f.z + 1e-4f);
    }
}

// Flecks held at fixed offsets while their box narrows toward the eye end up on its edges, where
// the wrap throws them from side to side, and reappear far away on the lines those edges leave:
// after a while the snow streams along four lines from the picture's middle. Kept at their share
// of the box, they stay spread across it.
TEST(RaysScene, SnowStaysSpreadAcrossItsBox) {
    zq::SeabedSnow snow = zq::makeSeabedSnow(16);
    for (int n = 0; n < 2400; ++n)
        zq::moveSeabedSnow(snow, 1.0 / 60.0, 1.0);
    // Each fleck's share of its box across and up, in 50 bins from the middle to the edge: spread
    // out, no bin holds more than a few percent of them.
    int across[50] = {}, up[50] = {};
    for (const zq::SeabedFleck& f : snow) {
        const float hx = 1.0f + 0.9f * f.z, hy = 1.0f + 0.5f * f.z;
        ++across[std::min(49, static_cast<int>(50.0f * std::abs(f.x) / hx))];
        ++up[std::min(49, static_cast<int>(50.0f * std::abs(f.y) / hy))];
    }
    EXPECT_LT(*std::max_element(std::begin(across), std::end(across)), 70) << "of " << snow.size();
    EXPECT_LT(*std::max_element(std::begin(up), std::end(up)), 70) << "of " << snow.size();
}

TEST(RaysScene, SnowMovesInSinglePrecisionWithItsRoundTrips) {
    // Each fleck's next place worked out by hand in floats: the distance goes through the wrap
    // shifted by 1.5, the offsets keep their share of the box's half-widths and go through the
    // wrap shifted by them, so even a fleck that stays inside its box is rounded on the way.
    const auto wrap = [](float a, float m) { return std::fmod(std::fmod(a, m) + m, m); };
    struct Case {
        zq::SeabedFleck from;
        double t;
    };
    const Case cases[] = {
        {{0.001f, 0.001f, 10.0f, 0.5f}, 1e-6},  // stays well inside its box
        {{-0.001f, 0.001f, 1.6f, 0.5f}, 0.25}, // comes past the eye and reappears far away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const float t = static_cast<float>(c.t);
        const float wasX = 1.0f + 9.0f * c.from.z / 10.0f, wasY = 1.0f + 5.0f * c.from.z / 10.0f;
        const float z = wrap(c.from.z - 0.9f * t - 1.5f, 28.5f) + 1.5f;
        const float hx = 1.0f + 9.0f * z / 10.0f, hy = 1.0f + 5.0f * z / 10.0f;
        const float x = wrap(c.from.x * (hx / wasX) + hx, 2.0f * hx) - hx;
        const float y = wrap(static_cast<float>(c.from.y + 0.02 * c.t) * (hy / wasY) + hy, 2.0f * hy) - hy;
        zq::SeabedSnow snow{};
        snow.fill(c.from);
        zq::moveSeabedSnow(snow, c.t, 1.0);
        EXPECT_EQ(snow[0].x, x);
        EXPECT_EQ(snow[0].y, y);
        EXPECT_EQ(snow[0].z, z);
        EXPECT_EQ(snow[0].w, c.from.w);
        EXPECT_NE(snow[0].x, c.from.x) << "the round trip rounds";
    }
}

TEST(RaysScene, HearingSilenceAndBeats) {
    Seabed scene;
    const std::vector<float> silence(64, 0.0f);
    orv::FrameInput input;
    input.spectrum = silence;
    input.dt = 1.0 / 60.0;
    scene.hear(input);
    EXPECT_TRUE(scene.heardSinceAdvance);
    EXPECT_TRUE(scene.centroidMeanSet);
    EXPECT_EQ(scene.centroidMean, 0.5f);
    EXPECT_EQ(scene.parameters.targets[4], 0.0f); // turn

    struct Case {
        double period;
        float pulse;
    } cases[] = {{0.3, 1.0f}, {3.5, 1.0f}, {0.31, 0.31f}, {2.0, 2.0f}, {3.0, 2.5f}, {NAN, 1.0f}, {INFINITY, 1.0f}};
    for (const Case& c : cases) {
        Seabed fresh;
        input.beatPeriod = c.period;
        fresh.hear(input);
        EXPECT_FLOAT_EQ(fresh.parameters.targets[6], c.pulse) << "period " << c.period;
    }

    // Heard sound turns the wander over to the "turn" parameter.
    scene.advance(1.0 / 60.0);
    EXPECT_GT(scene.heardLevel, 0.0);
    EXPECT_FALSE(scene.heardSinceAdvance);
}

TEST(RaysScene, ScenesMadeOnEightThreads) {
    std::vector<std::unique_ptr<Seabed>> scenes(8);
    std::vector<const zq::RayShape*> shapes(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            scenes[t] = std::make_unique<Seabed>();
            scenes[t]->school.bodyGeometry(scenes[t]->bodyVertices, &scenes[t]->shadowVertices, 0.0, 0.0, &scenes[t]->heights);
            shapes[t] = &zq::rayShape();
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < 8; ++t) {
        EXPECT_EQ(shapes[t], shapes[0]);
        expectSameSchool(scenes[t]->school, scenes[0]->school, 0.0);
        EXPECT_EQ(std::memcmp(scenes[t]->bodyVertices.data(), scenes[0]->bodyVertices.data(),
                              scenes[0]->bodyVertices.size() * sizeof(zq::BodyVertex)),
                  0);
    }
}

} // namespace
