#pragma once
// The engine's one main window: a top-level window whose area the presenter fills through a
// Vulkan surface, and which the application drives once per turn of its main loop (collect the
// events, draw, wait for input when nothing was drawn). It stands on the display-server seam, so
// the same window runs on an X server and on the in-memory fake.
//
// Threads: the thread that made the window owns it; every member runs there, except
// `postMessage`, which any thread may call. The application reads the public state between its
// calls.

#include "platform/companions/Companions.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/menus/MenuBarStrip.h"
#include "platform/menus/MenuTracker.h"
#include "platform/menus/Menus.h"
#include "platform/panel/BackdropController.h"
#include "platform/tray/TrayIcon.h"
#include "platform/window/DisplayServer.h"
#include "platform/window/PowerBroadcasts.h"
#include "platform/window/SessionEndSignals.h"
#include "platform/window/SleepWatch.h"
#include "platform/window/WindowEvents.h"
#include "platform/window/WindowOptions.h"
#include "platform/window/WindowPlace.h"
#include "platform/window/WindowPlacement.h"
#include "render/PixelSize.h"
#include "host/FaultHandler.h"
#include "render/vulkan/context/WindowSurface.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::win {

// Messages with the numbers the application and its helpers post to the window.
// Looks in a row that found the wallpaper out of place, though it was asked below, before it is
// taken from a window manager that will not keep it there.
inline constexpr uint32_t kStrikesBeforeUnmanaged = 3;
inline constexpr uint32_t kMessageClose = 0x0010;
inline constexpr uint32_t kMessageEndSession = 0x0016;
inline constexpr uint32_t kMessageCommand = 0x0111;

// What the live wallpaper asks of the tray icon and the controls panel. An empty hook runs the
// window's own (showTrayIcon, showController, the panel's close); tests fill them to count.
struct LiveWallpaperHooks {
    std::function<void(bool show)> showTrayIcon; // shows the tray icon (true) or removes it
    std::function<void()> destroyTray;           // removes the icon and destroys the tray window
    std::function<void()> showController;        // shows the controls panel
    std::function<void()> closePanel;            // closes the controls panel
};

// The area a live wallpaper or a remade window covers: the monitor named `monitorName`, else the
// one the windowed rectangle overlaps most (the first on equal areas), else the first primary,
// else the first; with `span` the union of all monitors. None without monitors.
std::optional<ScreenRect> pickMonitorRect(std::span<const Monitor> monitors, const std::string& monitorName,
                                          const ScreenRect& windowedRect, bool span);

// The crash filter: hides the picture behind the icons (async-signal-safe) and hands the fault on
// to the filter that was there before.
long hideOnCrash(const host::FaultRecord* record);
// The picture window the crash filter hides now; 0 when none.
detail::WindowId crashHideWindow();

// The window manager's frame around a top-level window (_MOTIF_WM_HINTS): the usual one with
// `framed`, else none.
detail::Property frameHints(bool framed);

// The window manager's maximised states.
inline constexpr const char* kMaximisedVertically = "_NET_WM_STATE_MAXIMIZED_VERT";
inline constexpr const char* kMaximisedHorizontally = "_NET_WM_STATE_MAXIMIZED_HORZ";

// The classes the window registers, in order.
inline constexpr const char* kWindowClasses[] = {"OrvaneWindow", "OrvaneNotice", "OrvaneCurtain", "OrvaneMark",
                                                 "OrvaneTray"};

class Win32Window final : public vulkan::WindowSurface {
public:
    using DisplayServer = detail::DisplayServer;
    using WindowId = detail::WindowId;

    // Registers the classes, makes and shows the main window on `display`; null with a sentence
    // in `why` on failure. The window keeps the display server.
    static std::unique_ptr<Win32Window> create(std::shared_ptr<DisplayServer> display, const WindowOptions& options,
                                               std::string& why);
    // The same on the X display DISPLAY names.
    static std::unique_ptr<Win32Window> create(const WindowOptions& options, std::string& why);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // WindowSurface.
    std::vector<std::string> requiredInstanceExtensions() override;
    VkSurfaceKHR createSurface(VkInstance instance, std::string& why) override;
    PixelSize drawableSize() override;
    std::string describe() override;

