#pragma once
// Where a stuck frame's objects go: the command pool, fence, query pools, read-back buffers,
// upload blocks, descriptor pools, held references and callbacks of a frame whose work never
// finished. The hung graphics may still touch any of them, so nothing here is destroyed for the
// rest of the process; the program restarts itself soon after. Any thread.

#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/UniformBlock.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/Frame.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

struct Callbacks {
    std::vector<std::function<void()>> done;
    std::vector<std::function<void(double)>> timed;
    std::vector<std::function<void(const std::vector<PieceTime>&)>> piecesTimed;
};

struct BuriedFrame {
    VulkanContext* context = nullptr;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    std::array<VkQueryPool, 2> queryPools{};
    std::vector<VkDescriptorPool> descriptorPools;
    std::vector<UniformBlock> uploadBlocks;
    std::vector<BufferAllocation> readBuffers;
    std::vector<std::shared_ptr<void>> keptAlive;
    std::shared_ptr<Callbacks> callbacks;
};

// Keeps the frame's objects for the rest of the process.
void bury(BuriedFrame frame);

// How many frames of the context lie buried.
size_t buriedFrames(const VulkanContext* context);

// Destroys what lies buried for the context. Only for a context whose graphics are known to be
// idle again (its queue waited for to the end), such as a test that unblocked its own queue.
void releaseBuriedFrames(VulkanContext& context);

} // namespace orv::vulkan::detail
