#pragma once
// A buffer kernels and draws read and write: device memory of its own, filled once when it is made
// (with its first contents, or zeros), then followed by the frames as a tracked buffer so that
// every use gets its barriers. Made by the compute device on any thread; its tracking record is
// read and written only by the frame that records a use of it.

#include "render/Buffer.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/BufferAllocation.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

struct VulkanContext;

class VulkanStorageBuffer final : public orv::Buffer, public BufferAccess, public TrackedBuffer {
public:
    // Takes the allocation over.
    VulkanStorageBuffer(VulkanContext* context, BufferAllocation allocation, uint64_t byteCount, std::string name);
    // Leaves the context's set of tracked buffers, then gives the buffer and its memory back.
    // Frames hold what they use until they are done, so this runs after the graphics are.
    ~VulkanStorageBuffer() override;
    VulkanStorageBuffer(const VulkanStorageBuffer&) = delete;
    VulkanStorageBuffer& operator=(const VulkanStorageBuffer&) = delete;

    uint64_t length() const override { return byteCount; }
    VkBuffer vkBuffer() const override { return allocation.buffer; }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return byteCount; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    TrackedBuffer* topLevel() const override { return nullptr; }

    VulkanContext* context;
    BufferAllocation allocation;
    uint64_t byteCount;
};

} // namespace orv::vulkan::detail