    // Runs what the display has sent, and hands over what was gathered since the last call,
    // leaving the window's record empty. Never blocks.
    WindowEvents collectEvents();
    // Whether the desktop the window was shown in has gone (checks without running events).
    bool desktopGone();
    // Whether the display the window is on has closed (its server went away). Main thread.
    bool displayClosed();
    // Blocks until input arrives, a message is posted, the session ends, or the time passes.
    void waitForInput(uint32_t milliseconds);
    // Called once when the session ends, before the application sees `quit`; replaces the last.
    void setSessionEndHandler(std::function<void()> handler);
    // Told the moment the user chooses a command (a menu's row, a button of the controls panel) or
    // asks the window to close (the manager's close, Alt+F4), before the window asks anything more
    // of the display, which may not answer then. Either may be empty.
    std::function<void(uint32_t command)> commandChosen;
    std::function<void()> closeChosen;
    // Posts a message to the window (kMessageClose, kMessageCommand, ...); it wakes `waitForInput`.
    // Any thread.
    bool postMessage(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0);

    DisplayServer& display() { return *module; }

    // Companions over the picture. The notice: a message along the bottom, hidden when empty. The
    // curtain: a cover over the picture with a title and a text, removed when the title is empty.
    // Unchanged texts cost a comparison, so the application may set them every frame.
    void setNotice(const std::u16string& text);
    void setCurtain(const std::u16string& title, const std::u16string& text);
    // Makes the companions again (hidden); they show through their layouts.
    void makeOverlays();
    // Lays the companions out again: after moves and sizes, and when the window goes behind the
    // desktop's icons or comes back.
    void layoutCompanions();
    // Moves the main window's area onto `rect` (screen pixels) and lays the companions out again.
    // `moveMark_` is then the move itself, which a manager's answer is made after.
    void moveTo(const ScreenRect& rect, bool frameChanged);
    // While nothing draws (a menu or a message box holds the loop), the window and its bar show
    // their last picture again wherever they are uncovered; off when drawing goes on.
    void holdPicture(bool on);

    // Full screen and the monitors. Full screen covers one monitor, or with `span` all of them;
    // with `repeat` too the presenter draws the whole picture on each (`monitorRects`). Switching
    // it off puts the window back on the normal rectangle remembered when it was switched on.
    void setFullScreen(bool on);
    void setMonitorMode(bool span, bool repeat);
    // What the settings keep of the window now: its rectangle as the display has it now.
    WindowPlacement placement();
    // The same as the display last told it (the events taken so far): the normal rectangle last
    // remembered. Asks the display nothing, so it answers while the display does not.
    WindowPlacement knownPlacement() const;
    // Where the window is as the events taken so far tell: the monitor it lies on most, that
    // monitor's DPI, and whether it is full screen. Asks the display nothing.
    struct Where {
        std::string monitor;
        uint32_t dpi = 96;
        bool fullScreen = false;
        bool operator==(const Where&) const = default;
    };
    Where where() const;
    // Whether the window is still on its way to the area or the place it was last asked onto (the
    // manager's answers to come may change it yet), or waits for the window manager's first showing
    // of it: a size it has meanwhile is not the one it settles at. A bound lapses for a manager that
    // never gives the window what it asked.
    bool settling();
    // In the repeat mode, each monitor's part of the window in window coordinates; else empty.
    std::vector<ScreenRect> monitorRects();
    // Where the presenter draws the picture, in window coordinates: each monitor's part in the
    // repeat mode; the area below the menu bar while the bar shows (the bar is no part of the
    // picture, and the picture is that area's size); else empty, the whole window.
    std::vector<ScreenRect> pictureAreas();
    // The monitors the window's rectangle covers part of, in the display's order.
    std::vector<Monitor> overlappedMonitors();
    // One tick of the idle cursor: hidden once the pointer has rested 3 s over the full-screen
    // picture while the picture is in front; any movement shows it again. `now` in seconds.
    void hideIdleCursor(double now);

