#pragma once
// A rectangle in screen pixels (left and top inside, right and bottom outside), as the window's
// placement rules and the display server speak of windows and monitors. Plain values; any thread.

#include <algorithm>
#include <cstdint>

namespace orv::win {

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const ScreenRect&) const = default;

    // Empty unless it has room inside: right above left and bottom below top.
    bool empty() const { return right <= left || bottom <= top; }
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
};

inline ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.empty() ? ScreenRect{} : r;
}

// The area two rectangles share; 0 when they do not meet.
inline int64_t overlapArea(const ScreenRect& a, const ScreenRect& b) {
    const ScreenRect r = intersection(a, b);
    return r.empty() ? 0 : r.width() * r.height();
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
inline ScreenRect enclosing(const ScreenRect& a, const ScreenRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace orv::win
