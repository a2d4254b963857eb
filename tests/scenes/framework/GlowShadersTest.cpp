// The glow on lavapipe through the device's one-off pass runner and its door: the glow's own
// pipelines, targets and passes. A single bright pixel must spread into the half and eighth
// targets symmetrically about where it lies, keeping its light through the blur.

#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "scenes/framework/Glow.h"
#include "scenes/framework/GlowPasses.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/HalfPixels.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

constexpr uint32_t kSide = 64;
constexpr float kBright = 64.0f;

float sum(const std::vector<float>& v)
{
    float total = 0.0f;
    for (float x : v)
        total += x;
    return total;
}

// Light at (x + dx, y + dy) equals light at the mirrored places, and falls off from the centre.
void expectSymmetricAbout(const std::vector<float>& red, uint32_t side, int cx, int cy, int reach, const char* what)
{
    ASSERT_EQ(red.size(), size_t{side} * side) << what;
    auto at = [&](int x, int y) { return red[size_t(y) * side + size_t(x)]; };
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float here = at(cx + dx, cy + dy);
            EXPECT_NEAR(here, at(cx - dx, cy + dy), 1e-3f * kBright) << what << " at " << dx << "," << dy;
            EXPECT_NEAR(here, at(cx + dx, cy - dy), 1e-3f * kBright) << what << " at " << dx << "," << dy;
            EXPECT_NEAR(here, at(cx + dy, cy + dx), 1e-3f * kBright) << what << " at " << dx << "," << dy;
        }
    EXPECT_GT(at(cx, cy), at(cx + 1, cy)) << what;
    EXPECT_GT(at(cx + 1, cy), 0.0f) << what << ": the light spread";
}

class GlowOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_GLOW_FIXTURES;
        std::string error;
        device = VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        ASSERT_TRUE(glow.make(*device));
        orv::TextureDescription d;
        d.width = kSide;
        d.height = kSide;
        d.format = orv::PixelFormat::RGBA16Float;
        source = device->createRenderTarget(d);
        ASSERT_TRUE(source);
    }
    void TearDown() override { EXPECT_EQ(capture.validationErrors(), 0u); }

    // A black source with one pixel of `kBright` red at (x, y), uploaded in a frame of its own.
    void light(uint32_t x, uint32_t y)
    {
        std::vector<uint16_t> halves(size_t{kSide} * kSide * 4, 0);
        halves[(size_t{y} * kSide + x) * 4] = _cvtss_sh(kBright, 0);
        ASSERT_TRUE(device->runPassesNow(
            [&](orv::FramePasses& passes) { ASSERT_TRUE(passes.upload(*source, halves.data(), kSide * 8, {})); }));
    }

    // Runs `work`, then reads back the whole of each target, in the same frame.
    std::vector<std::vector<float>> runAndRead(const std::function<void(orv::FramePasses&)>& work,
                                               std::vector<orv::RenderTarget*> targets)
    {
        std::vector<std::shared_ptr<orv::PixelsBack>> backs;
        EXPECT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) {
            work(passes);
            for (orv::RenderTarget* t : targets)
                backs.push_back(passes.readBack(*t, {}));
        }));
        std::vector<std::vector<float>> out;
        for (const auto& back : backs) {
            EXPECT_TRUE(back && back->ready);
            out.push_back(back && back->ready ? zq::test::redOfHalves(*back) : std::vector<float>{});
        }
        return out;
    }

    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    zq::Glow glow;
    std::shared_ptr<orv::RenderTarget> source;
};

TEST_F(GlowOnLavapipe, ABrightPixelSpreadsSymmetricallyAndKeepsItsLight)
{
    // At (32, 32) the pixel lands whole on (16, 16) of the half, (8, 8) of the quarter and (4, 4)
    // of the eighth.
    light(32, 32);
    ASSERT_TRUE(glow.resize(*device, kSide, kSide));

    // The three halvings alone first: each takes the mean of four pixels.
    const auto steps = zq::glowSteps(10.0f, 16.0f, 0.0f);
    auto halvings = [&](orv::FramePasses& passes) {
        orv::RenderTarget* pictures[] = {source.get(), glow.half.get(), glow.quarter.get(), glow.eighth.get()};
        for (int i = 0; i < 3; ++i)
            zq::encodeGlowPass(passes, steps[i].label, glow.halve, pictures[i], pictures[i + 1], 0.0f, 0.0f, 0.0f,
                               0.0f);
    };
    const auto halved = runAndRead(halvings, {glow.half.get(), glow.eighth.get()});
    ASSERT_EQ(halved[0].size(), 32u * 32u);
    ASSERT_EQ(halved[1].size(), 8u * 8u);
    EXPECT_NEAR(halved[0][16 * 32 + 16], kBright / 4, 1e-3f);
    EXPECT_NEAR(sum(halved[0]), kBright / 4, 1e-3f);
    EXPECT_NEAR(halved[1][4 * 8 + 4], kBright / 64, 1e-4f);
    EXPECT_NEAR(sum(halved[1]), kBright / 64, 1e-4f);

    // The whole glow: near radius 10 is 5 at half size, wide radius 16 is 2 at an eighth.
    const auto glows = runAndRead(
        [&](orv::FramePasses& passes) { EXPECT_TRUE(glow.encode(*device, passes, *source, 10.0f, 16.0f, 0.0f)); },
        {glow.half.get(), glow.eighth.get()});
    expectSymmetricAbout(glows[0], 32, 16, 16, 5, "near glow");
    expectSymmetricAbout(glows[1], 8, 4, 4, 2, "wide glow");
    // The blur moves light about without adding or losing it (within the halves' rounding).
    EXPECT_NEAR(sum(glows[0]), sum(halved[0]), 0.03f * sum(halved[0]));
    EXPECT_NEAR(sum(glows[1]), sum(halved[1]), 0.03f * sum(halved[1]));
    EXPECT_TRUE(capture.engineTexts(2).empty());
}

