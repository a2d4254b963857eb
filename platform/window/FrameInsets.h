#pragma once
// The frame a window manager draws around a window's own area, as the placement rules, the
// display server and the settings speak of it. Plain values; any thread.

#include <cstdint>

namespace orv::win {

// The widths of the frame around the client area (all non-negative).
struct FrameInsets {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const FrameInsets&) const = default;
};

// The frame a window manager is assumed to draw when it does not say: a title bar with a menu
// and thin borders.
inline constexpr FrameInsets kAssumedFrameInsets{8, 51, 8, 8};

} // namespace orv::win
