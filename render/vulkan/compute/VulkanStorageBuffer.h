#pragma once
// A buffer kernels and draws read and write: device memory of its own, filled once when it is made
// (with its first contents, or zeros), then followed by the frames as a tracked buffer so that
// every use gets its barriers. Made by the compute device on any thread; its tracking record is
// read and written only by the frame that records a use of it.

#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/VulkanBuffer.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

struct VulkanContext;

class VulkanStorageBuffer final : public VulkanBuffer, public TrackedBuffer {
public:
    // Takes the allocation over.
    VulkanStorageBuffer(VulkanContext* context, BufferAllocation allocation, uint64_t byteCount, std::string name);
    // Leaves the context's set of tracked buffers; the buffer then gives its memory back. Frames
    // hold what they use until they are done, so this runs after the graphics are.
    ~VulkanStorageBuffer() override;

    // One answer for the buffer's two faces: its binding and its barriers.
    VkBuffer vkBuffer() const override { return allocation.buffer; }
};

} // namespace orv::vulkan::detail
