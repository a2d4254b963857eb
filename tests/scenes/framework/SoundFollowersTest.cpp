// The sound followers against steps worked out by hand and against what they must do over time:
// a first call that answers 0, ranges that never divide by less than their floor, the loudness
// mapping, one beat per loud stretch, and which bins feed which band.

#include "scenes/framework/SoundFollowers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(Follow, FirstCallAnswersZeroAndOneStepMatchesTheHandWorkedValue)
{
    zq::Envelope level;
    zq::Envelope range;
    EXPECT_EQ(zq::follow(level, range, 0.5f, 1.0f, 0.1f), 0.0f);
    EXPECT_TRUE(level.started);
    EXPECT_TRUE(range.started);
    EXPECT_EQ(range.fast, 0.5f);
    EXPECT_EQ(range.slow, 0.5f);

    // Worked out in double precision: the ceiling jumps to the new level, the floor creeps up,
    // and the span 0.0163 is taken as 0.05.
    const float result = zq::follow(level, range, 1.0f, 1.0f, 0.1f);
    EXPECT_NEAR(level.fast, 0.5906346f, 1e-6f);
    EXPECT_NEAR(level.slow, 0.5164293f, 1e-6f);
    EXPECT_NEAR(range.fast, 0.5000819f, 1e-6f);
    EXPECT_NEAR(range.slow, 0.5164293f, 1e-6f);
    EXPECT_NEAR(result, 0.3269466f, 1e-5f);
}

TEST(Follow, OverTimeTheRangeAdaptsToTheInput)
{
    struct Case {
        const char* what;
        float before, after; // input for 10 s, then for `seconds`
        float seconds;
        float low, high;     // where the last result lies
    };
    const Case cases[] = {
        {"constant input", 0.4f, 0.4f, 60.0f, 0.0f, 0.0f},
        {"a small step divides by 0.05, not by its own size", 0.40f, 0.41f, 3.0f, 0.0f, 0.2f + 1e-6f},
        {"a large step reads as the top of the range", 0.0f, 1.0f, 3.0f, 0.9f, 1.0f},
        {"a large step fades as the floor catches up", 0.0f, 1.0f, 300.0f, 0.0f, 0.01f},
        {"a large fall reads as the bottom at once", 1.0f, 0.0f, 3.0f, 0.0f, 0.01f},
    };
    for (const Case& c : cases) {
        zq::Envelope level;
        zq::Envelope range;
        const float dt = 0.05f;
        float result = 0.0f;
        for (int i = 0; i < 200; ++i)
            result = zq::follow(level, range, c.before, 1.0f, dt);
        for (int i = 0; i < static_cast<int>(c.seconds / dt); ++i) {
            result = zq::follow(level, range, c.after, 1.0f, dt);
            ASSERT_GE(result, 0.0f) << c.what;
            ASSERT_LE(result, 1.0f) << c.what;
        }
        EXPECT_GE(result, c.low) << c.what;
        EXPECT_LE(result, c.high) << c.what;
    }
}

TEST(BandFollower, BinsFeedTheirBandsAsMeans)
{
    struct Case {
        std::vector<float> bins;
        float bandMeans[8];
        float wideMeans[4];
        float overall;
    };
    const Case cases[] = {
        // Eight bins: each band holds exactly one; bins are clamped to 0..1, not-a-number is 0.
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2.0f, -1.0f, kNotANumber},
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1.0f, 0.0f, 0.0f},
         {0.15f, 0.35f, 0.75f, 0.0f},
         2.5f / 8},
        // Sixteen bins: two to a band, four to a wide band; an infinite bin is not finite, so 0.
        {{1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0, kInfinity, 0.25f},
         {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.125f},
         {0.25f, 0.5f, 0.25f, 0.0625f},
         4.25f / 16},
    };
    for (const Case& c : cases) {
        zq::BandFollower f;
        f.bandSeconds = f.wideSeconds = f.levelSeconds = 1.0f;
        f.hear(c.bins, 0.1f);
        // A first call sets each level to its input and answers 0.
        for (int b = 0; b < 8; ++b) {
            EXPECT_NEAR(f.bandLevel[b].slow, c.bandMeans[b], 1e-6f) << "band " << b;
            EXPECT_EQ(f.bands[b], 0.0f);
        }
        for (int w = 0; w < 4; ++w)
            EXPECT_NEAR(f.wideLevel[w].slow, c.wideMeans[w], 1e-6f) << "wide band " << w;
        EXPECT_NEAR(f.level.slow, c.overall, 1e-6f);
    }
}

