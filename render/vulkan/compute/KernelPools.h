#pragma once
// The descriptor pools kernel passes take their sets from: made when the compute device's free list
// is empty, taken by one pass of one frame at a time, and handed back reset when that frame's work
// is done, last in first out. The list lives in ComputeShared under its own mutex, held only to
// push or pop one pool; taking and handing back may run on different threads.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <vector>

namespace orv::vulkan::detail {

struct ComputeShared;

inline constexpr uint32_t kKernelPoolSets = 256;

// The sizes a new pool is made with; the structures' size only where ray queries are in use.
std::vector<VkDescriptorPoolSize> kernelPoolSizes(bool rayQuery);

// The last pool of the free list, or a new one; null after a reported failure to make one.
VkDescriptorPool takeKernelPool(ComputeShared& shared);

// Resets the pool and puts it at the back of the free list; nothing for a null pool. Once the
// frame that used it is done.
void giveKernelPoolBack(ComputeShared& shared, VkDescriptorPool pool);

} // namespace orv::vulkan::detail
