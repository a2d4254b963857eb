#pragma once
// The barrier side of a storage buffer that kernels or draws may write: its buffer, its last use,
// its name for labels and barrier texts, and how draws read it. Storage-buffer classes take it as
// a further base and are reached from `orv::Buffer` by a type test; the context's set of live
// tracked buffers (under its own mutex) names the ones whose later uses the frames declare.

#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/Barriers.h"

#include <string>

namespace orv::vulkan::detail {

class TrackedBuffer {
public:
    virtual ~TrackedBuffer() = default;
    // The buffer its barriers name; a class that is also a BufferAccess overrides both at once.
    virtual VkBuffer vkBuffer() const = 0;

    LastUse tracking; // written by the barrier rules on the recording thread
    std::string name;
    // The stages and access with which draws read it (a structure's storage is read by its own).
    struct StageAccess {
        uint64_t stages = kDrawReadStages;
        uint64_t access = kDrawReadAccess;
    } drawReads;
};

} // namespace orv::vulkan::detail
