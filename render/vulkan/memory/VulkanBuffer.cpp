/*
 * Ties a buffer and its memory to one object's life; the context must outlive it, since the
 * destructor releases through it.
 */
#include "render/vulkan/memory/VulkanBuffer.h"

#include "render/vulkan/memory/ContextMemory.h"

namespace orv::vulkan::detail {

VulkanBuffer::VulkanBuffer(VulkanContext* context, BufferAllocation allocation, uint64_t byteCount)
    : context(context), allocation(allocation), byteCount(byteCount) {}

VulkanBuffer::~VulkanBuffer() {
    destroyBuffer(*context, allocation);
}

} // namespace orv::vulkan::detail
