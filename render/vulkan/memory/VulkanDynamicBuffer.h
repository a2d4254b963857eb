#pragma once
// A per-frame buffer: three copies ("slots") in upload memory, mapped for their whole life. Each
// update takes a free slot, makes it current and writes it; the frame that read it gives it back
// when it has finished, so the processor fills frame N+2 while the graphics read N and N+1.

#include "render/DynamicBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/BufferAllocation.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore>

namespace orv::vulkan::detail {

struct VulkanContext;

class VulkanDynamicBuffer : public orv::DynamicBuffer, public BufferAccess {
public:
    static constexpr uint32_t kSlots = 3;

    // Takes the three mapped slots over; the destructor gives them back, slot 0 first.
    VulkanDynamicBuffer(VulkanContext* context, std::array<BufferAllocation, kSlots> slots, uint64_t bytesEach);
    ~VulkanDynamicBuffer() override;
    VulkanDynamicBuffer(const VulkanDynamicBuffer&) = delete;
    VulkanDynamicBuffer& operator=(const VulkanDynamicBuffer&) = delete;

    // The updating thread (one at a time). Blocks while all three slots are taken.
    bool update(const void* bytes, uint64_t size) override;
    // Any thread (a frame's completion). A release without a take to match is ignored.
    void releaseSlot() override;
    uint64_t capacity() const override { return bytesEach; }
    uint64_t length() const override { return bytesEach; }

    VkBuffer vkBuffer() const override { return slots[current].buffer; }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return bytesEach; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    TrackedBuffer* topLevel() const override { return nullptr; }

    VulkanContext* context;
    std::array<BufferAllocation, kSlots> slots;
    uint64_t bytesEach;
    uint64_t current = 0; // the slot written last and bound now; the updating thread's
    std::counting_semaphore<kSlots> freeSlots{kSlots};

private:
    // Slots taken by updates and not yet given back; keeps a stray release from freeing a fourth.
    std::atomic<uint32_t> taken_{0};
};

} // namespace orv::vulkan::detail
