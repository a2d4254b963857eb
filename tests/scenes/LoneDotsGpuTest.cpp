// Thin lines that stay lines: every scene from the fixed start, drawn through the program's place
// on lavapipe at 2, 20 and 60 s, and the pixels a viewer sees as lone dark dots counted. A line
// thinner than a pixel that is drawn without its coverage breaks into dots (a pixel here and there
// where the line happens to pass its centre), and so does a fine pattern finer than the pixels, or
// an ordered dither between two levels of detail; a line drawn with its coverage fades instead.
// Each scene is held to a bound measured on its picture, meant to be no more than twice the
// chessboard's (whose pieces are plain turned shapes over a plain board) and a small allowance.

#include "tests/scenes/support/FixedStart.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using zq::test::ScenePicture;

// A lone dark dot: a pixel darker, as a viewer sees it, than at least seven of its eight
// neighbours by more than kDotDepth of the range.
constexpr float kDotDepth = 20.0f / 255.0f;

size_t loneDarkDots(const std::vector<float>& seen, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    std::vector<float> luma(count);
    for (size_t i = 0; i < count; ++i)
        luma[i] = 0.2126f * seen[3 * i] + 0.7152f * seen[3 * i + 1] + 0.0722f * seen[3 * i + 2];
    size_t dots = 0;
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const size_t i = size_t{y} * width + x;
            int darker = 0;
            for (const int64_t step : {-int64_t(width) - 1, -int64_t(width), -int64_t(width) + 1, int64_t{-1},
                                       int64_t{1}, int64_t(width) - 1, int64_t(width), int64_t(width) + 1})
                darker += luma[size_t(int64_t(i) + step)] - luma[i] > kDotDepth;
            dots += darker >= 7;
        }
    }
    return dots;
}

// A picture of one grey, with some pixels set to another.
struct Grey {
    uint32_t width, height;
    std::vector<float> values;
    Grey(uint32_t w, uint32_t h, float grey) : width(w), height(h), values(size_t{3} * w * h, grey) {}
    Grey& set(uint32_t x, uint32_t y, float grey) {
        std::fill_n(values.begin() + 3 * (size_t{y} * width + x), 3, grey);
        return *this;
    }
    size_t dots() const { return loneDarkDots(values, width, height); }
};

} // namespace

// A dotted line counts dot by dot, on any ground; a whole line, a line two pixels wide, a dot only
// 20/255 darker, and a pixel on the picture's border do not. A dot with one neighbour as dark as
// itself (seven of eight still brighter) counts once.
TEST(LoneDots, TheCounterFindsDotsAndNotLines) {
    const float kGround = 0.6f, kDeep = kGround - 21.0f / 255.0f, kShallow = kGround - 20.0f / 255.0f;
    Grey dotted(40, 20, kGround);
    for (uint32_t x = 2; x < 38; x += 3)
        dotted.set(x, 5 + x / 10, kDeep);
    EXPECT_EQ(dotted.dots(), 12u);

    Grey darkGround(40, 20, 0.15f);
    for (uint32_t x = 2; x < 38; x += 3)
        darkGround.set(x, 10, 0.15f - 21.0f / 255.0f);
    EXPECT_EQ(darkGround.dots(), 12u);

    Grey line(40, 20, kGround), wide(40, 20, kGround);
    for (uint32_t x = 0; x < 40; ++x) {
        line.set(x, 5 + x / 10, kDeep);
        wide.set(x, 8, kDeep).set(x, 9, kDeep);
    }
    EXPECT_EQ(line.dots(), 0u);
    EXPECT_EQ(wide.dots(), 0u);

    EXPECT_EQ(Grey(40, 20, kGround).set(10, 10, kShallow).dots(), 0u);
    EXPECT_EQ(Grey(40, 20, kGround).set(0, 10, 0.0f).set(10, 0, 0.0f).dots(), 0u);
    EXPECT_EQ(Grey(40, 20, kGround).set(10, 10, kDeep).set(11, 11, kDeep).dots(), 2u);
}

namespace {

constexpr double kMoments[] = {2.0, 20.0, 60.0};
constexpr orv::PixelSize kSize{1280, 720};
constexpr double kLongestStep = 0.25;

struct DotBound {
    const char* id;
    std::array<size_t, std::size(kMoments)> most; // at each moment
};

void PrintTo(const DotBound& row, std::ostream* out) {
    *out << row.id;
}

// The chessboard's bounds, and the allowance any scene has beyond twice them.
constexpr std::array<size_t, std::size(kMoments)> kChessboard{10, 15, 11};
constexpr size_t kAllowance = 20;

// Each a little over the count measured at 1280x720 on lavapipe (by 15% and 5 dots), for another
// compiler or driver that moves a rounding.
constexpr DotBound kScenes[] = {
    {"chessboard", kChessboard},
    {"juliajellies", {5, 7, 5}},
    {"nautilus", {22, 28, 28}},
    {"mandala", {19, 16, 15}},
    {"flower", {14, 23, 28}},
    {"ink", {5, 5, 5}},
    {"jellyfish", {33, 30, 26}},
    {"linkedrings", {7, 5, 5}},
    {"worms", {5, 5, 5}},
    {"combjellies", {5, 5, 7}},
    {"seaangels", {12, 10, 12}},
    {"mantas", {12, 15, 14}},
    {"diatoms", {8, 5, 5}},
    {"rabbithole", {37, 26, 39}},
    {"teacups", {35, 50, 42}},
    {"carouselzoom", {20, 14, 24}},
    {"seabed", {15, 15, 12}},
};

// No scene's bound is above twice the chessboard's and the allowance.
constexpr bool allWithinTheLimit() {
    for (const DotBound& row : kScenes)
        for (size_t m = 0; m < std::size(kMoments); ++m)
            if (row.most[m] > 2 * kChessboard[m] + kAllowance)
                return false;
    return true;
}
static_assert(allWithinTheLimit());

class LoneDotScenes : public zq::test::FromTheFixedStart<DotBound> {};

} // namespace

// Each scene stepped from the fixed start a quarter second at a time, as the stills are; each
// picture is kept under the build folder for people to look at.
TEST_P(LoneDotScenes, ShowFewLoneDarkDots) {
    const DotBound& row = GetParam();
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    const zq::SceneEntry* entry = zq::test::catalogueRow(row.id);
    ASSERT_NE(entry, nullptr) << row.id;
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, kSize, true, error);
    ASSERT_NE(place, nullptr) << error;
    std::filesystem::create_directories(MOLLO_SCENE_PICTURES);
    double at = 0.0;
    for (size_t m = 0; m < std::size(kMoments); ++m) {
        while (at < kMoments[m] - 1e-9) {
            const double step = std::min(kLongestStep, kMoments[m] - at);
            at += step;
            place->step(at, step);
        }
        ScenePicture final;
        ASSERT_TRUE(pictures.draw(*place, kSize, final));
        const size_t dots = loneDarkDots(zq::test::viewingValues(final), final.width, final.height);
        const std::string name = std::string(row.id) + "-" + std::to_string(int(kMoments[m])) + "s";
        std::cout << name << ": " << dots << " lone dark dots\n";
        EXPECT_TRUE(zq::test::writeViewingPng(final, std::string(MOLLO_SCENE_PICTURES) + "/dots-" + name + ".png"));
        EXPECT_LE(dots, row.most[m]) << kMoments[m] << " s";
    }
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, LoneDotScenes, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<DotBound>& info) { return std::string(info.param.id); });
