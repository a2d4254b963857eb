/*
 * Makes and frees Vulkan memory and buffers, and runs short one-off command recordings to their
 * end. A buffer is created first, because its memory requirements choose the memory type and size,
 * and is then bound to an allocation of its own. Failures come back as false or an empty optional,
 * and the making functions undo their partial work first. One-off work takes the context's pool
 * mutex and then, for the submission alone, its queue mutex.
 */
#include "render/vulkan/memory/ContextMemory.h"

#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <string>

namespace orv::vulkan::detail {

namespace {

// Purpose and step run together without a separator, so each step brings its own: "vertices" and
// ": making a buffer" give "vertices: making a buffer".
std::string joined(std::string_view purpose, std::string_view step) {
    std::string what(purpose);
    what += step;
    return what;
}

} // namespace

std::optional<uint32_t> findMemoryType(const VulkanContext& context, uint32_t typeBits, MemoryKind kind) {
    return chooseMemoryType(context.memoryProperties, typeBits, kind);
}

bool allocateMemory(VulkanContext& context, const VkMemoryRequirements& requirements, MemoryKind kind,
                    MemoryBlock& out, std::string_view purpose) {
    // Cleared before anything can fail, so a false return leaves an empty block that freeMemory
    // accepts. An allocation the block already held is not freed here.
    out = MemoryBlock{};
    const std::optional<uint32_t> type = findMemoryType(context, requirements.memoryTypeBits, kind);
    if (!type) {
        // Counted even in a muted thread: the graphics lack something, it is not a passing refusal.
        context.driverFailureCount.fetch_add(1);
        if (DriverCallWatch* watch = currentWatch)
            watch->driverFailureCount.fetch_add(1);
        reportError(context, joined(purpose, ": these graphics offer no memory of the kind it needs.  Updating the "
                                             "graphics driver is the remedy; if that does not help, this graphics "
                                             "card cannot run it."));
        return false;
    }

    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (!context.checkResult(vk.AllocateMemory(context.device, &info, nullptr, &memory),
                             joined(purpose, ": reserving memory")))
        return false;

    const VkMemoryPropertyFlags flags = context.memoryProperties.memoryTypes[*type].propertyFlags;
    out.memory = memory;
    out.size = requirements.size;
    // Taken from the type actually chosen, not from the kind asked for. Without this flag, host
    // writes need a flush and host reads an invalidate.
    out.coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;

    // Device and transient memory stays unmapped even where the type happens to be host-visible.
    const bool mapIt = (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && kind != MemoryKind::Device &&
                       kind != MemoryKind::Transient;
    // The whole allocation stays mapped until it is freed. The kind test comes before the call, so
    // for device and transient memory MapMemory is not called at all.
    if (mapIt && !context.checkResult(vk.MapMemory(context.device, memory, 0, VK_WHOLE_SIZE, 0, &out.mapped),
                                      joined(purpose, ": mapping memory"))) {
        vk.FreeMemory(context.device, memory, nullptr);
        out = MemoryBlock{};
        return false;
    }
    return true;
}

void freeMemory(VulkanContext& context, MemoryBlock& block) {
    if (block.memory != VK_NULL_HANDLE)
        vk.FreeMemory(context.device, block.memory, nullptr); // unmaps as it frees
    // Clears the handle and the mapped pointer together, which makes a second call on the same
    // block harmless.
    block = MemoryBlock{};
}

bool makeBuffer(VulkanContext& context, uint64_t size, VkBufferUsageFlags usage, MemoryKind kind,
                BufferAllocation& out, std::string_view purpose) {
    out = BufferAllocation{};
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!context.checkResult(vk.CreateBuffer(context.device, &info, nullptr, &out.buffer),
                             joined(purpose, ": making a buffer"))) {
        // Vulkan leaves the output handle undefined on failure, so it is set back to null.
        out.buffer = VK_NULL_HANDLE;
        return false;
    }

    VkMemoryRequirements requirements{};
    // The required size may exceed the size asked for, and the type bits limit which memory the
    // buffer can be bound to.
    vk.GetBufferMemoryRequirements(context.device, out.buffer, &requirements);
    bool made = allocateMemory(context, requirements, kind, out.block, purpose);
    if (made)
        made = context.checkResult(vk.BindBufferMemory(context.device, out.buffer, out.block.memory, 0),
                                   joined(purpose, ": binding a buffer's memory"));
    if (!made) {
        // Serves both failures: after a failed allocation the block is empty and only the buffer
        // goes; after a failed bind both go.
        destroyBuffer(context, out);
        return false;
    }
    return true;
}

void destroyBuffer(VulkanContext& context, BufferAllocation& allocation) {
    // The buffer goes before the memory it is bound to. Null handles are skipped, so a half-made
    // or already destroyed allocation can be passed.
    if (allocation.buffer != VK_NULL_HANDLE)
        vk.DestroyBuffer(context.device, allocation.buffer, nullptr);
    allocation.buffer = VK_NULL_HANDLE;
    freeMemory(context, allocation.block);
}

// Blocks the calling thread until the graphics finish, so on true the recorded work is complete
// and resources used only by it can be released.
bool submitOnce(VulkanContext& context, const std::function<void(VkCommandBuffer)>& record,
                std::string_view purpose) {
    if (context.lost.load()) {
        reportError(context, joined(purpose, " was refused: the graphics were lost earlier, and the device must be "
                                             "made again."));
        return false;
    }

    // Held to the end of the function, because allocating, recording and freeing all use the one
    // command pool, which Vulkan lets only one thread use at a time. One-off submissions of a
    // context therefore run one after another.
    std::lock_guard pool(context.poolMutex);

    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = context.commandPool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (!context.checkResult(vk.AllocateCommandBuffers(context.device, &allocate, &commands),
                             joined(purpose, ": a command buffer")))
        return false;

    VkFence fence = VK_NULL_HANDLE;
    // The steps sit in a lambda so that an early return from any of them still reaches the
    // clean-up of fence and command buffer below.
    bool ok = [&] {
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (!context.checkResult(vk.CreateFence(context.device, &fenceInfo, nullptr, &fence),
                                 joined(purpose, ": a fence"))) {
            fence = VK_NULL_HANDLE;
            return false;
        }

        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        if (!context.checkResult(vk.BeginCommandBuffer(commands, &begin), joined(purpose, ": beginning to record")))
            return false;
        // An empty function is allowed; an empty command buffer is then submitted and waited for.
        if (record)
            record(commands);
        if (!context.checkResult(vk.EndCommandBuffer(commands), joined(purpose, ": ending the recording")))
            return false;

        VkCommandBufferSubmitInfo bufferInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        bufferInfo.commandBuffer = commands;
        bufferInfo.deviceMask = 0;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &bufferInfo;
        {
            // Covers the submission but not the wait, so other threads can use the queue while
            // this one waits.
            std::lock_guard queue(context.queueMutex);
            if (!context.checkResult(vk.QueueSubmit2(context.queue, 1, &submit, fence),
                                     joined(purpose, ": handing it to the graphics")))
                return false;
        }
        // No timeout: the wait ends when the fence signals or Vulkan reports an error.
        return context.checkResult(vk.WaitForFences(context.device, 1, &fence, VK_TRUE, UINT64_MAX),
                                   joined(purpose, ": waiting for it"));
    }();

    if (fence != VK_NULL_HANDLE)
        vk.DestroyFence(context.device, fence, nullptr);
    // Must stay under the pool mutex, since freeing changes the pool.
    vk.FreeCommandBuffers(context.device, context.commandPool, 1, &commands);
    return ok;
}

} // namespace orv::vulkan::detail
