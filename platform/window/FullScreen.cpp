// The window's full screen, its monitor modes, the placement the settings keep, and the idle
// cursor: members of Win32Window, on the main thread.

#include "platform/window/Monitors.h"
#include "platform/window/Win32Window.h"
#include "platform/window/WindowFitting.h"

#include <algorithm>
#include <utility>

namespace orv::win {
namespace {

// The pointer rests this long over the full-screen picture before it is hidden.
constexpr double kIdleCursorSeconds = 3.0;

} // namespace

detail::Property frameHints(bool framed) {
    // Motif hints: the decorations field given (flag 2), all of them (1) or none (0). Taking the
    // property away is not enough: some managers (xfwm4) then keep the window without a frame.
    const uint32_t items[5] = {2, 0, framed ? 1u : 0u, 0, 0};
    detail::Property hints{"_MOTIF_WM_HINTS", 32, {}};
    hints.bytes.assign(reinterpret_cast<const uint8_t*>(items), reinterpret_cast<const uint8_t*>(items) + sizeof items);
    return hints;
}

std::optional<ScreenRect> Win32Window::outerRect() {
    if (!window) return std::nullopt;
    const std::optional<ScreenRect> client = module->geometry(window);
    if (!client || fullScreen) return client;
    return windowRectOf(*client, frameForPlace());
}

ScreenRect Win32Window::fullScreenArea(const Monitor& chosen, std::span<const Monitor> monitors) const {
    return span ? monitorsUnion(monitors) : chosen.monitorRect;
}

bool Win32Window::isZoomed() {
    if (!window) return false;
    const std::vector<std::string> states = module->atomNames(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), kMaximisedVertically) != states.end() ||
           std::find(states.begin(), states.end(), kMaximisedHorizontally) != states.end();
}

void Win32Window::askManagerForFullScreen(bool on, const ScreenRect& area) {
    if (!window || !module->windowManaged()) return;
    module->changeWindowState(window, on, {"_NET_WM_STATE_FULLSCREEN"});
    if (!on || monitors_.size() < 2 || area.empty()) return;
    // The monitors at the four edges of the area, by their places in the list: all of them when
    // spanning, one for one monitor (which a manager that spanned them before needs to be told).
    std::array<std::optional<uint32_t>, 4> edges; // top, bottom, left, right
    for (uint32_t i = 0; i < monitors_.size(); ++i) {
        const ScreenRect& r = monitors_[i].monitorRect;
        if (r.empty() || intersection(r, area) != r) continue;
        if (r.top == area.top) edges[0] = i;
        if (r.bottom == area.bottom) edges[1] = i;
        if (r.left == area.left) edges[2] = i;
        if (r.right == area.right) edges[3] = i;
    }
    if (std::any_of(edges.begin(), edges.end(), [](const auto& e) { return !e; })) return;
    module->sendClientMessage(module->root(), window, "_NET_WM_FULLSCREEN_MONITORS",
                              {*edges[0], *edges[1], *edges[2], *edges[3], 1}, true);
}

bool Win32Window::managerCannotSpan() {
    if (!span || goingBehindIcons_ || monitors_.size() < 2 || !module->windowManaged()) return false;
    // One monitor holding all the others (mirrors) is one the manager's own full screen covers.
    const ScreenRect all = monitorsUnion(monitors_);
    if (std::any_of(monitors_.begin(), monitors_.end(), [&](const Monitor& m) { return m.monitorRect == all; }))
        return false;
    const std::vector<std::string> supported = module->atomNames(module->root(), "_NET_SUPPORTED");
    return std::find(supported.begin(), supported.end(), "_NET_WM_FULLSCREEN_MONITORS") == supported.end();
}

void Win32Window::coverFullScreenArea(const ScreenRect& area, bool frameChanged) {
    if (managerCannotSpan()) {
        // Its full screen would be one monitor, whatever the program asks: the window is placed
        // as where no manager runs, which nothing then moves or stacks below another window.
        if (!fullScreenUnmanaged) {
            fullScreenUnmanaged = true;
            module->keepFromManager(window, true);
        }
        if (knownTopLevels_.empty()) followTopLevels(true);
        catchClicks(area); // over the area before the picture is
        moveTo(area, frameChanged); // in front of every window
        // Nothing gives a window no manager looks after the keyboard: it is taken (again after a
        // click, should another window have had it meanwhile).
        if (module->isMapped(window)) module->giveFocus(window);
        return;
    }
    if (giveFullScreenBack() && module->windowManaged()) {
        // Shown as the manager's window again, then asked full screen once the manager shows it,
        // as a shown window is: a window that comes full screen may be placed as any new one.
        fullScreenOnShow_ = area;
        moveTo(area, frameChanged);
        showWithoutActivating();
        return;
    }
    askManagerForFullScreen(true, area);
    moveTo(area, frameChanged);
    // Not shown yet (a window just made, that the manager has still to show): asked again once it
    // is, as a manager that shows it meanwhile may have read its state before it was written.
    if (module->windowManaged() && !module->isMapped(window)) fullScreenOnShow_ = area;
}

