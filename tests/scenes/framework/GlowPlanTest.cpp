// The glow chain's measures: target sizes, the seven passes in order, and the uniform bytes.

#include "scenes/framework/GlowPlan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zq::GlowPicture;
using zq::GlowShader;

// Checks the glow's plan by its numbers, with no device. glowSizes works out the target sizes,
// glowSteps names each pass's shader and pictures by enum, so no targets have to exist, and
// glowUniforms packs the sizes and a step's values into what the shader reads. The tests take
// these in turn, and the last one feeds values from glowSteps into glowUniforms.
TEST(GlowPlan, TargetsHalveRoundingUpAndNeverBelowOne)
{
    struct Case {
        uint32_t width, height;
        uint32_t half[2], quarter[2], eighth[2];
    };
    // Each size is made from the one before, rounding up: 17 goes to 9, 5 and 3. Zero is raised to
    // 1. The largest width gives 2147483648, which a 32-bit (width + 1) / 2 would miss, since the
    // sum wraps to 0.
    const Case cases[] = {
        {1, 1, {1, 1}, {1, 1}, {1, 1}},
        {1000, 3, {500, 2}, {250, 1}, {125, 1}},
        {1920, 1080, {960, 540}, {480, 270}, {240, 135}},
        {17, 9, {9, 5}, {5, 3}, {3, 2}},
        {0, 0, {1, 1}, {1, 1}, {1, 1}},
        {4294967295u, 2, {2147483648u, 1}, {1073741824u, 1}, {536870912u, 1}},
    };
    for (const Case& c : cases) {
        const zq::GlowSizes s = zq::glowSizes(c.width, c.height);
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(s.half.width, c.half[0]) << what;
        EXPECT_EQ(s.half.height, c.half[1]) << what;
        EXPECT_EQ(s.quarter.width, c.quarter[0]) << what;
        EXPECT_EQ(s.quarter.height, c.quarter[1]) << what;
        EXPECT_EQ(s.eighth.width, c.eighth[0]) << what;
        EXPECT_EQ(s.eighth.height, c.eighth[1]) << what;
    }
}

TEST(GlowPlan, SevenPassesInOrder)
{
    struct Want {
        const char* label;
        GlowShader shader;
        GlowPicture source, destination;
        float directionX, directionY, radius, extra;
    };
    // The order matters because the near blur writes its result back into Half. The quarter has to
    // be taken from Half before that, or the wide glow would be made from a picture already
    // blurred.
    const Want want[7] = {
        {"Halcyra: glow, halved", GlowShader::Halve, GlowPicture::Source, GlowPicture::Half, 0, 0, 0, 0.75f},
        {"Halcyra: glow, a quarter", GlowShader::Halve, GlowPicture::Half, GlowPicture::Quarter, 0, 0, 0, 0},
        {"Halcyra: glow, an eighth", GlowShader::Halve, GlowPicture::Quarter, GlowPicture::Eighth, 0, 0, 0, 0},
        {"Halcyra: near glow, across", GlowShader::Blur, GlowPicture::Half, GlowPicture::HalfTemp, 1, 0, 5, 0},
        {"Halcyra: near glow, down", GlowShader::Blur, GlowPicture::HalfTemp, GlowPicture::Half, 0, 1, 5, 0},
        {"Halcyra: wide glow, across", GlowShader::Blur, GlowPicture::Eighth, GlowPicture::EighthTemp, 1, 0, 4, 0},
        {"Halcyra: wide glow, down", GlowShader::Blur, GlowPicture::EighthTemp, GlowPicture::Eighth, 0, 1, 4, 0},
    };
    // Radii are given in source pixels: 10 is 5 at half size and 32 is 4 at an eighth. 0.75 may
    // appear only in the first step.
    const auto steps = zq::glowSteps(10.0f, 32.0f, 0.75f);
    for (int i = 0; i < 7; ++i) {
        // Compares the text; a plain equality would compare the two pointers.
        EXPECT_STREQ(steps[i].label, want[i].label);
        EXPECT_EQ(steps[i].shader, want[i].shader) << want[i].label;
        EXPECT_EQ(steps[i].source, want[i].source) << want[i].label;
        EXPECT_EQ(steps[i].destination, want[i].destination) << want[i].label;
        EXPECT_EQ(steps[i].directionX, want[i].directionX) << want[i].label;
        EXPECT_EQ(steps[i].directionY, want[i].directionY) << want[i].label;
        EXPECT_EQ(steps[i].radius, want[i].radius) << want[i].label;
        EXPECT_EQ(steps[i].extra, want[i].extra) << want[i].label;
    }
}

TEST(GlowPlan, UniformsAreEightFloatsInTheShadersOrder)
{
    const auto steps = zq::glowSteps(10.0f, 32.0f, 0.75f);
    // Source size comes first, then destination size, followed by the step's four values.
    const zq::GlowUniforms first = zq::glowUniforms({1000, 3}, {500, 2}, steps[0].directionX, steps[0].directionY,
                                                     steps[0].radius, steps[0].extra);
    // Step 6 is the wide glow's downward blur, so its direction is 0, 1 and its radius 4.
    const zq::GlowUniforms wide = zq::glowUniforms({125, 1}, {125, 1}, steps[6].directionX, steps[6].directionY,
                                                    steps[6].radius, steps[6].extra);
    const float wantFirst[8] = {1000, 3, 500, 2, 0, 0, 0, 0.75f};
    const float wantWide[8] = {125, 1, 125, 1, 0, 1, 4, 0};
    // Comparing 32 raw bytes also checks the layout: the fields must lie in this order with no
    // padding between them. It is stricter than comparing floats, as a negative zero would fail
    // against 0.
    EXPECT_EQ(std::memcmp(&first, wantFirst, 32), 0);
    EXPECT_EQ(std::memcmp(&wide, wantWide, 32), 0);
}

} // namespace
