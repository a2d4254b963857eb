// The linked rings on the processor: the start and the seeds, the ranges the motion keeps, the
// specks, the scale and the drift's span, the hearing, and the uniform block.

#include "scenes/halcyra/linkedrings/RingsScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using zq::RingsScene;

constexpr double kTau = 6.283185307179586;

// Compares exactly, so the start has to be these very doubles: four different spin angles and 0
// for each other phase. It serves both for a scene just constructed and for one reseeded with 0.
void expectFixedStart(const RingsScene& s) {
    EXPECT_EQ(s.spin, (std::array<double, 4>{0.3, 2.0, 3.9, 5.2}));
    EXPECT_EQ(s.lightPhase, (std::array<double, 4>{}));
    EXPECT_EQ(s.turn, (std::array<double, 4>{}));
    EXPECT_EQ(s.floorAngle, 0.0);
    EXPECT_EQ(s.barsPhase, 0.0);
    EXPECT_EQ(s.drift, 0.0);
}

// The ranges are half open, since a value equal to its upper bound should already have wrapped to
// 0. The light phase repeats after half a turn, the others after a whole one. The drift's bound is
// passed in because it depends on the picture's size. A NaN fails here as well, as each comparison
// with it is false.
void expectInRanges(const RingsScene& s, double driftSpan) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(s.spin[i], 0.0);
        EXPECT_LT(s.spin[i], kTau);
        EXPECT_GE(s.turn[i], 0.0);
        EXPECT_LT(s.turn[i], kTau);
        EXPECT_GE(s.lightPhase[i], 0.0);
        EXPECT_LT(s.lightPhase[i], kTau / 2);
    }
    EXPECT_GE(s.floorAngle, 0.0);
    EXPECT_LT(s.floorAngle, kTau);
    EXPECT_GE(s.barsPhase, 0.0);
    EXPECT_LT(s.barsPhase, 1.0);
    EXPECT_GE(s.drift, 0.0);
    EXPECT_LT(s.drift, driftSpan);
}

// Leaves the sound fields at their defaults, which the hearing test uses as its frames without
// sound.
orv::FrameInput frameOf(uint32_t w, uint32_t h, double dt) {
    orv::FrameInput input;
    input.size = {w, h};
    input.dt = dt;
    return input;
}

} // namespace

TEST(RingsMotion, SeedZeroIsTheConstructedStartAndOtherSeedsRepeat) {
    RingsScene made;
    expectFixedStart(made);
    // Moving away from the start first makes the reseed with 0 put each value back, rather than
    // find it untouched.
    made.reseed(99);
    made.reseed(0);
    expectFixedStart(made);

    RingsScene a, b, c;
    a.reseed(12345);
    b.reseed(12345);
    c.reseed(12346);
    EXPECT_EQ(a.spin, b.spin);
    EXPECT_EQ(a.turn, b.turn);
    EXPECT_EQ(a.lightPhase, b.lightPhase);
    EXPECT_EQ(a.drift, b.drift);
    EXPECT_NE(a.spin, c.spin);
    EXPECT_NE(a.spin, made.spin);
    // 1024 is the smallest span in the table of TheScaleAndTheDriftsSpan, so a seeded drift below
    // it fits each picture listed there.
    expectInRanges(a, 1024.0);
    expectInRanges(c, 1024.0);
    // The hearing is not the seed's.
    a.hearing.loudFast = 0.5;
    a.reseed(3);
    EXPECT_EQ(a.hearing.loudFast, 0.5);
}

