// The jellyfish on lavapipe with validation on, drawn through the place with a compute device
// attached: the scene is there (far from the clear colour, finite), it moves, and the same start
// gives the same picture. The pictures are kept under the build folder for people to look at.

#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"
#include "windows/MolloPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

// A fatal assertion in SetUp skips the test body but still runs TearDown, so TearDown must cope
// with a device that was never made.
class JellyfishOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces a value already in the environment. This must come before a
        // place is made, as the repeat check below compares two separate starts.
        setenv("ZQ_SAME_START", "1", 1);
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_SHADER_FOLDER;
        std::string error;
        device = VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        compute = makeComputeDevice(*device, MOLLO_SHADER_FOLDER, error);
        ASSERT_TRUE(compute) << error;
        device->attachCompute(compute.get());
        // The search doesn't stop at a match, so the last row with this id wins. Rows without info
        // are passed over before the id is read.
        for (const zq::SceneEntry* r : zq::allScenes())
            if (r->info && std::string_view(r->info->id) == "jellyfish")
                row = r;
        ASSERT_NE(row, nullptr);
    }
    void TearDown() override {
        // The device was handed a bare pointer, and compute is destroyed before device, so the
        // pointer is taken back while both still live.
        if (device)
            device->attachCompute(nullptr);
        EXPECT_EQ(capture.validationErrors(), 0u);
    }

    // ASSERT can't be used in a function that returns a value, so a failure is only recorded here
    // and null comes back. Callers must check it.
    std::unique_ptr<zq::win::MolloPlace> place(orv::PixelSize size) {
        std::string error;
        std::unique_ptr<zq::win::MolloPlace> made = zq::win::MolloPlace::make(*row, *device, nullptr, size, error);
        EXPECT_NE(made, nullptr) << error;
        return made;
    }

    // One frame of the place: the scene's picture, before the dither.
    zq::test::ScenePicture draw(zq::win::MolloPlace& place, orv::PixelSize size) {
        // The read-back is recorded into the frame before it is submitted, and its bytes are used
        // only after the wait.
        std::unique_ptr<Frame> frame = device->createFrame();
        std::string error;
        EXPECT_TRUE(place.add(*frame, size, error)) << error;
        std::shared_ptr<ReadBack> back = frame->readBack(*place.scenePicture);
        EXPECT_TRUE(frame->submit());
        EXPECT_TRUE(frame->wait());
        EXPECT_TRUE(back->ready);
        return zq::test::pictureOfHalves(back->width, back->height, back->bytes);
    }

    // Members are destroyed in reverse order: compute first, then the device it was made from, and
    // last the capture given to the device's options.
    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<ComputeDevice> compute;
    const zq::SceneEntry* row = nullptr;
};

// Alpha counts in the mean too. Both pictures must have the same size, and two empty ones give 0 /
// 0, a NaN that fails either comparison below.
double meanDifference(const zq::test::ScenePicture& a, const zq::test::ScenePicture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        sum += std::abs(a.rgba[i] - b.rgba[i]);
    return sum / double(a.rgba.size());
}

TEST_F(JellyfishOnLavapipe, TheSceneDrawsMovesAndRepeats) {
    constexpr orv::PixelSize size{1280, 720};
    const std::filesystem::path pictures = MOLLO_JELLYFISH_PICTURES;
    std::filesystem::create_directories(pictures);
    std::unique_ptr<zq::win::MolloPlace> a = place(size);
    ASSERT_NE(a, nullptr);
    a->step(0.0, 1.0 / 60.0);
    const zq::test::ScenePicture first = draw(*a, size);
    // With the step above this makes thirty, and the second arguments add up to 1/60 + 29/30,
    // about 0.98.
    for (int i = 0; i < 29; ++i)
        a->step(0.0, 1.0 / 30.0);
    const zq::test::ScenePicture thirtieth = draw(*a, size);
    EXPECT_TRUE(zq::test::writeViewingPng(first, (pictures / "jellyfish-1.png").string()));
    EXPECT_TRUE(zq::test::writeViewingPng(thirtieth, (pictures / "jellyfish-30.png").string()));

    size_t off = 0, notFinite = 0;
    for (size_t i = 0; i < thirtieth.rgba.size(); i += 4) {
        const float* p = &thirtieth.rgba[i];
        // Counted apart from the colour test, since a NaN compares false there and would pass as
        // background.
        notFinite += !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        off += std::abs(p[0] - zq::win::kSceneClearColour[0]) > 0.004f ||
               std::abs(p[1] - zq::win::kSceneClearColour[1]) > 0.004f ||
               std::abs(p[2] - zq::win::kSceneClearColour[2]) > 0.004f;
    }
    EXPECT_EQ(notFinite, 0u);
    // Dividing by 4 turns floats into pixels and by 20 asks for a twentieth of them: more than
    // 46,080 of 921,600.
    EXPECT_GT(off, thirtieth.rgba.size() / 4 / 20);
    EXPECT_GT(meanDifference(first, thirtieth), 1e-4);

    // A second place from the same start draws the same first picture.
    std::unique_ptr<zq::win::MolloPlace> b = place(size);
    ASSERT_NE(b, nullptr);
    b->step(0.0, 1.0 / 60.0);
    const zq::test::ScenePicture again = draw(*b, size);
    EXPECT_LT(meanDifference(first, again), 1e-6);
}

} // namespace
