// The place on lavapipe with validation on: each full-screen scene drawn through the place's two
// passes into a frame of the device (pictures kept under the build folder for people to look at),
// and the dither pass over a smooth ramp, read back and rounded as the screen rounds it.

#include "render/EncodeScope.h"
#include "render/RenderDevice.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zq::win {
namespace {

class PlaceOnLavapipe : public ::testing::Test {
protected:
    void make(const char* shaders) {
        pictures = std::make_unique<zq::test::PlacePictures>(shaders);
        ASSERT_TRUE(pictures->ok());
    }
    void TearDown() override {
        if (pictures) {
            EXPECT_EQ(pictures->validationErrors(), 0u);
        }
    }

    std::unique_ptr<MolloPlace> placeOf(const zq::SceneEntry& row, orv::PixelSize size) {
        std::string error;
        std::unique_ptr<MolloPlace> place = pictures->place(row, size, false, error);
        EXPECT_NE(place, nullptr) << error;
        return place;
    }
    void draw(MolloPlace& place, orv::PixelSize size, zq::test::ScenePicture& final, zq::test::ScenePicture* scene) {
        ASSERT_TRUE(pictures->draw(place, size, final, scene));
    }

    std::unique_ptr<zq::test::PlacePictures> pictures;
};

TEST_F(PlaceOnLavapipe, EachFullScreenSceneDrawsThroughThePlace) {
    make(MOLLO_SHADER_FOLDER);
    const std::filesystem::path folder = MOLLO_PLACE_PICTURES;
    std::filesystem::create_directories(folder);
    for (const char* id : {"juliajellies", "nautilus", "mandala", "flower", "ink"}) {
        SCOPED_TRACE(id);
        const zq::SceneEntry* row = zq::test::catalogueRow(id);
        ASSERT_NE(row, nullptr);
        std::unique_ptr<MolloPlace> place = placeOf(*row, {320, 180});
        ASSERT_NE(place, nullptr);
        place->step(0.0, 1.0 / 60.0);
        place->step(1.0, 0.25);
        zq::test::ScenePicture final, scene;
        draw(*place, {320, 180}, final, &scene);
        ASSERT_EQ(final.width, 320u);
        ASSERT_EQ(final.rgba.size(), scene.rgba.size());
        EXPECT_TRUE(zq::test::writeViewingPng(final, (folder / (std::string(id) + ".png")).string()));

        // The scene, not the clear colour: most pixels differ from it, and the picture is finite.
        size_t cleared = 0, notFinite = 0;
        double largestChange = 0;
        for (size_t i = 0; i < final.rgba.size(); i += 4) {
            const float* p = &final.rgba[i];
            notFinite += !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
            cleared += std::abs(p[0] - kSceneClearColour[0]) < 0.002f && std::abs(p[1] - kSceneClearColour[1]) < 0.002f &&
                       std::abs(p[2] - kSceneClearColour[2]) < 0.002f;
            for (int c = 0; c < 3; ++c)
                largestChange = std::max(largestChange, double(std::abs(final.rgba[i + c] - scene.rgba[i + c])));
        }
        EXPECT_EQ(notFinite, 0u);
        EXPECT_LT(cleared, final.rgba.size() / 4 / 10);
        // The dither moves a pixel by at most about one 8-bit step of the screen.
        EXPECT_LT(largestChange, 0.02);

        // A new size makes the pictures again and draws at it; a GPU time arrives.
        draw(*place, {200, 100}, final, nullptr);
        EXPECT_EQ(final.width, 200u);
        EXPECT_EQ(final.height, 100u);
        EXPECT_GT(place->gpuReadings->lastSeconds, 0.0);
        EXPECT_LT(place->gpuReadings->lastSeconds, 60.0) << "seconds, not another unit";
    }
}

// A scene that draws the ramp of PlaceRamp.frag over the whole scene pass.
class RampScene final : public zq::Scene {
public:
    static constexpr zq::SceneParameter kTable[1] = {{"unused", 0, 1, 0, 0, -1}};
    RampScene() : Scene(kTable) {}
    bool make(const orv::EffectSetup& setup) override {
        pipeline = setup.device->createPipeline("zqScreenDitherVertex", "zqPlaceRampFragment",
                                                orv::PixelFormat::RGBA16Float, false, false, false, false, 1);
        return pipeline != nullptr;
    }
    void advance(double) override {}
    void drawFinal(const orv::FinalDraw& draw) override {
        draw.scope->setPipeline(pipeline);
        draw.scope->setDepthState(draw.noDepth);
        draw.scope->drawTriangles(3, 0);
    }
    std::shared_ptr<orv::Pipeline> pipeline;
};

std::unique_ptr<zq::Scene> makeRamp() {
    return std::make_unique<RampScene>();
}

float encode(float linear) {
    linear = std::clamp(linear, 0.0f, 1.0f);
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// The dither's hash of a pixel's place, as the shader has it.
uint32_t pcgHash(uint32_t n) {
    const uint32_t state = n * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// The dither written out in full, two powers a channel: the pixel encoded, moved, and decoded.
double ditheredExactly(double linear, uint32_t x, uint32_t y) {
    if (!(linear > 0.0 && linear < 1.0))
        return linear;
    const uint32_t first = pcgHash(x | (y << 16u));
    const uint32_t second = pcgHash(first ^ 0x9E3779B9u);
    const double noise = (double(first & 0xFFFFFFu) + double(second & 0xFFFFFFu)) / 16777216.0 - 1.0;
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    const double moved = std::clamp(encoded + noise / 255.0, 0.0, 1.0);
    return moved <= 0.04045 ? moved / 12.92 : std::pow((moved + 0.055) / 1.055, 2.4);
}

TEST_F(PlaceOnLavapipe, TheDitherLeavesASmoothRampWithoutBands) {
    make(MOLLO_PLACE_SHADERS);
    static const zq::SceneInfo info{"ramp", "a grey ramp", 1, 0, {}};
    const zq::SceneEntry row{&info, makeRamp, {}};
    constexpr uint32_t width = 1920, height = 128;
    std::unique_ptr<MolloPlace> place = placeOf(row, {width, height});
    ASSERT_NE(place, nullptr);
    zq::test::ScenePicture final, scene;
    draw(*place, {width, height}, final, &scene);
    ASSERT_EQ(final.width, width);

    // Rounded to 8 bits in the sRGB encoding, as the screen stores it.
    std::vector<double> dithered(width), plain(width);
    double worstPixel = 0;
    for (uint32_t x = 0; x < width; ++x) {
        const double wanted = 255.0 * x / (width - 1);
        for (uint32_t y = 0; y < height; ++y) {
            const size_t at = (size_t(y) * width + x) * 4;
            const double screen = std::round(255.0 * encode(final.rgba[at]));
            dithered[x] += screen / height;
            plain[x] += std::round(255.0 * encode(scene.rgba[at])) / height;
            worstPixel = std::max(worstPixel, std::abs(screen - wanted));
        }
    }
    double worstAverage = 0, worstPlain = 0, largestJump = 0;
    for (uint32_t x = 0; x < width; ++x) {
        const double wanted = 255.0 * x / (width - 1);
        worstAverage = std::max(worstAverage, std::abs(dithered[x] - wanted));
        worstPlain = std::max(worstPlain, std::abs(plain[x] - wanted));
        if (x > 0)
            largestJump = std::max(largestJump, std::abs(dithered[x] - dithered[x - 1]));
    }
    // The shader's one-power form is the dither written out in full, within the half-float
    // picture's rounding (one unit in its last place), over every value of the ramp.
    double worstRelative = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            const double exact = ditheredExactly(scene.rgba[at], x, y);
            worstRelative = std::max(worstRelative, std::abs(final.rgba[at] - exact) / (exact + 1e-4));
        }
    EXPECT_LT(worstRelative, 1.0 / 1024);
    // Neighbouring columns differ by at most one step, and the columns follow the ramp far closer
    // than the undithered picture, whose columns stand still in bands half a step off at worst.
    EXPECT_LE(largestJump, 1.0);
    EXPECT_GT(worstPlain, 0.45);
    EXPECT_LT(worstAverage, 0.3);
    // No visible noise: no pixel lies two steps from the ramp (one step of noise, half a step of
    // rounding and the half-float picture's own error).
    EXPECT_LT(worstPixel, 1.6);
    std::printf("dither: columns at most %.3f steps off the ramp (%.3f undithered), neighbours %.3f apart, pixels at "
                "most %.3f off\n", worstAverage, worstPlain, largestJump, worstPixel);
}

} // namespace
} // namespace zq::win
