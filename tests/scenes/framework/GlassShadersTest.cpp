// The glass chain's two shaders on lavapipe through the device's one-off pass runner and the glass
// passes: the blur spreads a bright pixel as a Gaussian of the asked radius and keeps its light,
// and the reduction keeps a flat picture flat to its edges and leaves no source pixel out.

#include "render/DepthState.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "scenes/framework/Glass.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/HalfPixels.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

// Draws small pictures with the glass shaders and checks the light that comes out. The fixture
// makes the device, one pipeline for each shader and a depth state. A test uploads a picture with
// chosen red values, then runs a glass function and the read-back together in one runPassesNow
// call, and gets the red channel as floats. Summing those floats tells whether light was lost or
// gained, and single pixels tell where it went.
float total(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0f); }

class GlassOnLavapipe : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so it must
    // not count on the device being there.
    void SetUp() override {
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_SHADER_FOLDER;
        std::string error;
        device = VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        down = device->createPipeline("zqFullscreenVertex", "zqGlassDownFragment", orv::PixelFormat::RGBA16Float,
                                      false, false, false, false, 1);
        blur = device->createPipeline("zqFullscreenVertex", "zqGlassBlurFragment", orv::PixelFormat::RGBA16Float,
                                      false, false, false, false, 1);
        depth = device->createDepthState(false, true);
        ASSERT_TRUE(down && blur && depth);
    }
    // Runs before the fixture's members are destroyed, so it counts the validation errors up to
    // this point and not those from destroying the device.
    void TearDown() override { EXPECT_EQ(capture.validationErrors(), 0u); }

    std::shared_ptr<orv::RenderTarget> target(uint32_t side) {
        orv::TextureDescription d;
        d.width = side;
        d.height = side;
        // The same format the pipelines are created for; Vulkan wants a pipeline's colour format
        // to match the target it draws into.
        d.format = orv::PixelFormat::RGBA16Float;
        return device->createRenderTarget(d);
    }

    // A picture of `side` squared pixels whose red channel is `red`, uploaded in a frame of its own.
    std::shared_ptr<orv::RenderTarget> picture(uint32_t side, const std::vector<float>& red) {
        std::shared_ptr<orv::RenderTarget> made = target(side);
        // Four halves to a pixel, all zero at first, so green, blue and alpha stay 0 and only each
        // pixel's first half is filled in. `red` must not hold more than side * side values; with
        // fewer, the remaining pixels stay black.
        std::vector<uint16_t> halves(size_t{side} * side * 4, 0);
        for (size_t i = 0; i < red.size(); ++i)
            halves[4 * i] = _cvtss_sh(red[i], 0);
        // A row is side * 8 bytes, four halves of two bytes for each pixel: 384 for a side of 48.
        EXPECT_TRUE(device->runPassesNow(
            [&](orv::FramePasses& passes) { EXPECT_TRUE(passes.upload(*made, halves.data(), side * 8, {})); }));
        return made;
    }

    // The read-back is asked for after `work` in the same run, and its pixels are looked at only
    // once runPassesNow has returned. On failure the result is empty, which the callers' size
    // checks catch before they index into it.
    std::vector<float> runAndRead(const std::function<void(orv::FramePasses&)>& work, orv::RenderTarget& read) {
        std::shared_ptr<orv::PixelsBack> back;
        EXPECT_TRUE(device->runPassesNow([&](orv::FramePasses& passes) {
            work(passes);
            back = passes.readBack(read, {});
        }));
        EXPECT_TRUE(back && back->ready);
        return back && back->ready ? zq::test::redOfHalves(*back) : std::vector<float>{};
    }

    // Declared before the device so that it is destroyed after it; the pipelines and depth state
    // below the device are let go first.
    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    std::shared_ptr<orv::Pipeline> down, blur;
    std::shared_ptr<orv::DepthState> depth;
};

