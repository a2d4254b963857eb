// Worked pixels of the halcyra scenes: see tests/scenes/support/WorkedPixels.h.
//
// Each scene is drawn at its fixed start (seed 0) at time 0, when every clock, phase and drift the
// scene hands its water is 0, and the pixels are taken in the open water, away from the creatures,
// their light and their glow. There the picture is the scene's water alone, worked out below from
// its documented formula with the phases at 0: a colour mixed by height between two constants,
// brightened by its shafts or its surface light, dimmed toward the corners, through the tone
// shoulder (which leaves these dark values as they are).

#include "tests/scenes/support/ReferenceDraws.h"
#include "tests/scenes/support/WorkedPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using zq::test::mix;
using zq::test::Rgb;
using zq::test::WorkedPixel;
using zq::test::smoothstep;
using zq::test::WorkedScene;

double fraction(double x) { return x - std::floor(x); }

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kWidth = 640, kHeight = 360;

// A pixel's centre as the fragment stage sees it, from the top left.
struct Centre {
    double x, y;
    Centre(uint32_t px, uint32_t py) : x(px + 0.5), y(py + 0.5) {}
};

// The linked rings' water: darkest below, a little light from above and round the middle. The shells'
// glass, their light and their glow stay clear of the top corners; the floor's far flow lines do not.
Rgb ringsWater(uint32_t px, uint32_t py) {
    const Centre c(px, py);
    const double height = 1.0 - c.y / kHeight;
    const double x = (c.x - 0.5 * kWidth) / kHeight, y = (c.y - 0.5 * kHeight) / kHeight;
    return mix({0.0035, 0.0075, 0.022}, {0.008, 0.02, 0.05}, height * height) +
           Rgb{0.012, 0.02, 0.045} * std::exp(-3.0 * (x * x + y * y));
}

// The jellyfish's water with its slow clock at 0: deep blue darkening with depth, the shafts of a
// sun above the picture (waves in the angle seen from it), dimmed toward the corners.
Rgb jellyWater(uint32_t px, uint32_t py) {
    const Centre c(px, py);
    const double x = (2.0 * c.x - kWidth) / kHeight, y = (2.0 * c.y - kHeight) / kHeight;
    const double angle = std::atan2(x - 0.15, -(y + 1.6));
    double s = 0.5 + 0.5 * std::sin(23.0 * angle) * std::sin(9.0 * angle + 1.3);
    s *= 0.6 + 0.4 * std::sin(37.0 * angle + 0.4);
    const double shafts = s * s * smoothstep(1.1, -0.6, y);
    const Rgb water = mix({0.018, 0.06, 0.105}, {0.003, 0.009, 0.024}, smoothstep(0.0, 1.0, 0.5 + 0.5 * y)) +
                      Rgb{0.008, 0.024, 0.034} * shafts;
    return water * (1.0 - 0.35 * smoothstep(0.6, 1.6, std::hypot(0.75 * x, y)));
}

// The mantas' water seen from above with the school's travel and flow at 0: lighter toward the far
// top, the surface's ripple of light over it, dimmed toward the corners.
Rgb mantaWater(uint32_t px, uint32_t py) {
    const Centre c(px, py);
    const double x = (2.0 * c.x - kWidth) / kHeight, y = (2.0 * c.y - kHeight) / kHeight;
    const double down = 0.5 + 0.5 * y;
    const double sx = x, sy = y * (1.0 + 0.6 * down);
    double w = std::sin(3.1 * sx + 1.3 * sy) + std::sin(-2.3 * sx + 3.7 * sy) + std::sin(4.3 * sx - 2.9 * sy) +
               std::sin(1.7 * sx + 5.3 * sy);
    w += 0.6 * (std::sin(6.1 * sx + 2.2 * sy) + std::sin(-4.7 * sx + 6.4 * sy));
    const double surface = std::pow(0.5 + 0.5 * std::sin(0.9 * w), 3.0);
    const Rgb water = mix({0.020, 0.070, 0.098}, {0.004, 0.016, 0.034}, smoothstep(-0.1, 1.1, down)) +
                      Rgb{0.006, 0.020, 0.024} * (surface * (1.0 - 0.6 * down));
    return water * (1.0 - 0.3 * smoothstep(0.7, 1.7, std::hypot(0.7 * x, y)));
}

