#pragma once
// The device's Vulkan handles and queue lock as the presenter, the frame layer, the compute
// device and the structure maker take them.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <mutex>

namespace orv::vulkan {
class VulkanDevice;
}

namespace orv::vulkan::detail {

struct VulkanContext;

struct DeviceCore {
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    std::mutex* queueMutex = nullptr; // taken by every queue submission and presentation
    VulkanContext* context = nullptr;
};

// The core of a device of this back end; all zero for any other device. Any thread.
DeviceCore coreOf(orv::vulkan::VulkanDevice& device) noexcept;

} // namespace orv::vulkan::detail
