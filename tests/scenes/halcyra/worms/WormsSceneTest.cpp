// The worms scene's numbers: its seeding, its view size, its levels and its step, and its hearing.
#include "scenes/halcyra/worms/WormsScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using zq::WormsScene;

// The scene's graphics side is not part of these tests.
class Worms final : public WormsScene {
public:
    // Stands in for the real setup. The tests here only seed, step, advance and hear, none of
    // which needs a pipeline, buffer or target.
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

TEST(WormsScene, SeedZeroIsTheFixedStart)
{
    // The mixer is SplitMix64's: its first output from state 0.
    EXPECT_EQ(zq::worms::mix(zq::worms::kGamma), 0xE220A8397B1DCDAFull);

    Worms scene;
    // Moved off its starting value so that the check below shows reseed putting it back.
    scene.field.eyeParam = 99.0;
    scene.reseed(0);
    // Seed 0 uses these three numbers as they are, with no mixing, which gives the same opening
    // each time.
    EXPECT_EQ(scene.field.spawnRng, 0x6F726D73u);
    EXPECT_EQ(scene.field.moteRng, 0x6F723778u);
    EXPECT_EQ(scene.field.path.rng, 0x6F726D64u);
    EXPECT_EQ(scene.field.eyeParam, 6.0);
    EXPECT_EQ(scene.phase, 0.0);
    const uint64_t g = zq::worms::kGamma;
    for (uint64_t j = 0; j < 6; ++j) {
        // The six lights share one stream starting at 7, three draws each: light 0 takes steps 1
        // to 3, light 5 takes 16 to 18. The expected values repeat the scene's float arithmetic,
        // so they can be compared exactly.
        EXPECT_EQ(scene.lightRates[j], static_cast<float>(zq::worms::unit(7 + (3 * j + 1) * g)) + 0.6f);
        EXPECT_EQ(scene.lightAngles[j],
                  2.0f * std::numbers::pi_v<float> * static_cast<float>(zq::worms::unit(7 + (3 * j + 2) * g)));
        EXPECT_EQ(scene.lightLevels[j], 0.4f + 0.6f * static_cast<float>(zq::worms::unit(7 + (3 * j + 3) * g)));
    }
}

TEST(WormsScene, OtherSeedsRepeatAndDropTheField)
{
    for (uint32_t seed : {1u, 77u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        Worms a, b;
        a.reseed(seed);
        // Gives the first scene a past, a filled field and a moved phase, that the second never
        // had. After the same seed both must agree all the same.
        a.step({.dt = 0.1, .size = {1280, 720}});
        ASSERT_EQ(a.field.worms.size(), 110u);
        // The levels follow the hearing and not the seed, so this one has to survive the reseed.
        a.levels[2] = 0.3f;
        a.reseed(seed);
        b.reseed(seed);
        // Everything goes; the next advance fills it again.
        EXPECT_TRUE(a.field.worms.empty());
        EXPECT_FALSE(a.field.prepared);
        EXPECT_EQ(a.levels[2], 0.3f);
        EXPECT_EQ(a.field.spawnRng, b.field.spawnRng);
        // One mixed number feeds all three generators; the differing XOR constants give each its
        // own starting state.
        EXPECT_EQ(a.field.moteRng, b.field.spawnRng ^ 0x5A0B);
        EXPECT_EQ(a.field.path.rng, b.field.spawnRng ^ 0x17);
        EXPECT_NE(a.field.spawnRng, 0x6F726D73u);
        EXPECT_EQ(a.phase, b.phase);
        // The phase is seeded within the same [0, 6) that step wraps it into.
        EXPECT_GE(a.phase, 0.0);
        EXPECT_LT(a.phase, 6.0);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(a.lightRates[j], b.lightRates[j]);
            EXPECT_EQ(a.lightAngles[j], b.lightAngles[j]);
            EXPECT_EQ(a.lightLevels[j], b.lightLevels[j]);
            EXPECT_GE(a.lightRates[j], 0.6f);
            EXPECT_GE(a.lightLevels[j], 0.4f);
        }
        a.step({.dt = 0.1, .size = {1280, 720}});
        b.step({.dt = 0.1, .size = {1280, 720}});
        EXPECT_EQ(a.field.worms[50].home.x, b.field.worms[50].home.x);
    }
    Worms one, two;
    one.reseed(1);
    two.reseed(2);
    EXPECT_NE(one.field.spawnRng, two.field.spawnRng);
}

TEST(WormsScene, ViewSizeHoldsAtMostFourKByTwoThirds)
{
    struct Case {
        orv::PixelSize drawing;
        orv::PixelSize view;
    };
    // The limit is on the area, 2560 x 1440 = 3686400 pixels, so a thin 100000 x 1 passes
    // unchanged. Larger sizes shrink both sides by the square root of the ratio: for 4000000 x 2
    // it is 0.6788, giving 2715290 by 1. 2561 x 1440 becomes 2560.5 by 1439.7, just under the half
    // in width, and rounds to 2560 x 1440.
    const Case cases[] = {
        {{3840, 2160}, {2560, 1440}}, {{2560, 1440}, {2560, 1440}}, {{1280, 720}, {1280, 720}},
        {{0, 720}, {1, 720}},         {{0, 0}, {1, 1}},             {{100000, 1}, {100000, 1}},
        {{8000, 0}, {8000, 1}},       {{4000000, 2}, {2715290, 1}}, {{2561, 1440}, {2560, 1440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawing.width << 'x' << c.drawing.height);
        const orv::PixelSize v = zq::wormViewSize(c.drawing);
        EXPECT_EQ(v.width, c.view.width);
        EXPECT_EQ(v.height, c.view.height);
    }

    Worms scene;
    scene.step({.dt = 0.1, .size = {3840, 2160}});
    EXPECT_EQ(scene.field.viewWidth, 2560.0f);
    EXPECT_EQ(scene.field.viewHeight, 1440.0f);
}

TEST(WormsScene, WithoutHearingTheLevelsSettleToZero)
{
    Worms scene;
    scene.levels[0] = 1.0f;
    scene.levels[3] = -0.6f;
    scene.levelTargets[0] = 0.8f; // left from a hearing long gone
    scene.advance(0.5);
    // Nothing was heard before this advance, so the stale target is cleared first and the level
    // falls towards zero, not towards 0.8.
    EXPECT_EQ(scene.levelTargets[0], 0.0f);
    EXPECT_NEAR(scene.levels[0], std::exp(-0.5 / 1.5), 1e-6);
    EXPECT_NEAR(scene.levels[3], -0.6 * std::exp(-0.5 / 1.5), 1e-6);
    scene.advance(1.0);
    // Advancing 0.5 and then 1.0 gives the same e^-1 = 0.368 as 1.5 at once, so the settling does
    // not depend on the frame rate.
    EXPECT_NEAR(scene.levels[0], std::exp(-1.5 / 1.5), 1e-6);

    // The swim levels add the "swim" parameter and stay in [0, 1].
    scene.levels[1] = 0.8f;
    scene.levels[2] = -0.8f;
    const zq::WormLevels l = scene.wormLevels();
    // "swim" starts at 0.5: the first comes to about 0.868, while 0.5 + 0.8 and 0.5 - 0.8 fall
    // outside the range and are held at 1 and 0.
    EXPECT_NEAR(l.swim[0], 0.5f + scene.levels[0], 1e-6);
    EXPECT_EQ(l.swim[1], 1.0f);
    EXPECT_EQ(l.swim[2], 0.0f);
    EXPECT_EQ(l.speed, 0.6f);
    EXPECT_EQ(l.bend, 0.5f);
    EXPECT_EQ(l.twist, 0.0f);
}

TEST(WormsScene, StepDrivesTheFieldOnPacedTime)
{
    Worms scene;
    // Value and target are set together, otherwise the step would ease the pace towards its old
    // target and the numbers below would not hold.
    scene.parameters.values[WormsScene::Pace] = scene.parameters.targets[WormsScene::Pace] = 0.5f;
    scene.step({.dt = 0.2, .size = {1280, 720}});
    // "count" at its initial 110 asks for 110 worms.
    EXPECT_EQ(scene.field.worms.size(), 110u);
    // Half pace turns 0.2 s into 0.1 s, and the eye moves 3.5 x 0.6 x 0.1 = 0.21 along the path.
    EXPECT_NEAR(scene.field.eyeParam, 6.0 + 3.5 * 0.6 * 0.1, 1e-6);
    EXPECT_NEAR(scene.phase, 0.1, 1e-6); // paced time times "pulse" 1
    EXPECT_EQ(scene.field.phase, static_cast<float>(scene.phase));
    // The worms of the first filling count as 10 seconds old, where a single spawnWorm leaves an
    // age of 0, and the step adds its paced 0.1.
    EXPECT_EQ(scene.field.worms[0].age, 10.1);

    // The phase wraps into [0, 6).
    scene.phase = 5.95;
    scene.step({.dt = 0.2, .size = {1280, 720}});
    EXPECT_NEAR(scene.phase, 0.05, 1e-9);
}

TEST(WormsScene, HearingSetsTargetsFromTheWideBands)
{
    Worms scene;
    std::vector<float> spectrum(64);
    // The lowest quarter of the spectrum starts loud and the rest quiet, so the wide bands differ
    // clearly from their mean.
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = i < 16 ? 0.9f : 0.1f;
    for (int i = 0; i < 120; ++i) {
        scene.step({.spectrum = spectrum, .beatPeriod = 1.2, .dt = 1.0 / 30.0, .size = {640, 360}});
        // Every ten steps the loud and quiet parts change places. The equality is evaluated before
        // the conditional, and the new values are heard by the following step.
        for (int k = 0; k < 64; ++k)
            spectrum[k] = (i % 20 < 10) == (k < 16) ? 0.9f : 0.1f;
    }
    EXPECT_FALSE(scene.heard); // advance has run since
    const zq::SceneParameters& p = scene.parameters;
    const float* w = scene.hearing.wide;
    const float m = (w[0] + w[1] + w[2] + w[3]) / 4.0f;
    EXPECT_NEAR(p.targets[WormsScene::Swim], m, 1e-6);
    EXPECT_NEAR(p.targets[WormsScene::Bend], w[0], 1e-6);
    EXPECT_NEAR(p.targets[WormsScene::Speed], 0.35 + 0.65 * scene.hearing.overall, 1e-6);
    // Twist follows how far the highest band stands from its slow average, not its plain level,
    // and is held within 0.4 either way.
    EXPECT_NEAR(p.targets[WormsScene::Twist], std::clamp(w[3] - scene.slowWide, -0.4f, 0.4f), 1e-6);
    EXPECT_FLOAT_EQ(p.targets[WormsScene::Pulse], 1.2f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(scene.levelTargets[i], w[i] - m, 1e-6);
    EXPECT_NE(scene.slowWide, 0.5f);

    // A beat period outside (0.3, 3.5) s, or none, leaves "pulse" where it is.
    for (double beat : {0.3, 3.5, 9.0, std::nan("")}) {
        // Calling hear directly, with no advance after it, leaves the heard flag standing for the
        // check below. Both ends of the range are excluded, and NaN fails either comparison.
        scene.hear({.spectrum = spectrum, .beatPeriod = beat, .dt = 1.0 / 30.0});
        EXPECT_FLOAT_EQ(p.targets[WormsScene::Pulse], 1.2f) << beat;
        EXPECT_TRUE(scene.heard);
    }
    // A time step that is not finite hears nothing.
    const float before = scene.slowWide;
    scene.hear({.spectrum = spectrum, .dt = std::nan("")});
    // A NaN step let into the running average would stay there for good. The exact comparison
    // catches that too, as NaN is not equal even to itself.
    EXPECT_EQ(scene.slowWide, before);
}

} // namespace
