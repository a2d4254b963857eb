#include "platform/window/Win32Window.h"

#include "platform/companions/Painting.h"
#include "platform/text/Utf.h"
#include "platform/window/KeyTable.h"
#include "platform/window/Monitors.h"
#include "platform/window/WindowFitting.h"
#include "platform/window/XcbDisplayServer.h"
#include "render/Texts.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orv::win {
namespace {

// The largest side a swap chain is asked for.
constexpr uint32_t kLargestDrawable = 16384;

// Two presses of the left button this close in time and place are a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickPixels = 4;

} // namespace

Win32Window::Win32Window(std::shared_ptr<DisplayServer> display) : module(std::move(display)), place_(*module, window) {}

std::unique_ptr<Win32Window> Win32Window::create(const WindowOptions& options, std::string& why) {
    std::shared_ptr<DisplayServer> display = detail::XcbDisplayServer::open(nullptr, why);
    if (!display) return nullptr;
    return create(std::move(display), options, why);
}

std::unique_ptr<Win32Window> Win32Window::create(std::shared_ptr<DisplayServer> display,
                                                 const WindowOptions& options, std::string& why) {
    for (const char* className : kWindowClasses) {
        const uint32_t error = display->registerClass(className);
        if (error != 0 && error != detail::kClassAlreadyExists) {
            why = fillPlaceholders(translate("Windows would not register the program's window class {1} (error {2}).  "
                                             "Restart the computer, then start the program again."),
                                   {className, std::to_string(error)});
            return nullptr;
        }
    }

    std::unique_ptr<Win32Window> w(new Win32Window(std::move(display)));
    DisplayServer& server = *w->module;
    w->monitors_ = server.monitors();

    const WindowPlacement& placement = options.placement;
    // The start rectangle, and the area the window is made with, as the place step chooses them.
    const WindowPlace::Start start = w->place_.begin(placement, w->monitors_);
    w->windowedRect = start.start.rect;
    w->windowedDpi = start.start.dpi;

    detail::WindowSpec spec;
    spec.className = kWindowClasses[0];
    spec.title = toUtf8(options.title);
    spec.rect = start.area;
    uint32_t error = 0;
    w->window = server.createWindow(spec, error);
    if (!w->window) {
        why = fillPlaceholders(translate("Windows would not make the program's window (error {1}).  Restart the "
                                         "computer, then start the program again."),
                               {std::to_string(error)});
        return nullptr;
    }
    w->postTarget_.store(w->window, std::memory_order_release);
    server.setProperty(w->window, "_NET_WM_ICON", detail::programIcon());
    const uint32_t dpi = w->windowDpi();
    w->dpi_ = dpi;
    server.setMinimumSize(w->window, static_cast<uint32_t>(scaleToDpi(kLeastClientWidth, dpi)),
                          static_cast<uint32_t>(scaleToDpi(kLeastClientHeight, dpi)));

    w->title = options.title;
    w->menuNames = options.menuNames;
    w->trayTip = options.trayTip;
    w->controllerTitle = options.controllerTitle;
    w->appName = options.appName;

    // Started over monitors a manager cannot span: kept from the manager before it is first shown.
    // A manager that managed it once may leave its own button grabs on it when it lets it go
    // (awesome does), which would then hold every click on the picture.
    w->span = placement.span;
    if (placement.fullScreen && w->managerCannotSpan()) {
        w->fullScreenUnmanaged = true;
        server.keepFromManager(w->window, true);
    }
    server.mapWindow(w->window);
    w->place_.shown(placement, start, server.requestMark());
    w->makeOverlays();
    w->span = placement.span;
    w->repeat = placement.repeat;

    w->clientRect_ = server.geometry(w->window);
    if (w->clientRect_)
        w->clientSize = {static_cast<uint32_t>(std::max<int64_t>(w->clientRect_->width(), 0)),
                         static_cast<uint32_t>(std::max<int64_t>(w->clientRect_->height(), 0))};
    if (const Monitor* m = w->nearestMonitor()) w->monitor = m->deviceName;

    if (!w->keepingDisplayOn) {
        w->keepingDisplayOn = true;
        server.keepDisplayOn(true);
    }
    if (placement.fullScreen) {
        // Full screen goes back to the monitor it was on, found by name.
        w->fullScreenMonitor = placement.monitor;
        w->startingFullScreen = true;
        w->setFullScreen(true);
        w->startingFullScreen = false;
    }
    return w;
}

