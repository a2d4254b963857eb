// The diatoms scene's numbers: its parameters and start, its seeding, the size it simulates at,
// the modulation it hands the world, and its hearing.
#include "scenes/halcyra/diatoms/DiatomsScene.h"

#include "tests/scenes/framework/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using zq::DiatomsScene;

// Floats are compared exactly, not within a tolerance, because the same seed and the same steps
// must repeat bit for bit. Each size is asserted before its loop so that indexing stays in range.
// A failed assertion leaves only this helper, and the calling test carries on.
void expectSameDiatoms(const zq::DiatomWorld& a, const zq::DiatomWorld& b)
{
    // Matching diatoms are not enough: the generator states must agree too, or the worlds could
    // part at the next random draw.
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(a.snowRandom, b.snowRandom);
    ASSERT_EQ(a.diatoms.size(), b.diatoms.size());
    for (size_t i = 0; i < a.diatoms.size(); ++i) {
        EXPECT_EQ(a.diatoms[i].x, b.diatoms[i].x) << i;
        EXPECT_EQ(a.diatoms[i].depth, b.diatoms[i].depth) << i;
    }
    ASSERT_EQ(a.snow.size(), b.snow.size());
    for (size_t i = 0; i < a.snow.size(); ++i)
        EXPECT_EQ(a.snow[i].x, b.snow[i].x) << i;
}

TEST(DiatomsScene, TheStart)
{
    DiatomsScene scene;
    EXPECT_EQ(scene.world.random, 219836581u);
    EXPECT_EQ(scene.world.snowRandom, 219819592u);
    // The snow's generator starts from the same number with its low bits flipped, which keeps the
    // two streams apart: 0xd1a70a5 ^ 0x5eed is 0xd1a2e48, or 219819592.
    EXPECT_EQ(scene.world.snowRandom, 219836581u ^ 0x5eedu);
    EXPECT_FALSE(scene.world.populated);
    EXPECT_EQ(scene.follower.bandSeconds, 1.5f);
    EXPECT_EQ(scene.follower.wideSeconds, 2.0f);
    EXPECT_EQ(scene.follower.levelSeconds, 3.0f);
    EXPECT_EQ(scene.size.width, 1u);
    EXPECT_EQ(scene.size.height, 1u);
    EXPECT_EQ(scene.device, nullptr);
    EXPECT_FALSE(scene.target);

    const char* names[5] = {"pace", "drift", "count", "shimmer", "sway"};
    const float initial[5] = {1.0f, 0.78f, 90.0f, 0.5f, 0.5f};
    ASSERT_EQ(scene.parameters.values.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(zq::kDiatomsParameters[i].name, names[i]);
        EXPECT_EQ(scene.parameters.value(i), initial[i]) << names[i];
    }
}

TEST(DiatomsScene, SeedsRepeatAndZeroIsTheStart)
{
    DiatomsScene start, zero;
    // This step fills the world first, so that the reseed below has something to clear.
    zero.step({.dt = 0.1, .size = {640, 360}});
    ASSERT_TRUE(zero.world.populated);
    zero.reseed(0);
    EXPECT_FALSE(zero.world.populated);
    EXPECT_TRUE(zero.world.diatoms.empty());
    start.step({.dt = 0.1, .size = {640, 360}});
    // By now this scene has taken one step more than the other. Equal worlds therefore show that
    // nothing from before the reseed reaches the compared state.
    zero.step({.dt = 0.1, .size = {640, 360}});
    expectSameDiatoms(start.world, zero.world);

    // SplitMix64 of the seed times the golden multiplier: seed 1's state, worked out by hand.
    uint64_t z = 0xd1b54a32d192ed03ull + 0x9e3779b97f4a7c15ull;
    // The mixing needs unsigned 64-bit arithmetic that wraps. Already the sum above passes 2^64,
    // as its top bytes 0xd1 and 0x9e carry out, so a wider type would end in another state.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    DiatomsScene one;
    one.reseed(1);
    EXPECT_EQ(one.world.random, z);
    EXPECT_EQ(one.world.snowRandom, z ^ 0x5eedu);
    DiatomsScene other;
    other.reseed(2);
    EXPECT_NE(other.world.random, one.world.random);
}

TEST(DiatomsScene, TheSameStartSeedShowsTheSameDiatoms)
{
    // The variable has to be set before `make`, which takes the seed from it. The last argument
    // replaces a value already in the environment.
    setenv("ZQ_START_SEED", "4242", 1);
    zq::test::RecordingDevice deviceA, deviceB;
    DiatomsScene a, b;
    orv::EffectSetup setupA, setupB;
    setupA.device = &deviceA;
    setupB.device = &deviceB;
    // These are expectations rather than assertions, so a failed `make` still reaches the
    // `unsetenv` below and the seed does not leak into later tests.
    EXPECT_TRUE(a.make(setupA));
    EXPECT_TRUE(b.make(setupB));
    unsetenv("ZQ_START_SEED");
    DiatomsScene seeded;
    seeded.reseed(4242);
    // Seeding through the environment must end in the same state as reseeding with the number
    // directly.
    EXPECT_EQ(a.world.random, seeded.world.random);
    for (int i = 0; i < 30; ++i) {
        a.step({.dt = 1.0 / 60.0, .size = {1920, 1080}});
        b.step({.dt = 1.0 / 60.0, .size = {1920, 1080}});
    }
    // Without this, two empty worlds would compare equal and prove nothing.
    ASSERT_FALSE(a.world.diatoms.empty());
    expectSameDiatoms(a.world, b.world);

    // The population depends on the view it was first stepped at.
    DiatomsScene wide;
    wide.reseed(4242);
    wide.step({.dt = 1.0 / 60.0, .size = {2560, 720}});
    // Both worlds share the seed, but one view is 32:9 and the other 16:9, so the half width
    // differs.
    EXPECT_NE(wide.world.halfX, a.world.halfX);
}