TEST(BandFollower, OutputsFollowWithTheirOwnTimesAndOnlyBandsAreSmoothed)
{
    zq::BandFollower f;
    f.bandSeconds = 1.5f;
    f.wideSeconds = 2.0f;
    f.levelSeconds = 3.0f;
    zq::Envelope band[2], wide[2], all[2];
    std::vector<float> bins(8, 0.1f);
    for (int step = 0; step < 60; ++step) {
        bins[0] = step < 20 ? 0.1f : 0.9f;
        f.hear(bins, 0.1f);
        const float g = zq::follow(band[0], band[1], bins[0], 1.5f, 0.1f);
        const float w = zq::follow(wide[0], wide[1], (bins[0] + bins[1]) / 2, 2.0f, 0.1f);
        const float o = zq::follow(all[0], all[1], (bins[0] + 0.7f) / 8, 3.0f, 0.1f);
        ASSERT_NEAR(f.bands[0], g * g * (3 - 2 * g), 1e-5f) << "step " << step;
        ASSERT_NEAR(f.wide[0], w, 1e-5f) << "step " << step;
        ASSERT_NEAR(f.overall, o, 1e-5f) << "step " << step;
    }
    EXPECT_GT(f.bands[0], 0.5f);
    EXPECT_EQ(f.bands[1], 0.0f);
}

TEST(BandFollower, NoTimeOrNoBinsChangesNothing)
{
    zq::BandFollower f;
    f.bandSeconds = f.wideSeconds = f.levelSeconds = 1.0f;
    std::vector<float> bins{0.1f, 0.9f, 0.3f, 0.2f, 0.0f, 0.5f, 0.7f, 0.4f};
    for (int i = 0; i < 5; ++i) {
        bins[1] = 0.9f - 0.1f * static_cast<float>(i);
        f.hear(bins, 0.1f);
    }
    const zq::BandFollower before = f;
    std::vector<float> other(8, 1.0f);
    for (float dt : {0.0f, -0.1f, kNotANumber})
        f.hear(other, dt);
    f.hear({}, 0.1f);
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(f.bands[b], before.bands[b]);
        EXPECT_EQ(f.bandLevel[b].fast, before.bandLevel[b].fast);
        EXPECT_EQ(f.bandRange[b].slow, before.bandRange[b].slow);
    }
    EXPECT_EQ(f.overall, before.overall);
    EXPECT_EQ(f.level.slow, before.level.slow);
}

TEST(TrackRange, StartsThreeEitherSideAndNeverDividesByLessThanSix)
{
    zq::RangeTracker t;
    // Worked out in double precision: the floor and ceiling close in over twenty seconds, and the
    // span 5.97 is taken as 6.
    EXPECT_NEAR(zq::trackRange(t, 10.0, 1.0, 0.1), 0.4975062, 1e-6);
    EXPECT_NEAR(t.floor, 7.0149626, 1e-6);
    EXPECT_NEAR(t.ceiling, 12.9850374, 1e-6);

    // Held still for long, floor and ceiling meet at the value: the answer is 0, not a division
    // by nothing.
    for (int i = 0; i < 10000; ++i)
        zq::trackRange(t, 10.0, 1.0, 0.1);
    EXPECT_NEAR(t.ceiling - t.floor, 0.0, 1e-3);
    EXPECT_NEAR(zq::trackRange(t, 10.0, 1.0, 0.1), 0.0, 1e-3);

    // A jump far above follows within seconds, and the ceiling comes along.
    double r = 0.0;
    for (int i = 0; i < 40; ++i)
        r = zq::trackRange(t, 40.0, 1.0, 0.1);
    EXPECT_GT(r, 0.9);
    EXPECT_LE(r, 1.0);
    EXPECT_GT(t.ceiling, 30.0);
}

