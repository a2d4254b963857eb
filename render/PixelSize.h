#pragma once
// A size in pixels, passed by value.

#include <cstdint>

namespace orv {

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

} // namespace orv
