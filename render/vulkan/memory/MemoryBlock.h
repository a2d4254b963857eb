#pragma once
// One device-memory allocation, owned by the resource that holds it. Mapped memory stays mapped
// for the allocation's whole life.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t size = 0;       // the allocation's size, the resource's required size
    void* mapped = nullptr;  // the whole allocation, when mapped
    bool coherent = true;    // the type is host-coherent (true for an empty block)
};

} // namespace orv::vulkan::detail