Win32Window::~Win32Window() {
    postTarget_.store(0, std::memory_order_release);
    if (hostWindow || outOfSight) setCrashHide(0);
    stopDesktopWatch(desktopWatch);
    controller.reset();
    trayIcon.reset();
    trayWindow = 0;
    companions.reset();
    menuStrip.reset();
    if (keepingDisplayOn) {
        keepingDisplayOn = false;
        module->keepDisplayOn(false);
    }
    outOfSight = false;
    if (window && !destroyed_) module->destroyWindow(window);
    window = 0;
    if (hostWindow) redrawDesktop(*module, std::exchange(hostWindow, 0u));
    sessionEndHandler = nullptr;
    menuNames.clear();
}

std::vector<std::string> Win32Window::requiredInstanceExtensions() {
    return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XCB_SURFACE_EXTENSION_NAME};
}

VkSurfaceKHR Win32Window::createSurface(VkInstance instance, std::string& why) {
    const detail::SurfaceTarget target = module->surfaceTarget(window);
    if (!target.connection || !target.window) {
        why = translate("The window is not on an X display, so no picture can be shown in it.");
        return VK_NULL_HANDLE;
    }
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        vulkan::detail::vk.GetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    if (!create) {
        why = translate("The graphics driver offers no way to show a picture in an X window (vkCreateXcbSurfaceKHR "
                        "is missing).  Install the newest graphics driver from your graphics card maker's web site.");
        return VK_NULL_HANDLE;
    }
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    info.connection = static_cast<xcb_connection_t*>(target.connection);
    info.window = target.window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult result = create(instance, &info, nullptr, &surface);
    if (result != VK_SUCCESS) {
        why = fillPlaceholders(translate("The graphics driver would not show a picture in the window (Vulkan's answer "
                                         "{1}).  Install the newest graphics driver from your graphics card maker's "
                                         "web site."),
                               {std::to_string(static_cast<int>(result))});
        return VK_NULL_HANDLE;
    }
    return surface;
}

PixelSize Win32Window::drawableSize() {
    if (clientSize.width == 0 || clientSize.height == 0 || minimised) return {};
    return {std::min(clientSize.width, kLargestDrawable), std::min(clientSize.height, kLargestDrawable)};
}

std::string Win32Window::describe() {
    // Where the window is now, as the display has it: a window manager may have put it elsewhere
    // than the program asked.
    const std::vector<Monitor> monitors = listMonitors(*module);
    const std::optional<ScreenRect> now = window ? module->geometry(window) : std::nullopt;
    const Monitor* m = now ? mostOverlapped(*now, monitors) : nearestMonitor();
    std::string text = "an X11 window on " + (m ? m->deviceName : std::string()) + " at " +
                       std::to_string(m ? m->dpi : 96u) + " DPI";
    if (fullScreen) text += ", full screen";
    return text;
}

WindowEvents Win32Window::collectEvents() {
    if (controller) controller->refresh();
    // One change of the displays comes as several events (the screen, its outputs, its monitors):
    // the monitors are read once they are all taken, and what the window did about them follows.
    do {
        while (std::optional<detail::DisplayEvent> event = module->nextEvent()) handleEvent(*event);
    } while (std::exchange(displayChanged_, false) && (onDisplayChange(), true));
    // The manager's answer as a whole, once every event received has been taken: how it showed the
    // window first, before a move of the program's own may follow.
    settlePlace();
    if (sessionEnd_.take()) onSessionEnd();
    for (bool goingToSleep : power_.take()) onPowerBroadcast(goingToSleep);
    // Without the login manager's word, a wake-up shows in the clocks.
    if (sleepWatch_.wokeUp()) onPowerBroadcast(false);
    return std::exchange(events, WindowEvents{});
}

bool Win32Window::desktopGone() {
    if (outOfSight) return true;
    // Asked when a picture could not be shown, before the events that tell of the loss have run:
    // the host, and the picture with it, may be gone already.
    return hostWindow && (!module->exists(hostWindow) || !window || !module->exists(window));
}

bool Win32Window::displayClosed() { return module->closed(); }

void Win32Window::waitForInput(uint32_t milliseconds) {
    const int wakeFds[] = {sessionEnd_.fd(), power_.fd()};
    module->wait(milliseconds, wakeFds);
}

