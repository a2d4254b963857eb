#pragma once
// The render device's limits as scenes ask them.

#include <cstdint>

namespace orv {

struct DeviceLimits {
    uint32_t largestSide = 0;     // the largest side of a flat picture, in pixels
    uint32_t largestViewport = 0; // the largest side of a viewport, in pixels; 0 when not known
    // Room for features this device does not have; always false here.
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
};

} // namespace orv
