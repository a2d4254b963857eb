#pragma once
// A render device on the software graphics with validation on; a validation error fails the
// running test. The dispatch table is put back as it was after each test, so a test may swap
// entries to watch or fail single Vulkan calls.

#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/device/VulkanDeviceImpl.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mollo::test {

class DeviceFixture : public ::testing::Test {
public:
    // The table as loaded, for swapped entries that call through.
    static inline orv::vulkan::detail::VulkanDispatch real;

protected:
    void SetUp() override {
        ASSERT_TRUE(orv::vulkan::test::loadVulkanForTests());
        saved_ = orv::vulkan::detail::vk;
        real = saved_;
        orv::vulkan::DeviceOptions options = orv::vulkan::test::lavapipeOptions(capture);
        options.shaderFolder = shaders.path();
        options.synchronisationChecks = synchronisationChecks;
        std::string error;
        device = orv::vulkan::VulkanDevice::create(options, error);
        ASSERT_TRUE(device) << error;
        impl = static_cast<orv::vulkan::detail::VulkanDeviceImpl*>(device.get());
        context = orv::vulkan::detail::coreOf(*device).context;
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override {
        orv::vulkan::detail::vk = saved_;
        device.reset();
        EXPECT_EQ(capture.validationErrors(), 0u);
    }

    // The engine's own refusals, in order.
    std::vector<std::string> refusals() const { return capture.engineTexts(2); }
    void clearMessages() { capture.clear(); }

    bool synchronisationChecks = false; // set before SetUp for the layer's hazard checks too
    TempFolder shaders; // the device's shader folder, empty unless a test writes into it
    orv::vulkan::test::MessageCapture capture;
    std::unique_ptr<orv::vulkan::VulkanDevice> device;
    orv::vulkan::detail::VulkanDeviceImpl* impl = nullptr;
    orv::vulkan::detail::VulkanContext* context = nullptr;

private:
    orv::vulkan::detail::VulkanDispatch saved_;
};

} // namespace mollo::test