void Win32Window::keepKeyboard() {
    const WindowId now = module->focus();
    if (now == window || !window || !module->isMapped(window)) return;
    if (now && now != module->root() && !module->traits(now).managersOwn) {
        // A window the picture was in front of when its workspace was left, shown again as the user
        // comes back and given the keyboard by the manager: the picture is found as it was left.
        const bool asLeft = shownAgainBehind_.contains(topLevelOf(now));
        shownAgainBehind_.clear();
        if (asLeft) {
            bringPictureBack();
            return;
        }
        // Another window has the keyboard: a box or panel of the program's, or another program's
        // window shown or chosen. It comes in front of the picture, as it would of any full-screen
        // window, so the keys go where the user sees; a click on the picture brings it back.
        stepBehind(now);
        return;
    }
    // Taken by the window manager for itself (a window of its own, or none), as it does when it
    // lets a window go or shows a workspace with no window: the picture takes it back, in front.
    bringPictureBack();
}

void Win32Window::bringPictureBack() {
    stackPicture(0, detail::StackMode::Top);
    module->giveFocus(window);
}

void Win32Window::catchClicks(const ScreenRect& area) {
    // A manager may keep the grabs it made on the buttons of a window it managed once it lets the
    // window go (awesome does), and then neither hands the clicks on nor lets the pointer go.
    if (!clickCatcher_ && module->othersHoldClicks(window)) {
        uint32_t error = 0;
        clickCatcher_ = module->createWindow({detail::kClickCatcherClass, "", area, 0, true, true}, error);
        if (!clickCatcher_) return;
        if (cursorHidden) module->setCursorVisible(clickCatcher_, false);
        module->mapWindow(clickCatcher_);
    }
    if (!clickCatcher_) return;
    module->moveResize(clickCatcher_, area);
    stackPicture(0, detail::StackMode::Top);
}

void Win32Window::stackPicture(WindowId sibling, detail::StackMode mode) {
    if (!clickCatcher_) {
        module->restack(window, sibling, mode);
        return;
    }
    // The catcher first, the picture then just behind it: never in front of it, not even between
    // the two requests.
    module->restack(clickCatcher_, sibling, mode);
    module->restack(window, clickCatcher_, detail::StackMode::Below);
}

detail::WindowId Win32Window::topLevelOf(WindowId holder) {
    WindowId top = holder;
    for (WindowId up = module->parent(top); up && up != module->root(); up = module->parent(up)) top = up;
    return top;
}

void Win32Window::stepBehind(WindowId holder) {
    // The window among the root's children that holds it (a manager's frame, or itself).
    const WindowId top = topLevelOf(holder);
    if (top == window || top == clickCatcher_ || module->parent(top) != module->root()) return; // the picture's, or gone
    stackPicture(top, detail::StackMode::Below);
}

void Win32Window::followTopLevels(bool on) {
    knownTopLevels_.clear();
    unshownTopLevels_.clear();
    hiddenBehind_.clear();
    shownAgainBehind_.clear();
    module->watchChildren(module->root(), on);
    if (!on) return;
    for (const WindowId child : module->children(module->root())) knownTopLevels_.insert(child);
}

