#pragma once
// What the compute device shares with the frames that run its kernel passes: the device's Vulkan
// context, the compute side's own shader library, the compute limits, the free list of descriptor
// pools under a mutex of its own, and the one counter that numbers storage buffers and storage
// targets. Held by std::shared_ptr, so a frame still running a pass keeps it after the compute
// device is gone. The limits never change; the counter is atomic; any thread.

#include "render/vulkan/compute/ComputeLimits.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/shaders/ShaderLibrary.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

struct ComputeShared {
    ComputeShared(VulkanContext* owner, std::string folder) : context(owner), shaders(std::move(folder)) {}
    // Destroys the pools left on the free list.
    ~ComputeShared();

    VulkanContext* context = nullptr; // the render device's; outlives the compute side
    ShaderLibrary shaders;
    ComputeLimits limits;
    std::mutex poolMutex; // guards freePools alone
    std::vector<VkDescriptorPool> freePools;
    std::atomic<uint64_t> resourceCount{0}; // the last number given to a storage buffer or target

    // The next number for a storage buffer's or target's name; the first is 1.
    uint64_t nextNumber() { return resourceCount.fetch_add(1) + 1; }
};

} // namespace orv::vulkan::detail