std::vector<float> sine(float amplitude, int n = 480)
{
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(0.05f * static_cast<float>(i) * 6.2831853f);
    return s;
}

TEST(LoudnessFollower, LoudnessMapsDecibelsOntoZeroToOne)
{
    struct Case {
        std::vector<float> samples;
        double x; // the loudness before smoothing
    };
    const Case cases[] = {
        {{}, 0.0},
        {std::vector<float>(64, 0.0f), 0.0},
        {std::vector<float>(64, 0.01f), 0.25},    // -40 dB
        {std::vector<float>(64, -0.1f), 0.75},    // -20 dB
        {std::vector<float>(64, 0.316227766f), 1.0}, // -10 dB
        {std::vector<float>(64, 1.0f), 1.0},
        // Samples that are not finite add nothing but still count.
        {{0.1f, kNotANumber, 0.1f, kInfinity}, (20 * std::log10(0.1 * std::sqrt(0.5) + 1e-9) + 50) / 40},
    };
    const double k = 1 - std::exp(-0.25);
    for (const Case& c : cases) {
        zq::LoudnessFollower f;
        const zq::SoundLevels out = f.hear({}, c.samples, 0.0, 0.25);
        EXPECT_NEAR(f.levelFast, c.x * k, 1e-6);
        EXPECT_NEAR(f.levelSlow, c.x * k * k, 1e-6);
        EXPECT_NEAR(out.level, std::clamp((c.x * k * k - 0.2) / 0.6, 0.0, 1.0), 1e-6);
    }
}

