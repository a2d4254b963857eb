// The worms' start at a seed, their motes and the path's walk against SplitMix64 written out again
// here, apart from the scene's code.

#include "scenes/halcyra/worms/WormPath.h"
#include "scenes/halcyra/worms/WormsScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unit(uint64_t z) {
    return double(mix(z) >> 11) / 9007199254740992.0;
}

} // namespace

TEST(WormsStartDraws, ASeedsGeneratorsLightsAndPhase) {
    EXPECT_EQ(mix(kGamma), 0xE220A8397B1DCDAFull); // SplitMix64's first output from state 0
    for (const uint32_t seed : {2024u, 1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        zq::WormsScene scene;
        scene.reseed(seed);
        const uint64_t s0 = uint64_t(seed) * 0xD1B54A32D192ED03ull;
        const uint64_t c = mix(s0 + kGamma), f = mix(s0 + 2 * kGamma);
        EXPECT_EQ(scene.field.spawnRng, c);
        EXPECT_EQ(scene.field.moteRng, c ^ 0x5A0B);
        EXPECT_EQ(scene.field.path.rng, c ^ 0x17);
        for (uint64_t j = 0; j < 6; ++j) {
            EXPECT_EQ(scene.lightRates[j], float(unit(f + (3 * j + 1) * kGamma)) + 0.6f) << j;
            EXPECT_EQ(scene.lightAngles[j], 2.0f * 3.14159265f * float(unit(f + (3 * j + 2) * kGamma))) << j;
            EXPECT_EQ(scene.lightLevels[j], 0.4f + 0.6f * float(unit(f + (3 * j + 3) * kGamma))) << j;
        }
        EXPECT_DOUBLE_EQ(scene.phase, 6.0 * unit(s0 + 3 * kGamma));
    }
}

TEST(WormsStartDraws, MotesFromTheirGenerator) {
    const uint64_t start = 0x123456789ABCDEFull;
    uint64_t rng = start;
    const std::vector<zq::WormMote> motes = zq::makeMotes(rng);
    ASSERT_EQ(motes.size(), 2400u);
    for (const uint64_t i : {0ull, 1ull, 999ull, 2399ull}) {
        SCOPED_TRACE(i);
        const uint64_t r = start + 4 * i * kGamma;
        EXPECT_EQ(motes[i].x, 22.0f * float(unit(r + kGamma)) - 11.0f);
        EXPECT_EQ(motes[i].y, 13.0f * float(unit(r + 2 * kGamma)) - 6.5f);
        EXPECT_EQ(motes[i].z, 40.8f * float(unit(r + 3 * kGamma)) + 1.2f);
        EXPECT_EQ(motes[i].size, 0.75f * float(unit(r + 4 * kGamma)) + 0.25f);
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
        yaw = 0.5f * float(unit(rng + kGamma)) - 0.25f;
        yawD += double(yaw);
        rng += 2 * kGamma;
        pitch = std::clamp(pitch + 0.5 * unit(rng) - 0.25, -0.3, 0.3);
        x += 9 * std::sin(yawD) * std::cos(pitch);
        y += 9 * std::sin(pitch);
        z += -9 * std::cos(yawD) * std::cos(pitch);
        EXPECT_NEAR(path.points[k].x, x, 1e-6);
        EXPECT_NEAR(path.points[k].y, y, 1e-6);
        EXPECT_NEAR(path.points[k].z, z, 1e-6);
    }
}
