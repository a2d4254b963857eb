#pragma once
// What a picture or a render target is: its size, format and how it is used. Passed by const
// reference to the picture makers and copied into each picture.

#include "render/PixelFormat.h"

#include <cstdint>

namespace orv {

// A level count of 0 asks for every level down to 1 by 1.
inline constexpr uint32_t kWholeChain = 0;

struct TextureDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = PixelFormat::RGBA16Float;
    bool read = false;         // shaders sample it (a target that is also read)
    bool kernelWrites = false; // kernels write it as a storage image
    bool tileOnly = false;     // lives only in the graphics' tiles: never stored, never read back
    uint32_t samples = 1;      // 1, 2, 4 or 8
    uint32_t layers = 1;
    uint32_t mipLevels = 1;    // kWholeChain asks for the whole chain
    uint32_t depth = 1;        // above 1 the picture is a volume
};

} // namespace orv
