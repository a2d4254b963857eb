/*
 * Works out where a window of a given size goes on a set of monitors, frame included, using
 * arithmetic on the values passed in and keeping no state between calls. Sizes travel as logical
 * units (96 to the inch) and become pixels only at the DPI of the target monitor. A rectangle that
 * can no longer be reached goes from fitToMonitors through mostOverlapped and logicalClientSize to
 * centredRect. A window changing DPI goes through rescaledRect to insideWorkArea. Both paths end
 * in shrinkToArea, so they share one rule for windows too large for the work area. Sums are made
 * in 64 bits and clamped when stored, so extreme coordinates saturate instead of wrapping.
 */
#include "platform/window/WindowFitting.h"

#include <algorithm>
#include <limits>

namespace orv::win {
namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

// A DPI of 0 counts as 96, which also keeps toLogical from dividing by zero.
int64_t dpiOr96(uint32_t dpi) { return dpi ? dpi : 96; }

const ScreenRect& areaOf(const Monitor& monitor) {
    return monitor.workRect.empty() ? monitor.monitorRect : monitor.workRect;
}

// A client area of w x h in a frame of fw x fh shrunk, keeping its aspect, to what `area` leaves
// for it; a shrunk one never below the least client area at `dpi`: a window too small to use is
// worse than one that spills.
void shrinkToArea(int64_t& w, int64_t& h, const ScreenRect& area, int64_t fw, int64_t fh, uint32_t dpi) {
    const int64_t aw = area.width() - fw;
    const int64_t ah = area.height() - fh;
    // Nothing is shrunk when the frame alone fills the area in either direction, since no client
    // size would fit.
    if (fw < area.width() && ah > 0 && (w > aw || h > ah)) {
        // Cross-multiplied form of aw / w < ah / h, true when the width is the tighter limit. For
        // 1600 x 900 into 1000 x 800, 900000 < 1280000, so the result is 1000 x 562. The other
        // side must be computed before the tight one is overwritten.
        if (h * aw < w * ah) {
            h = h * aw / w;
            w = aw;
        } else {
            w = w * ah / h;
            h = ah;
        }
        // Each side is raised on its own, so the aspect can be lost here and the window can spill
        // out of the area.
        w = std::max<int64_t>(w, scaleToDpi(kLeastClientWidth, dpi));
        h = std::max<int64_t>(h, scaleToDpi(kLeastClientHeight, dpi));
    }
}

} // namespace

// Adding 48, half of 96, rounds to the nearest pixel: 101 at 120 DPI gives 12168 / 96 = 126.
int32_t scaleToDpi(int64_t logical, uint32_t dpi) {
    return static_cast<int32_t>(std::min((logical * dpiOr96(dpi) + 48) / 96, kInt32Max));
}

int32_t toLogical(int64_t pixels, uint32_t dpi) {
    return static_cast<int32_t>(std::min((pixels * 96 + dpiOr96(dpi) / 2) / dpiOr96(dpi), kInt32Max));
}

LogicalSize logicalClientSize(const ScreenRect& rect, uint32_t dpi, const FrameInsets& insets) {
    const int64_t fw = int64_t(insets.left) + insets.right;
    const int64_t clientH = rect.height() - insets.top - insets.bottom;
    // A frame that takes up the whole width or height leaves no client area to measure.
    if (int64_t(rect.left) + fw >= rect.right || clientH <= 0) return {};
    return {toLogical(rect.width() - fw, dpi), toLogical(clientH, dpi)};
}

ScreenRect centredRect(const Monitor& monitor, const FrameInsets& insets, int32_t clientWidth,
                       int32_t clientHeight) {
    const uint32_t d = monitor.dpi;
    int64_t w = scaleToDpi(std::max(clientWidth, kLeastClientWidth), d);
    int64_t h = scaleToDpi(std::max(clientHeight, kLeastClientHeight), d);

    const ScreenRect& area = areaOf(monitor);
    const int64_t fw = int64_t(insets.left) + insets.right;
    const int64_t fh = int64_t(insets.top) + insets.bottom;
    shrinkToArea(w, h, area, fw, fh, d);

    const int64_t outerW = fw + w;
    const int64_t outerH = fh + h;
    // A window larger than the area starts at its left or top edge, so the excess goes off to the
    // right or bottom. Otherwise the spare room is halved: 1000 wide in 1920 starts 460 in.
    const int64_t left = int64_t(area.left) + (area.width() > outerW ? (area.width() - outerW) / 2 : 0);
    const int64_t top = int64_t(area.top) + (area.height() > outerH ? (area.height() - outerH) / 2 : 0);
    return {clamp32(left), clamp32(top), clamp32(left + outerW), clamp32(top + outerH)};
}

const Monitor* primaryMonitor(std::span<const Monitor> monitors) {
    if (monitors.empty()) return nullptr;
    for (const Monitor& m : monitors)
        if (m.primary) return &m;
    return &monitors.front();
}

