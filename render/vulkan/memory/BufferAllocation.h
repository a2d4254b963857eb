#pragma once
// A Vulkan buffer bound to an allocation of its own.

#include "render/vulkan/memory/MemoryBlock.h"

#include "render/vulkan/driver/VulkanCompat.h"

namespace orv::vulkan::detail {

struct BufferAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    MemoryBlock block;
};

} // namespace orv::vulkan::detail
