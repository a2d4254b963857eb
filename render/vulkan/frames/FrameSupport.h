#pragma once
// The render device's face for frames: the context, the wireframe switch, descriptor pools and
// uniform memory that frames borrow and give back, the placeholder picture for unbound elements
// of picture arrays, and whether a depth format can be sampled with comparison. A frame holds a
// pointer to it for its whole life. Every slot may be called from any thread.

#include "render/vulkan/memory/UniformBlock.h"
#include "render/vulkan/driver/VulkanCompat.h"

namespace orv::vulkan::detail {

struct Picture;
struct VulkanContext;

class FrameSupport {
public:
    virtual ~FrameSupport() = default;
    virtual VulkanContext* context() = 0;
    virtual bool wireframe() const = 0;
    // A reset pool, from the free list when one is there; null when Vulkan refused to make one.
    virtual VkDescriptorPool takeDescriptorPool() = 0;
    // Resets the pool and keeps it for the next taker; a null pool is ignored.
    virtual void giveDescriptorPool(VkDescriptorPool pool) = 0;
    // A block with `used` 0, from the free list when one is there; false when none could be made.
    virtual bool takeUniformMemory(UniformBlock& block) = 0;
    // Null until a pipeline that needs the placeholder has made it.
    virtual Picture* placeholderPicture() = 0;
    // Whether images of the format can be sampled with depth comparison; asks Vulkan once a format.
    virtual bool canCompareSample(VkFormat format) = 0;
    virtual void giveUniformMemory(const UniformBlock& block) = 0;
};

} // namespace orv::vulkan::detail
