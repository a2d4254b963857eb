// The command pool and the fixed samplers: the end of createContext.

#include "render/vulkan/context/ContextSteps.h"
#include "render/vulkan/context/SamplerTable.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

namespace orv::vulkan::detail {

// Makes the command pool and one sampler per kind, using the device, queue family and capabilities
// already in the context. A step that fails nulls its handle, fills the error text and returns
// false.
bool makeCommandPool(VulkanContext& context, std::string& error) {
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets command buffers be reset singly, not only with the whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Command buffers from this pool can be submitted only to queues of this family, so it must
    // match the device's queue.
    info.queueFamilyIndex = context.queueFamily;
    if (vk.CreateCommandPool(context.device, &info, nullptr, &context.commandPool) != VK_SUCCESS) {
        context.commandPool = VK_NULL_HANDLE;
        error = "The graphics would not make a command pool, so nothing can be uploaded.  Updating the graphics "
                "driver is the remedy.";
        return false;
    }
    return true;
}

bool makeSamplers(VulkanContext& context, std::string& error) {
    for (uint32_t kind = 0; kind < kSamplerKindCount; ++kind) {
        const VkSamplerCreateInfo info =
            samplerInfo(static_cast<SamplerKind>(kind), context.capabilities.samplerAnisotropy);
        VkSampler& sampler = context.samplers[kind];
        if (vk.CreateSampler(context.device, &info, nullptr, &sampler) != VK_SUCCESS) {
            // Samplers made earlier stay in the context: if kind 2 fails, 0 and 1 remain.
            sampler = VK_NULL_HANDLE;
            error = "The graphics would not make the samplers every picture is read through.  Updating the graphics "
                    "driver is the remedy.";
            return false;
        }
        context.nameObject(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<uint64_t>(sampler),
                           "sampler " + std::to_string(kind));
    }
    return true;
}

} // namespace orv::vulkan::detail
