// The glass passes' measures: blur taps, reduction factors and the uniforms of each pass.

#include "scenes/framework/GlassPlan.h"

#include <gtest/gtest.h>

namespace {

// Checks the glass arithmetic through plain function calls, with no device or door. Taps come from
// the radius and factors from the source and destination sizes, and the last test shows both
// inside the eight floats a pass is given. Results are compared exactly because the taps and
// factors are whole numbers.
TEST(GlassPlan, BlurTapsAreThreePerUnitOfRadiusFromOneToSixteen)
{
    // 0.34 gives 1.02 and so 2 taps; 2.5 gives 7.5 and so 8; 5.34 gives 16.02, which would be 17
    // but is held at 16. Zero and negative radii still get one tap.
    const float cases[][2] = {{0.0f, 1}, {-2.0f, 1}, {0.1f, 1}, {0.34f, 2}, {1.0f, 3},
                              {2.5f, 8}, {5.0f, 15}, {5.34f, 16}, {10.0f, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(zq::glassBlurTaps(c[0]), c[1]) << "radius " << c[0];
}

TEST(GlassPlan, ReduceFactorIsHalfTheRatioRoundedUpFromOneToEight)
{
    struct Case {
        uint32_t source, destination;
        float factor;
    };
    // 1920 into 900 is 2.13, whose half, 1.07, rounds up to 2. 4096 into 16 would give 128 and is
    // held at 8; enlarging 16 to 64 is held at 1.
    const Case cases[] = {{1920, 240, 4}, {1080, 135, 4}, {1920, 1920, 1}, {1920, 960, 1},
                          {1920, 900, 2}, {1000, 100, 5}, {4096, 16, 8}, {16, 64, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(zq::glassReduceFactor(c.source, c.destination), c.factor) << c.source << " into " << c.destination;
}

TEST(GlassPlan, UniformsListDestinationThenSource)
{
    // Both calls take the picture's size first and the temporary's second; the downward half swaps
    // them itself.
    const zq::GlassUniforms across = zq::glassBlurAcross({640, 360}, {320, 180}, 2.0f);
    const zq::GlassUniforms down = zq::glassBlurDown({640, 360}, {320, 180}, 2.0f);
    EXPECT_EQ(across, (zq::GlassUniforms{320, 180, 640, 360, 1, 0, 2, 6}));
    EXPECT_EQ(down, (zq::GlassUniforms{640, 360, 320, 180, 0, 1, 2, 6}));
    EXPECT_EQ(zq::glassReduce({240, 135}, {1920, 1080}), (zq::GlassUniforms{240, 135, 1920, 1080, 4, 4, 0, 0}));
    EXPECT_EQ(zq::glassReduce({1920, 1080}, {1920, 1080}), (zq::GlassUniforms{1920, 1080, 1920, 1080, 1, 1, 0, 0}));
}

} // namespace