void Win32Window::setSessionEndHandler(std::function<void()> handler) { sessionEndHandler = std::move(handler); }

bool Win32Window::postMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
    const uint32_t target = postTarget_.load(std::memory_order_acquire);
    return target && module->post(target, message, wParam, lParam);
}

void Win32Window::handleEvent(const detail::DisplayEvent& event) {
    using detail::EventKind;
    if (event.kind == EventKind::DisplayChanged) {
        displayChanged_ = true;
        return;
    }
    if (event.kind == EventKind::Exposed && companions && companions->paint(event.window)) return;
    if (detail::isTrayAnnouncement(*module, event)) {
        // A tray that starts: the icon goes into it again.
        addTrayIcon();
        events.taskbarCreated = 1;
        return;
    }
    if (trayIcon && trayWindow && event.window == trayWindow) {
        switch (trayIcon->handleEvent(event)) {
        case detail::TrayIcon::Action::openPanel: showController(); break;
        case detail::TrayIcon::Action::openMenu: showTrayMenu(); break;
        default: break;
        }
        if (!trayIcon->window()) trayWindow = 0;
        return;
    }
    if (controller && controller->handleEvent(event)) return;
    if (menuStrip && menuStrip->window && event.window == menuStrip->window) {
        if (event.kind == EventKind::Exposed) menuStrip->paint(event.window);
        if (event.kind == EventKind::ButtonPress && event.button == 1) {
            const int index = menuStrip->menuAt(event.x);
            if (index >= 0) openBarMenu(size_t(index));
        }
        return;
    }
    if (event.kind == EventKind::Destroyed && hostWindow && event.window == hostWindow && staysTopLevel(hostKind)) {
        // The desktop program ended: its window goes, the picture waits out of sight.
        leaveHost(false);
        return;
    }
    if (event.kind == EventKind::ChildChanged && fullScreenUnmanaged && event.parentWindow == module->root()) {
        noteTopLevel(event.window, event.childChange);
        return;
    }
    if (clickCatcher_ && event.window == clickCatcher_) {
        // The picture's clicks and moves, taken in its place at the same origin.
        if (event.kind == EventKind::ButtonPress || event.kind == EventKind::ButtonRelease ||
            event.kind == EventKind::PointerMotion) {
            detail::DisplayEvent picture = event;
            picture.window = window;
            handleEvent(picture);
        }
        return;
    }
    // Messages sent to a window the display made for someone else, or before this one was
    // stored, are not the main window's business.
    if (!window || event.window != window) return;
    switch (event.kind) {
    case EventKind::KeyPress: onKeyPress(event); break;
    case EventKind::ButtonPress: onButtonPress(event); break;
    case EventKind::PointerMotion:
        lastMouseMove = lastTick;
        showCursorAgain();
        break;
    case EventKind::Configured:
        if (hostWindow && staysTopLevel(hostKind) && detail::madeAfter(event.mark, areaMark_)) areaAnswered_ = true;
        place_.noteAnswer(event);
        // A manager may answer in steps, and not in order: the area given once may be taken back.
        if (areaAsked_ && detail::madeAfter(event.mark, moveMark_)) areaGiven_ = *areaAsked_ == event.rect;
        onConfigured(event.rect);
        break;
    case EventKind::Mapped:
        if (minimised) {
            clientRect_ = module->geometry(window);
            if (clientRect_)
                onSize(false, {static_cast<uint32_t>(clientRect_->width()), static_cast<uint32_t>(clientRect_->height())});
        }
        place_.noteAnswer(event);
        if (const std::optional<ScreenRect> area = std::exchange(fullScreenOnShow_, std::nullopt);
            area && fullScreen && !fullScreenUnmanaged && !hostWindow && !outOfSight) {
            askManagerForFullScreen(true, *area);
            moveTo(*area, false);
        }
        break;
    case EventKind::PropertyChanged: place_.noteAnswer(event); break;
    case EventKind::Unmapped:
        if (fullScreenUnmanaged && !destroyed_) {
            // No manager hides a window it does not look after; one that let it go may still hide
            // it once (herbstluftwm), as a window withdrawn from it.
            showWithoutActivating();
            module->giveFocus(window);
        } else if (!destroyed_) {
            onSize(true, {});
        }
        break;
    case EventKind::Destroyed: onDestroyed(); break;
    case EventKind::Reparented:
        // Taken out of the host by someone else: the host is no longer the window's.
        if (hostWindow && event.parentWindow != hostWindow && !module->exists(hostWindow)) leaveHost(false);
        place_.noteAnswer(event);
        break;
    case EventKind::FocusOut:
        if (fullScreenUnmanaged) keepKeyboard();
        break;
    case EventKind::CloseRequest: handleMessage(kMessageClose, 0, 0); break;
    case EventKind::Posted: handleMessage(event.message, event.wParam, event.lParam); break;
    default: break;
    }
}

