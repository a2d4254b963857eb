#pragma once
// The size of one level of a picture as a read-back copies it: the level's width and height, the
// bytes of a tightly packed row of blocks and the number of block rows. Plain numbers, any thread.

#include "render/PixelFormat.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct ReadBackShape {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t bytesPerBlock = 0;
    uint64_t rowBytes = 0; // blocks per row times bytes per block
    uint32_t rows = 1;     // block rows: a quarter of the height (rounded up) for ASTC
    uint64_t bytes() const { return rowBytes * rows; }
};

// A side shifted right by the level, at least 1 (1 for a level of 32 or more).
uint32_t levelSide(uint32_t side, uint32_t level);

// The shape of `level` of a picture of `width` by `height` in `format`. Only the depth of a
// depth-and-stencil picture is copied, 4 bytes a pixel.
ReadBackShape readBackShape(orv::PixelFormat format, uint32_t width, uint32_t height, uint32_t level);

} // namespace orv::vulkan::detail
