#pragma once
// The size the Halcyra scenes draw their own pictures at: the picture's size with each side at
// least 1, scaled down to at most 2560 x 1440 pixels' worth, keeping its shape.

#include "render/PixelSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zq {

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
