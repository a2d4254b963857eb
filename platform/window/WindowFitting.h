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
// `pixels` at `dpi` (0 counts as 96) in logical pixels at 96 DPI, rounded, at most INT32_MAX: the
// way back of `scaleToDpi`, so that a size scaled there and back comes back to the pixel.
int32_t toLogical(int64_t pixels, uint32_t dpi);

// A client area's size in logical pixels (96 DPI): what the window keeps of its size when it goes
// to a monitor of another DPI.
struct LogicalSize {
    int32_t width = kDefaultClientWidth;
    int32_t height = kDefaultClientHeight;

    bool operator==(const LogicalSize&) const = default;
};
// The logical size of the client area of a window rectangle taken at `dpi`: the default client
// area when the rectangle holds none.
LogicalSize logicalClientSize(const ScreenRect& rect, uint32_t dpi, const FrameInsets& insets);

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

// A window rectangle (frame included) moved, and shrunk with its client area's aspect kept when it
// is larger, to lie inside the monitor's work area (its whole rectangle when the work area is
// empty): its top-left corner stays where the window fits. A shrunk client area is never below the
// least one at the monitor's DPI, as `centredRect` keeps it.
ScreenRect insideWorkArea(const ScreenRect& rect, const FrameInsets& insets, const Monitor& monitor);

// The window rectangle for a client area of the logical size scaled to the monitor's DPI, its
// top-left corner where `client`'s is, then kept inside the monitor's work area (`insideWorkArea`):
// the window that comes onto a monitor of another DPI.
ScreenRect rescaledRect(const ScreenRect& client, const LogicalSize& logical, const FrameInsets& insets,
                        const Monitor& monitor);

// The largest window the system keeps, whatever is asked of it: every monitor's whole rectangle
// together plus the frame, as the largest size a user can drag a window to. `rect` with its right
// and bottom edges brought in to that size (its top-left corner stays); unchanged without monitors.
ScreenRect withinLargestWindow(const ScreenRect& rect, const FrameInsets& insets, std::span<const Monitor> monitors);

// The monitor whose whole rectangle overlaps `rect` most (the first on equal areas, zero areas
// not counted), else the first primary, else the first; null without monitors.
const Monitor* mostOverlapped(const ScreenRect& rect, std::span<const Monitor> monitors);
// The first monitor marked primary, else the first; null without monitors.
const Monitor* primaryMonitor(std::span<const Monitor> monitors);

// The client area inside a window rectangle, and the window rectangle around a client area.
ScreenRect clientRectOf(const ScreenRect& window, const FrameInsets& insets);
ScreenRect windowRectOf(const ScreenRect& client, const FrameInsets& insets);

// Where the window starts: the remembered rectangle kept, scaled from the DPI it was taken at to
// the DPI of the monitor it comes back on (inside that monitor), or moved, and never larger than
// the largest window; or the default client area centred on the primary monitor. With the DPI
// that rectangle is at, and the client area's logical size. Empty without monitors.
struct StartRect {
    ScreenRect rect;
    uint32_t dpi = 96;
    LogicalSize logical;
};
// `insetsAt` gives the frame at a DPI.
template <typename InsetsAt>
StartRect chooseStartRect(const ScreenRect& remembered, uint32_t rememberedDpi, std::span<const Monitor> monitors,
                          InsetsAt insetsAt) {
    if (monitors.empty()) return {};
    if (!remembered.empty()) {
        const FrameInsets keptInsets = insetsAt(96u);
        const LogicalSize logical = logicalClientSize(remembered, rememberedDpi, keptInsets);
        const ScreenRect fitted = fitToMonitors(remembered, rememberedDpi, keptInsets, monitors);
        const Monitor& on = *mostOverlapped(fitted, monitors);
        const uint32_t dpi = on.dpi ? on.dpi : 96;
        const FrameInsets insets = insetsAt(dpi);
        // Kept where it was, at the DPI of the monitor it lies on now: the same logical size there.
        const ScreenRect rect = fitted == remembered && dpi != (rememberedDpi ? rememberedDpi : 96u)
                                    ? rescaledRect(clientRectOf(remembered, keptInsets), logical, insets, on)
                                    : fitted;
        return {withinLargestWindow(rect, insets, monitors), dpi, logical};
    }
    const Monitor& primary = *primaryMonitor(monitors);
    const uint32_t dpi = primary.dpi ? primary.dpi : 96;
    return {centredRect(primary, insetsAt(dpi), kDefaultClientWidth, kDefaultClientHeight), dpi, LogicalSize{}};
}

} // namespace orv::win
