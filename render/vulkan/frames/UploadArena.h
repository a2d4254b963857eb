#pragma once
// Where a frame's uniform and per-draw bytes go: a few 262,144-byte upload blocks taken from the
// device's free list, filled one after the other, each byte run placed at the next aligned offset
// of the current block. Only the last block is filled; a block left with room is not looked at
// again. The blocks go back to the device when the frame completes.
//
// The placing is plain bookkeeping (the frame copies the bytes); used on the frame's recording
// thread only.

#include "render/vulkan/memory/UniformBlock.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orv::vulkan::detail {

class UploadArena {
public:
    enum class Placed : uint8_t {
        Yes = 0,
        NoBlock = 1,  // the device could not give a block
        TooLarge = 2, // more bytes than one block holds
    };

    // The alignment of every run: the graphics' storage-buffer offset alignment, at least 16.
    static uint64_t alignmentFor(uint64_t storageAlignment) { return storageAlignment > 16 ? storageAlignment : 16; }

    // Finds room for `size` bytes at `alignment` (a power of two): behind the current block's used
    // bytes when they fit, else at the start of a new block from `take`. On Yes the current block's
    // used bytes cover the run and `offset` is where it starts; otherwise nothing changes.
    Placed place(uint64_t size, uint64_t alignment, const std::function<bool(UniformBlock&)>& take,
                 uint64_t& offset);

    UniformBlock& current() { return blocks.back(); }

    std::vector<UniformBlock> blocks; // the last one is current
};

} // namespace orv::vulkan::detail
