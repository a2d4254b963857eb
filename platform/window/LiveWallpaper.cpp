// The window as the live wallpaper: behind the desktop's icons as a child of the desktop host,
// kept there, taken out again, and made again when the desktop took it away. Members of
// Win32Window on the main thread, except the crash filter, which runs on the faulting thread.

#include "platform/companions/Painting.h"
#include "platform/text/Utf.h"
#include "platform/window/Monitors.h"
#include "platform/window/Win32Window.h"
#include "platform/window/WindowFitting.h"
#include "platform/window/XcbDisplayServer.h"
#include "render/Texts.h"

#include <unistd.h>

#include <cstring>

namespace orv::win {
namespace {

// The picture to hide on a crash and the socket to hide it through, in one word so that the crash
// filter takes both in one exchange: the socket plus one in the high half, the window in the low.
std::atomic<uint64_t> crashHide{0};
std::atomic<host::FaultFilter> filterBefore{nullptr};
std::atomic<bool> filterInstalled{false};

uint64_t packCrashHide(detail::WindowId window, int socket) {
    return window ? (uint64_t(uint32_t(socket + 1)) << 32) | window : 0;
}

} // namespace

long hideOnCrash(const host::FaultRecord* record) {
    const uint64_t taken = crashHide.exchange(0);
    const auto window = static_cast<uint32_t>(taken);
    const int socket = int(uint32_t(taken >> 32)) - 1;
    if (window && socket >= 0) {
        // UnmapWindow, written as it goes on the wire: opcode 10, unused, length 2 (in 4-byte
        // units), the window, in the machine's byte order, which the connection was opened with.
        unsigned char request[8] = {10, 0, 2, 0, 0, 0, 0, 0};
        std::memcpy(request + 4, &window, 4);
        ssize_t written = 0;
        while (written < 8) {
            const ssize_t n = ::write(socket, request + written, size_t(8 - written));
            if (n <= 0) break;
            written += n;
        }
    }
    const host::FaultFilter before = filterBefore.load();
    return before ? before(record) : host::kContinueSearch;
}

detail::WindowId crashHideWindow() { return static_cast<uint32_t>(crashHide.load()); }

std::optional<ScreenRect> pickMonitorRect(std::span<const Monitor> monitors, const std::string& monitorName,
                                          const ScreenRect& windowedRect, bool span) {
    if (monitors.empty()) return std::nullopt;
    const Monitor* chosen = monitorName.empty() ? nullptr : monitorNamed(monitors, monitorName);
    if (!chosen) {
        int64_t best = 0;
        for (const Monitor& m : monitors) {
            const int64_t area = overlapArea(m.monitorRect, windowedRect);
            if (area > best) {
                best = area;
                chosen = &m;
            }
        }
    }
    if (!chosen)
        for (const Monitor& m : monitors)
            if (m.primary) {
                chosen = &m;
                break;
            }
    if (!chosen) chosen = &monitors.front();
    if (span) return monitorsUnion(monitors);
    return chosen->monitorRect;
}

void Win32Window::setCrashHide(WindowId picture) {
    const int socket = picture ? module->crashSocket() : -1;
    crashHide.exchange(packCrashHide(picture, socket));
}

void Win32Window::showWithoutActivating() {
    if (window) module->mapWindow(window);
}

bool Win32Window::setLiveWallpaper(bool on, std::string& why, uint8_t how) {
    if (on) {
        if (!window || !module->exists(window) || hostWindow || outOfSight) return true;
        const DesktopHost host = findDesktopHost(*module);
        if (!host.host) {
            why = translate("There is no desktop to draw behind: Windows' own desktop is not showing.  Sign out and in "
                            "again, or restart the computer, then choose Live Wallpaper again.");
            return false;
        }
        wasFullScreen = fullScreen;
        // The wallpaper is the manager's, or the program's alone, by rules of its own.
        goingBehindIcons_ = true;
        setFullScreen(true);
        goingBehindIcons_ = false;
        giveFullScreenBack(); // hidden; shown again behind the icons
        if (!fullScreen) {
            why = translate("There is no monitor to draw the live wallpaper on.  Check that a monitor is connected and "
                            "on, then choose Live Wallpaper again.");
            return false;
        }
        const ScreenRect rect = module->geometry(window).value_or(ScreenRect{});
        if (!goBehindIcons(host, rect, why)) {
            hostKind = DesktopHost::Kind::nowhere;
            moveTo(rect, true);
            if (!wasFullScreen) setFullScreen(false);
            return false;
        }
        if (liveWallpaperHooks.showController)
            liveWallpaperHooks.showController();
        else
            showController();
        events.resized = 1;
        events.moved = 1;
        return true;
    }

    if (!window || !module->exists(window) || (!hostWindow && !outOfSight)) return true;
    const ScreenRect rect = module->geometry(window).value_or(ScreenRect{});
    const WindowId oldHost = hostWindow;
    const bool wasOutOfSight = outOfSight;
    setCrashHide(0);
    if (liveWallpaperHooks.destroyTray)
        liveWallpaperHooks.destroyTray();
    else
        showTrayIcon(false);
    if (liveWallpaperHooks.closePanel)
        liveWallpaperHooks.closePanel();
    else if (controller)
        controller->close();
    if (how == 2) {
        ending = true;
        module->unmapWindow(window);
    }
    if (desktopWatch) desktopWatch->setWindows(0, 0);
    const bool topLevel = staysTopLevel(hostKind);
    if (oldHost && topLevel) {
        // A top-level window all along: an ordinary one again. Hidden and let go by the manager
        // first, then shown as the window it was: a manager that has seen an undecorated window
        // of the screen's size takes it for a full-screen one, or keeps it maximised.
        if (hostKind == DesktopHost::Kind::desktopProgram) module->followWindow(oldHost, false);
        giveWallpaperBack();
        module->withdrawWindow(window);
        module->setDesktopRole(window, false);
    } else if (!wasOutOfSight || !topLevel) {
        // A top-level window again, where it was on the screen.
        module->reparent(window, 0, rect.left, rect.top);
    }
    outOfSight = false;
    hostWindow = 0;
    hostIconsView = 0;
    hostKind = DesktopHost::Kind::nowhere;
    module->setClickThrough(window, false);
    if (how == 2) {
        if (!wasFullScreen) {
            // Hidden on its windowed rectangle, as the settings keep it.
            fullScreen = false;
            module->setProperty(window, "_MOTIF_WM_HINTS", frameHints(true));
            const ScreenRect client = clientRectOf(windowedRect, module->frameInsets(windowedDpi));
            if (!windowedRect.empty()) {
                module->moveResize(window, client);
                clientRect_ = client;
            }
        }
        redrawDesktop(*module, oldHost);
    } else if (topLevel) {
        // Hidden now: its place, frame and states are written before it is shown again.
        if (wasFullScreen)
            coverFullScreenArea(rect, true);
        else
            setFullScreen(false);
        showWithoutActivating();
        redrawDesktop(*module, oldHost);
        stackPicture(0, detail::StackMode::Top); // to the front
        if (fullScreenUnmanaged) module->giveFocus(window);
        updateDisplayRequest();
    } else {
        if (wasFullScreen)
            coverFullScreenArea(rect, true); // the manager forgot it for the desktop
        else
            moveTo(rect, true);
        if (wasOutOfSight || !module->isMapped(window)) showWithoutActivating();
        redrawDesktop(*module, oldHost);
        stackPicture(0, detail::StackMode::Top); // to the front
        if (fullScreenUnmanaged) module->giveFocus(window);
        updateDisplayRequest();
        if (!wasFullScreen) setFullScreen(false);
    }
    events.resized = 1;
    events.moved = 1;
    return true;
}

bool Win32Window::goBehindIcons(const DesktopHost& host, const ScreenRect& rect, std::string& why) {
    const bool visible = module->isMapped(window);
    strikesOutOfPlace = 0;
    hostWindow = host.host;
    hostIconsView = host.iconsView;
    hostKind = host.kind;
    layoutCompanions();

    const ScreenRect hostRect = module->geometry(host.host).value_or(ScreenRect{});
    const uint32_t error = staysTopLevel(host.kind)
                               ? 0
                               : module->reparent(window, host.host, rect.left - hostRect.left, rect.top - hostRect.top);
    if (staysTopLevel(host.kind)) {
        // The picture stays where it is and becomes the desktop's wallpaper; with a desktop
        // program, its window's end is the desktop's end.
        module->setDesktopRole(window, true);
        if (host.kind == DesktopHost::Kind::desktopProgram) module->followWindow(host.host, true);
    }
    if (error) {
        hostWindow = 0;
        hostIconsView = 0;
        why = fillPlaceholders(translate("Windows would not put the picture behind the desktop's icons (error {1}).  "
                                         "Choose Live Wallpaper again; if it fails again, restart the computer."),
                               {std::to_string(error)});
        layoutCompanions();
        return false;
    }
    moveTo(rect, true);
    askedOntoArea();
    if (host.workerW) module->restack(host.workerW, 0, detail::StackMode::Bottom);
    // The wallpaper takes no pointer: clicks reach the desktop below it (its icons, its menu, the
    // window manager's) as they would without it; the program's menu is in the tray and the panel.
    module->setClickThrough(window, true);
    if (!visible) showWithoutActivating();
    if (keepingDisplayOn) {
        // While it is the live wallpaper the display and the computer may sleep.
        keepingDisplayOn = false;
        module->keepDisplayOn(false);
    }
    if (liveWallpaperHooks.showTrayIcon)
        liveWallpaperHooks.showTrayIcon(true);
    else
        showTrayIcon(true);
    setCrashHide(window);
    if (!desktopWatch) {
        std::shared_ptr<DisplayServer> own;
        if (watchDisplayMaker) {
            own = watchDisplayMaker();
        } else if (dynamic_cast<detail::XcbDisplayServer*>(module.get())) {
            std::string ignored;
            const std::string name = module->name();
            own = detail::XcbDisplayServer::open(name.empty() ? nullptr : name.c_str(), ignored);
        }
        startDesktopWatch(desktopWatch, std::move(own));
    }
    desktopWatch->setWindows(hostWindow, window, staysTopLevel(hostKind));
    desktopWatch->setMark(markChild);
    if (!filterInstalled.exchange(true)) {
        host::installFaultHandlers();
        filterBefore.store(host::setUnhandledFilter(&hideOnCrash));
    }
    return true;
}

void Win32Window::leaveHost(bool windowGone) {
    if (!hostWindow) return;
    setCrashHide(0);
    if (desktopWatch) desktopWatch->setWindows(0, 0);
    if (staysTopLevel(hostKind)) {
        // Hidden where it is, an ordinary window again while it waits.
        if (hostKind == DesktopHost::Kind::desktopProgram) module->followWindow(hostWindow, false);
        if (!windowGone && window && module->exists(window)) {
            module->unmapWindow(window);
            giveWallpaperBack();
            module->setDesktopRole(window, false);
        }
        wallpaperUnmanaged = false;
    } else if (!windowGone && window && module->exists(window)) {
        const std::optional<ScreenRect> rect = module->geometry(window);
        module->unmapWindow(window);
        if (rect) {
            module->reparent(window, 0, rect->left, rect->top);
            module->moveResize(window, *rect);
        }
    }
    hostWindow = 0;
    hostIconsView = 0;
    outOfSight = true;
    events.desktopLost = 1;
    layoutCompanions();
}

bool Win32Window::keepOrderInHost() {
    if (!hostWindow || outOfSight || !window || !module->exists(window)) return false;
    if (staysTopLevel(hostKind)) {
        if (!wallpaperOutOfPlace(*module, hostWindow, window)) {
            strikesOutOfPlace = 0;
            stackAtStrike.clear();
            areaAtStrike.reset();
            return false;
        }
        // Out of place look after look, in a stack that did not move though it was asked below, or
        // on the same rectangle off its area though asked back: the window manager does not keep
        // desktop windows below the others (some show one full screen on top of all, or above their
        // own bar), or tiles it among the others as it would any window. The picture is then taken
        // from it and kept below every other window by the program, as where no manager runs. A
        // look off its area counts only once the manager has answered the last request to put it
        // back: before, it may not have placed it yet.
        const bool stacked = wallpaperOutOfPlace(*module, hostWindow, window, false);
        const bool offArea = hostKind == DesktopHost::Kind::rootWindow && wallpaperOffItsArea(*module, window);
        const bool answeredOffArea = offArea && areaAnswered_;
        bool takeIt = false;
        if (hostKind == DesktopHost::Kind::rootWindow && !wallpaperUnmanaged && (stacked || answeredOffArea)) {
            std::vector<WindowId> stack = module->children(module->root());
            std::optional<ScreenRect> area = module->geometry(window);
            const bool kept = (stacked && stack == stackAtStrike) || (answeredOffArea && area == areaAtStrike);
            strikesOutOfPlace = kept ? strikesOutOfPlace + 1 : 1;
            stackAtStrike = std::move(stack);
            areaAtStrike = area;
            takeIt = strikesOutOfPlace >= kStrikesBeforeUnmanaged && module->windowManaged();
        }
        if (takeIt) {
            wallpaperUnmanaged = true;
            strikesOutOfPlace = 0;
            stackAtStrike.clear();
            areaAtStrike.reset();
            module->keepFromManager(window, true);
            monitors_ = listMonitors(*module);
            const std::optional<ScreenRect> area = pickMonitorRect(monitors_, fullScreenMonitor, windowedRect, span);
            moveTo(area.value_or(module->geometry(window).value_or(ScreenRect{})), true);
            events.resized = 1;
            events.moved = 1;
        } else {
            if (answeredOffArea) {
                monitors_ = listMonitors(*module);
                if (const std::optional<ScreenRect> area = pickMonitorRect(monitors_, fullScreenMonitor, windowedRect, span)) {
                    moveTo(*area, true); // asked back onto its area
                    askedOntoArea();
                }
            }
            stackAsWallpaper();
        }
        layoutCompanions();
        return true;
    }
    const std::vector<WindowId> children = module->children(hostWindow);
    size_t picture = kHostChildrenLooked;
    bool workerInFront = false, markBehind = false;
    for (size_t i = 0; i < children.size() && i < kHostChildrenLooked; ++i) {
        const WindowId child = children[i];
        if (child == window) {
            picture = i;
        } else if (markChild && child == markChild) {
            markBehind = markBehind || picture < i;
        } else if (child != hostIconsView && module->className(child).substr(0, 16) == "WorkerW") {
            workerInFront = workerInFront || picture > i;
        }
    }
    if (picture == kHostChildrenLooked || (!workerInFront && !markBehind)) return false;
    if (hostIconsView)
        module->restack(window, hostIconsView, detail::StackMode::Below);
    else
        module->restack(window, 0, detail::StackMode::Top);
    layoutCompanions();
    return true;
}

void Win32Window::askedOntoArea() {
    areaMark_ = moveMark_;
    areaAnswered_ = false;
}

void Win32Window::stackAsWallpaper() {
    if (hostKind == DesktopHost::Kind::desktopProgram)
        module->restack(window, hostWindow, detail::StackMode::Above);
    else
        module->restack(window, 0, detail::StackMode::Bottom);
}

void Win32Window::giveWallpaperBack() {
    if (!wallpaperUnmanaged) return;
    wallpaperUnmanaged = false;
    strikesOutOfPlace = 0;
    if (window && module->exists(window)) module->keepFromManager(window, false);
}

bool Win32Window::makeAgain(std::string& why) {
    if (!lost && window && module->exists(window)) return true;
    window = 0;
    postTarget_.store(0, std::memory_order_release);
    // The companions: forgotten with their windows, made again below.
    companions.reset();

    monitors_ = listMonitors(*module);
    const ScreenRect area =
        pickMonitorRect(monitors_, fullScreenMonitor, windowedRect, span).value_or(windowedRect);
    detail::WindowSpec spec;
    spec.className = kWindowClasses[0];
    spec.title = toUtf8(title);
    spec.rect = area.empty() ? ScreenRect{0, 0, kDefaultClientWidth, kDefaultClientHeight} : area;
    uint32_t error = 0;
    const WindowId made = module->createWindow(spec, error);
    if (!made) {
        why = withAppName(fillPlaceholders(translate("Windows would not make the program's window again (error {1}).  "
                                                     "Start Orvane again."),
                                           {std::to_string(error)}),
                          appName);
        return false;
    }
    window = made;
    destroyed_ = false;
    fullScreenUnmanaged = false; // a new window, as the wallpaper has it
    postTarget_.store(window, std::memory_order_release);
    // A popup: no frame.
    module->setProperty(window, "_MOTIF_WM_HINTS", frameHints(false));
    module->setProperty(window, "_NET_WM_ICON", detail::programIcon());
    makeOverlays();
    lost = false;
    clientRect_ = module->geometry(window);
    clientSize = clientRect_ ? PixelSize{static_cast<uint32_t>(std::max<int64_t>(clientRect_->width(), 0)),
                                         static_cast<uint32_t>(std::max<int64_t>(clientRect_->height(), 0))}
                             : PixelSize{};
    minimised = false;
    if (const Monitor* m = nearestMonitor()) monitor = m->deviceName;
    events.resized = 1;
    events.moved = 1;
    return true;
}

bool Win32Window::returnBehindIcons(std::string& why) {
    if (!outOfSight) return false;
    if (!window || lost || !module->exists(window)) {
        lost = true;
        events.windowLost = 1;
        why = "the program's window is not yet made again";
        return false;
    }
    const DesktopHost host = findDesktopHost(*module);
    if (!host.host || host.kind != hostKind) {
        why = std::string("the desktop is not yet as it was (found ") + describeKind(host.kind) + ")";
        return false;
    }
    monitors_ = listMonitors(*module);
    const std::optional<ScreenRect> area = pickMonitorRect(monitors_, fullScreenMonitor, windowedRect, span);
    const ScreenRect rect = area ? *area : module->geometry(window).value_or(ScreenRect{});
    const bool ok = goBehindIcons(host, rect, why);
    if (ok) {
        outOfSight = false;
        events.resized = 1;
        events.moved = 1;
    } else {
        hostKind = host.kind;
    }
    return ok;
}

bool Win32Window::refitToMonitors() {
    if (!hostWindow || !window || !module->exists(window)) return false;
    keepOrderInHost();
    monitors_ = listMonitors(*module);
    const std::optional<ScreenRect> area = pickMonitorRect(monitors_, fullScreenMonitor, windowedRect, span);
    if (!area || module->geometry(window) == area) return false;
    moveTo(*area, false);
    events.moved = 1;
    return true;
}

} // namespace orv::win