// The worms' water at their start, before the first step has made a worm or a mote: the deep
// colour by height, and six shafts of light fanning down from a point below the picture's middle,
// swaying with the slow angle (0 at the start) from the lights' angles, at their levels; exposed by
// 1.5 and dimmed toward the corners. The lights' rates, angles and levels at seed 0 come from the
// stream based at 7.
float unitOf(uint64_t z) { return float(zq::test::splitMixUnit(z)); }

// The shaders' sine of t turns, a refined parabola within 0.001 of the true one.
double sinTurns(double t) {
    t -= std::floor(t + 0.5);
    const double y = 8.0 * t - 16.0 * t * std::abs(t);
    return y + 0.225 * (y * std::abs(y) - y);
}

Rgb wormWater(uint32_t px, uint32_t py) {
    constexpr uint64_t kGamma = zq::test::kGolden, kBase = 7;
    const Centre c(px, py);
    const double u = c.x / kWidth, v = c.y / kHeight;
    const double x = (u - 0.5) * kWidth / kHeight, y = v + 0.9;
    const double angle = std::atan2(y, x) - 0.5 * kPi;
    double shafts = 0.0;
    for (int j = 0; j < 6; ++j) {
        const float turn = float(2.0 * kPi) * unitOf(kBase + (3 * j + 2) * kGamma);
        const float level = 0.4f + 0.6f * unitOf(kBase + (3 * j + 3) * kGamma);
        const double centre = 0.28 * 1.57 * sinTurns(turn / (2.0 * kPi)) + 0.12 * (j - 2.5) / 2.5;
        const double d = (angle - centre) / (0.018 + 0.012 * level);
        shafts += level * std::exp(-0.5 * d * d);
    }
    const Rgb water = mix({0.010, 0.034, 0.050}, {0.002, 0.006, 0.014}, smoothstep(0.0, 1.0, v)) +
                      Rgb{0.03, 0.07, 0.085} * (shafts * std::exp(-1.8 * v));
    return water * (1.5 * (1.0 - 0.45 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5))));
}

// The dark water of the comb jellies and the sea angels, its shafts' phases at 0, without its
// specks (the pixels are chosen clear of them), times its light, and its fixed grain.
Rgb darkWater(uint32_t px, uint32_t py, double light) {
    const Centre c(px, py);
    const double x = (c.x - 0.5 * kWidth) / kHeight, y = -(c.y - 0.5 * kHeight) / kHeight;
    const double height = smoothstep(-0.7, 0.75, y + 0.08 * x);
    const double along = x + 0.42 * y;
    const double weights[3] = {1.0, 1.0, 0.6};
    const double rates[3] = {1.9, 3.1, 4.7};
    double s = 0.0;
    for (int j = 0; j < 3; ++j) {
        double f = fraction(rates[j] * along + 0.5), b = fraction(1.37 * rates[j] * along + 0.8);
        f -= f * f;
        b -= b * b;
        s += weights[j] * (f * f + b * b);
    }
    s *= 16.0 / 5.2;
    const double shafts = s * s * s * s;
    Rgb col = mix({0.0009, 0.0028, 0.0075}, {0.0052, 0.017, 0.037}, height * height) +
              Rgb{0.005, 0.017, 0.03} * (shafts * height * height);
    col = col * light;
    const uint32_t h = zq::test::lowbias32(px * 0x9e3779b1u + py * 0x85ebca77u);
    const double n = double(h & 0xffffu) / 65535.0 + double(h >> 16) / 65535.0 - 1.0;
    auto grain = [n](double v) { return std::max(v + n * (0.00035 + 0.012 * v), 0.0); };
    return {grain(col.r), grain(col.g), grain(col.b)};
}