// The share of a pixel's light that reaches `x` from `x` + `from` along one axis of a picture
// `side` wide, blurred at `radius` (three standard deviations): taps outside the picture are left
// out and the rest weighed up again.
float edgeShare(float radius, int side, int x, int from)
{
    const float sigma = radius / 3.0f;
    const int reach = static_cast<int>(std::ceil(radius));
    auto weight = [&](int i) { return std::exp(-0.5f * (float(i) / sigma) * (float(i) / sigma)); };
    float weights = 0.0f;
    for (int i = -reach; i <= reach; ++i)
        if (x + i >= 0 && x + i < side)
            weights += weight(i);
    return std::abs(from) <= reach ? weight(from) / weights : 0.0f;
}

TEST_F(GlowOnLavapipe, AtTheEdgesOnlyTapsInsideThePictureCount)
{
    // A pixel in the first or the last corner: it lands whole on that corner of the half and the
    // eighth, and the blurs there weigh only the taps inside (read twice or counted from outside,
    // the corner would come out far brighter or darker).
    struct Case {
        uint32_t x, y;
        int halfCorner, eighthCorner;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{63, 63, 31, 7}}) {
        SCOPED_TRACE(c.x);
        light(c.x, c.y);
        ASSERT_TRUE(glow.resize(*device, kSide, kSide));
        const auto glows = runAndRead(
            [&](orv::FramePasses& passes) { EXPECT_TRUE(glow.encode(*device, passes, *source, 10.0f, 16.0f, 0.0f)); },
            {glow.half.get(), glow.eighth.get()});
        ASSERT_EQ(glows[0].size(), 32u * 32u);
        ASSERT_EQ(glows[1].size(), 8u * 8u);
        // Near radius 10 is 5 at half size, wide radius 16 is 2 at an eighth.
        for (int dy = 0; dy <= 6; ++dy)
            for (int dx = 0; dx <= 6; ++dx) {
                const int x = c.halfCorner == 0 ? dx : c.halfCorner - dx;
                const int y = c.halfCorner == 0 ? dy : c.halfCorner - dy;
                const float expected = kBright / 4 * edgeShare(5.0f, 32, x, c.halfCorner - x) *
                                       edgeShare(5.0f, 32, y, c.halfCorner - y);
                EXPECT_NEAR(glows[0][size_t(y) * 32 + size_t(x)], expected, 2e-3f * expected + 1e-4f)
                    << "near glow at " << x << "," << y;
            }
        const float corner = kBright / 64 * edgeShare(2.0f, 8, c.eighthCorner, 0) * edgeShare(2.0f, 8, c.eighthCorner, 0);
        EXPECT_NEAR(glows[1][size_t(c.eighthCorner) * 8 + size_t(c.eighthCorner)], corner, 2e-3f * corner)
            << "wide glow";
    }
    EXPECT_TRUE(capture.engineTexts(2).empty());
}

TEST_F(GlowOnLavapipe, TheFirstHalvingLeavesOutLightBelowItsExtra)
{
    light(10, 20);
    runAndRead(
        [&](orv::FramePasses& passes) { EXPECT_TRUE(glow.encode(*device, passes, *source, 0.0f, 0.0f, 6.0f)); },
        {});
    // With radius 0 the blurs copy, so the half holds the first halving as it was.
    const auto half = runAndRead([](orv::FramePasses&) {}, {glow.half.get()});
    ASSERT_EQ(half[0].size(), 32u * 32u);
    EXPECT_NEAR(half[0][10 * 32 + 5], kBright / 4 - 6.0f, 1e-3f);
    EXPECT_NEAR(sum(half[0]), kBright / 4 - 6.0f, 1e-3f);
    EXPECT_TRUE(capture.engineTexts(2).empty());
}

} // namespace
