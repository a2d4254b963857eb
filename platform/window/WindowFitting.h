#pragma once
// Where the main window goes: the frame around its client area, a centred rectangle for a client
// size, and whether a remembered rectangle is still reachable on the monitors there are now. Pure
// rules over plain values, so they are tested without a display; the window calls them at
// creation and when the displays change, full screen calls them when it ends. Any thread.

#include "platform/window/FrameInsets.h"
#include "platform/window/Monitor.h"
#include "platform/window/ScreenRect.h"

#include <cstdint>
#include <span>

namespace orv::win {

// The least client area in logical pixels (96 DPI) and the default one.
inline constexpr int32_t kLeastClientWidth = 480;
inline constexpr int32_t kLeastClientHeight = 270;
inline constexpr int32_t kDefaultClientWidth = 1280;
inline constexpr int32_t kDefaultClientHeight = 720;

// `logical` pixels at 96 DPI scaled to `dpi` (0 counts as 96), rounded, at most INT32_MAX.
int32_t scaleToDpi(int64_t logical, uint32_t dpi);

// A window rectangle for a client area of that logical size, centred in the monitor's work area
// (its whole rectangle when the work area is empty): shrunk to fit with the aspect kept, never
// below the least client area scaled to the monitor.
ScreenRect centredRect(const Monitor& monitor, const FrameInsets& insets, int32_t clientWidth,
                       int32_t clientHeight);

// A remembered window rectangle taken at `dpi`: unchanged while a logical inch of its title
// strip shows on some monitor, otherwise its client size re-centred on the monitor it overlaps
// most (else the primary, else the first). Unchanged when there are no monitors.
ScreenRect fitToMonitors(const ScreenRect& rect, uint32_t dpi, const FrameInsets& insets,
                         std::span<const Monitor> monitors);

// The largest window the system keeps, whatever is asked of it: every monitor's whole rectangle
// together plus the frame, as the largest size a user can drag a window to. `rect` with its right
// and bottom edges brought in to that size (its top-left corner stays); unchanged without monitors.
ScreenRect withinLargestWindow(const ScreenRect& rect, const FrameInsets& insets, std::span<const Monitor> monitors);

// The monitor whose whole rectangle overlaps `rect` most (the first on equal areas, zero areas
// not counted), else the first primary, else the first; null without monitors.
const Monitor* mostOverlapped(const ScreenRect& rect, std::span<const Monitor> monitors);
// The first monitor marked primary, else the first; null without monitors.
const Monitor* primaryMonitor(std::span<const Monitor> monitors);

// Where the window starts: the remembered rectangle kept or moved, and never larger than the
// largest window, or the default client area centred on the primary monitor; and the DPI that rectangle is at. Empty without monitors.
struct StartRect {
    ScreenRect rect;
    uint32_t dpi = 96;
};
// `insetsAt` gives the frame at a DPI.
template <typename InsetsAt>
StartRect chooseStartRect(const ScreenRect& remembered, uint32_t rememberedDpi, std::span<const Monitor> monitors,
                          InsetsAt insetsAt) {
    if (monitors.empty()) return {};
    if (!remembered.empty()) {
        const ScreenRect fitted = fitToMonitors(remembered, rememberedDpi, insetsAt(96u), monitors);
        const uint32_t dpi = mostOverlapped(fitted, monitors)->dpi;
        return {withinLargestWindow(fitted, insetsAt(dpi ? dpi : 96u), monitors), dpi};
    }
    const Monitor& primary = *primaryMonitor(monitors);
    const uint32_t dpi = primary.dpi ? primary.dpi : 96;
    return {centredRect(primary, insetsAt(dpi), kDefaultClientWidth, kDefaultClientHeight), dpi};
}

// The client area inside a window rectangle, and the window rectangle around a client area.
ScreenRect clientRectOf(const ScreenRect& window, const FrameInsets& insets);
ScreenRect windowRectOf(const ScreenRect& client, const FrameInsets& insets);

} // namespace orv::win
