#pragma once
// The four kinds of memory every resource of the back end is made in, and the choice of a memory
// type for one of them. Each resource owns one allocation; nothing is sub-allocated.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <optional>

namespace orv::vulkan::detail {

enum class MemoryKind : uint8_t {
    Device = 0,    // device-local, never mapped
    Upload = 1,    // host-visible and coherent, mapped at allocation: writes need no flush
    Readback = 2,  // host-visible, cached where the graphics offer it, mapped at allocation
    Transient = 3, // device-local, lazily allocated where offered, never mapped
};

// The property flags a kind must have, and those it takes when a type offers them. A value above 3
// requires and prefers nothing.
VkMemoryPropertyFlags requiredMemoryFlags(MemoryKind kind);
VkMemoryPropertyFlags preferredMemoryFlags(MemoryKind kind);

// The first allowed type (bit set in typeBits) with every required and preferred flag; failing
// that, the first allowed type with the required flags; otherwise none.
std::optional<uint32_t> chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits,
                                         MemoryKind kind);

} // namespace orv::vulkan::detail
