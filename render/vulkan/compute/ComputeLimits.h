#pragma once
// What the graphics can do in kernels, read once when the compute device is made and never
// changed: the group and grid limits, shared memory, the SIMD-group width and operations, and why
// kernels may not use SIMD-group operations here (empty when they may). Plain data; any thread.

#include <cstdint>
#include <string>

namespace orv::vulkan {

struct ComputeLimits {
    uint32_t maxGroupSize[3] = {0, 0, 0};
    uint32_t maxThreadsPerGroup = 0;
    uint32_t maxGroups[3] = {0, 0, 0};
    uint32_t sharedMemoryBytes = 0;
    uint32_t simdWidth = 0;
    bool simdGroupsInKernels = false;
    uint32_t simdOperations = 0; // VkSubgroupFeatureFlagBits
    std::string plainTwinReason;
};

// Why kernels may not use SIMD-group operations on graphics of that width, with or without SIMD
// groups in the compute stage; empty when they may. Our kernels' sums are written for 32 threads.
std::string checkSimdGroups(uint32_t simdWidth, bool simdGroupsInKernels);

} // namespace orv::vulkan