void Win32Window::noteTopLevel(WindowId topLevel, detail::ChildChange change) {
    if (!topLevel || topLevel == window || !window) return;
    const bool seen = !knownTopLevels_.insert(topLevel).second;
    // As the event says, which may be taken after the window was shown or hidden again.
    const bool shown = change == detail::ChildChange::other ? module->isMapped(topLevel)
                                                            : change == detail::ChildChange::shown;
    if (!shown) {
        if (!seen) {
            unshownTopLevels_.insert(topLevel);
        } else if (!unshownTopLevels_.contains(topLevel)) {
            // Hidden (its workspace left, as a rule): whether the picture was in front of it then.
            const std::vector<WindowId> stack = module->children(module->root());
            const auto picture = std::find(stack.begin(), stack.end(), window);
            if (std::find(stack.begin(), picture, topLevel) == picture) hiddenBehind_.insert(topLevel);
            else hiddenBehind_.erase(topLevel);
        }
        return;
    }
    // Shown again (a workspace shown anew): nothing comes in front of the picture, and one it was in
    // front of when hidden stays behind it should the manager give it the keyboard now.
    if (seen && unshownTopLevels_.erase(topLevel) == 0) {
        if (hiddenBehind_.erase(topLevel)) shownAgainBehind_.insert(topLevel);
        return;
    }
    // Shown for the first time: a window just opened.
    // Only a window a manager looks after, of the ordinary kinds: not its bars or the desktop,
    // nor a menu or a tooltip, which show in front of everything anyway.
    if (module->traits(topLevel).managersOwn) return;
    const WindowId client = module->clientOf(topLevel);
    if (!module->property(client, "WM_STATE")) return;
    const std::vector<std::string> types = module->atomNames(client, "_NET_WM_WINDOW_TYPE");
    if (!types.empty() && (types.front() == detail::kDesktopType || types.front() == detail::kDockType)) return;
    stepBehind(topLevel);
}

bool Win32Window::giveFullScreenBack() {
    fullScreenOnShow_.reset();
    if (!std::exchange(fullScreenUnmanaged, false)) return false;
    followTopLevels(false);
    if (clickCatcher_) module->destroyWindow(std::exchange(clickCatcher_, 0u));
    if (window && module->exists(window)) module->keepFromManager(window, false);
    return true;
}

void Win32Window::showCursorAgain() {
    if (!cursorHidden) return;
    cursorHidden = false;
    if (window) module->setCursorVisible(window, true);
    if (clickCatcher_) module->setCursorVisible(clickCatcher_, true);
}

void Win32Window::setFullScreen(bool on) {
    if (on == fullScreen || !window || !module->exists(window) || hostWindow || outOfSight) return;
    monitors_ = listMonitors(*module);

    if (on) {
        // A window still on its way to the place it was given: that place is its own. One made
        // full screen has the kept place: a manager may be framing it, not yet at that place.
        const std::optional<ScreenRect> rect = startingFullScreen && !windowedRect.empty() ? windowedRect
                                               : placing()                                  ? place_.wanted()
                                                                                            : outerRect();
        const bool zoomed = isZoomed();
        // A minimised or maximised window's rectangle is not the one to come back to.
        if (rect && !minimised && !zoomed) {
            windowedRect = *rect;
            windowedDpi = windowDpi();
        }
        if (monitors_.empty()) return;
        const Monitor* chosen = startingFullScreen ? monitorNamed(monitors_, fullScreenMonitor) : nullptr;
        if (!chosen) chosen = mostOverlapped(rect.value_or(ScreenRect{}), monitors_);
        fullScreenMonitor = chosen->deviceName;
        fullScreen = true;
        // A maximised window is restored first.
        if (zoomed) module->changeWindowState(window, false, {kMaximisedVertically, kMaximisedHorizontally});
        module->setProperty(window, "_MOTIF_WM_HINTS", frameHints(false));
        coverFullScreenArea(fullScreenArea(*chosen, monitors_), true); // hides the menu bar as well
    } else {
        fullScreen = false;
        // Kept from the manager: hidden, and the manager's again, to be framed where it is shown next.
        const bool unmanaged = giveFullScreenBack();
        // Shown full screen by the manager, which puts it back where it was itself: a move asked
        // meanwhile would be answered after that, and the place then made exact from the manager's
        // answer alone.
        const std::vector<std::string> states =
            module->windowManaged() && module->isMapped(window) ? module->atomNames(window, "_NET_WM_STATE")
                                                                : std::vector<std::string>{};
        const bool managersFullScreen =
            std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
        module->setProperty(window, "_MOTIF_WM_HINTS", frameHints(true)); // the frame it had before
        askManagerForFullScreen(false);
        const uint32_t left = managersFullScreen ? module->requestMark() : 0;
        const Monitor* m = mostOverlapped(windowedRect, monitors_);
        const uint32_t dpi = m && m->dpi ? m->dpi : 96;
        const FrameInsets insets = module->frameInsets(dpi);
        const ScreenRect target = m && windowedRect.empty()
                                      ? centredRect(*m, insets, kDefaultClientWidth, kDefaultClientHeight)
                                      : fitToMonitors(windowedRect, windowedDpi, insets, monitors_);
        if (target.empty()) {
            layoutCompanions(); // nowhere to go; the bar comes back all the same
            if (unmanaged) showWithoutActivating();
        } else if (managersFullScreen) {
            askPlace(target, std::nullopt, left);
            layoutCompanions();
        } else {
            moveTo(clientRectOf(target, insets), true);
            // Shown again, the manager frames it and gives it the keyboard as it does a new window.
            if (unmanaged) showWithoutActivating();
            askPlace(target, clientRectOf(target, insets), moveMark_);
        }
        showCursorAgain();
    }
    events.resized = 1;
    events.moved = 1;
}

