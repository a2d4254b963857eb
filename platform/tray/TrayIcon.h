#pragma once
// The tray icon: while the picture is the live wallpaper, a small window of the program's own
// (class "OrvaneTray") docked into the desktop's notification area through the freedesktop
// system-tray protocol (XEmbed): the tray manager owns the selection _NET_SYSTEM_TRAY_S0, the
// icon asks it to dock with SYSTEM_TRAY_REQUEST_DOCK, and a tray that (re)starts announces
// itself with a MANAGER message on the root, on which the icon asks again. The icon's window is
// named after the application; the protocol carries no tooltip of its own. A left click opens the controls panel, a right click
// the tray menu; the window that owns the icon acts on them.
//
// Threads: main thread only, like the window that owns it.

#include "platform/window/DisplayServer.h"

#include <string>
#include <string_view>

namespace orv::win::detail {

inline constexpr const char* kTrayClass = "OrvaneTray";
inline constexpr const char* kTraySelection = "_NET_SYSTEM_TRAY_S0";

// The name of the icon's window: the application's name, or the engine's when that is empty.
std::string trayWindowTitle(std::string_view appName);

// Whether an event is a system tray announcing itself (the MANAGER message of a new owner of the
// tray's selection), which stands for the taskbar being made again.
bool isTrayAnnouncement(DisplayServer& display, const DisplayEvent& event);

// The side of a square icon for the tray that runs now: the size it asks of its icons
// (_NET_SYSTEM_TRAY_ICON_SIZE), else its bar's height, else 22 pixels; 16 to 128.
uint32_t trayIconSide(DisplayServer& display);

class TrayIcon {
public:
    // What a display event asks of the icon's owner.
    enum class Action : uint8_t { none, openPanel, openMenu };

    // `title` names the icon's window.
    TrayIcon(DisplayServer& display, std::string title);
    ~TrayIcon(); // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Makes the icon's window and asks the tray to dock it; false when the window cannot be made.
    bool show();
    // Asks the tray to dock the icon (again); nothing happens while no tray runs.
    void add();
    // Takes the icon out of the tray and destroys its window.
    void remove();
    WindowId window() const { return window_; }

    // Runs an event of the icon's window.
    Action handleEvent(const DisplayEvent& event);

private:
    void paint();

    DisplayServer& display_;
    std::string title_;
    WindowId window_ = 0;
};

} // namespace orv::win::detail
