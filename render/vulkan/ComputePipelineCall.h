#pragma once
// The compute-pipeline driver call as the crash guard runs it: its arguments and its result side
// by side, so that the guarded function needs nothing but a pointer to this record.

#include "render/vulkan/VulkanCompat.h"

namespace orv::vulkan::detail {

struct VulkanContext;

struct ComputePipelineCall {
    VulkanContext* context = nullptr;
    const VkComputePipelineCreateInfo* info = nullptr;
    VkPipeline* pipeline = nullptr;           // where the made pipeline goes
    VkResult result = VK_ERROR_UNKNOWN;       // what the driver answered
};

// vkCreateComputePipelines on the context's device with its pipeline cache and the one
// create-info; the answer is stored in `call.result` and returned. Any thread.
VkResult callCreateComputePipelines(ComputePipelineCall& call);

} // namespace orv::vulkan::detail
