#include "platform/windows/desktop/DesktopHost.h"

namespace orv::win {
namespace {

using detail::DisplayServer;

// The first child of `window` of that class, front to back; 0 when none.
WindowHandle childOfClass(DisplayServer& display, WindowHandle window, const std::string& className) {
    for (WindowHandle child : display.children(window))
        if (display.className(child) == className) return child;
    return 0;
}

} // namespace

const char* describeKind(DesktopHost::Kind kind) {
    switch (kind) {
    case DesktopHost::Kind::desktopWindow: return "the desktop's own window, below its icons";
    case DesktopHost::Kind::behindIcons: return "the window behind the desktop's icons";
    default: return "nowhere: no desktop to go behind";
    }
}

DesktopHost findDesktopHost(DisplayServer& display) {
    DesktopHost found;
    const WindowHandle root = display.root();
    const std::vector<WindowHandle> top = display.children(root);
    WindowHandle progman = 0;
    for (WindowHandle w : top)
        if (display.className(w) == "Progman") {
            progman = w;
            break;
        }
    if (!progman) return found;

    // Asks the desktop to make the window that draws its still wallpaper if it has none; what it
    // answers does not matter, only what exists afterwards.
    display.sendAndWait(progman, kDesktopRequest, {kDesktopRequestMessage, 13, 1, 0, 0}, kDesktopRequestWaitMs);
    display.sendAndWait(progman, kDesktopRequest, {kDesktopRequestMessage, 0, 0, 0, 0}, kDesktopRequestWaitMs);

    const WindowHandle worker = childOfClass(display, progman, "WorkerW");
    const WindowHandle icons = childOfClass(display, progman, "SHELLDLL_DefView");

    // A top-level window holding the icons, and the next top-level "WorkerW" behind it; the last
    // such pair wins.
    WindowHandle behind = 0;
    const std::vector<WindowHandle> now = display.children(root); // the request may have made windows
    for (size_t i = 0; i < now.size(); ++i) {
        if (!childOfClass(display, now[i], "SHELLDLL_DefView")) continue;
        for (size_t j = i + 1; j < now.size(); ++j)
            if (display.className(now[j]) == "WorkerW") {
                behind = now[j];
                break;
            }
    }
    if (worker && icons) {
        found.kind = DesktopHost::Kind::desktopWindow;
        found.host = progman;
        found.iconsView = icons;
        found.workerW = worker;
    } else if (behind) {
        found.kind = DesktopHost::Kind::behindIcons;
        found.host = behind;
    }
    return found;
}

void redrawDesktop(DisplayServer& display, WindowHandle window) {
    if (!window || !display.exists(window)) return;
    display.redraw(window);
}

} // namespace orv::win
