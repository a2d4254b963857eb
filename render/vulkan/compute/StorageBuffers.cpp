// Storage buffers: made in device memory and filled once by a one-off submission, waited for, so
// that a buffer's first use in a frame needs no barrier.

#include "render/vulkan/compute/VulkanComputeDevice.h"
#include "render/vulkan/compute/VulkanStorageBuffer.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/memory/ContextMemory.h"

#include <cstring>

namespace orv::vulkan::detail {

namespace {

// Usage is fixed when a Vulkan buffer is made, so one set covers each role: the transfer
// destination bit is what the first copy or fill needs, and the index and indirect bits let draws
// take what a kernel wrote without a second buffer.
constexpr VkBufferUsageFlags kStorageUsage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                             VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                             VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;

} // namespace

VulkanStorageBuffer::VulkanStorageBuffer(VulkanContext* owner, BufferAllocation made, uint64_t bytes,
                                         std::string label)
    : VulkanBuffer(owner, made, bytes) {
    name = std::move(label);
    // Draws read it as indices, indirect arguments and shader storage; where the card tessellates,
    // its control and evaluation stages read patches and factors that kernels wrote too.
    drawReads.stages = VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT |
                       VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    // Tessellation stage bits are valid in a barrier only where the device has that feature
    // enabled, so they are added by capability and not listed above.
    if (owner->capabilities.tessellation)
        drawReads.stages |= VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT |
                            VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT;
    // Each access here belongs to a stage set above: indirect reads to the indirect stage, index
    // reads to index input, storage reads to the shader stages. A new kind of read needs both
    // halves.
    drawReads.access = VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_2_INDEX_READ_BIT |
                       VK_ACCESS_2_SHADER_STORAGE_READ_BIT;
}

VulkanStorageBuffer::~VulkanStorageBuffer() {
    {
        // The inner block ends the lock before the base class destructor runs, so the mutex is not
        // held during that teardown.
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.erase(this);
    }
}

std::shared_ptr<orv::Buffer> VulkanComputeDevice::createStorageBuffer(const void* bytes, uint64_t size) {
    VulkanContext& context = *shared_->context;
    // An empty size or a lost device gives null without a report; the other refusal made here, for
    // size, does report.
    if (size == 0 || context.lost.load())
        return nullptr;
    const uint64_t range = context.properties.limits.maxStorageBufferRange;
    if (size > range) {
        reportError(context, "A storage buffer of " + std::to_string(size) +
                                 " bytes was asked for, and these graphics read at most " + std::to_string(range) +
                                 " bytes of one buffer, so it was refused.  This is a fault in the program: it must "
                                 "be split.");
        return nullptr;
    }

    // The name starts in lower case because it is used in the middle of phrases: buffer 7 of 4096
    // bytes becomes "A storage buffer 7, 4096 bytes" and "Filling a storage buffer 7, 4096 bytes".
    const std::string name =
        "storage buffer " + std::to_string(shared_->nextNumber()) + ", " + std::to_string(size) + " bytes";
    // Until the VulkanStorageBuffer at the end takes it over, this allocation has no owner, so
    // each early return after it is made must destroy it by hand.
    BufferAllocation buffer;
    if (!makeBuffer(context, size, kStorageUsage, MemoryKind::Device, buffer, "A " + name))
        return nullptr;
    BufferAllocation staging;
    if (bytes) {
        if (!makeBuffer(context, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Upload, staging,
                        "Staging for a " + name)) {
            destroyBuffer(context, buffer);
            return nullptr;
        }
        // The caller's bytes are read only here, so they may be freed once the call returns; they
        // must hold the full size.
        std::memcpy(staging.block.mapped, bytes, size);
    }

    const bool filled = submitOnce(
        context,
        [&](VkCommandBuffer commands) {
            if (bytes) {
                VkBufferCopy region{0, 0, size};
                vk.CmdCopyBuffer(commands, staging.buffer, buffer.buffer, 1, &region);
            } else {
                vk.CmdFillBuffer(commands, buffer.buffer, 0, VK_WHOLE_SIZE, 0);
            }
            VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
            // The copy runs in the copy stage and the zero fill in the clear stage, both as
            // transfer writes, so one barrier serves both branches.
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_CLEAR_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            // The first use may be in a kernel, a draw or a copy, so the barrier makes the
            // contents visible to every use at once.
            barrier.dstStageMask = everyUseStages(context.capabilities);
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = buffer.buffer;
            barrier.offset = 0;
            barrier.size = VK_WHOLE_SIZE;
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.bufferMemoryBarrierCount = 1;
            dependency.pBufferMemoryBarriers = &barrier;
            vk.CmdPipelineBarrier2(commands, &dependency);
        },
        "Filling a " + name);
    // The submission has been waited for, so the staging memory is released on success and failure
    // alike, before the result is looked at.
    destroyBuffer(context, staging);
    if (!filled) {
        destroyBuffer(context, buffer);
        return nullptr;
    }
    context.nameObject(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(buffer.buffer), name);
    return std::make_shared<VulkanStorageBuffer>(&context, buffer, size, name);
}

} // namespace orv::vulkan::detail
