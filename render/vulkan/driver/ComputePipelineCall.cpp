/*
 * Makes one compute pipeline from a record passed as an untyped pointer, so that a guard which
 * knows only `int32_t (*)(void*)` can run the driver call. The answer goes into the record as well
 * as the return value, because callGuarded reports only whether the call came back.
 */
#include "render/vulkan/driver/ComputePipelineCall.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

namespace orv::vulkan::detail {

// The record and what its `context`, `info` and `pipeline` point to must stay alive until this
// returns, since nothing is copied out of them first.
int32_t callCreateComputePipelines(void* argument) {
    auto* call = static_cast<ComputePipelineCall*>(argument);
    // One create-info in, one handle out, with no custom allocator. If the driver faults inside
    // this call the assignment never happens, so `result` keeps the value it had before, which is
    // VK_ERROR_UNKNOWN in a fresh record.
    call->result = vk.CreateComputePipelines(call->context->device, call->context->pipelineCache, 1, call->info,
                                             nullptr, call->pipeline);
    return static_cast<int32_t>(call->result);
}

} // namespace orv::vulkan::detail