void Win32Window::handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
    switch (message) {
    case kMessageClose:
        events.quit = 1; // the application decides whether the window goes
        if (closeChosen) closeChosen();
        break;
    case kMessageEndSession:
        if (wParam) onSessionEnd();
        break;
    case kMessageCommand:
        if ((wParam >> 16) == 0 && lParam == 0) chooseCommand(wParam & 0xFFFF);
        break;
    case kMessageKeepOrder: keepOrderInHost(); break;
    default: break;
    }
}

void Win32Window::onKeyPress(const detail::DisplayEvent& event) {
    if (event.repeat) return; // a held key counts once
    const uint32_t vk = virtualKeyOf(event.keysym);
    if (!vk) return;
    KeyPress key;
    key.virtualKey = vk;
    // Alt makes a system key; so does F10 alone, and Alt itself.
    key.system = (event.modifiers & detail::kModAlt) || vk == kVkF10 || vk == kVkMenu;
    key.control = (event.modifiers & detail::kModControl) || vk == kVkControl;
    events.keys.push_back(key);
    // The context menu from the keyboard opens at the centre of the client area.
    if ((vk == kVkF10 && (event.modifiers & detail::kModShift)) || vk == kVkApps) {
        if (clientRect_)
            showContextMenu(clientRect_->left + clientRect_->width() / 2, clientRect_->top + clientRect_->height() / 2);
        return;
    }
    if ((event.modifiers & detail::kModAlt) && openMenuByKey(event.keysym)) return;
    // Alt+F4 closes as the window manager's close would.
    if (key.system && vk == kVkF4) handleMessage(kMessageClose, 0, 0);
}

void Win32Window::onButtonPress(const detail::DisplayEvent& event) {
    if (fullScreenUnmanaged) bringPictureBack(); // no manager does on a click
    if (event.button == 3 && clientRect_) showContextMenu(clientRect_->left + event.x, clientRect_->top + event.y);
    if (event.button != 1) return;
    const bool dbl = clickPending_ && uint32_t(event.timeMs - clickTime_) <= kDoubleClickMs &&
                     std::abs(event.x - clickX_) <= kDoubleClickPixels && std::abs(event.y - clickY_) <= kDoubleClickPixels;
    if (dbl) {
        events.commands.push_back(kDoubleClickCommand);
        clickPending_ = false; // a third press starts again
        return;
    }
    clickPending_ = true;
    clickTime_ = event.timeMs;
    clickX_ = event.x;
    clickY_ = event.y;
}

void Win32Window::onConfigured(const ScreenRect& client) {
    const std::optional<ScreenRect> before = clientRect_;
    clientRect_ = client;
    const bool movedNow = !before || before->left != client.left || before->top != client.top;
    const PixelSize size{static_cast<uint32_t>(std::max<int64_t>(client.width(), 0)),
                         static_cast<uint32_t>(std::max<int64_t>(client.height(), 0))};
    // A size taken on the monitor the window comes from counts at that monitor's DPI.
    if (!minimised && (size.width != clientSize.width || size.height != clientSize.height)) noteLogicalSize(size);
    if (movedNow) onMove();
    // While minimised the size waits for the window to come back.
    if (!minimised && (size.width != clientSize.width || size.height != clientSize.height)) onSize(false, size);
    layoutCompanions();
}

void Win32Window::onSize(bool nowMinimised, PixelSize size) {
    const bool minimisedBefore = std::exchange(minimised, nowMinimised);
    clientSize = size;
    events.resized = 1;
    updateDisplayRequest();
    rememberNormalRect();
    if (minimisedBefore != nowMinimised) layoutCompanions();
}

void Win32Window::onMove() {
    const Monitor* m = nearestMonitor();
    const std::string name = m ? m->deviceName : std::string();
    if (name != monitor) {
        monitor = name;
        events.moved = 1;
    }
    const uint32_t dpi = windowDpi();
    if (dpi != dpi_) onDpiChanged(dpi);
    rememberNormalRect();
}

