/*
 * Maps a memory kind to the property flags it must have and those it would like, then searches a
 * device's type table with them. Preferred flags steer only the first search, so their absence
 * never makes the choice fail.
 */
#include "render/vulkan/memory/MemoryKind.h"

namespace orv::vulkan::detail {

VkMemoryPropertyFlags requiredMemoryFlags(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::Device:
    case MemoryKind::Transient:
        return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    case MemoryKind::Upload:
        return VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Coherence is not asked for, so a readback block may be non-coherent and then needs an
    // invalidate before the processor reads it.
    case MemoryKind::Readback:
        return VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    return 0;
}

VkMemoryPropertyFlags preferredMemoryFlags(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::Readback:
        return VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    case MemoryKind::Transient:
        return VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    default:
        return 0;
    }
}

std::optional<uint32_t> chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits,
                                         MemoryKind kind) {
    const VkMemoryPropertyFlags required = requiredMemoryFlags(kind);
    const VkMemoryPropertyFlags wanted = required | preferredMemoryFlags(kind);
    // The bound keeps both the array index and the shift below 32.
    const uint32_t count = properties.memoryTypeCount < VK_MAX_MEMORY_TYPES ? properties.memoryTypeCount
                                                                            : VK_MAX_MEMORY_TYPES;
    // With type 0 host-visible and type 1 also cached, both allowed, Readback gets 1; without type
    // 1 the second search returns 0.
    for (VkMemoryPropertyFlags flags : {wanted, required}) {
        for (uint32_t i = 0; i < count; ++i) {
            if ((typeBits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & flags) == flags)
                return i;
        }
    }
    return std::nullopt;
}

} // namespace orv::vulkan::detail
