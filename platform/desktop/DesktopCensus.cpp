#include "platform/desktop/DesktopCensus.h"

namespace orv::win {

using detail::DisplayServer;
using detail::WindowId;

bool isShellClass(const std::string& className) {
    return className == "Shell_TrayWnd" || className == "Shell_SecondaryTrayWnd" || className == "WorkerW" ||
           className == "Progman";
}

bool isSeeThrough(const detail::WindowTraits& t) {
    if (!t.layered) return false;
    if (t.transparent) return true;
    if (!t.noActivate) return false;
    return !t.alphaKnown || t.colourKey || t.alpha != 255;
}

std::vector<TopWindow> listTopWindows(DisplayServer& display, uint32_t ownProcess, WindowId over) {
    std::vector<TopWindow> census;
    const WindowId root = display.root();
    WindowId overTop = over;
    for (int depth = 0; overTop && depth < 64; ++depth) {
        const WindowId up = display.parent(overTop);
        if (!up || up == root) break;
        overTop = up;
    }
    for (detail::ChildFacts& f : display.childFacts(root)) {
        if (overTop && f.window == overTop) break;
        const detail::WindowTraits& t = f.traits;
        if (!t.viewable || t.inputOnly || t.emptyShape) continue;
        // A manager's frame around nothing (a container, a workspace) is its own business; its
        // bars say what they are.
        if (t.managersOwn && f.client == f.window && f.type.empty()) continue;
        TopWindow entry;
        // The whole window, its border included, as the screen shows it.
        entry.rect = f.rect.value_or(ScreenRect{});
        if (entry.rect != ScreenRect{}) {
            entry.rect.left -= t.border;
            entry.rect.top -= t.border;
            entry.rect.right += t.border;
            entry.rect.bottom += t.border;
        }
        entry.iconic = t.iconic;
        entry.cloaked = t.cloaked;
        entry.ours = f.process == ownProcess;
        entry.className = std::move(f.className);
        // The desktop's own windows and its panels, whatever their class: a desktop program's
        // window covers the screen but is the desktop, not something in front of it.
        entry.shell = isShellClass(entry.className) || f.type == detail::kDesktopType || f.type == detail::kDockType;
        entry.seeThrough = isSeeThrough(t);
        census.push_back(std::move(entry));
    }
    return census;
}

ForegroundState queryForeground(DisplayServer& display, uint32_t ownProcess) {
    ForegroundState state;
    const std::optional<uint8_t> notification = display.notificationState();
    if (!notification) return state;
    switch (*notification) {
    case detail::kNotificationBusy:
    case detail::kNotificationFullScreen:
    case detail::kNotificationPresentation: state.notification = *notification; break;
    default: break;
    }
    // The front window's root: the top-level window holding it.
    WindowId front = display.focus();
    const WindowId root = display.root();
    if (front == root) front = 0;
    for (int depth = 0; front && depth < 64; ++depth) {
        const WindowId up = display.parent(front);
        if (!up || up == root) break;
        front = up;
    }
    const bool ours = front && display.processOf(front) == ownProcess;
    const std::string className = front ? display.className(front) : std::string();
    if (state.notification == detail::kNotificationPresentation)
        state.fullScreenApp = 1;
    else if (state.notification == detail::kNotificationBusy || state.notification == detail::kNotificationFullScreen)
        state.fullScreenApp = front && !ours && !isShellClass(className);
    state.description = !front ? "none" : (ours ? "ours, " : "") + className;
    return state;
}

} // namespace orv::win
