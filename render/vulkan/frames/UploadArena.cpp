#include "render/vulkan/frames/UploadArena.h"

namespace orv::vulkan::detail {

UploadArena::Placed UploadArena::place(uint64_t size, uint64_t alignment,
                                       const std::function<bool(UniformBlock&)>& take, uint64_t& offset) {
    // A run longer than a block would be copied past the end of its buffer.
    if (size > UniformBlock::kBytes)
        return Placed::TooLarge;
    if (!blocks.empty()) {
        const uint64_t start = (blocks.back().used + alignment - 1) & ~(alignment - 1);
        if (start <= UniformBlock::kBytes && size <= UniformBlock::kBytes - start) {
            blocks.back().used = start + size;
            offset = start;
            return Placed::Yes;
        }
    }
    UniformBlock fresh;
    if (!take || !take(fresh))
        return Placed::NoBlock;
    fresh.used = size;
    blocks.push_back(fresh);
    offset = 0;
    return Placed::Yes;
}

} // namespace orv::vulkan::detail