TEST(DiatomsScene, TheSimulatedSizeIsCapped)
{
    struct Case {
        orv::PixelSize picture;
        float width, height;
    };
    // The first picture is over the cap and shrinks by 2/3 on both sides, keeping its shape. The
    // second sits exactly on the cap and the third below it, so both pass unchanged. A side of
    // zero becomes 1 while the other side is kept.
    const Case cases[] = {
        {{3840, 2160}, 2560.0f, 1440.0f}, {{2560, 1440}, 2560.0f, 1440.0f}, {{1280, 720}, 1280.0f, 720.0f},
        {{0, 0}, 1.0f, 1.0f},             {{0, 500}, 1.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        DiatomsScene scene;
        scene.step({.dt = 1.0 / 60.0, .size = c.picture});
        EXPECT_EQ(scene.world.width, c.width);
        EXPECT_EQ(scene.world.height, c.height);
    }
}

TEST(DiatomsScene, WithoutSoundTheParametersAloneModulate)
{
    DiatomsScene scene;
    // The three values differ from their defaults and from each other, so a mixed-up index or a
    // leftover default would show.
    scene.parameters.values[DiatomsScene::Shimmer] = 0.3f;
    scene.parameters.values[DiatomsScene::Sway] = 0.9f;
    scene.parameters.values[DiatomsScene::Drift] = 0.6f;
    for (int i = 0; i < 20; ++i)
        scene.step({.dt = 1.0 / 30.0, .size = {640, 360}});
    const zq::DiatomModulation m = scene.modulation();
    EXPECT_EQ(m.drift, scene.parameters.value(DiatomsScene::Drift));
    // The offsets must be exactly zero, not merely small, after twenty steps without a call to
    // `hear`.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene.shimmerOffsets[i], 0.0f);
        EXPECT_EQ(m.shimmer[i], scene.parameters.value(DiatomsScene::Shimmer));
    }
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(scene.swayOffsets[j], 0.0f);
        EXPECT_EQ(m.sway[j], scene.parameters.value(DiatomsScene::Sway));
    }

    // Offsets left from sound fade back when it stops, and the sum is held to 0 .. 1.
    scene.shimmerOffsets[2] = 0.9f;
    // Both offsets are chosen to leave the range: 0.3 + 0.9 is 1.2 and is held to 1, while 0.9 -
    // 1.0 is -0.1 and is held to 0.
    scene.swayOffsets[1] = -1.0f;
    EXPECT_EQ(scene.modulation().shimmer[2], std::min(1.0f, scene.parameters.value(DiatomsScene::Shimmer) + 0.9f));
    EXPECT_EQ(scene.modulation().sway[1], 0.0f);
    scene.step({.dt = 0.25, .size = {640, 360}});
    // One step of a quarter second decays each offset exponentially, with a time constant of 1.5
    // seconds for shimmer and 2 seconds for sway: 0.9 falls to about 0.762, and -1 rises to about
    // -0.882.
    EXPECT_NEAR(scene.shimmerOffsets[2], 0.9 * std::exp(-0.25 / 1.5), 1e-6);
    EXPECT_NEAR(scene.swayOffsets[1], -std::exp(-0.5 * 0.25), 1e-6);
}

TEST(DiatomsScene, HearingMovesTheBandsAndTheTargets)
{
    DiatomsScene scene;
    // Quiet, then the low bins grow loud while the high ones stay quiet.
    std::vector<float> spectrum(512, 0.0f);
    // Two seconds at 60 frames a second, the first 20 frames silent. Each frame hears before it
    // steps, so the step works from that frame's targets.
    for (int i = 0; i < 120; ++i) {
        if (i == 20)
            std::fill(spectrum.begin(), spectrum.begin() + 64, 0.9f);
        scene.hear({.spectrum = spectrum, .dt = 1.0 / 60.0});
        scene.step({.dt = 1.0 / 60.0, .size = {640, 360}});
    }
    float mean8 = 0.0f;
    for (float b : scene.follower.bands)
        mean8 += 0.125f * b;
    // A band's target is its level less the mean of the eight, written as a sum here to avoid
    // subtracting nearly equal floats.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(scene.shimmerTargets[i] + mean8, scene.follower.bands[i]);
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i)
        sum += scene.shimmerTargets[i];
    // Taking the mean away leaves targets that cancel out, so sound shifts shimmer between bands
    // without raising the total. The common level goes to the Shimmer parameter instead.
    EXPECT_NEAR(sum, 0.0f, 1e-5f);
    float sway = 0.0f;
    for (float w : scene.follower.wide)
        sway += 0.25f * w;
    EXPECT_FLOAT_EQ(scene.parameters.targets[DiatomsScene::Sway], std::clamp(sway, 0.0f, 1.0f));
    // Silence gives 0.55 and an overall level of 1 gives 1.0. The upper limit of 1.2 is reached
    // only from a level of about 1.44.
    EXPECT_FLOAT_EQ(scene.parameters.targets[DiatomsScene::Drift],
                    std::clamp(0.55f + 0.45f * scene.follower.overall, 0.2f, 1.2f));
    EXPECT_FLOAT_EQ(scene.parameters.targets[DiatomsScene::Shimmer], std::clamp(mean8, 0.0f, 1.0f));
    // Targets alone change nothing on screen, so this checks that stepping carried at least one
    // offset away from zero.
    bool moved = false;
    for (float offset : scene.shimmerOffsets)
        moved |= offset != 0.0f;
    EXPECT_TRUE(moved);
}

} // namespace
