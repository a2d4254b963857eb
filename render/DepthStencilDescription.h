#pragma once
// A depth and stencil state given field by field. The stencil operations are Vulkan's numbers:
// 0 Keep, 1 Zero, 2 Replace, 3 IncrementClamp, 4 DecrementClamp, 5 Invert, 6 IncrementWrap,
// 7 DecrementWrap.

#include "render/CompareFunction.h"

#include <cstdint>

namespace orv {

struct DepthStencilDescription {
    CompareFunction depthCompare = CompareFunction::LessEqual;
    bool depthWrite = false;
    CompareFunction stencilCompare = CompareFunction::Always;
    uint8_t stencilFail = 0;
    uint8_t stencilDepthFail = 0;
    uint8_t stencilPass = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
};

static_assert(sizeof(DepthStencilDescription) == 8);

} // namespace orv
