/*
 * Works out a level's size in pixels first, then in blocks, so that partly filled edge blocks
 * count whole.
 */
#include "render/vulkan/frames/ReadBackShape.h"

#include "render/vulkan/pictures/FormatTraits.h"

namespace orv::vulkan::detail {

uint32_t levelSide(uint32_t side, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined in C++.
    if (level >= 32)
        return 1;
    const uint32_t shifted = side >> level;
    return shifted == 0 ? 1 : shifted;
}

ReadBackShape readBackShape(orv::PixelFormat format, uint32_t width, uint32_t height, uint32_t level) {
    const FormatTraits traits = formatTraits(format);
    ReadBackShape shape;
    shape.width = levelSide(width, level);
    shape.height = levelSide(height, level);
    shape.bytesPerBlock = format == orv::PixelFormat::Depth32FloatStencil8 ? 4 : traits.bytesPerBlock;
    const uint32_t blockWidth = traits.blockWidth == 0 ? 1 : traits.blockWidth;
    // Rounds up: 10 pixels in blocks 4 wide give (10 + 3) / 4 = 3 blocks.
    const uint64_t blocksPerRow = (uint64_t{shape.width} + blockWidth - 1) / blockWidth;
    shape.rowBytes = blocksPerRow * shape.bytesPerBlock;
    shape.rows = traits.compressed ? (shape.height + 3) / 4 : shape.height;
    return shape;
}

} // namespace orv::vulkan::detail
