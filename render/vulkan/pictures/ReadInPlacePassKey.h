#pragma once
// Everything that shapes a render pass reading a colour target in place: the key under which the
// context keeps such passes.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <vector>

namespace orv::vulkan::detail {

struct ReadInPlacePassKey {
    std::vector<int32_t> colorFormats; // VkFormat, one per colour target
    std::vector<int32_t> colorLoads;   // 0 load, 1 clear, 2 don't care; a missing entry loads
    std::vector<int32_t> colorStores;  // 0 store, 1 don't care; a missing entry stores
    std::vector<bool> colorResolves;   // the target has a resolve target
    uint32_t inPlaceMask = 0;          // bit i: colour target i is read in place
    uint32_t samples = 1;
    uint32_t depthFormat = 0; // 0 when the pass has no depth or stencil target
    bool hasDepth = false;
    bool hasStencil = false;
    int32_t depthLoad = 2;
    int32_t depthStore = 1;
    int32_t stencilLoad = 2;
    int32_t stencilStore = 1;

    // Three-way: negative, 0 or positive. Lists element by element as signed integers, a list that
    // begins a longer one first; then the scalars in field order.
    int compare(const ReadInPlacePassKey& other) const;

    bool operator<(const ReadInPlacePassKey& other) const { return compare(other) < 0; }
};

} // namespace orv::vulkan::detail
