// The seabed's seeded start against SplitMix64 written out again here, apart from the scene's
// code: the snow table of a seed, and the rays' preferred heights and sizes drawn as a school is
// populated.

#include "scenes/halcyra/seabed/RaySchool.h"
#include "scenes/halcyra/seabed/RaysScene.h"

#include <gtest/gtest.h>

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
