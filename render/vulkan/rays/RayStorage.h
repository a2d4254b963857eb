#pragma once
// The storage of a ray-traced scene as the frame graph sees it: the tracked view of a structure's
// or a scratch's buffer, and the vertex buffers of deformed meshes, which kernels write. Made and
// used on the thread that drives the scene; destroyed on any thread (each leaves the context's
// set of GPU-written buffers under its mutex).

#include "render/Buffer.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/rays/VulkanRayScene.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

struct VulkanContext;

// The frame graph's view of a buffer that belongs to a structure or scratch record; the buffer
// itself is the record's and outlives this view.
class TrackedStorage final : public TrackedBuffer {
public:
    // With `structure`, draws read it as an acceleration structure; else as a storage buffer.
    TrackedStorage(VulkanContext* context, VkBuffer buffer, std::string name, bool structure);
    ~TrackedStorage() override;
    TrackedStorage(const TrackedStorage&) = delete;
    TrackedStorage& operator=(const TrackedStorage&) = delete;

    VkBuffer vkBuffer() const override { return buffer_; }
    bool structure() const { return structure_; }

private:
    VulkanContext* context_;
    VkBuffer buffer_;
    bool structure_;
};

// One slot's vertex buffer (or last shape) of a deformed mesh: device memory a kernel writes.
class DeformBuffer final : public orv::Buffer, public BufferAccess, public TrackedBuffer {
public:
    // Takes the buffer over; the destructor gives it back.
    DeformBuffer(VulkanContext* context, VulkanRayScene::AddressedBuffer buffer, uint64_t length, std::string name);
    ~DeformBuffer() override;
    DeformBuffer(const DeformBuffer&) = delete;
    DeformBuffer& operator=(const DeformBuffer&) = delete;

    uint64_t length() const override { return length_; }
    VkBuffer vkBuffer() const override { return buffer_.allocation.buffer; }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return length_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    TrackedBuffer* topLevel() const override { return nullptr; }

    const VulkanRayScene::AddressedBuffer& addressed() const { return buffer_; }

private:
    VulkanContext* context_;
    VulkanRayScene::AddressedBuffer buffer_;
    uint64_t length_;
};

} // namespace orv::vulkan::detail
