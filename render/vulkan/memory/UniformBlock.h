#pragma once
// One block of memory for a frame's uniform data, cycled between the device and the frames.

#include "render/vulkan/memory/BufferAllocation.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct UniformBlock {
    static constexpr uint64_t kBytes = 262'144;

    BufferAllocation allocation; // upload memory, mapped for its whole life, storage-buffer use only
    uint64_t used = 0;           // bytes a frame has taken; 0 whenever the block is handed out
};

} // namespace orv::vulkan::detail
