// The pipeline cache, seeded from the pipelines kept by an earlier run when they fit this card and
// driver. A cache the driver refuses is never a refusal of the device: pipelines are then made
// without reuse between runs.

#include "render/vulkan/context/ContextSteps.h"
#include "render/vulkan/context/PipelineCacheFile.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <cstring>

namespace orv::vulkan::detail {

void makePipelineCache(VulkanContext& context, const DeviceOptions& options) {
    PipelineCacheIdentity& identity = context.pipelineCacheIdentity;
    identity.vendorID = context.properties.vendorID;
    identity.deviceID = context.properties.deviceID;
    identity.driverVersion = context.properties.driverVersion;
    std::memcpy(identity.cacheUUID, context.properties.pipelineCacheUUID, sizeof identity.cacheUUID);

    const KeptCacheCheck kept = readKeptPipelines(options.keptPipelines, identity);
    context.keptPipelines.notice = kept.notice;
    if (kept.usable) {
        VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        info.initialDataSize = kept.payload.size();
        info.pInitialData = kept.payload.data();
        if (vk.CreatePipelineCache(context.device, &info, nullptr, &context.pipelineCache) == VK_SUCCESS) {
            context.keptPipelines.used = true;
            context.keptPipelines.keptValue = kept.keptValue;
            context.keptPipelines.bytes = kept.payload.size();
        } else {
            context.pipelineCache = VK_NULL_HANDLE;
            context.keptPipelines.notice = "the pipelines kept from an earlier run are set aside: the graphics driver "
                                           "would not take them; they are made again, and kept again";
        }
    }
    if (!context.pipelineCache) {
        VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        if (vk.CreatePipelineCache(context.device, &info, nullptr, &context.pipelineCache) != VK_SUCCESS) {
            context.pipelineCache = VK_NULL_HANDLE;
        }
    }
}

} // namespace orv::vulkan::detail