void Win32Window::onDpiChanged(uint32_t dpi) {
    // The window keeps its size in logical pixels on a monitor of another DPI: scaled from its
    // top-left corner, which keeps most of it on the monitor it came onto.
    const uint32_t before = std::exchange(dpi_, dpi);
    events.moved = 1;
    if (!window) return;
    module->setMinimumSize(window, static_cast<uint32_t>(scaleToDpi(kLeastClientWidth, dpi)),
                           static_cast<uint32_t>(scaleToDpi(kLeastClientHeight, dpi)));
    if (fullScreen) {
        // Full screen stays on the whole area: all monitors with span, else the monitor it is on.
        if (hostWindow || outOfSight) return;
        const ScreenRect all = monitorsUnion(monitors_);
        const Monitor* m = nearestMonitor();
        const ScreenRect area = span && !all.empty() ? all : m ? m->monitorRect : ScreenRect{};
        if (!area.empty() && (!clientRect_ || *clientRect_ != area)) coverFullScreenArea(area, false);
        return;
    }
    if (minimised || !clientRect_ || !before || hostWindow || outOfSight) return;
    // Its logical size again at the new DPI, from the top-left corner, which keeps most of it on
    // the monitor it came onto; then inside that monitor, frame included. Scaled from the logical
    // size, not from the pixels, moves to and fro never wear it down by a pixel each way.
    const Monitor* m = nearestMonitor();
    if (!m) return;
    const FrameInsets insets = frameForPlace();
    const ScreenRect outer = rescaledRect(*clientRect_, place_.logicalSize(), insets, *m);
    if (clientRectOf(outer, insets) != *clientRect_) askOwnPlace(outer, insets);
}

void Win32Window::noteLogicalSize(PixelSize size) {
    // Not what full screen, the live wallpaper, a maximised window or the program's own moves give it.
    place_.noteSize(size, dpi_, !fullScreen && !hostWindow && !outOfSight && !minimised && !isZoomed());
}

void Win32Window::askOwnPlace(const ScreenRect& outer, const FrameInsets& insets) {
    areaAsked_.reset(); // the place step's now
    place_.askOwn(outer, insets);
}

void Win32Window::onDestroyed() {
    destroyed_ = true;
    // Windows owned by the main window go with it.
    if (companions) companions->release();
    if (menuStrip) menuStrip->release();
    postTarget_.store(0, std::memory_order_release);
    if ((!hostWindow && !outOfSight) || ending || sessionEnding) {
        events.closed = 1;
        return;
    }
    // Destroyed with the desktop it was shown in: made again on the application's word.
    lost = true;
    window = 0;
    events.windowLost = 1;
    leaveHost(true);
}

void Win32Window::onDisplayChange() {
    monitors_ = listMonitors(*module);
    events.moved = 1;
    if (fullScreen && window && !hostWindow && !outOfSight && !monitors_.empty()) {
        // Full screen follows its monitor (by name, else the one the normal window was on most).
        const Monitor* chosen = monitorNamed(monitors_, fullScreenMonitor);
        if (!chosen) chosen = mostOverlapped(windowedRect, monitors_);
        const ScreenRect area = fullScreenArea(*chosen, monitors_);
        // Also when the area stays: monitors that came or went may let the manager span it now,
        // or no longer.
        if (!area.empty() && (!clientRect_ || *clientRect_ != area || fullScreenUnmanaged != managerCannotSpan()))
            coverFullScreenArea(area, false);
        return;
    }
    if (fullScreen || !window || !clientRect_ || monitors_.empty() || hostWindow || outOfSight) return;
    const FrameInsets insets = frameForPlace();
    const ScreenRect now = windowRectOf(*clientRect_, insets);
    if (fitToMonitors(now, dpi_, insets, monitors_) != now) {
        // Out of reach (its monitor went): its logical size centred on the monitor it overlaps
        // most, else the primary.
        askOwnPlace(centredRect(*mostOverlapped(now, monitors_), insets, place_.logicalSize().width,
                                place_.logicalSize().height),
                    insets);
        return;
    }
    // Still on its monitor, whose DPI may have changed.
    if (const uint32_t dpi = windowDpi(); dpi != dpi_) onDpiChanged(dpi);
}

