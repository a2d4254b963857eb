#pragma once
// A rectangle in pixels, passed by value: x to the right and y down from the top-left corner.
// The corner is signed as Vulkan's rectangles are; width and height are not.

#include <cstdint>

namespace orv {

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

} // namespace orv
