#pragma once
// The context's services that every resource of the back end is made with: a memory type for a
// kind, one allocation per resource (mapped at once where the processor writes or reads it), a
// buffer with its own memory, and a one-off submission that records a few commands, hands them to
// the queue and waits until they have run.
//
// `purpose` names the object ("Staging for a picture") and begins every message about it.
// Allocation, mapping and buffer making take no lock (the Vulkan calls are free-threaded) and may
// be called from any thread. A one-off submission holds the context's poolMutex for its whole run
// and its queueMutex only around the submission itself, in that order.

#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/MemoryBlock.h"
#include "render/vulkan/memory/MemoryKind.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orv::vulkan::detail {

struct VulkanContext;

// The memory type to use of those typeBits allows, or none.
std::optional<uint32_t> findMemoryType(const VulkanContext& context, uint32_t typeBits, MemoryKind kind);

// One allocation of the requirements' size in memory of the kind, mapped whole when its type is
// host-visible, unless the kind is Device or Transient. False, with the failure reported and `out`
// empty, when it could not be made.
bool allocateMemory(VulkanContext& context, const VkMemoryRequirements& requirements, MemoryKind kind,
                    MemoryBlock& out, std::string_view purpose);

// Frees the allocation (unmapping it) and empties the block; an empty block is left as it is.
void freeMemory(VulkanContext& context, MemoryBlock& block);

// A buffer of `size` bytes bound at offset 0 to memory of its own. On failure everything made on
// the way is released, `out` is empty and the failure has been reported.
bool makeBuffer(VulkanContext& context, uint64_t size, VkBufferUsageFlags usage, MemoryKind kind,
                BufferAllocation& out, std::string_view purpose);

// Destroys the buffer, frees its memory and empties the record; harmless on an empty record.
void destroyBuffer(VulkanContext& context, BufferAllocation& allocation);

// Records `record` into a command buffer of its own, submits it and waits for it without a time
// limit. True when the commands ran to the end. Refused at once, touching no lock, once the
// device was lost. Blocks the calling thread; never for drawing frames.
bool submitOnce(VulkanContext& context, const std::function<void(VkCommandBuffer)>& record,
                std::string_view purpose);

} // namespace orv::vulkan::detail