    // The live wallpaper: the window as a child of the desktop host, behind the icons, covering
    // the monitors as full screen does. Switching on or off gives true when the window is in the
    // asked state afterwards; false with a sentence in `why`. `how` 2: the program is ending.
    bool setLiveWallpaper(bool on, std::string& why, uint8_t how);
    bool goBehindIcons(const DesktopHost& host, const ScreenRect& rect, std::string& why);
    // Takes the window out of a host that vanished (`windowGone`: the picture went with it).
    void leaveHost(bool windowGone);
    // Puts the picture back behind the icons view when something came in front of it in the host.
    bool keepOrderInHost();
    // Makes the main window (hidden) and its companions again after the desktop destroyed them.
    bool makeAgain(std::string& why);
    // While out of sight: back behind the icons once a host of the same kind is there.
    bool returnBehindIcons(std::string& why);
    // Behind the icons: keeps the order and follows the monitors' area.
    bool refitToMonitors();
    // The normal window onto the default client area centred on the primary monitor, a size the
    // monitors hold, for when the graphics refuse a picture of the window's size. False when it
    // already stands there, in full screen, behind the icons or without monitors.
    bool takeDefaultPlace();

    // Menus. The provider is asked for the list each time a menu is shown or filled.
    void setMenus(MenuProvider provider);
    // Fills one of the bar's menus with the current contents of its top-level menu.
    void fillBarMenu(Menu& menu);
    // The top-level menu at `index` as a popup at the client area's top-left corner.
    void openTopMenu(size_t index);
    // The whole list as one popup at (x, y) in screen pixels.
    void showContextMenu(int32_t x, int32_t y);
    void showTrayMenu();
    // The live wallpaper's controls panel, made once and brought to the front each time.
    void showController();

    // The tray icon: shown while the live wallpaper is on; nothing when already in that state.
    void showTrayIcon(bool on);
    // Asks the tray to dock the icon (again, after a tray restarts).
    void addTrayIcon();

    // The window's state, read by the application and the shell's other parts.
    std::shared_ptr<DisplayServer> module; // the display the window lives on
    WindowId window = 0;                   // the main window; 0 once it is lost
    PixelSize clientSize;
    bool minimised = false;
    bool fullScreen = false;
    // Full screen over several monitors under a window manager that offers no way to ask for one
    // (it would show a full-screen window on one monitor): the window is taken out of its hands,
    // placed over them all by the program, and has the keyboard given to it, until it leaves.
    bool fullScreenUnmanaged = false;
    bool wasFullScreen = false; // full screen before the live wallpaper; what the placement says then
    bool span = false;
    bool repeat = false;
    ScreenRect windowedRect; // the last normal rectangle, frame included
    uint32_t windowedDpi = 96;
    std::string fullScreenMonitor;
    bool startingFullScreen = false;
    std::string monitor; // the device name of the monitor nearest to the window when last looked
    bool keepingDisplayOn = false;
    bool cursorHidden = false;
    double lastMouseMove = 0;
    double lastTick = 0;
    WindowEvents events;
    WindowId hostWindow = 0;     // the desktop host the window is a child of
    WindowId hostIconsView = 0;  // its icons view (the desktopWindow kind)
    DesktopHost::Kind hostKind = DesktopHost::Kind::nowhere; // kept while out of sight
    WindowId markChild = 0;      // the mark label's child window in the host, when there is one
    bool outOfSight = false;
    // The wallpaper taken out of the window manager's hands, which would not keep it below every
    // other window. `strikesOutOfPlace` counts looks in a row that found it out of place in the
    // same stack (`stackAtStrike`, the root's children) though it had been asked below meanwhile,
    // or kept off its area at the same rectangle (`areaAtStrike`) though asked back onto it.
    bool wallpaperUnmanaged = false;
    uint32_t strikesOutOfPlace = 0;
    std::vector<WindowId> stackAtStrike;
    std::optional<ScreenRect> areaAtStrike;
    bool ending = false;
    bool lost = false;
    bool sessionEnding = false;
    std::u16string title = u"Orvane";
    std::vector<std::string> menuNames;
    std::string trayTip;
    std::string controllerTitle;
    std::string appName;
    WindowId trayWindow = 0;
    std::function<void()> sessionEndHandler;
    LiveWallpaperHooks liveWallpaperHooks;
    std::unique_ptr<DesktopWatch> desktopWatch; // made the first time the window goes behind the icons
    // The watch thread's own connection; by default a second connection to the same X display.
    std::function<std::shared_ptr<DisplayServer>()> watchDisplayMaker;

