#pragma once
// A buffer filled once when it is made, in device-local memory, never mapped afterwards.

#include "render/Buffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/BufferAllocation.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct VulkanContext;

class VulkanBuffer : public orv::Buffer, public BufferAccess {
public:
    // Takes the allocation over; the destructor gives it back.
    VulkanBuffer(VulkanContext* context, BufferAllocation allocation, uint64_t byteCount);
    ~VulkanBuffer() override;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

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
