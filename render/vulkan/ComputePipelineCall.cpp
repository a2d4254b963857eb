/*
 * Unpacks the record into one driver call through the global command table, so loadVulkan must
 * have succeeded before this runs.
 */
#include "render/vulkan/ComputePipelineCall.h"

#include "render/vulkan/VulkanContext.h"
#include "render/vulkan/VulkanDispatch.h"

namespace orv::vulkan::detail {

VkResult callCreateComputePipelines(ComputePipelineCall& call) {
    call.result = vk.CreateComputePipelines(call.context->device, call.context->pipelineCache, 1, call.info, nullptr,
                                            call.pipeline);
    return call.result;
}

} // namespace orv::vulkan::detail