bool Win32Window::takeDefaultPlace() {
    if (!window || fullScreen || hostWindow || outOfSight || monitors_.empty()) return false;
    const Monitor& primary = *primaryMonitor(monitors_);
    const uint32_t dpi = primary.dpi ? primary.dpi : 96;
    const FrameInsets insets = module->frameInsets(dpi);
    const ScreenRect rect = centredRect(primary, insets, kDefaultClientWidth, kDefaultClientHeight);
    const ScreenRect client = clientRectOf(rect, insets);
    if (clientRect_ && *clientRect_ == client) return false;
    moveTo(client, false);
    windowedRect = rect;
    windowedDpi = dpi;
    place_.resetLogicalSize();
    return true;
}

void Win32Window::onPowerBroadcast(bool goingToSleep) {
    if (goingToSleep) {
        events.suspending = 1;
        return;
    }
    // Monitors may have changed while asleep.
    events.resumed = 1;
    events.moved = 1;
}

void Win32Window::onSessionEnd() {
    events.quit = 1;
    if (sessionEnding) return; // the handler saves the placement once
    sessionEnding = true;
    if (sessionEndHandler) sessionEndHandler();
}

void Win32Window::updateDisplayRequest() {
    const bool wanted = !minimised && !hostWindow && !outOfSight;
    if (wanted == keepingDisplayOn) return;
    keepingDisplayOn = wanted;
    module->keepDisplayOn(wanted);
}

void Win32Window::rememberNormalRect() {
    // Not while the window is still on its way to the place it was given (what the manager says
    // meanwhile may be the wallpaper's or full screen's rectangle), nor on the way out.
    if (!window || minimised || hostWindow || outOfSight || fullScreen || ending || placing() || !clientRect_ ||
        isZoomed())
        return;
    windowedDpi = windowDpi();
    windowedRect = windowRectOf(*clientRect_, frameForPlace());
}

bool Win32Window::normalNow() const { return window && !fullScreen && !hostWindow && !outOfSight; }

FrameInsets Win32Window::frameForPlace() { return place_.frameForPlace(normalNow(), windowDpi()); }

void Win32Window::askPlace(const ScreenRect& outer, const std::optional<ScreenRect>& client, uint32_t asked) {
    areaAsked_.reset(); // the place step's now
    place_.ask(outer, client, asked);
}

bool Win32Window::placing() { return place_.placing(); }

Win32Window::Where Win32Window::where() const {
    const Monitor* m = nearestMonitor();
    return {m ? m->deviceName : std::string(), windowDpi(), fullScreen};
}

bool Win32Window::settling() {
    // On its way to an area the program moved it onto (full screen's, say), or to the place step's.
    if (areaAsked_ && std::chrono::steady_clock::now() > areaAskedUntil_) areaAsked_.reset();
    return (areaAsked_ && !areaGiven_) || place_.settling();
}

void Win32Window::settlePlace() {
    if (const std::optional<ScreenRect> client = place_.settle({normalNow(), minimised})) {
        // At rest where it was given: its normal rectangle from now on.
        clientRect_ = client;
        rememberNormalRect();
    }
}

const Monitor* Win32Window::nearestMonitor() const {
    return mostOverlapped(clientRect_ ? *clientRect_ : windowedRect, monitors_);
}

uint32_t Win32Window::windowDpi() const {
    const Monitor* m = nearestMonitor();
    return m && m->dpi ? m->dpi : 96;
}

detail::CompanionPlace Win32Window::companionPlace(bool belowBar) const {
    detail::CompanionPlace place;
    place.owner = window;
    place.client = clientRect_;
    if (place.client && minimised) place.client->right = place.client->left; // nothing to cover
    // The companions cover the picture, which lies below the bar while it shows.
    if (belowBar && place.client && menuStrip && menuStrip->shown && menuStrip->rect.bottom < place.client->bottom)
        place.client->top = std::max(place.client->top, menuStrip->rect.bottom);
    place.dpi = windowDpi();
    place.minimised = minimised;
    place.ending = ending;
    place.outOfSight = outOfSight;
    place.hostWindow = hostWindow;
    return place;
}

void Win32Window::makeOverlays() {
    if (!companions) companions = std::make_unique<detail::Companions>(*module, detail::pangoTextMeasure());
    companions->make();
}

void Win32Window::layoutCompanions() {
    // The bar first, along the top of the whole window: it is the window's own, not the picture's.
    // Full screen has none.
    if (menuStrip) menuStrip->layout(companionPlace(false), !fullScreen);
    const detail::CompanionPlace place = companionPlace();
    if (companions) {
        companions->layoutNotice(place);
        companions->layoutCurtain(place);
    }
}

