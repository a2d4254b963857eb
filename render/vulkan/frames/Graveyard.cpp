/*
 * Keeps the records of buried frames in one process-wide list guarded by a mutex. Burying moves a
 * record in, counting matches its context pointer, and releasing takes one context's records out
 * and destroys their Vulkan handles, leaving other contexts' records in place.
 */
#include "render/vulkan/frames/Graveyard.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <mutex>

namespace orv::vulkan::detail {

namespace {

struct Graveyard {
    std::mutex mutex;
    std::vector<BuriedFrame> frames;
};

// Never destroyed: what lies here must outlive every static destructor too.
Graveyard& graveyard() {
    static Graveyard* yard = new Graveyard;
    return *yard;
}

} // namespace

void bury(BuriedFrame frame) {
    Graveyard& yard = graveyard();
    std::lock_guard lock(yard.mutex);
    yard.frames.push_back(std::move(frame));
}

// Compares addresses and never reads through the pointer.
size_t buriedFrames(const VulkanContext* context) {
    Graveyard& yard = graveyard();
    std::lock_guard lock(yard.mutex);
    size_t count = 0;
    for (const BuriedFrame& frame : yard.frames)
        count += frame.context == context ? 1 : 0;
    return count;
}

// Matching records move to a local list under the lock; the Vulkan calls run after it is let go,
// so other threads can bury or count meanwhile.
void releaseBuriedFrames(VulkanContext& context) {
    std::vector<BuriedFrame> released;
    {
        Graveyard& yard = graveyard();
        std::lock_guard lock(yard.mutex);
        for (auto it = yard.frames.begin(); it != yard.frames.end();) {
            if (it->context == &context) {
                released.push_back(std::move(*it));
                // erase returns the element after the removed one, so this branch must not advance
                // again.
                it = yard.frames.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (BuriedFrame& frame : released) {
        for (BufferAllocation& buffer : frame.readBuffers)
            destroyBuffer(context, buffer);
        for (UniformBlock& block : frame.uploadBlocks)
            destroyBuffer(context, block.allocation);
        for (VkDescriptorPool pool : frame.descriptorPools)
            vk.DestroyDescriptorPool(context.device, pool, nullptr);
        for (VkQueryPool pool : frame.queryPools)
            if (pool != VK_NULL_HANDLE)
                vk.DestroyQueryPool(context.device, pool, nullptr);
        if (frame.fence != VK_NULL_HANDLE)
            vk.DestroyFence(context.device, frame.fence, nullptr);
        // Destroying the pool also frees its command buffers. The record's references and
        // callbacks are dropped afterwards, uncalled, with the local list.
        if (frame.commandPool != VK_NULL_HANDLE)
            vk.DestroyCommandPool(context.device, frame.commandPool, nullptr);
    }
}

} // namespace orv::vulkan::detail