TEST_F(GlassOnLavapipe, TheBlurIsAGaussianOfTheRadiusAndKeepsTheLight) {
    constexpr uint32_t side = 48;
    // These give 3, 6 and 8 taps, all under the limit of 16, where the blur would no longer follow
    // the radius.
    for (float radius : {0.9f, 1.7f, 2.5f}) {
        SCOPED_TRACE(radius);
        std::vector<float> red(side * side, 0.0f);
        // The pixel is at least 23 pixels from every edge, over nine times the largest radius, so
        // practically no light reaches the border and the sum can be held to 64.
        red[24 * side + 24] = 64.0f;
        std::shared_ptr<orv::RenderTarget> source = picture(side, red);
        // As large as the source, so neither half of the blur changes the scale. The second half
        // writes back into the source, which is why that is the target read.
        std::shared_ptr<orv::RenderTarget> spare = target(side);
        const std::vector<float> out = runAndRead(
            [&](orv::FramePasses& passes) {
                zq::blurGlass(passes, "blur", source.get(), spare.get(), blur, depth, radius);
            },
            *source);
        ASSERT_EQ(out.size(), red.size());
        auto at = [&](int x, int y) { return out[size_t(y) * side + size_t(x)]; };
        EXPECT_NEAR(total(out), 64.0f, 0.2f);
        // Falls off from the centre by the Gaussian's own ratio, the same way in every direction.
        const float fall = std::exp(-0.5f / (radius * radius));
        // The radius is the standard deviation here: one pixel out, the light is exp(-0.5 /
        // radius²) of the centre's, about 0.54 for 0.9 and 0.92 for 2.5. Dividing by the centre
        // cancels the brightness and the normalising.
        EXPECT_NEAR(at(25, 24) / at(24, 24), fall, 0.01f);
        EXPECT_NEAR(at(24, 23) / at(24, 24), fall, 0.01f);
        EXPECT_NEAR(at(25, 25), at(23, 23), 1e-3f);
        // Two pixels right against two pixels up: this compares the across half with the down
        // half.
        EXPECT_NEAR(at(26, 24), at(24, 22), 1e-3f);
    }
}

TEST_F(GlassOnLavapipe, TheReductionLeavesNoPixelOutAndAFlatPictureFlat) {
    struct Case {
        uint32_t source, destination;
    };
    // Ratios of 4, 3 and 2, for which the reduction factors are 2, 2 and 1.
    for (const Case c : {Case{64, 16}, Case{48, 16}, Case{40, 20}}) {
        SCOPED_TRACE(testing::Message() << c.source << " into " << c.destination);
        std::shared_ptr<orv::RenderTarget> into = target(c.destination);
        std::shared_ptr<orv::RenderTarget> flat = picture(c.source, std::vector<float>(c.source * c.source, 3.0f));
        const std::vector<float> even = runAndRead(
            [&](orv::FramePasses& passes) { zq::reduceGlass(passes, "down", into.get(), flat.get(), down, depth); },
            *into);
        ASSERT_EQ(even.size(), size_t{c.destination} * c.destination);
        // Goes over the border pixels too: were samples from outside counted as black, these would
        // fall below 3.
        for (float v : even)
            ASSERT_NEAR(v, 3.0f, 1e-3f);

        // Every source pixel of a destination pixel's area reaches it.
        const uint32_t ratio = c.source / c.destination;
        // One dot for each column of the block that belongs to destination pixel (5, 7), with the
        // row running the other way, so each column and each row of the block is hit once. At
        // ratio 4 the dots go from (20, 31) to (23, 28).
        for (uint32_t dx = 0; dx < ratio; ++dx) {
            std::vector<float> red(c.source * c.source, 0.0f);
            const uint32_t x = 5 * ratio + dx, y = 7 * ratio + (ratio - 1 - dx);
            red[y * c.source + x] = 64.0f;
            std::shared_ptr<orv::RenderTarget> dot = picture(c.source, red);
            const std::vector<float> out = runAndRead(
                [&](orv::FramePasses& passes) { zq::reduceGlass(passes, "down", into.get(), dot.get(), down, depth); },
                *into);
            // An even mean would give the pixel 64 / ratio², which is 4 at ratio 4. A fifth of
            // that, 0.8, is enough here, since this only asks that the dot is not missed.
            EXPECT_GT(out[7 * c.destination + 5], 64.0f / float(ratio * ratio) * 0.2f) << dx;
            // Half of an odd ratio is rounded up, 3 giving a factor of 2, so the exact total is
            // asked only of even ratios: 4 at ratio 4 and 16 at ratio 2.
            if (ratio % 2 == 0) {
                EXPECT_NEAR(total(out), 64.0f / float(ratio * ratio), 0.05f) << dx;
            }
        }
    }
}

} // namespace