void Win32Window::setMonitorMode(bool newSpan, bool newRepeat) {
    if (newSpan == span) {
        if (newRepeat == repeat) return;
        // The same area, cut differently: the presenter lays its outputs out again.
        repeat = newRepeat;
        events.resized = 1;
        layoutCompanions();
        return;
    }
    span = newSpan;
    repeat = newRepeat;
    if (!fullScreen || !window || !module->exists(window)) return; // applies when full screen comes
    monitors_ = listMonitors(*module);
    if (monitors_.empty()) return;
    const Monitor* chosen = monitorNamed(monitors_, fullScreenMonitor);
    if (!chosen) chosen = primaryMonitor(monitors_);
    coverFullScreenArea(fullScreenArea(*chosen, monitors_), false);
    events.resized = 1;
    events.moved = 1;
}

WindowPlacement Win32Window::knownPlacement() const {
    WindowPlacement p;
    p.fullScreen = (hostWindow || outOfSight) ? wasFullScreen : fullScreen;
    p.monitor = fullScreenMonitor;
    p.span = span;
    p.repeat = repeat;
    p.left = windowedRect.left;
    p.top = windowedRect.top;
    p.right = windowedRect.right;
    p.bottom = windowedRect.bottom;
    p.dpi = windowedDpi;
    p.frame = place_.keptFrame();
    return p;
}

WindowPlacement Win32Window::placement() {
    WindowPlacement p = knownPlacement();
    // Hidden on its way out of the desktop, the window's live rectangle may still be one a window
    // manager gave the wallpaper: the settings keep the windowed rectangle from before.
    if (!fullScreen && !ending && !placing() && window && module->exists(window) && !minimised && !isZoomed()) {
        if (const std::optional<ScreenRect> now = outerRect()) {
            p.left = now->left;
            p.top = now->top;
            p.right = now->right;
            p.bottom = now->bottom;
            p.dpi = windowDpi();
        }
    }
    return p;
}

std::vector<ScreenRect> Win32Window::monitorRects() {
    std::vector<ScreenRect> parts;
    if (!fullScreen || !span || !repeat || !window) return parts;
    const std::optional<ScreenRect> rect = module->geometry(window);
    if (!rect) return parts;
    for (const Monitor& m : listMonitors(*module)) {
        const ScreenRect part = intersection(m.monitorRect, *rect);
        if (part.empty()) continue;
        parts.push_back({part.left - rect->left, part.top - rect->top, part.right - rect->left, part.bottom - rect->top});
    }
    return parts;
}

std::vector<ScreenRect> Win32Window::pictureAreas() {
    std::vector<ScreenRect> areas = monitorRects();
    if (!areas.empty() || !menuStrip || !menuStrip->shown || !clientRect_) return areas;
    const int64_t bar = menuStrip->rect.height(), width = clientRect_->width(), height = clientRect_->height();
    if (bar > 0 && bar < height) areas.push_back({0, int32_t(bar), int32_t(width), int32_t(height)});
    return areas;
}

std::vector<Monitor> Win32Window::overlappedMonitors() {
    std::vector<Monitor> covered;
    const std::optional<ScreenRect> rect = outerRect();
    if (!rect) return covered;
    for (Monitor& m : listMonitors(*module))
        if (overlapArea(m.monitorRect, *rect) > 0) covered.push_back(std::move(m));
    return covered;
}

void Win32Window::hideIdleCursor(double now) {
    lastTick = now;
    if (!fullScreen || cursorHidden || !window || now - lastMouseMove < kIdleCursorSeconds) return;
    // Behind the desktop's icons the picture takes no pointer: nothing to ask.
    if (hostWindow || outOfSight) return;
    // The focus first: one question, and behind the desktop's icons it is never ours.
    if (module->focus() != window) return;
    const auto at = module->pointer();
    const WindowId under = at ? module->windowAt((*at)[0], (*at)[1]) : 0;
    if (!under || (under != window && under != clickCatcher_)) return;
    cursorHidden = true;
    module->setCursorVisible(window, false);
    if (clickCatcher_) module->setCursorVisible(clickCatcher_, false);
}

} // namespace orv::win
