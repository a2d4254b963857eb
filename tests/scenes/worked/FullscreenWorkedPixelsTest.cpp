// Worked pixels of the fullscreen scenes: see tests/scenes/support/WorkedPixels.h.
//
// Each of these scenes computes its whole picture in one fragment function, so the pixels worked out
// here are the places where that function's picture comes down to its colour constants alone: the
// water or the depth behind everything, and the middles of the zooming scenes, where the rings are
// finer than the pixels and a ring shows as its mean colour. Every expected colour is worked out
// below from the constants and the formula the function documents for that place; the scene point of
// a pixel is its centre relative to the picture's centre, in picture heights, y up.

#include "tests/scenes/support/WorkedPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq::test {
namespace {

// Every scene's table at this size, from the fixed start, before the first step.
constexpr orv::PixelSize kSize{320, 180};

// Wider than lavapipe's rounding, the half-float read-back and the shaders' polynomial sines (within
// 0.001); narrower than what a colour constant moved by 0.05 makes of each pixel below.
constexpr float kTolerance = 0.002f;

// The centre of pixel (x, y) relative to the picture's centre, in picture heights, y up.
struct Point {
    float x, y;
};
Point scenePoint(uint32_t x, uint32_t y) {
    const float h = float(kSize.height);
    return {(float(x) + 0.5f - 0.5f * float(kSize.width)) / h, -(float(y) + 0.5f - 0.5f * h) / h};
}
float radius(Point p) {
    return std::hypot(p.x, p.y);
}

WorkedPixel worked(const char* what, uint32_t x, uint32_t y, Rgb expected) {
    return workedPixel(what, x, y, expected, kTolerance);
}

class FullscreenWorkedPixels : public ::testing::Test {
protected:
    void check(const WorkedScene& row) {
        PlacePictures pictures(MOLLO_SHADER_FOLDER);
        ASSERT_TRUE(pictures.ok());
        expectWorkedPixels(pictures, row, MOLLO_SCENE_PICTURES);
        EXPECT_EQ(pictures.validationErrors(), 0u);
    }
};

} // namespace

// The Julia jellies' water, right of the jelly the eye starts in: at the start the view is 1 / 0.4 of
// the jelly's own units high, centred on (0, -0.1), and nothing of the jelly (its bell at most 0.98
// across, its tentacles and arms within 1.25 of its middle, its frills along its margin) reaches past
// 0.5 of a picture height right of the middle; it hangs from its parent's last frill, so no sister
// hangs to its right. The water runs from (0.004, 0.012, 0.03) below to (0.01, 0.03, 0.07) above as
// smoothstep(-0.6, 0.6, y).
TEST_F(FullscreenWorkedPixels, JuliaJellies) {
    const auto water = [](uint32_t x, uint32_t y) {
        const Point p = scenePoint(x, y);
        EXPECT_GT(p.x, 0.5f);
        return mix(Rgb{0.004f, 0.012f, 0.03f}, Rgb{0.01f, 0.03f, 0.07f}, smoothstep(-0.6f, 0.6f, p.y));
    };
    check({"juliajellies", 0, 0.0, kSize, false,
           {worked("the water high up", 300, 5, water(300, 5)),
            worked("the water half way down", 290, 90, water(290, 90)),
            worked("the water low down", 300, 175, water(300, 175))}});
}

// The sand mandala's middle: there a ring is finer than half a pixel, and the function shows its mean
// colour, 0.6 of its ground pigment and 0.4 of its fill, under the light that falls across the table,
// 0.85 + 0.15 smoothstep(-0.9, 0.9, y - 0.3 x). Ring n lies where ln r / ln 1.7 - zoom has the whole
// part n; its pigments are chosen by the hash of n modulo 32: worked out by hand, ring 21 (hash
// 0x1B5BEB20) has malachite ground and malachite fill, and a fill the same as its ground gives way to
// the pigment three on, turquoise; ring 23 (0x90829ED2) lapis and white sand; ring 24 (0xC8D7F9BE) turquoise and rose.
TEST_F(FullscreenWorkedPixels, SandMandala) {
    const Rgb lapis{0.04f, 0.14f, 0.52f}, whiteSand{0.82f, 0.80f, 0.72f}, malachite{0.05f, 0.30f, 0.12f},
        rose{0.55f, 0.20f, 0.45f}, turquoise{0.10f, 0.42f, 0.50f};
    const float ln17 = std::log(1.7f);
    const auto meanOf = [&](uint32_t x, uint32_t y, int ring, Rgb ground, Rgb fill) {
        const Point p = scenePoint(x, y);
        // The ring the pixel lies in at zoom 0, and finer than half a pixel there.
        EXPECT_EQ(int(std::floor(std::log(radius(p)) / ln17)), ring);
        EXPECT_GE(1.0f / float(kSize.height) / (radius(p) * ln17), 0.5f);
        return mix(ground, fill, 0.4f) * (0.85f + 0.15f * smoothstep(-0.9f, 0.9f, p.y - 0.3f * p.x));
    };
    check({"mandala", 0, 0.0, kSize, false,
           {worked("ring 21, malachite and turquoise", 159, 89, meanOf(159, 89, 21 - 32, malachite, turquoise)),
            worked("ring 23, lapis and white sand", 161, 89, meanOf(161, 89, 23 - 32, lapis, whiteSand)),
            worked("ring 24, turquoise and rose", 162, 88, meanOf(162, 88, 24 - 32, turquoise, rose))}});
}