TEST(RingsMotion, EveryAngleAndPhaseStaysInItsRange) {
    struct Case {
        uint32_t w, h;
    };
    for (const Case c : {Case{1920, 1080}, Case{1080, 1440}, Case{0, 0}, Case{3840, 2160}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RingsScene s;
        s.reseed(777);
        // Everything at its fastest, so thousands of steps go round every range many times.
        for (size_t row = 0; row < s.parameters.rows.size(); ++row)
            s.parameters.targets[row] = s.parameters.values[row] = s.parameters.rows[row].maximum;
        // Starts a hair below the top of the range, so that any step forward has to wrap at once.
        s.drift = zq::ringsDriftSpan(c.w, c.h) - 1e-9;
        // The steps take turns: two ordinary ones, none at all, no number, a huge one and a
        // negative one. As 20000 is 6 * 3333 + 2, the run ends on 0.25 and 1/60. The ranges are
        // checked only after the loop, which is enough for a NaN that got into a phase, since
        // adding to it leaves it NaN.
        const double steps[] = {0.25, 1.0 / 60.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 1e9, -3.0};
        for (int i = 0; i < 20000; ++i)
            s.step(frameOf(c.w, c.h, steps[i % 6]));
        expectInRanges(s, zq::ringsDriftSpan(c.w, c.h));
    }
}

TEST(RingsMotion, TheScaleAndTheDriftsSpan) {
    struct Case {
        double w, h, scale, span;
    };
    // The figures fit a scale of min(w / 1080, h / 720), or 1 when a side is 0, and a span of 1024
    // * max(1, h / scale / 720). For 1080x1440 that is min(1, 2) = 1 and 1024 * 2 = 2048; for 1x1
    // it is 1/1080, and 1080 / 720 = 1.5 gives 1536.
    const Case cases[] = {
        {0, 1080, 1.0, 1536.0}, {1920, 0, 1.0, 1024.0},   {1920, 1080, 1.5, 1024.0},
        {1080, 1440, 1.0, 2048.0}, {3840, 2160, 3.0, 1024.0}, {1, 1, 1.0 / 1080.0, 1536.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_DOUBLE_EQ(zq::ringsScale(c.w, c.h), c.scale);
        EXPECT_DOUBLE_EQ(zq::ringsDriftSpan(c.w, c.h), c.span);
    }
}

TEST(RingsMotion, EverySpeckLiesOnAWholeLayer) {
    // 293 counts make 292 the last valid index. The ASSERTs on the layer below end the test before
    // a speck outside 32 to 292 could write past the vector.
    std::vector<int> layers(293);
    for (uint32_t i = 0; i < RingsScene::kSpecks; ++i) {
        const zq::RingsSpeck s = zq::ringsSpeck(i);
        ASSERT_GE(s.x, -1.0f) << i;
        ASSERT_LT(s.x, 1.0f) << i;
        ASSERT_GE(s.y, -1.0f) << i;
        ASSERT_LT(s.y, 1.0f) << i;
        ASSERT_GE(s.w, 0.3f) << i;
        ASSERT_LE(s.w, 1.0f) << i;
        // Solved for the depth, z = 1024 / layer - 2, so layer 32 lies at z = 30 and layer 292 at
        // about 1.5. The tolerance allows for z being a float.
        const double layer = 1024.0 / (double(s.z) + 2.0);
        ASSERT_NEAR(layer, std::round(layer), 1e-4) << i;
        ASSERT_GE(std::round(layer), 32.0) << i;
        ASSERT_LE(std::round(layer), 292.0) << i;
        ++layers[size_t(std::round(layer))];
    }
    // Spread over many layers, from far to near.
    EXPECT_GT(std::count_if(layers.begin(), layers.end(), [](int n) { return n > 0; }), 100);
    // The farthest layer allowed is really used.
    EXPECT_GT(layers[32], 0);
}

TEST(RingsHearing, WithoutSoundTheTargetsStayAndNoNumberIsNoTarget) {
    RingsScene s;
    const std::vector<float> initial = s.parameters.targets;
    for (int i = 0; i < 100; ++i)
        s.step(frameOf(1920, 1080, 1.0 / 60.0));
    EXPECT_EQ(s.parameters.targets, initial);
    EXPECT_FALSE(s.hearing.started);

    // Sound that is no number: samples and bins not finite, a beat of infinite length.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 1e30 is finite but huge, so the checks below need the rows' limits as well as isfinite.
    const std::vector<float> samples(256, nan), spectrum{nan, inf, -inf, nan, 1e30f, nan, nan, nan};
    orv::FrameInput heard = frameOf(1920, 1080, 1.0 / 60.0);
    heard.samples = samples;
    heard.spectrum = spectrum;
    heard.beatPeriod = std::numeric_limits<double>::infinity();
    s.hear(heard);
    EXPECT_TRUE(s.hearing.started);
    EXPECT_EQ(s.parameters.targets[RingsScene::Bars], initial[RingsScene::Bars]);
    for (size_t row = 0; row < s.parameters.rows.size(); ++row) {
        EXPECT_TRUE(std::isfinite(s.parameters.targets[row])) << row;
        EXPECT_GE(s.parameters.targets[row], s.parameters.rows[row].minimum) << row;
        EXPECT_LE(s.parameters.targets[row], s.parameters.rows[row].maximum) << row;
    }

    // A real beat sets the bars' pace to a quarter of its period.
    heard.beatPeriod = 2.0;
    // The samples and the spectrum still hold no numbers, so the beat has to reach its target
    // without them, and within a single call.
    s.hear(heard);
    EXPECT_FLOAT_EQ(s.parameters.targets[RingsScene::Bars], 0.5f);
}

TEST(RingsUniforms, TheBlockForEachPicture) {
    RingsScene s;
    zq::RingsUniforms u;
    struct Case {
        float w, h;
        float scale, areaX, areaY, speckCount;
    };
    // The areas are the picture over its scale, measured against 1280x720 and never below 1; the
    // specks are 1300 * areaX * areaY, at most 2800. For 3000x720 the scale is 1 and areaX 3000 /
    // 1280 = 2.34375, which would give 3046 specks, so the limit applies.
    const Case cases[] = {
        {1920, 1080, 1.5f, 1.0f, 1.0f, 1300},  {3840, 1080, 1.5f, 2.0f, 1.0f, 2600},
        {3840, 2160, 3.0f, 1.0f, 1.0f, 1300},  {0, 1080, 1.0f, 1.0f, 1.5f, 1950},
        {3000, 720, 1.0f, 2.34375f, 1.0f, 2800}, {1080, 1584, 1.0f, 1.0f, 2.2f, 2800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        s.fillUniforms(u, c.w, c.h, 640, 360);
        EXPECT_FLOAT_EQ(u.scale, c.scale);
        EXPECT_FLOAT_EQ(u.areaX, c.areaX);
        EXPECT_FLOAT_EQ(u.areaY, c.areaY);
        EXPECT_EQ(u.speckCount, c.speckCount);
        EXPECT_EQ(u.targetWidth, 640.0f);
        EXPECT_EQ(u.targetHeight, 360.0f);
        // The final draw's block, whose target is the picture, has the scale as its pixel scale.
        s.fillUniforms(u, c.w, c.h, c.w, c.h);
        // A width of 0 gives no ratio of target to picture across, so that case is left out.
        if (c.w > 0) {
            EXPECT_FLOAT_EQ(u.pixelScale, c.scale);
        }
    }

    s.fillUniforms(u, 1920, 1080, 1280, 720);
    // The scale of 1.5 shrinks with the target: 1.5 * 1280 / 1920 = 1.
    EXPECT_FLOAT_EQ(u.pixelScale, 1.0f);
    EXPECT_EQ(u.focal, 1408.0f);
    EXPECT_EQ(u.eye[1], 5.2f);
    EXPECT_EQ(u.viewUp[1], 0.80139154f);
    // The rings' own fibre counts have to add up to the total.
    float fibres = 0;
    for (int i = 0; i < 4; ++i)
        fibres += u.shape[i][1];
    EXPECT_EQ(fibres, float(RingsScene::kFibres));
    EXPECT_EQ(u.zero0 + u.zero1[0] + u.zero1[1] + u.zero2, 0.0f);
}

TEST(RingsUniforms, TheRotations) {
    // With every angle 0, tilt included, the four matrices are the identity.
    RingsScene s;
    // A constructed scene has spins other than 0, so they are cleared here; its turns are 0
    // already.
    s.spin = {0, 0, 0, 0};
    s.parameters.values[RingsScene::Tilt] = 0.0f;
    zq::RingsUniforms u;
    s.fillUniforms(u, 1920, 1080, 1920, 1080);
    for (int i = 0; i < 4; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(u.rings[i].rotation[e], e % 5 == 0 ? 1.0f : 0.0f) << i << " " << e;

    // The fourth column of R(a, b), and R orthonormal.
    const double a = 0.7, b = 0.4;
    // The matrix is stored column by column, so entries 12 to 15 are the fourth column.
    const std::array<double, 16> r = zq::rotation4(a, b);
    EXPECT_DOUBLE_EQ(r[12], std::sin(b) * std::cos(a));
    EXPECT_DOUBLE_EQ(r[13], std::sin(b) * std::sin(a));
    EXPECT_DOUBLE_EQ(r[14], 0.0);
    EXPECT_DOUBLE_EQ(r[15], std::cos(b));
    // Dots each pair of columns: 1 for a column with itself, 0 for two different ones.
    for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 4; ++d) {
            double dot = 0;
            for (int k = 0; k < 4; ++k)
                dot += r[4 * c + k] * r[4 * d + k];
            EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-12);
        }

    // The turn mixes only the third and fourth rows.
    s.turn[2] = 0.5;
    // The spins and the tilt are still 0, so ring 2's matrix shows the turn alone. Entries 10 and
    // 11 are the third column's lower half, and 14 is the fourth column's third row.
    s.fillUniforms(u, 1920, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(u.rings[2].rotation[10], float(std::cos(0.5)));
    EXPECT_FLOAT_EQ(u.rings[2].rotation[14], float(std::sin(0.5)));
    EXPECT_FLOAT_EQ(u.rings[2].rotation[11], float(-std::sin(0.5)));
    EXPECT_EQ(u.rings[2].rotation[0], 1.0f);
}
