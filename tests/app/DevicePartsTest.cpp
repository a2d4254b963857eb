// The parts the program attaches to the device at start-up, on lavapipe with validation on: both
// the structure maker and the compute device answer through the device while attached, and the
// device refuses in its own words once they are taken off.

#include "render/Buffer.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "app/DeviceParts.h"

#include <gtest/gtest.h>

namespace zq::win {
namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

class Attached : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadVulkanForTests());
        std::string why;
        device = VulkanDevice::create(lavapipeOptions(capture), why);
        ASSERT_TRUE(device) << why;
        attachDeviceParts(*device, parts, "/nonexistent");
        ASSERT_TRUE(parts.structures && parts.compute);
    }

    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    DeviceParts parts;
};

TEST_F(Attached, BothPartsFromStartUpToShutdown) {
    EXPECT_EQ(device->structureMaker(), parts.structures.get());
    EXPECT_EQ(device->computeDevice(), parts.compute.get());
    EXPECT_EQ(attachmentsLine(parts), "graphics: kernels made, ray structures made\n");
    EXPECT_TRUE(device->createStorageBuffer(nullptr, 64));
    // The software graphics trace no rays: the maker, not the device, says so.
    EXPECT_FALSE(device->createTracedScene(4));
    ASSERT_EQ(capture.engineTexts(2).size(), 1u);
    EXPECT_EQ(capture.engineTexts(2)[0].rfind("A ray-traced scene for an effect was not made: ", 0), 0u);

    detachDeviceParts(*device, parts);
    EXPECT_FALSE(parts.structures || parts.compute);
    EXPECT_EQ(device->structureMaker(), nullptr);
    EXPECT_EQ(device->computeDevice(), nullptr);
    capture.clear();
    EXPECT_FALSE(device->createTracedScene(4));
    EXPECT_EQ(capture.engineTexts(2),
              std::vector<std::string>{"A ray-traced scene was asked for, and this device makes none (no structure "
                                       "maker attached: VulkanDevice::attachStructures); the effect that asked goes "
                                       "without it."});
    device.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

TEST_F(Attached, TheStartUpLineSaysWhatWasMadeAndWhyNot) {
    EXPECT_EQ(parts.reason, "");

    // A compute device that did not come: the line keeps its reason.
    device->attachCompute(nullptr);
    parts.compute.reset();
    parts.reason = "the kernels' folder cannot be read";
    EXPECT_EQ(attachmentsLine(parts),
              "graphics: kernels NOT made, ray structures made: the kernels' folder cannot be read\n");
    detachDeviceParts(*device, parts);
    EXPECT_EQ(attachmentsLine(parts), "graphics: kernels NOT made, ray structures NOT made\n");
    device.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

} // namespace
} // namespace zq::win