// The flower's middle: blooms finer than the pixels show their mean colour, 0.45 of the bloom's own
// colour. Bloom n lies where ln r / 0.9 - zoom + 3 has the whole part n; its colour is entry n modulo 8
// of the table of eight, a quarter of the way to the square of a cosine palette
// 0.5 + 0.5 cos 2 pi (drift + n / 8 + (0, 0.33, 0.67)), and squared into linear light. At the start the
// drift is 0; blooms 4 and 5 (five and ten petals) are finer than the pixels in the middle four and
// the eight round them.
TEST_F(FullscreenWorkedPixels, Flower) {
    const auto bloomMean = [](uint32_t x, uint32_t y, int bloom, Rgb entry) {
        const Point p = scenePoint(x, y);
        EXPECT_EQ(int(std::floor(std::log(radius(p)) / 0.9f + 3.0f)), bloom);
        const int ring = ((bloom % 8) + 8) % 8;
        const auto palette = [&](float offset) {
            const float c = 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * (0.125f * float(ring) + offset));
            return c * c;
        };
        const Rgb own = mix(entry, Rgb{palette(0.0f), palette(0.33f), palette(0.67f)}, 0.25f);
        return own * own * 0.45f;
    };
    const Rgb blue{0.18f, 0.35f, 0.85f}, gold{0.92f, 0.78f, 0.25f};
    check({"flower", 0, 0.0, kSize, false,
           {worked("bloom 4, blue, in the middle", 159, 89, bloomMean(159, 89, 4 - 8, blue)),
            worked("bloom 4, blue, in the middle", 160, 90, bloomMean(160, 90, 4 - 8, blue)),
            worked("bloom 5, gold, round the middle", 161, 89, bloomMean(161, 89, 5 - 8, gold)),
            worked("bloom 5, gold, round the middle", 158, 90, bloomMean(158, 90, 5 - 8, gold))}});
}

// The nautilus's eye: at the start the view's centre is (0.2403855 - 0.028985506, 0.43025222 -
// 0.5956522) and its scale 1 / 0.4, so the eye (-0.028985506, -0.5956522) shows at the scene point
// -0.4 (0.2403855, 0.43025222). Within a pixel or so of it the chambers are finer than the pixels:
// the shell adds its deep glass (0.02, 0.035, 0.05) and hides a quarter of the sea behind, which runs
// from (0.003, 0.01, 0.018) to (0.012, 0.03, 0.05) as smoothstep(-0.7, 0.7, y + 0.3 x).
TEST_F(FullscreenWorkedPixels, Nautilus) {
    const Point eye{-0.4f * 0.2403855f, -0.4f * 0.43025222f};
    const float h = float(kSize.height);
    const uint32_t ex = uint32_t(std::floor(0.5f * float(kSize.width) + eye.x * h));
    const uint32_t ey = uint32_t(std::floor(0.5f * h - eye.y * h));
    const auto eyeColour = [&](uint32_t x, uint32_t y) {
        const Point p = scenePoint(x, y);
        // Less than a pixel and a half from the eye.
        EXPECT_LT(std::hypot(p.x - eye.x, p.y - eye.y) * h, 1.5f);
        const Rgb sea = mix(Rgb{0.003f, 0.01f, 0.018f}, Rgb{0.012f, 0.03f, 0.05f},
                            smoothstep(-0.7f, 0.7f, p.y + 0.3f * p.x));
        return sea * 0.75f + Rgb{0.02f, 0.035f, 0.05f};
    };
    check({"nautilus", 0, 0.0, kSize, false,
           {worked("the eye of the shell", ex, ey, eyeColour(ex, ey)),
            worked("beside the eye", ex + 1, ey, eyeColour(ex + 1, ey))}});
}

// The rabbit hole straight below the eye: the ray runs down the shaft and meets its wall only beyond
// any reach of the light, so the pixel is the shaft's depth, (0.006, 0.004, 0.008). At the start the
// eye looks 70 degrees down ("down" 70, the sway at its phase 0), so straight down lies 20 degrees
// below the middle of the picture, tan 20 degrees over a pixel's 2 x 0.6249 / height below it; no
// object rises there, all rising 0.85 or more from the axis and the eye 0.35 from it.
TEST_F(FullscreenWorkedPixels, RabbitHole) {
    const float h = float(kSize.height);
    const float pixel = 2.0f * 0.6249f / h;
    const uint32_t down = uint32_t(std::floor(0.5f * h + std::tan(20.0f * std::numbers::pi_v<float> / 180.0f) / pixel));
    const Rgb depth{0.006f, 0.004f, 0.008f};
    check({"rabbithole", 0, 0.0, kSize, true,
           {worked("straight down the shaft", kSize.width / 2, down, depth),
            worked("straight down the shaft", kSize.width / 2 - 1, down, depth)}});
}

// The ink's clear water: where no cloud of ink lies, the light is the water's (0.80, 0.82, 0.80),
// brightening upward as 0.92 + 0.08 smoothstep(-0.8, 0.6, y). The places are within the widest clear
// stretches of the fixed start's first picture.
TEST_F(FullscreenWorkedPixels, Ink) {
    const auto water = [](uint32_t x, uint32_t y) {
        return Rgb{0.80f, 0.82f, 0.80f} * (0.92f + 0.08f * smoothstep(-0.8f, 0.6f, scenePoint(x, y).y));
    };
    check({"ink", 0, 0.0, kSize, false,
           {worked("clear water above the middle", 164, 60, water(164, 60)),
            worked("clear water on the left", 77, 61, water(77, 61)),
            worked("clear water low on the right", 235, 148, water(235, 148))}});
}

} // namespace zq::test
