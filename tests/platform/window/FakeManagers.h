#pragma once
// The window on the in-memory display, and window managers that tell no frame before they draw one,
// as the window's tests script them.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace orv::win {

using detail::FakeDisplayServer;
using detail::WindowId;

struct FakeWindow {
    std::shared_ptr<FakeDisplayServer> display = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> window;
    std::string why;

    bool make(const WindowOptions& options = {}) {
        window = Win32Window::create(display, options, why);
        return window != nullptr;
    }
    WindowEvents collect() { return window->collectEvents(); }
};

// A window manager that tells no frame before it draws one, as it shows the program's window: its
// frame drawn around it (told in _NET_FRAME_EXTENTS, or a frame window of its own alone), with the
// window's area where it was asked to be, or the frame's corner there, at least the least size the
// window asks.
struct SilentManager {
    const char* name;
    FrameInsets drawn;
    bool placesFrame = false;
    bool frameWindow = false;
};

inline constexpr SilentManager kAwesome{"awesome", {1, 21, 1, 1}};
inline constexpr SilentManager kWindowMaker{"wmaker", {1, 24, 1, 9}, true};
inline constexpr SilentManager kTwm{"", {0, 27, 0, 0}, false, true}; // names itself nowhere

inline detail::Property frameExtents(const FrameInsets& f) {
    const uint32_t items[4] = {uint32_t(f.left), uint32_t(f.right), uint32_t(f.top), uint32_t(f.bottom)};
    detail::Property said{"CARDINAL", 32, {}};
    said.bytes.assign(reinterpret_cast<const uint8_t*>(items), reinterpret_cast<const uint8_t*>(items) + 16);
    return said;
}

// Where the window was asked to be when it was shown, and where the manager showed it.
struct Showing {
    std::optional<ScreenRect> asked, shown;
};

// Starts the manager on the display; `showing` is filled as it shows the program's window.
inline void manage(FakeDisplayServer& display, const SilentManager& m, Showing* showing = nullptr) {
    display.windowManager = true;
    display.managerName = m.name;
    display.onMap = [&display, m, showing](WindowId id) {
        if (display.className(id) != "OrvaneWindow") return;
        const ScreenRect asked = display.find(id)->rect;
        ScreenRect area = m.placesFrame ? ScreenRect{asked.left + m.drawn.left, asked.top + m.drawn.top,
                                                     asked.right + m.drawn.left, asked.bottom + m.drawn.top}
                                        : asked;
        // Never smaller than the window's least size, as its hints ask.
        const FakeDisplayServer::Window* made = display.find(id);
        area.right = std::max(area.right, int32_t(area.left + made->minWidth));
        area.bottom = std::max(area.bottom, int32_t(area.top + made->minHeight));
        if (m.frameWindow) {
            const WindowId frame = display.makeForeign("", windowRectOf(area, m.drawn), display.root(), 0);
            display.reparent(id, frame, m.drawn.left, m.drawn.top);
        } else {
            display.edit(id)->properties["_NET_FRAME_EXTENTS"] = frameExtents(m.drawn);
            display.resizeByUser(id, area);
        }
        if (showing) *showing = {asked, display.geometry(id)};
    };
    // Window Maker moves the frame, less its top, where a framed window is asked to move: the area
    // lands the frame's side border right of and below the place asked.
    display.onMove = [&display, m](WindowId id, const ScreenRect& asked) -> std::optional<ScreenRect> {
        // Full screen (framed no longer) is the manager's own area.
        if (!m.placesFrame || display.className(id) != "OrvaneWindow" || !display.find(id)->framed) return std::nullopt;
        const int32_t border = m.drawn.left;
        return ScreenRect{asked.left + border, asked.top + border, asked.right + border, asked.bottom + border};
    };
}

inline size_t movesOfTheWindow(const FakeDisplayServer& display) {
    return size_t(std::count(display.requests.begin(), display.requests.end(), "move OrvaneWindow"));
}

// One run of the program under `manager`, from the placement kept to the one it keeps: the window
// made, the events taken until the manager's answers are all in, and `check` of what it did.
inline WindowPlacement startUnder(const SilentManager& manager, const WindowPlacement& kept,
                           const std::function<void(FakeWindow&, const Showing&)>& check) {
    FakeWindow w;
    Showing showing;
    manage(*w.display, manager, &showing);
    WindowOptions options;
    options.placement = kept;
    EXPECT_TRUE(w.make(options)) << w.why;
    if (!w.window) return {};
    for (int i = 0; i < 4; ++i) w.collect();
    check(w, showing);
    return w.window->placement();
}

} // namespace orv::win
