/*
 * Rotates writes through a ring of mapped copies, with a semaphore counting the free ones and
 * `taken_` counting those out. An update waits, advances the ring and copies; a finished frame
 * undoes one take.
 */
#include "render/vulkan/memory/VulkanDynamicBuffer.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <cstring>
#include <string>

namespace orv::vulkan::detail {

VulkanDynamicBuffer::VulkanDynamicBuffer(VulkanContext* context, std::array<BufferAllocation, kSlots> slots,
                                         uint64_t bytesEach)
    : context(context), slots(slots), bytesEach(bytesEach) {}

VulkanDynamicBuffer::~VulkanDynamicBuffer() {
    for (BufferAllocation& slot : slots)
        destroyBuffer(*context, slot);
}

bool VulkanDynamicBuffer::update(const void* bytes, uint64_t size) {
    if (size == 0 || !bytes)
        return false;
    if (size > bytesEach) {
        reportError(*context, std::to_string(size) + " bytes were offered to a per-frame buffer that holds " +
                                  std::to_string(bytesEach) +
                                  ", so the update was refused and whatever it feeds keeps its previous contents "
                                  "this frame.  This is a fault in the program: the buffer was made too small for "
                                  "what the effect grew to need.");
        return false;
    }
    // The wait must precede the copy, or the processor could overwrite a slot still being read.
    // The semaphore counts slots without naming them, so the ring relies on their being given back
    // in the order taken.
    freeSlots.acquire();
    taken_.fetch_add(1);
    // Starting from 0, successive updates write slots 1, 2, 0.
    current = (current + 1) % kSlots;
    std::memcpy(slots[current].block.mapped, bytes, size);
    return true;
}

void VulkanDynamicBuffer::releaseSlot() {
    uint32_t held = taken_.load();
    do {
        // A failed exchange reloads `held`, so zero is checked again on each try.
        if (held == 0)
            return; // nothing was taken: giving it back would raise the count above three
    } while (!taken_.compare_exchange_weak(held, held - 1));
    freeSlots.release();
}

} // namespace orv::vulkan::detail
