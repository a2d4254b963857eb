#pragma once
// The Halcyra scenes' reference focal length, and the size they draw their own pictures at: the
// picture's size with each side at least 1, scaled down to at most 2560 x 1440 pixels' worth,
// keeping its shape.

#include "render/PixelSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zq {

// The focal length, in pixels, of the Halcyra scenes' reference picture of 1280 x 720: 1.1 times
// its width. Sizes in pixels given for the reference scale with it.
inline constexpr float kHalcyraFocal = 1408.0f;

inline orv::PixelSize halcyraViewSize(orv::PixelSize picture)
{
    constexpr double kMostPixels = 3686400.0; // 2560 x 1440
    const double w = std::max<uint32_t>(1, picture.width);
    const double h = std::max<uint32_t>(1, picture.height);
    const double area = w * h;
    if (area <= kMostPixels)
        return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    const double scale = std::sqrt(kMostPixels / area);
    return {static_cast<uint32_t>(std::max(1.0, std::round(w * scale))),
            static_cast<uint32_t>(std::max(1.0, std::round(h * scale)))};
}

} // namespace zq
