#pragma once
// Which windows lie over the desktop (the census), and what is in front: the application asks
// both at most every half second while the picture is behind the icons, to choose how often to
// draw (a covered picture, or a full-screen program in front, needs few frames).
//
// Free functions over the display-server seam; main thread.

#include "platform/window/DisplayServer.h"
#include "platform/window/ScreenRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::win {

// One shown top-level window of the census.
struct TopWindow {
    ScreenRect rect;
    uint8_t visible = 1; // only shown windows are listed
    uint8_t iconic = 0;
    uint8_t cloaked = 0;    // on another virtual desktop
    uint8_t ours = 0;
    uint8_t shell = 0;      // one of the taskbars or the desktop's own windows
    uint8_t seeThrough = 0; // lets the desktop show through
    std::string className;
};

// What is in front.
struct ForegroundState {
    uint8_t fullScreenApp = 0; // another program is in front in full screen, or presentation mode
    uint8_t notification = 0;  // 1 busy, 2 full-screen graphics, 3 presentation, 0 the rest
    std::string description;   // "none", or the front window's class ("ours, " first when ours)
};

// The shown top-level windows, front to back. `ownProcess` is this process's id. A window
// manager's frame is read through the program's window inside it. Only windows that draw are
// listed: not input-only windows, windows shaped to nothing, or a manager's frames that hold no
// program's window. With `over`, only the windows in front of the top-level window holding it:
// what lies behind a picture draws nothing over it.
std::vector<TopWindow> listTopWindows(detail::DisplayServer& display, uint32_t ownProcess,
                                      detail::WindowId over = 0);
// Whether a window with these traits lets the desktop show through: layered and click-through,
// or layered, never activated and not fully opaque (or of unknown opacity). A layered window that
// can be activated counts as opaque, whatever its alpha.
bool isSeeThrough(const detail::WindowTraits& traits);
// Whether a class is one of the taskbars' or the desktop's own ("Shell_TrayWnd", "Progman", ...).
bool isShellClass(const std::string& className);

// The state in front now; all zero when the notification state cannot be read.
ForegroundState queryForeground(detail::DisplayServer& display, uint32_t ownProcess);

} // namespace orv::win