const Monitor* mostOverlapped(const ScreenRect& rect, std::span<const Monitor> monitors) {
    const Monitor* best = nullptr;
    int64_t bestArea = 0;
    for (const Monitor& m : monitors) {
        const int64_t area = overlapArea(rect, m.monitorRect);
        // The strict comparison keeps the first monitor on a tie, and leaves none chosen when
        // nothing overlaps, so the primary is used.
        if (area > bestArea) {
            best = &m;
            bestArea = area;
        }
    }
    return best ? best : primaryMonitor(monitors);
}

ScreenRect fitToMonitors(const ScreenRect& rect, uint32_t dpi, const FrameInsets& insets,
                         std::span<const Monitor> monitors) {
    if (monitors.empty()) return rect;
    if (!rect.empty()) {
        for (const Monitor& m : monitors) {
            const int64_t d = dpiOr96(m.dpi);
            // The strip stands for the part a user can grab: the top 24 logical units, 36 pixels
            // at 144 DPI.
            const ScreenRect strip{rect.left, rect.top, rect.right,
                                   clamp32(int64_t(rect.top) + (24 * d + 48) / 96)};
            const ScreenRect shown = intersection(strip, areaOf(m));
            // One monitor must show an inch of the strip's width by itself; widths on two monitors
            // are not added up. The rectangle is then returned untouched, even if the rest lies
            // off screen.
            if (!shown.empty() && shown.width() >= d) return rect;
        }
    }
    const Monitor& target = *mostOverlapped(rect, monitors);
    const LogicalSize logical = logicalClientSize(rect, dpi, insets);
    return centredRect(target, insets, logical.width, logical.height);
}

ScreenRect insideWorkArea(const ScreenRect& rect, const FrameInsets& insets, const Monitor& monitor) {
    const ScreenRect& area = areaOf(monitor);
    const int64_t fw = int64_t(insets.left) + insets.right;
    const int64_t fh = int64_t(insets.top) + insets.bottom;
    int64_t w = std::max<int64_t>(rect.width() - fw, 0);
    int64_t h = std::max<int64_t>(rect.height() - fh, 0);
    shrinkToArea(w, h, area, fw, fh, monitor.dpi);
    const int64_t outerW = fw + w;
    const int64_t outerH = fh + h;
    // In from the right and the bottom first, so that a window larger than the area still shows
    // its top-left corner, its title and its menu bar.
    const int64_t left = std::max<int64_t>(std::min<int64_t>(rect.left, int64_t(area.right) - outerW), area.left);
    const int64_t top = std::max<int64_t>(std::min<int64_t>(rect.top, int64_t(area.bottom) - outerH), area.top);
    return {clamp32(left), clamp32(top), clamp32(left + outerW), clamp32(top + outerH)};
}

// The client's top-left corner stays put while its size is remade from the logical one, so 800
// logical becomes 1200 pixels at 144 DPI. Starting from the logical size avoids piling up rounding
// over repeated DPI changes.
ScreenRect rescaledRect(const ScreenRect& client, const LogicalSize& logical, const FrameInsets& insets,
                        const Monitor& monitor) {
    const int64_t w = scaleToDpi(std::max(logical.width, kLeastClientWidth), monitor.dpi);
    const int64_t h = scaleToDpi(std::max(logical.height, kLeastClientHeight), monitor.dpi);
    const ScreenRect scaled{client.left, client.top, clamp32(int64_t(client.left) + w), clamp32(int64_t(client.top) + h)};
    return insideWorkArea(windowRectOf(scaled, insets), insets, monitor);
}

ScreenRect withinLargestWindow(const ScreenRect& rect, const FrameInsets& insets, std::span<const Monitor> monitors) {
    if (monitors.empty()) return rect;
    ScreenRect screen;
    for (const Monitor& m : monitors) screen = enclosing(screen, m.monitorRect);
    // The frame is added on top of the monitors' union, so the client area alone may cover all of
    // them. Only the right and bottom edges move when the limit is exceeded.
    const int64_t widest = int64_t(screen.width()) + insets.left + insets.right;
    const int64_t highest = int64_t(screen.height()) + insets.top + insets.bottom;
    ScreenRect kept = rect;
    if (int64_t(kept.right) - kept.left > widest) kept.right = clamp32(int64_t(kept.left) + widest);
    if (int64_t(kept.bottom) - kept.top > highest) kept.bottom = clamp32(int64_t(kept.top) + highest);
    return kept;
}

ScreenRect clientRectOf(const ScreenRect& window, const FrameInsets& insets) {
    return {clamp32(int64_t(window.left) + insets.left), clamp32(int64_t(window.top) + insets.top),
            clamp32(int64_t(window.right) - insets.right), clamp32(int64_t(window.bottom) - insets.bottom)};
}

ScreenRect windowRectOf(const ScreenRect& client, const FrameInsets& insets) {
    return {clamp32(int64_t(client.left) - insets.left), clamp32(int64_t(client.top) - insets.top),
            clamp32(int64_t(client.right) + insets.right), clamp32(int64_t(client.bottom) + insets.bottom)};
}

} // namespace orv::win
