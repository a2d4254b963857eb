/*
 * Lends descriptor pools out of a shared free list and creates one only when the list is empty. A
 * pool is reset before it rejoins the list, so whoever takes it next can allocate from it at once.
 */
#include "render/vulkan/compute/KernelPools.h"

#include "render/vulkan/compute/ComputeShared.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

namespace orv::vulkan::detail {

// These are totals for the whole pool, not for one set: 2048 storage buffers over 256 sets are 8 a
// set on average.
std::vector<VkDescriptorPoolSize> kernelPoolSizes(bool rayQuery) {
    std::vector<VkDescriptorPoolSize> sizes = {
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2048},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1024},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1024},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 1024},
    };
    if (rayQuery)
        sizes.push_back({VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 256});
    return sizes;
}

VkDescriptorPool takeKernelPool(ComputeShared& shared) {
    {
        // The lock ends with this block, so creating a pool never holds up other threads. Two
        // threads that both find the list empty each make their own.
        std::lock_guard lock(shared.poolMutex);
        if (!shared.freePools.empty()) {
            const VkDescriptorPool pool = shared.freePools.back();
            shared.freePools.pop_back();
            return pool;
        }
    }
    VulkanContext& context = *shared.context;
    const std::vector<VkDescriptorPoolSize> sizes = kernelPoolSizes(context.capabilities.rayQuery);
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.maxSets = kKernelPoolSets;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (!context.checkResult(vk.CreateDescriptorPool(context.device, &info, nullptr, &pool),
                             "Making a descriptor pool for kernels"))
        return VK_NULL_HANDLE;
    return pool;
}

void giveKernelPoolBack(ComputeShared& shared, VkDescriptorPool pool) {
    if (pool == VK_NULL_HANDLE)
        return;
    // Reset before the push, because once it is listed another thread may take it. This frees
    // every set allocated from the pool, so none may still be in use by the graphics.
    vk.ResetDescriptorPool(shared.context->device, pool, 0);
    std::lock_guard lock(shared.poolMutex);
    shared.freePools.push_back(pool);
}

} // namespace orv::vulkan::detail
