#pragma once
// Where a live wallpaper can go behind the desktop's icons (the desktop host), and how a desktop
// window is made to paint itself again. The desktop comes in two shapes: "Progman" holding the
// icons view ("SHELLDLL_DefView") and the still-wallpaper window ("WorkerW") as its children, or
// the icons view in a top-level window with a top-level "WorkerW" behind it.
//
// An X desktop without those windows comes in two more. With no desktop program (a window
// manager alone, or none), the root window is the desktop: the picture stays a top-level window
// and becomes the wallpaper itself, below every other window. With a desktop program that draws
// its still wallpaper and its icons in one window of the desktop type, nothing can go between
// the two: the picture stays a top-level window directly above that window, below every other,
// and hides the icons while it is the wallpaper.
//
// Free functions over the display-server seam; none keeps state between calls. Main thread (the
// thread that owns the display server).

#include "platform/window/DisplayServer.h"

#include <cstdint>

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
    enum class Kind : uint8_t { nowhere = 0, desktopWindow = 1, behindIcons = 2, rootWindow = 3, desktopProgram = 4 };
    Kind kind = Kind::nowhere;
    // The window the picture becomes a child of; for the last two kinds, the root or the desktop
    // program's window, which the picture stays above as a top-level window.
    WindowHandle host = 0;
    WindowHandle iconsView = 0; // the view that draws the icons (desktopWindow only)
    WindowHandle workerW = 0;   // the window that draws the still wallpaper (desktopWindow only)

    bool operator==(const DesktopHost&) const = default;
};

// "the desktop's own window, below its icons", ...: for sentences and logs.
const char* describeKind(DesktopHost::Kind kind);
// The picture stays a top-level window for this kind, above the host (the root: below all).
bool staysTopLevel(DesktopHost::Kind kind);

// Whether a top-level picture is out of its place: with the root as the host, it does not cover a
// whole monitor or all of them (`wallpaperOffItsArea`: a tiling manager placed it among the
// windows), or a shown window that overlaps it lies behind it; else the host's window is in front
// of it or is not the first shown window behind it that overlaps it. False when the picture is not
// shown among the top-level windows. Without `area`, only the stacking counts.
bool wallpaperOutOfPlace(detail::DisplayServer& display, WindowHandle host, WindowHandle picture, bool area = true);
// Whether the picture's area is neither a monitor's whole rectangle nor that of all monitors
// together; false when either is unknown, and under a window manager that lists the desktop
// window type among those it supports (it places desktop windows itself).
bool wallpaperOffItsArea(detail::DisplayServer& display, WindowHandle picture);

// Looks for the desktop host now; `nowhere` when there is none, at once when there is no
// "Progman". May wait up to two seconds for a desktop that does not answer.
DesktopHost findDesktopHost(detail::DisplayServer& display);

// Makes a desktop window and everything below it paint again; nothing for 0 or a window gone.
void redrawDesktop(detail::DisplayServer& display, WindowHandle window);

} // namespace orv::win