void Win32Window::setNotice(const std::u16string& text) {
    if (companions) companions->setNotice(text, companionPlace());
}

void Win32Window::setCurtain(const std::u16string& title, const std::u16string& text) {
    if (companions) companions->setCurtain(title, text, companionPlace());
}

void Win32Window::moveTo(const ScreenRect& rect, bool /*frameChanged: X redraws frames itself*/) {
    if (rect.left >= rect.right || rect.top >= rect.bottom || !window) return;
    if (hostWindow && staysTopLevel(hostKind)) {
        module->moveResize(window, rect);
        moveMark_ = module->requestMark();
        stackAsWallpaper();
    } else if (hostWindow) {
        // Inside the host: in its coordinates, directly behind the icons view (at the top of the
        // host's children without one).
        const ScreenRect host = module->geometry(hostWindow).value_or(ScreenRect{});
        module->moveResize(window, {rect.left - host.left, rect.top - host.top, rect.right - host.left,
                                    rect.bottom - host.top});
        moveMark_ = module->requestMark();
        if (hostIconsView)
            module->restack(window, hostIconsView, detail::StackMode::Below);
        else
            module->restack(window, 0, detail::StackMode::Top);
    } else {
        module->moveResize(window, rect);
        moveMark_ = module->requestMark();
        stackPicture(0, detail::StackMode::Top);
    }
    // Inside a host the move is the program's own, done at once.
    areaAsked_ = hostWindow && !staysTopLevel(hostKind) ? std::nullopt : std::optional<ScreenRect>(rect);
    areaAskedUntil_ = std::chrono::steady_clock::now() + kPlaceSettleTime;
    areaGiven_ = false;
    clientRect_ = rect;
    clientSize = {static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height())};
    place_.movedByProgram(clientSize);
    layoutCompanions();
}

void Win32Window::setMenus(MenuProvider provider) {
    menuProvider = std::move(provider);
    if (menuBar || !window || !menuProvider) return;
    menuBar = std::make_unique<Menu>();
    const std::vector<std::string> names =
        menuNames.empty() ? std::vector<std::string>(std::begin(kDefaultMenuNames), std::end(kDefaultMenuNames))
                          : menuNames;
    for (const std::string& name : names) {
        Menu::Item item;
        item.type = Menu::Item::Type::popup;
        item.label = menuLabel(name, true);
        item.popup = std::make_unique<Menu>();
        menuBarPopups.push_back(item.popup.get());
        menuBar->items.push_back(std::move(item));
    }
    std::vector<std::u16string> labels;
    for (const Menu::Item& item : menuBar->items) labels.push_back(item.label);
    menuStrip = std::make_unique<detail::MenuBarStrip>(*module);
    menuStrip->make(window, std::move(labels));
    layoutCompanions();
}

void Win32Window::openBarMenu(size_t index) {
    if (!menuTracker) menuTracker = makePopupTracker(*module);
    // From name to name along the bar until a menu closes for good.
    for (std::optional<size_t> next = index; next && *next < menuBarPopups.size() && menuStrip;) {
        Menu& menu = *menuBarPopups[*next];
        fillBarMenu(menu);
        if (menu.items.empty()) break;
        const std::array<int32_t, 2> at = menuStrip->openingPoint(*next);
        detail::MenuBarStrip* strip = menuStrip.get();
        strip->setOpenMenu(int(*next));
        menuTracker->openFromBar({strip->window, *next, menuBarPopups.size(), [strip](int32_t x) { return strip->menuAt(x); }});
        trackMenu(menu, at[0], at[1]);
        next = menuTracker ? menuTracker->takeBarMove() : std::nullopt;
    }
    if (menuStrip) menuStrip->setOpenMenu(-1);
}

void Win32Window::fillBarMenu(Menu& menu) {
    const auto at = std::find(menuBarPopups.begin(), menuBarPopups.end(), &menu);
    if (at == menuBarPopups.end() || !menuProvider) return;
    menu.items.clear();
    const std::vector<MenuEntry> entries = menuProvider();
    if (const auto range = topMenuContents(entries, size_t(at - menuBarPopups.begin())))
        fillMenu(menu, entries, range->first, range->second, false);
}