TEST(LoudnessFollower, SilenceStaysAtZeroAndASineRisesToOne)
{
    zq::LoudnessFollower quiet;
    zq::LoudnessFollower loud;
    const std::vector<float> silence(480, 0.0f);
    const std::vector<float> full = sine(1.0f);
    zq::SoundLevels q, l;
    for (int i = 0; i < 120; ++i) {
        q = quiet.hear({}, silence, 0.0, 0.25);
        l = loud.hear({}, full, 0.0, 0.25);
    }
    EXPECT_EQ(q.level, 0.0);
    EXPECT_FALSE(q.beat);
    EXPECT_GT(l.level, 0.99);

    // Time is clamped: one long frame counts as a quarter second, and a frame of no finite time
    // counts as none.
    zq::LoudnessFollower a, b, c;
    a.hear({}, full, 0.0, 10.0);
    b.hear({}, full, 0.0, 0.25);
    c.hear({}, full, 0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(a.levelSlow, b.levelSlow);
    EXPECT_EQ(c.levelSlow, 0.0);
    EXPECT_EQ(c.quietSeconds, 10.0);
}

TEST(LoudnessFollower, ABeatLatchesUntilThreeQuietSeconds)
{
    const std::vector<float> silence(480, 0.0f);
    const std::vector<float> full = sine(1.0f);
    struct Case {
        double silentSeconds;
        int beatsAfter; // in the loud stretch that follows
    };
    // Silence reaches a level below 0.05 a few seconds in; only a stretch that then stays quiet
    // for three seconds lets the next loud stretch beat again.
    const Case cases[] = {{2.0, 0}, {5.0, 0}, {20.0, 1}};
    for (const Case& c : cases) {
        zq::LoudnessFollower f;
        int beats = 0;
        for (int i = 0; i < 40; ++i)
            beats += f.hear({}, full, 0.0, 0.25).beat;
        EXPECT_EQ(beats, 1);
        double quiet = 0.0;
        for (int i = 0; i < static_cast<int>(c.silentSeconds / 0.25); ++i) {
            const zq::SoundLevels out = f.hear({}, silence, 0.0, 0.25);
            quiet = out.level < 0.05 ? quiet + 0.25 : 0.0;
            EXPECT_FALSE(out.beat);
        }
        EXPECT_EQ(quiet > 3.0, c.beatsAfter == 1) << c.silentSeconds << " s of silence";
        beats = 0;
        for (int i = 0; i < 40; ++i)
            beats += f.hear({}, full, 0.0, 0.25).beat;
        EXPECT_EQ(beats, c.beatsAfter) << c.silentSeconds << " s of silence";
    }
}

TEST(LoudnessFollower, BinsFallIntoLowAndMiddleGroupsByTheirCentres)
{
    // With 32 bins the centres run 30 x 533.3333^((k + 0.5) / 32) Hz: bins 0..8 lie below
    // 160 Hz, bins 9..22 below 3000 Hz.
    auto centre = [](int k, int n) { return 30.0 * std::pow(533.3333, (k + 0.5) / n); };
    ASSERT_LT(centre(8, 32), 160.0);
    ASSERT_GE(centre(9, 32), 160.0);
    ASSERT_LT(centre(22, 32), 3000.0);
    ASSERT_GE(centre(23, 32), 3000.0);

    struct Case {
        int bin;
        double low, middle; // the trackers' first inputs
    };
    const double none = 10 * std::log10(1e-12);
    const Case cases[] = {
        {0, 10 * std::log10(0.25 / 9 + 1e-12), none},
        {8, 10 * std::log10(0.25 / 9 + 1e-12), none},
        {9, none, 10 * std::log10(0.25 / 14 + 1e-12)},
        {22, none, 10 * std::log10(0.25 / 14 + 1e-12)},
        {23, none, none},
        {31, none, none},
    };
    for (const Case& c : cases) {
        std::vector<float> bins(32, 0.0f);
        bins[c.bin] = 0.5f;
        bins[(c.bin + 5) % 32] = -0.5f; // negative bins count as 0
        zq::LoudnessFollower f;
        f.hear(bins, {}, 0.0, 0.1);
        EXPECT_NEAR(f.low.value, c.low, 1e-9) << "bin " << c.bin;
        EXPECT_NEAR(f.middle.value, c.middle, 1e-9) << "bin " << c.bin;
        // One bin alone: the brightness is six times the log of its centre.
        EXPECT_NEAR(f.brightnessFast.value, 6 * std::log2(centre(c.bin, 32)), 1e-9) << "bin " << c.bin;
        EXPECT_NEAR(f.brightnessSlow.value, 6 * std::log2(centre(c.bin, 32)), 1e-9) << "bin " << c.bin;
    }

    zq::LoudnessFollower dark;
    dark.hear(std::vector<float>(16, 0.0f), {}, 0.0, 0.1);
    EXPECT_EQ(dark.brightnessFast.value, 54.0);
}

TEST(LoudnessFollower, BeatPeriodIsPassedOnOnlyWhenKnown)
{
    struct Case {
        double period;
        bool known;
    };
    const Case cases[] = {{0.6, true}, {2.0, true}, {0.5, false}, {0.0, false}, {-1.0, false},
                          {std::numeric_limits<double>::quiet_NaN(), false},
                          {std::numeric_limits<double>::infinity(), false}};
    for (const Case& c : cases) {
        zq::LoudnessFollower f;
        const zq::SoundLevels out = f.hear({}, {}, c.period, 0.1);
        EXPECT_EQ(out.beatKnown, c.known) << c.period;
        EXPECT_EQ(out.beatPeriod, c.known ? c.period : 0.0) << c.period;
    }
}

} // namespace
