// The worms' start at a seed, their motes and the path's walk against SplitMix64 written out again
// here, apart from the scene's code.

#include "scenes/halcyra/worms/Worm.h"
#include "scenes/halcyra/worms/WormField.h"
#include "scenes/halcyra/worms/WormPath.h"
#include "scenes/halcyra/worms/WormsScene.h"
#include "tests/scenes/support/ReferenceDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using zq::test::splitMixOut;
using zq::test::splitMixUnit;
// The tests read the n-th draw from state s as splitMixOut(s + n * kGamma), so they can jump to a
// draw without making those before it. The sums wrap in 64 bits, as the generator's state does.
constexpr uint64_t kGamma = zq::test::kGolden;

} // namespace

TEST(WormsStartDraws, ASeedsGeneratorsLightsAndPhase) {
    EXPECT_EQ(splitMixOut(kGamma), 0xE220A8397B1DCDAFull); // SplitMix64's first output from state 0
    for (const uint32_t seed : {2024u, 1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        zq::WormsScene scene;
        scene.reseed(seed);
        const uint64_t s0 = uint64_t(seed) * 0xD1B54A32D192ED03ull;
        // The scene's start takes three draws from s0: c for the field's generators, f for the
        // lights, and the third for the phase below.
        const uint64_t c = splitMixOut(s0 + kGamma), f = splitMixOut(s0 + 2 * kGamma);
        EXPECT_EQ(scene.field.spawnRng, c);
        // The motes and the path take no draw of their own; each state is c with fixed bits
        // flipped. The equalities also require reseed to leave all three states unadvanced.
        EXPECT_EQ(scene.field.moteRng, c ^ 0x5A0B);
        EXPECT_EQ(scene.field.path.rng, c ^ 0x17);
        // Each light takes three draws in a row, so light 2 reads draws 7, 8 and 9 after f. A draw
        // of 0.5 gives rate 1.1, half a turn and level 0.7.
        for (uint64_t j = 0; j < 6; ++j) {
            EXPECT_EQ(scene.lightRates[j], float(splitMixUnit(f + (3 * j + 1) * kGamma)) + 0.6f) << j;
            EXPECT_EQ(scene.lightAngles[j], 2.0f * 3.14159265f * float(splitMixUnit(f + (3 * j + 2) * kGamma))) << j;
            EXPECT_EQ(scene.lightLevels[j], 0.4f + 0.6f * float(splitMixUnit(f + (3 * j + 3) * kGamma))) << j;
        }
        EXPECT_DOUBLE_EQ(scene.phase, 6.0 * splitMixUnit(s0 + 3 * kGamma));
    }
}

TEST(WormsStartDraws, MotesFromTheirGenerator) {
    const uint64_t start = 0x123456789ABCDEFull;
    uint64_t rng = start;
    const std::vector<zq::WormMote> motes = zq::makeMotes(rng);
    ASSERT_EQ(motes.size(), 2400u);
    // Indices 1 and up test the stride, and 2399 is the last mote: a draw added or dropped
    // anywhere before it would shift its values.
    for (const uint64_t i : {0ull, 1ull, 999ull, 2399ull}) {
        SCOPED_TRACE(i);
        // Four draws a mote: mote 999 reads draws 3997 to 4000.
        const uint64_t r = start + 4 * i * kGamma;
        EXPECT_EQ(motes[i].x, 22.0f * float(splitMixUnit(r + kGamma)) - 11.0f);
        EXPECT_EQ(motes[i].y, 13.0f * float(splitMixUnit(r + 2 * kGamma)) - 6.5f);
        EXPECT_EQ(motes[i].z, 40.8f * float(splitMixUnit(r + 3 * kGamma)) + 1.2f);
        EXPECT_EQ(motes[i].size, 0.75f * float(splitMixUnit(r + 4 * kGamma)) + 0.25f);
    }
}

TEST(WormsStartDraws, ThePathsWalk) {
    const uint64_t start = 0xFEEDFACE12345ull;
    zq::WormPath path(start);
    path.extend(1.0);
    // The first segment needs four control points: the origin and three steps of the walk.
    ASSERT_GE(path.points.size(), 4u);
    uint64_t rng = start;
    float yaw = 0.0f;
    double yawD = 0.0, pitch = 0.0, x = 0, y = 0, z = 0;
    for (size_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        yaw = 0.5f * float(splitMixUnit(rng + kGamma)) - 0.25f;
        yawD += double(yaw);
        // Steps past both draws at once, so the pitch reads the second at rng itself.
        rng += 2 * kGamma;
        // The clamped value is carried on: from 0.2, a draw of 0.9 reaches 0.4, is held to 0.3,
        // and the next step starts there. The yaw has no such limit.
        pitch = std::clamp(pitch + 0.5 * splitMixUnit(rng) - 0.25, -0.3, 0.3);
        // Uses the angles just updated. The step is 9 long whatever they are, and zero angles lead
        // along -z.
        x += 9 * std::sin(yawD) * std::cos(pitch);
        y += 9 * std::sin(pitch);
        z += -9 * std::cos(yawD) * std::cos(pitch);
        EXPECT_NEAR(path.points[k].x, x, 1e-6);
        EXPECT_NEAR(path.points[k].y, y, 1e-6);
        EXPECT_NEAR(path.points[k].z, z, 1e-6);
    }
}

TEST(WormsStartDraws, AWormsBirthDraws) {
    const uint64_t s = 0x0BADC0FFEEull;
    zq::WormField field(s, 1, 0x6F726D64);
    // Set before the spawn, because the newborn worm takes it over as its bendSlow.
    field.bendLevel = 0.7;
    field.spawnWorm(17.0);
    ASSERT_EQ(field.worms.size(), 1u);
    const zq::Worm& w = field.worms[0];
    const uint64_t t = s + 2 * kGamma; // after the place's two draws
    EXPECT_EQ(w.colour, int32_t(splitMixOut(t + kGamma) & 3));
    // The comparison is exact, so rounding these factors to 0.8 and 0.05 could change the last
    // bit.
    EXPECT_EQ(w.length, double(4.2f + 0.8000002f * float(splitMixUnit(t + 2 * kGamma))));
    EXPECT_EQ(w.thickness, double(0.2f + 0.049999997f * float(splitMixUnit(t + 3 * kGamma))));
    EXPECT_EQ(w.bendSeconds, double(1.5f + 1.5f * float(splitMixUnit(t + 4 * kGamma))));
    EXPECT_EQ(w.twistSeconds, double(1.5f + 1.5f * float(splitMixUnit(t + 5 * kGamma))));
    const double bias = double(0.12f + 0.13f * float(splitMixUnit(t + 7 * kGamma)));
    // Draw 6 gives the sign, odd for positive, and draw 7 the size.
    EXPECT_EQ(w.twistBias, splitMixOut(t + 6 * kGamma) % 2 ? bias : -bias);
    EXPECT_NEAR(w.waveAngle, 6.283185307179586 * double(float(splitMixUnit(t + 8 * kGamma))), 1e-6);
    EXPECT_EQ(w.bendSlow, 0.7);
    EXPECT_EQ(w.born, 17.0);
    // Two draws for the place, the eight above and twelve more: the total fixes where the next
    // worm's draws begin.
    EXPECT_EQ(field.spawnRng, s + 22 * kGamma);
    // Home: on a ring about the path four units ahead, at the drawn angle and radius.
    const double theta = 6.283185307179586 * double(float(splitMixUnit(s + kGamma)));
    // The root favours the outer part of the ring: a draw of 0.25 already gives 7.75 of the span
    // from 4.5 to 11.
    const double r = 4.5 + 6.5 * std::sqrt(double(float(splitMixUnit(s + 2 * kGamma))));
    const zq::WormVec3 p = field.path.at(21.0), a = field.path.at(21.5), b = field.path.at(20.5);
    zq::WormVec3 along{a.x - b.x, a.y - b.y, a.z - b.z};
    const double n = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
    along = {along.x / n, along.y / n, along.z / n};
    const double m = std::sqrt(along.z * along.z + along.x * along.x);
    // Level and square to the path; m would be zero only where the path runs straight up or down.
    const zq::WormVec3 p1{-along.z / m, 0.0, along.x / m};
    // The cross product of p1 and along, so already of unit length. For a path along -z, p1 is +x
    // and q is +y.
    const zq::WormVec3 q{p1.y * along.z - p1.z * along.y, p1.z * along.x - p1.x * along.z, p1.x * along.y - p1.y * along.x};
    EXPECT_NEAR(w.home.x, p.x + r * (std::sin(theta) * q.x + std::cos(theta) * p1.x), 1e-5);
    EXPECT_NEAR(w.home.y, p.y + r * (std::sin(theta) * q.y + std::cos(theta) * p1.y), 1e-5);
    EXPECT_NEAR(w.home.z, p.z + r * (std::sin(theta) * q.z + std::cos(theta) * p1.z), 1e-5);
}

TEST(WormsStartDraws, TheTrailKeepsAPointEachHundredthSwum) {
    zq::Worm w;
    w.length = 4.5;
    w.heading = {1, 0, 0};
    w.side = {0, 1, 0};
    w.top = {0, 0, 1};
    // Eight sub-steps of 0.004: points at 0.004 (the first), then 0.016 and 0.028, each at least a
    // hundredth past the one before.
    w.swim(1.0, 0.032, 0.0, 0.0);
    ASSERT_EQ(w.trail.size(), 3u);
    EXPECT_NEAR(w.trail[0].travelled, 0.004, 1e-12);
    // At 0.012 the worm is only 0.008 past the first point, so the next is kept a sub-step later.
    EXPECT_NEAR(w.trail[1].travelled, 0.016, 1e-12);
    EXPECT_NEAR(w.trail[2].travelled, 0.028, 1e-12);
    // The distance swum runs on past the last point kept, here by one sub-step.
    EXPECT_NEAR(w.travelled, 0.032, 1e-12);
}
