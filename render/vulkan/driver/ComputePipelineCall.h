#pragma once
// The compute-pipeline driver call as the crash guard runs it: its arguments and its result side
// by side, so that the guarded function needs nothing but a pointer to this record.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct VulkanContext;

struct ComputePipelineCall {
    VulkanContext* context = nullptr;
    const VkComputePipelineCreateInfo* info = nullptr;
    VkPipeline* pipeline = nullptr;           // where the made pipeline goes
    VkResult result = VK_ERROR_UNKNOWN;       // what the driver answered
};

// vkCreateComputePipelines on the context's device with its pipeline cache and the one
// create-info of the ComputePipelineCall that `argument` points to, in the form callGuarded runs;
// the answer is stored in the record's `result` and returned as its number. Any thread.
int32_t callCreateComputePipelines(void* argument);

} // namespace orv::vulkan::detail