WorkedScene scene(const char* id, std::vector<WorkedPixel> pixels) {
    return {id, 0, 0.0, {kWidth, kHeight}, false, std::move(pixels)};
}

// The tolerances lie well under what 0.05 more of the weightiest colour constant at each pixel moves
// it by (0.03 to 0.06 in the corners, dimmed there), and well over half-float steps and the
// shaders' approximations (their arctangent and their sines, a few 1e-5), and over the faint light of
// what a scene draws over its water where it cannot be kept away.
std::vector<WorkedScene> rows() {
    return {
        // The floor's flow lines reach the top corners too, far off and faint: up to about 0.01 there.
        scene("linkedrings", {zq::test::workedPixel("water, top left", 6, 6, ringsWater(6, 6), 0.015f),
                              zq::test::workedPixel("water, top right", 633, 6, ringsWater(633, 6), 0.015f)}),
        // The wide glow of the bells and the kelp lightens the water everywhere a little, up to about
        // 0.003.
        scene("jellyfish", {zq::test::workedPixel("water, top left", 6, 6, jellyWater(6, 6), 0.005f),
                            zq::test::workedPixel("water, top right", 633, 6, jellyWater(633, 6), 0.005f),
                            zq::test::workedPixel("water, bottom left", 6, 353, jellyWater(6, 353), 0.005f),
                            zq::test::workedPixel("water, bottom, left of the middle", 80, 353, jellyWater(80, 353), 0.005f)}),
        scene("mantas", {zq::test::workedPixel("water, top left", 6, 6, mantaWater(6, 6), 0.002f),
                         zq::test::workedPixel("water, top right", 633, 6, mantaWater(633, 6), 0.002f),
                         zq::test::workedPixel("water, bottom left", 6, 353, mantaWater(6, 353), 0.002f),
                         zq::test::workedPixel("water, bottom right", 633, 353, mantaWater(633, 353), 0.002f)}),
        scene("worms", {zq::test::workedPixel("water, top left", 6, 6, wormWater(6, 6), 0.002f),
                        zq::test::workedPixel("water, top right", 633, 6, wormWater(633, 6), 0.002f),
                        zq::test::workedPixel("water, bottom left", 6, 353, wormWater(6, 353), 0.002f),
                        zq::test::workedPixel("water, bottom right", 633, 353, wormWater(633, 353), 0.002f),
                        zq::test::workedPixel("a shaft, high", 340, 60, wormWater(340, 60), 0.002f),
                        zq::test::workedPixel("a shaft, lower", 200, 150, wormWater(200, 150), 0.002f)}),
        scene("combjellies", {zq::test::workedPixel("water, bottom left", 6, 353, darkWater(6, 353, 1.0), 0.0005f),
                              zq::test::workedPixel("water, bottom right", 633, 353, darkWater(633, 353, 1.0), 0.0005f),
                              zq::test::workedPixel("water, left edge", 6, 180, darkWater(6, 180, 1.0), 0.0005f),
                              zq::test::workedPixel("water, top left", 6, 6, darkWater(6, 6, 1.0), 0.0005f)}),
        scene("seaangels", {zq::test::workedPixel("water, bottom left", 6, 353, darkWater(6, 353, 0.9), 0.0005f),
                            zq::test::workedPixel("water, bottom right", 633, 353, darkWater(633, 353, 0.9), 0.0005f),
                            zq::test::workedPixel("water, left edge", 6, 180, darkWater(6, 180, 0.9), 0.0005f),
                            zq::test::workedPixel("water, top left", 6, 6, darkWater(6, 6, 0.9), 0.0005f)}),
    };
}

class HalcyraWorkedPixels : public ::testing::TestWithParam<WorkedScene> {};

TEST_P(HalcyraWorkedPixels, WaterAsWorkedOut) {
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    zq::test::expectWorkedPixels(pictures, GetParam(), MOLLO_SCENE_PICTURES);
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Halcyra, HalcyraWorkedPixels, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<WorkedScene>& info) { return std::string(info.param.id); });

} // namespace