    std::unique_ptr<detail::Companions> companions; // null while the window has none
    MenuProvider menuProvider;
    std::unique_ptr<Menu> menuBar;     // made once, when a provider is set
    std::vector<Menu*> menuBarPopups;  // the bar's menus in bar order
    std::unique_ptr<MenuTracker> menuTracker; // shows popups; tests put their own
    std::unique_ptr<detail::MenuBarStrip> menuStrip; // the bar on the screen, made with it
    std::unique_ptr<detail::TrayIcon> trayIcon;       // while the tray icon is shown
    std::unique_ptr<BackdropController> controller;   // made by the first showController

private:
    explicit Win32Window(std::shared_ptr<DisplayServer> display);

    void handleEvent(const detail::DisplayEvent& event);
    void handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam);
    void onKeyPress(const detail::DisplayEvent& event);
    void onButtonPress(const detail::DisplayEvent& event);
    void onConfigured(const ScreenRect& client);
    void onSize(bool nowMinimised, PixelSize size);
    void onMove();
    void onDpiChanged(uint32_t dpi);
    void onDestroyed();
    void setCrashHide(WindowId picture);
    // A top-level picture as the wallpaper: directly above the desktop program's window, or below
    // every other window.
    void stackAsWallpaper();
    // The picture was just asked onto its area (by `moveTo`): looks off it wait for the manager's
    // answer.
    void askedOntoArea();
    // Gives the wallpaper back to the window manager when it was taken from it; leaves it hidden.
    void giveWallpaperBack();
    // Full screen as the window manager knows it (its state), when one manages the window; over the
    // monitors of `area`, told by their places in the list, when several are there.
    void askManagerForFullScreen(bool on, const ScreenRect& area = {});
    // Maximised, in either direction, as the window manager says.
    bool isZoomed();
    void showWithoutActivating();
    void onDisplayChange();
    void onSessionEnd();
    void onPowerBroadcast(bool goingToSleep);
    void updateDisplayRequest();
    void rememberNormalRect();
    // The window's rectangle in screen pixels, frame included outside full screen.
    std::optional<ScreenRect> outerRect();
    // The normal window: made, neither full screen nor behind the icons nor out of sight.
    bool normalNow() const;
    // The frame the window's outer rectangle is worked out with (the place step's).
    FrameInsets frameForPlace();
    // The place step's `ask`, and once the events received are taken its answer: at rest at its place.
    void askPlace(const ScreenRect& outer, const std::optional<ScreenRect>& client, uint32_t asked);
    void settlePlace();
    // Whether the window is still on its way to the place it was given (the wish lapses in time).
    bool placing();
    // The area full screen covers when it goes to `chosen`: all monitors' union with `span`.
    ScreenRect fullScreenArea(const Monitor& chosen, std::span<const Monitor> monitors) const;
    // Whether full screen spans monitors a window manager cannot span (it names no
    // _NET_WM_FULLSCREEN_MONITORS): the program then covers them itself.
    bool managerCannotSpan();
    // Puts the full-screen window over `area`: through the window manager's full screen, or kept
    // from a manager that cannot span it, in front of every window with the keyboard.
    void coverFullScreenArea(const ScreenRect& area, bool frameChanged);
    // A window kept from the manager for full screen is the manager's again, hidden until shown.
    bool giveFullScreenBack();
    // The keyboard left the window kept from the manager: taken back from the manager's hands, or,
    // held by another window now, the picture steps behind that window.
    void keepKeyboard();
    // The picture kept from the manager in front of every window, with the keyboard.
    void bringPictureBack();
    // Over `area` with the picture kept from the manager, a window that takes the picture's clicks
    // where the manager that let it go kept its own hold on them; none where it did not.
    void catchClicks(const ScreenRect& area);
    // Stacks the picture as `restack` does, with that window, when there is one, just in front of it.
    void stackPicture(WindowId sibling, detail::StackMode mode);
    // The window among the root's children that holds `holder` (a manager's frame, or itself).
    WindowId topLevelOf(WindowId holder);
    // The picture kept from the manager goes just behind the top-level window that holds `holder`.
    void stepBehind(WindowId holder);
    // The root's children followed while the picture is kept from the manager, so that another
    // window shown for the first time comes in front of it, the keyboard given to it or not.
    void followTopLevels(bool on);
    void noteTopLevel(WindowId topLevel, detail::ChildChange change);
    // A size the window took that the program did not ask becomes its logical size.
    void noteLogicalSize(PixelSize size);
    // Moves the normal window onto `outer` (frame included), made exact once the manager answers.
    void askOwnPlace(const ScreenRect& outer, const FrameInsets& insets);
    void showCursorAgain();
    const Monitor* nearestMonitor() const;
    uint32_t windowDpi() const;
    // Where the companions go: the window's area, below the menu bar unless `belowBar` is false.
    detail::CompanionPlace companionPlace(bool belowBar = true) const;
    // A command chosen: told at once (`commandChosen`), and handed to the application.
    void chooseCommand(uint32_t id);
    // Shows `menu` through the tracker and sends the chosen command on.
    void trackMenu(const Menu& menu, int32_t x, int32_t y);
    bool openMenuByKey(uint32_t keysym);
    void openBarMenu(size_t index);

    std::atomic<uint32_t> postTarget_{0}; // `window` for other threads; 0 once it is gone
    detail::SessionEndSignals sessionEnd_;
    detail::SleepWatch sleepWatch_;
    detail::PowerBroadcasts power_;
    std::vector<Monitor> monitors_;
    std::optional<ScreenRect> clientRect_; // the window's area in screen pixels, as last configured
    uint32_t dpi_ = 96;                    // the DPI the window's measures were last made for
    bool displayChanged_ = false;    // monitors changed: looked at once the events received are taken
    bool goingBehindIcons_ = false;  // full screen for the live wallpaper: the manager's own
    // While kept from the manager: the root's children seen so far, and those not yet shown.
    std::set<WindowId> knownTopLevels_, unshownTopLevels_;
    // Those the picture was in front of when they were last hidden, and those of them shown again
    // since, until the keyboard next goes to another window.
    std::set<WindowId> hiddenBehind_, shownAgainBehind_;
    WindowId clickCatcher_ = 0; // `catchClicks`
    // Full screen over this area is asked of the manager once it shows the window given back to it.
    std::optional<ScreenRect> fullScreenOnShow_;
    bool destroyed_ = false;               // the display has destroyed the main window
    uint32_t moveMark_ = 0;                // the request of the last `moveTo`
    // The area the last `moveTo` asked for, until the time runs out, and whether the display's last
    // configure after that request put the window there.
    std::optional<ScreenRect> areaAsked_;
    std::chrono::steady_clock::time_point areaAskedUntil_;
    bool areaGiven_ = false;
    // The window manager has configured the top-level picture since it was last asked onto its
    // area (`areaMark_`: the requests sent until then).
    bool areaAnswered_ = false;
    uint32_t areaMark_ = 0;
    // The place step: the wish, the asks and the manager's answers, how it places windows, the frame
    // kept and drawn, the logical size.
    WindowPlace place_;
    // The last left-button press, for double clicks.
    bool clickPending_ = false;
    uint32_t clickTime_ = 0;
    int32_t clickX_ = 0;
    int32_t clickY_ = 0;
};

} // namespace orv::win
