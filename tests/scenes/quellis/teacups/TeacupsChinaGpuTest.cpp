// The teacups' china without dotted lines: the pixels a viewer sees as lone dark dots on bright,
// pale surfaces, counted on the teacups drawn through the program's place on lavapipe, against the
// chessboard's count at the same size and moment. A dotted line along a rim, a pixel darker than
// nearly all round it here and there, crawls as the ride turns; the chessboard, whose pieces stand
// on a plain tube, shows next to none. First the counter itself on small pictures made here.

#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zq::test::ScenePicture;

// A lone dark dot: a pixel darker, as a viewer sees it, than at least seven of its eight
// neighbours by more than kDotDepth of the range, on china: at least six of the neighbours bright
// and pale (no channel below kChinaLeast, the channels within kChinaSpread of the largest).
constexpr float kDotDepth = 10.0f / 255.0f;
constexpr float kChinaLeast = 140.0f / 255.0f;
constexpr float kChinaSpread = 0.35f;

// The lone dark dots on the china of a picture given as a viewer sees it (three values a pixel).
size_t loneDarkDots(const std::vector<float>& seen, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    std::vector<float> luma(count);
    std::vector<uint8_t> china(count);
    for (size_t i = 0; i < count; ++i) {
        const float r = seen[3 * i], g = seen[3 * i + 1], b = seen[3 * i + 2];
        luma[i] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const float most = std::max({r, g, b}), least = std::min({r, g, b});
        china[i] = least > kChinaLeast && most - least <= kChinaSpread * most;
    }
    size_t dots = 0;
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const size_t i = size_t{y} * width + x;
            int darker = 0, pale = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const size_t j = size_t(int64_t(i) + int64_t(dy) * width + dx);
                    darker += luma[j] - luma[i] > kDotDepth;
                    pale += china[j];
                }
            }
            dots += darker >= 7 && pale >= 6;
        }
    }
    return dots;
}

// A picture of one colour, as a viewer sees it.
struct Seen {
    uint32_t width, height;
    std::vector<float> values;
    Seen(uint32_t w, uint32_t h, std::array<float, 3> colour) : width(w), height(h), values(size_t{3} * w * h) {
        for (size_t i = 0; i < size_t{w} * h; ++i)
            for (int c = 0; c < 3; ++c)
                values[3 * i + c] = colour[c];
    }
    void set(uint32_t x, uint32_t y, std::array<float, 3> colour) {
        for (int c = 0; c < 3; ++c)
            values[3 * (size_t{y} * width + x) + c] = colour[c];
    }
    size_t dots() const { return loneDarkDots(values, width, height); }
};

constexpr std::array<float, 3> kSaucer{229 / 255.0f, 222 / 255.0f, 199 / 255.0f};
constexpr std::array<float, 3> kDot{198 / 255.0f, 190 / 255.0f, 193 / 255.0f};

} // namespace

// The dotted line the teacups showed counts dot by dot; a whole line, a patch of the pattern, a dot
// barely darker, and dark dots on dark or coloured ground do not.
TEST(TeacupsChina, TheCounterFindsLoneDarkDotsOnTheChinaAlone) {
    Seen dotted(40, 20, kSaucer);
    for (uint32_t x = 2; x < 38; x += 3)
        dotted.set(x, 5 + x / 10, kDot);
    EXPECT_EQ(dotted.dots(), 12u);

    Seen line(40, 20, kSaucer);
    for (uint32_t x = 0; x < 40; ++x)
        line.set(x, 5 + x / 10, kDot);
    EXPECT_EQ(line.dots(), 0u);

    Seen blot(40, 20, kSaucer);
    for (uint32_t y = 8; y < 10; ++y)
        for (uint32_t x = 8; x < 10; ++x)
            blot.set(x, y, kDot);
    EXPECT_EQ(blot.dots(), 0u);

    Seen faint(40, 20, kSaucer);
    faint.set(10, 10, {kSaucer[0] - 8 / 255.0f, kSaucer[1] - 8 / 255.0f, kSaucer[2] - 8 / 255.0f});
    EXPECT_EQ(faint.dots(), 0u);

    for (const std::array<float, 3> ground : {std::array<float, 3>{0.45f, 0.42f, 0.4f},
                                              std::array<float, 3>{0.95f, 0.55f, 0.65f}}) {
        Seen other(40, 20, ground);
        other.set(10, 10, {ground[0] * 0.7f, ground[1] * 0.7f, ground[2] * 0.7f});
        EXPECT_EQ(other.dots(), 0u);
    }
}

namespace {

// The moments from the fixed start: at two seconds the eye looks down on a whole ride with a ride
// nested in every cup; at twenty it passes close over a ride whose saucers' rims run round the
// picture, near and far, with the rides nested in its cups below.
constexpr double kMoments[] = {2.0, 20.0};
constexpr orv::PixelSize kSizes[] = {{1280, 720}, {2560, 1440}};

class ChinaScenes : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ZQ_START_SEED");
        setenv("ZQ_SAME_START", "1", 1);
    }
    void TearDown() override { unsetenv("ZQ_SAME_START"); }
};

// The lone dark dots of the scene's final picture at each moment, stepped there as the stills are,
// at most a quarter second at a time; each picture is kept for people to look at.
bool dotsOf(zq::test::PlacePictures& pictures, const char* id, orv::PixelSize size,
            std::array<size_t, std::size(kMoments)>& dots) {
    const zq::SceneEntry* row = zq::test::catalogueRow(id);
    if (!row) {
        ADD_FAILURE() << id;
        return false;
    }
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*row, size, true, error);
    if (!place) {
        ADD_FAILURE() << error;
        return false;
    }
    double at = 0.0;
    for (size_t m = 0; m < std::size(kMoments); ++m) {
        while (at < kMoments[m] - 1e-9) {
            const double step = std::min(0.25, kMoments[m] - at);
            at += step;
            place->step(at, step);
        }
        ScenePicture final;
        if (!pictures.draw(*place, size, final))
            return false;
        dots[m] = loneDarkDots(zq::test::viewingValues(final), final.width, final.height);
        const std::string name = std::string(id) + "-" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + "-" + std::to_string(int(kMoments[m])) + "s";
        std::cout << name << ": " << dots[m] << " lone dark dots\n";
        std::filesystem::create_directories(MOLLO_TEACUPS_PICTURES);
        EXPECT_TRUE(zq::test::writeViewingPng(final, std::string(MOLLO_TEACUPS_PICTURES) + "/china-" + name + ".png"));
    }
    return true;
}

} // namespace

// The teacups may show twice the chessboard's dots and fifty more, and beyond that one in a
// thousand pixels: the rides nested two deep are a few pixels across, their cups' walls and
// handles thinner than a pixel, and such detail (and the dither between two levels of detail)
// leaves lone pixels of its own. Rims and outlines that break into dotted lines leave far more:
// close to two in a thousand pixels at 720 lines, over one at 1440.
TEST_F(ChinaScenes, TheTeacupsShowFewLoneDarkDotsBesideTheChessboard) {
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    for (const orv::PixelSize size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::array<size_t, std::size(kMoments)> teacups{}, chessboard{};
        ASSERT_TRUE(dotsOf(pictures, "teacups", size, teacups));
        ASSERT_TRUE(dotsOf(pictures, "chessboard", size, chessboard));
        const size_t detail = size_t{size.width} * size.height / 1000;
        for (size_t m = 0; m < std::size(kMoments); ++m)
            EXPECT_LE(teacups[m], 2 * chessboard[m] + 50 + detail) << kMoments[m] << " s";
    }
    EXPECT_EQ(pictures.validationErrors(), 0u);
}
