#pragma once
// What a kernel pass's live scope has bound and what its pass declared: one entry per buffer slot
// and per texture slot of a kernel, and the three sets made from the pass's description. The scope
// fills them call by call; the dispatch checks read them. Plain data, on the recording thread.

#include "render/vulkan/compute/KernelRules.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>

namespace orv {
class Buffer;
}

namespace orv::vulkan::detail {

class TrackedBuffer;
struct Picture;

// One buffer slot. An empty entry has every field zero or empty.
struct BufferBinding {
    std::shared_ptr<orv::Buffer> buffer; // empty for a setBytes block
    VkBuffer vkBuffer = VK_NULL_HANDLE;  // null: nothing bound
    uint64_t offset = 0;                 // of the bound range in vkBuffer
    uint64_t size = 0;                   // bytes of the bound range
    bool isBytes = false;                // a setBytes block in the frame's upload memory
    VkAccelerationStructureKHR builtTopLevel = VK_NULL_HANDLE; // a traced scene built this frame
    TrackedBuffer* topLevel = nullptr;   // non-null: the entry stands for a traced scene
};

// One texture slot.
struct PictureBinding {
    Picture* picture = nullptr;
    bool writable = false;
    int32_t level = -1; // -1: bound whole
};

using BufferTable = std::array<BufferBinding, kKernelBuffers>;
using PictureTable = std::array<PictureBinding, kKernelTextures>;

// What the pass said its kernels write and read.
struct PassSets {
    std::set<const orv::Buffer*> buffersWritten;
    std::set<Picture*> targetsWritten;
    std::set<Picture*> targetsRead;
};

} // namespace orv::vulkan::detail
