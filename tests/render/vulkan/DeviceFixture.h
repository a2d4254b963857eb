#pragma once
// A render device on the software graphics with validation on. Every message is kept; a
// validation finding of error severity fails the test. The dispatch table is put back as it was
// after each test, so a test may swap entries to watch or fail single Vulkan calls.

#include "render/vulkan/DeviceCore.h"
#include "render/vulkan/DeviceOptions.h"
#include "render/vulkan/VulkanContext.h"
#include "render/vulkan/VulkanDevice.h"
#include "render/vulkan/VulkanDeviceImpl.h"
#include "render/vulkan/VulkanDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mollo::test {

class DeviceFixture : public ::testing::Test {
public:
    // The table as loaded, for swapped entries that call through.
    static inline orv::vulkan::detail::VulkanDispatch real;

protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(orv::vulkan::detail::loadVulkan(why)) << why;
        saved_ = orv::vulkan::detail::vk;
        real = saved_;
        orv::vulkan::DeviceOptions options;
        options.allowCpuGraphics = true;
        options.validation = true;
        options.report = [this](const orv::vulkan::DeviceMessage& m) {
            std::lock_guard lock(messagesMutex_);
            messages_.push_back(m);
        };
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
        for (const auto& m : messages())
            EXPECT_FALSE(m.source == 0 && m.severity == 2) << "validation: " << m.id << ": " << m.text;
    }

    std::vector<orv::vulkan::DeviceMessage> messages() {
        std::lock_guard lock(messagesMutex_);
        return messages_;
    }

    // The engine's own refusals (severity 2, source 2), in order.
    std::vector<std::string> refusals() {
        std::vector<std::string> texts;
        for (const auto& m : messages())
            if (m.source == 2 && m.severity == 2)
                texts.push_back(m.text);
        return texts;
    }

    void clearMessages() {
        std::lock_guard lock(messagesMutex_);
        messages_.clear();
    }

    std::unique_ptr<orv::vulkan::VulkanDevice> device;
    orv::vulkan::detail::VulkanDeviceImpl* impl = nullptr;
    orv::vulkan::detail::VulkanContext* context = nullptr;

private:
    orv::vulkan::detail::VulkanDispatch saved_;
    std::mutex messagesMutex_;
    std::vector<orv::vulkan::DeviceMessage> messages_;
};

} // namespace mollo::test
