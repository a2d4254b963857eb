#include "platform/desktop/DesktopHost.h"

#include "platform/window/Monitors.h"

#include <algorithm>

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
    case DesktopHost::Kind::rootWindow: return "the desktop's wallpaper itself: no desktop program draws one";
    case DesktopHost::Kind::desktopProgram:
        return "directly above the desktop program's window, its icons hidden: nothing goes between them";
    default: return "nowhere: no desktop to go behind";
    }
}

bool staysTopLevel(DesktopHost::Kind kind) {
    return kind == DesktopHost::Kind::rootWindow || kind == DesktopHost::Kind::desktopProgram;
}

namespace {

// The top-level window holding `window` (a window manager's frame, or the window itself).
WindowHandle topLevelOf(DisplayServer& display, WindowHandle window, WindowHandle root) {
    for (int depth = 0; window && depth < 64; ++depth) {
        const WindowHandle up = display.parent(window);
        if (!up || up == root) return window;
        window = up;
    }
    return 0;
}

// An X desktop: the shown desktop-type window of another program when there is one (the last in
// front-to-back order, the one lowest down), else the root.
DesktopHost findXDesktop(DisplayServer& display, const std::vector<WindowHandle>& top) {
    DesktopHost found;
    for (WindowHandle w : top) {
        if (!display.isMapped(w)) continue;
        const WindowHandle client = display.clientOf(w);
        const std::vector<std::string> types = display.atomNames(client, "_NET_WM_WINDOW_TYPE");
        if (types.empty() || types.front() != detail::kDesktopType) continue;
        if (display.className(client) == "OrvaneWindow") continue; // a picture as the wallpaper
        found.kind = DesktopHost::Kind::desktopProgram;
        found.host = client;
    }
    if (!found.host) {
        found.kind = DesktopHost::Kind::rootWindow;
        found.host = display.root();
    }
    return found;
}

} // namespace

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
    if (!progman) return findXDesktop(display, top);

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

bool wallpaperOutOfPlace(DisplayServer& display, WindowHandle host, WindowHandle picture, bool area) {
    const WindowHandle root = display.root();
    const WindowHandle ours = topLevelOf(display, picture, root);
    const WindowHandle below = host == root ? 0 : topLevelOf(display, host, root);
    const std::optional<ScreenRect> rect = display.geometry(picture);
    if (!ours || !rect) return false;
    const std::vector<WindowHandle> stack = display.children(root); // front to back
    const auto at = std::find(stack.begin(), stack.end(), ours);
    if (at == stack.end() || !display.isMapped(ours)) return false;
    if (area && host == root && wallpaperOffItsArea(display, picture)) return true;
    if (below && std::find(stack.begin(), at, below) != at) return true; // the desktop in front
    // The first shown window behind the picture that it hides.
    for (auto w = at + 1; w != stack.end(); ++w) {
        if (!display.isMapped(*w)) continue;
        const std::optional<ScreenRect> behind = display.geometry(*w);
        if (!behind || overlapArea(*behind, *rect) <= 0) continue;
        return *w != below;
    }
    return false;
}

bool wallpaperOffItsArea(DisplayServer& display, WindowHandle picture) {
    // A manager that knows desktop windows gives one its place itself, in its own time.
    const std::vector<std::string> supported = display.atomNames(display.root(), "_NET_SUPPORTED");
    if (std::find(supported.begin(), supported.end(), detail::kDesktopType) != supported.end()) return false;
    const std::optional<ScreenRect> area = display.geometry(picture);
    const std::vector<Monitor> monitors = display.monitors();
    if (!area || monitors.empty() || *area == monitorsUnion(monitors)) return false;
    return std::none_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.monitorRect == *area; });
}

void redrawDesktop(DisplayServer& display, WindowHandle window) {
    if (!window || !display.exists(window)) return;
    display.redraw(window);
}

} // namespace orv::win
