#pragma once
// What the program knows of the desktop the shell draws: where a live wallpaper can go behind the
// icons (the desktop host), which windows lie over the desktop (the census), whether another
// program is in front in full screen, whether the computer runs on battery, how the desktop is
// made to paint itself again, and the marker file that lets a later run repair the desktop after
// a run that ended while it was the live wallpaper.
//
// Free functions over the display-server seam; none keeps state between calls. Main thread (the
// thread that owns the display server); the desktop watch reads the desktop on a connection of
// its own.

#include "platform/windows/window/DisplayServer.h"
#include "platform/windows/window/ScreenRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::win {

using WindowHandle = detail::WindowId;

// The request that asks the desktop to make the window that draws its still wallpaper: a client
// message of this type to "Progman" (data 0x052C, then its two numbers), answered with the same
// type and "_DONE" once handled.
inline constexpr const char* kDesktopRequest = "_ORVANE_DESKTOP_REQUEST";
inline constexpr uint32_t kDesktopRequestMessage = 0x052C;
// How long one such message waits for the desktop.
inline constexpr uint32_t kDesktopRequestWaitMs = 1000;

struct DesktopHost {
    enum class Kind : uint8_t { nowhere = 0, desktopWindow = 1, behindIcons = 2 };
    Kind kind = Kind::nowhere;
    WindowHandle host = 0;      // the window the picture becomes a child of
    WindowHandle iconsView = 0; // the view that draws the icons (desktopWindow only)
    WindowHandle workerW = 0;   // the window that draws the still wallpaper (desktopWindow only)

    bool operator==(const DesktopHost&) const = default;
};

// "the desktop's own window, below its icons", ...: for sentences and logs.
const char* describeKind(DesktopHost::Kind kind);

// One shown top-level window of the census.
struct TopWindow {
    ScreenRect rect;
    uint8_t visible = 1; // only shown windows are listed
    uint8_t iconic = 0;
    uint8_t cloaked = 0;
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

// Looks for the desktop host now; `nowhere` when there is none. May wait up to two seconds for a
// desktop that does not answer.
DesktopHost findDesktopHost(detail::DisplayServer& display);

// The shown top-level windows, front to back. `ownProcess` is this process's id.
std::vector<TopWindow> listTopWindows(detail::DisplayServer& display, uint32_t ownProcess);
// Whether a window with these traits lets the desktop show through.
bool isSeeThrough(const detail::WindowTraits& traits);
// Whether a class is one of the taskbars' or the desktop's own ("Shell_TrayWnd", "Progman", ...).
bool isShellClass(const std::string& className);

ForegroundState queryForeground(detail::DisplayServer& display, uint32_t ownProcess);

// True when the computer runs on battery (a mains supply exists and none is online; without one,
// a battery that discharges) or the platform's power profile saves energy ("low-power"). False
// when neither can be read.
bool onBattery(const std::string& powerSupplies = "/sys/class/power_supply",
               const std::string& powerProfile = "/sys/firmware/acpi/platform_profile");

// Makes a desktop window and everything below it paint again; nothing for 0 or a window gone.
void redrawDesktop(detail::DisplayServer& display, WindowHandle window);

// True when process `pid` runs and its executable has this process's executable's file name
// (ASCII letters compared without case): a copy of this program, from any folder.
bool isRunningCopy(uint32_t pid);

// The marker file in `folder` ("<folder>/backdrop.txt").
std::string markerPath(const std::string& folder);
// The marker's one line for process `pid`: "backdrop <pid>" and a line feed.
std::string markerLine(uint32_t pid);
// Writes (markerLine of this process) or deletes the marker; nothing for an empty folder; reports nothing.
void markBackdrop(const std::string& folder, bool on);
// Whether marker contents name a live copy: the process id they hold, else 0.
uint32_t markedProcess(const std::string& contents);
// At start-up: when a marker names no running copy, the desktop is painted again and the marker
// deleted (true); false when there is none or another copy is the live wallpaper now.
bool recoverDesktop(detail::DisplayServer& display, const std::string& folder);

} // namespace orv::win
