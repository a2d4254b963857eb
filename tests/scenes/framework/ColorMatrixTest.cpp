// The colour matrices applied to colours and compared with the mixes they stand for, worked out
// by hand from the Rec. 709 luminance.

#include "scenes/framework/ColorMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using zq::ColorMatrix;
using zq::Vec3;

// The three weights add up to 1, so a grey keeps its own value: (0.5, 0.5, 0.5) gives 0.5.
float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Multiplies the three rows by (x, y, z, 1): the fourth column is an offset added whatever the
// colour is.
Vec3 apply(const ColorMatrix& m, Vec3 c)
{
    auto row = [&](int i) { return m.m[i][0] * c.x + m.m[i][1] * c.y + m.m[i][2] * c.z + m.m[i][3]; };
    return {row(0), row(1), row(2)};
}

void expectNear(Vec3 got, Vec3 want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// The fourth column has to be 0 in every row too, as j = 3 never equals i.
void expectIdentity(const ColorMatrix& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, 1e-7f) << "row " << i << " column " << j;
}

// Black cancels the first three columns of a matrix, so it shows the offset column alone.
const Vec3 kColours[] = {{1.0f, 0.0f, 0.0f}, {0.2f, 0.5f, 0.9f}, {0.8f, 0.8f, 0.1f}, {0.0f, 0.0f, 0.0f}};
const float kNotANumber = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

TEST(ColorMatrices, NothingToDoIsTheIdentity)
{
    // Infinity counts as no amount, not as a very large one: 5.0 in the next test is clamped to
    // full strength, while infinity has to give the identity.
    for (float amount : {0.0f, -1.0f, kNotANumber, kInfinity, -kInfinity}) {
        expectIdentity(zq::tintMatrix({0.9f, 0.3f, 0.1f}, amount));
        expectIdentity(zq::fadeMatrix(amount));
    }
}

TEST(ColorMatrices, TintMixesTowardTheColourAtTheInputsLuminance)
{
    const Vec3 grey{0.5f, 0.5f, 0.5f};
    for (Vec3 c : kColours) {
        const float l = luminance(c);
        expectNear(apply(zq::tintMatrix(grey, 1.0f), c), {l, l, l});
        expectNear(apply(zq::tintMatrix(grey, 5.0f), c), {l, l, l}); // clamped to 1
    }

    const Vec3 tint{0.9f, 0.4f, 0.2f};
    // Dividing by lt and multiplying by l gives the tint the luminance of the input. For red, l is
    // 0.2126 and lt is 0.49186, so a full tint gives about (0.389, 0.173, 0.086), whose luminance
    // is 0.2126 again.
    const float lt = luminance(tint);
    for (float amount : {0.25f, 0.5f, 1.0f}) {
        const ColorMatrix m = zq::tintMatrix(tint, amount);
        for (Vec3 c : kColours) {
            const float l = luminance(c);
            const Vec3 toward{tint.x / lt * l, tint.y / lt * l, tint.z / lt * l};
            const float a = amount;
            expectNear(apply(m, c), {(1 - a) * c.x + a * toward.x, (1 - a) * c.y + a * toward.y,
                                     (1 - a) * c.z + a * toward.z});
            // Tinting keeps the luminance.
            EXPECT_NEAR(luminance(apply(m, c)), l, 1e-5f);
        }
        // Compared exactly, since a tint has nothing to add: black has to stay black.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m.m[i][3], 0.0f);
    }

    // A black tint has no luminance to divide by: it is taken as 1e-6, and stays finite.
    for (const auto& row : zq::tintMatrix({0.0f, 0.0f, 0.0f}, 1.0f).m)
        for (float e : row)
            EXPECT_TRUE(std::isfinite(e));
}

TEST(ColorMatrices, FadeTakesSaturationAwayAndMixesTowardWhite)
{
    for (float amount : {0.3f, 1.0f, 2.0f}) {
        const float a = std::min(amount, 1.0f);
        // The saturation kept runs from 1 at no fade to 0.45 at full fade, and the white mixed in
        // from 0 to 0.4.
        const float s = 1.0f - 0.55f * a;
        const float w = 0.4f * a;
        const ColorMatrix m = zq::fadeMatrix(amount);
        for (Vec3 c : kColours) {
            const float l = luminance(c);
            // Saturation goes first and white is mixed in after it, so the grey part is scaled by
            // 1 - w as well.
            const Vec3 want{(1 - w) * (s * c.x + (1 - s) * l) + w, (1 - w) * (s * c.y + (1 - s) * l) + w,
                            (1 - w) * (s * c.z + (1 - s) * l) + w};
            expectNear(apply(m, c), want);
        }
    }
    // Full fade: 45 % of the saturation, scaled by 0.6, plus 0.4 white.
    const Vec3 red{1.0f, 0.0f, 0.0f};
    const float l = luminance(red);
    // With l = 0.2126 this comes to about (0.740, 0.470, 0.470).
    expectNear(apply(zq::fadeMatrix(1.0f), red),
               {0.6f * (0.45f + 0.55f * l) + 0.4f, 0.6f * 0.55f * l + 0.4f, 0.6f * 0.55f * l + 0.4f});
}

TEST(ColorMatrices, CombineAppliesTheFirstThenTheSecond)
{
    const ColorMatrix tint = zq::tintMatrix({0.2f, 0.6f, 1.0f}, 0.7f);
    const ColorMatrix fade = zq::fadeMatrix(0.6f);
    // A fade of 0 is the identity, so with the two entries set below this matrix only shifts x and
    // z. A tint has no offset of its own to try.
    ColorMatrix offset = zq::fadeMatrix(0.0f);
    offset.m[0][3] = 0.1f;
    offset.m[2][3] = -0.2f;
    // Each pair is also taken the other way round. With the offset first, the fade must scale the
    // shift; with it second, the shift must arrive whole.
    const ColorMatrix pairs[][2] = {{tint, fade}, {fade, tint}, {offset, fade}, {fade, offset}};
    for (const auto& pair : pairs)
        for (Vec3 c : kColours)
            expectNear(apply(zq::combine(pair[0], pair[1]), c), apply(pair[1], apply(pair[0], c)));
}

} // namespace