void Win32Window::openTopMenu(size_t index) {
    if (!menuProvider) return;
    const std::vector<MenuEntry> entries = menuProvider();
    const auto range = topMenuContents(entries, index);
    if (!range) return;
    Menu menu;
    fillMenu(menu, entries, range->first, range->second, false);
    if (menu.items.empty() || !clientRect_) return;
    trackMenu(menu, clientRect_->left, clientRect_->top);
}

void Win32Window::showContextMenu(int32_t x, int32_t y) {
    if (!menuProvider) return;
    const std::vector<MenuEntry> entries = menuProvider();
    Menu menu;
    fillMenu(menu, entries, 0, entries.size(), true);
    trackMenu(menu, x, y);
}

void Win32Window::showTrayMenu() {
    if (!menuProvider || !trayWindow) return;
    const std::vector<MenuEntry> entries = menuProvider();
    Menu menu;
    fillMenu(menu, entries, 0, entries.size(), true);
    const auto at = module->pointer().value_or(std::array<int32_t, 2>{0, 0});
    if (!menuTracker) menuTracker = makePopupTracker(*module);
    holdPicture(true);
    const uint32_t id = menuTracker->track(menu, at[0], at[1], trayWindow);
    if (id > 0) chooseCommand(id);
    holdPicture(false);
    for (const detail::DisplayEvent& event : menuTracker->takeDeferred()) handleEvent(event);
}

void Win32Window::showController() {
    if (!controller)
        controller = std::make_unique<BackdropController>(
            *module, [this] { return menuProvider ? menuProvider() : std::vector<MenuEntry>{}; },
            [this](uint32_t id) { chooseCommand(id); },
            [this](uint32_t vk, bool system, bool control) {
                events.keys.push_back({vk, uint8_t(system), uint8_t(control)});
            },
            controllerTitle, appName);
    controller->show();
}

void Win32Window::showTrayIcon(bool on) {
    if (on == (trayWindow != 0)) return;
    if (!on) {
        trayIcon.reset(); // takes the icon out of the tray
        trayWindow = 0;
        return;
    }
    auto icon = std::make_unique<detail::TrayIcon>(*module, detail::trayWindowTitle(appName));
    if (!icon->show()) return; // the live wallpaper works without it
    trayWindow = icon->window();
    trayIcon = std::move(icon);
}

void Win32Window::addTrayIcon() {
    if (trayIcon) trayIcon->add();
}

void Win32Window::trackMenu(const Menu& menu, int32_t x, int32_t y) {
    showCursorAgain();
    if (!menuTracker) menuTracker = makePopupTracker(*module);
    holdPicture(true);
    const uint32_t id = menuTracker->track(menu, x, y, window);
    if (id > 0) chooseCommand(id);
    holdPicture(false);
    for (const detail::DisplayEvent& event : menuTracker->takeDeferred()) handleEvent(event);
}

void Win32Window::chooseCommand(uint32_t id) {
    events.commands.push_back(id);
    if (commandChosen) commandChosen(id);
}

void Win32Window::holdPicture(bool on) {
    // Nothing draws while a menu or a box holds the loop: the server shows the last picture, and
    // the bar, again wherever another window uncovers them.
    if (!window || destroyed_) return;
    module->holdPicture(window, on);
    if (menuStrip && menuStrip->window && (menuStrip->shown || !on)) module->holdPicture(menuStrip->window, on);
}

bool Win32Window::openMenuByKey(uint32_t keysym) {
    // Full screen has no bar: its keys open the menus' contents at the corner. Windowed, the bar
    // opens the menu under its name.
    const bool onBar = !fullScreen && menuStrip && menuStrip->shown;
    if ((!fullScreen && !onBar) || !menuProvider) return false;
    if (keysym == 0xFF0D || keysym == 0xFF8D) return true; // Alt+Enter opens nothing here
    if (keysym < 0x20 || keysym > 0x7E) return false;
    char c = static_cast<char>(keysym);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::vector<std::string> names =
        menuNames.empty() ? std::vector<std::string>(std::begin(kDefaultMenuNames), std::end(kDefaultMenuNames))
                          : menuNames;
    for (size_t i = 0; i < names.size(); ++i) {
        if (topLevelKey(names[i]).key == static_cast<char32_t>(c)) {
            if (onBar)
                openBarMenu(i);
            else
                openTopMenu(i);
            return true;
        }
    }
    return false;
}

} // namespace orv::win
