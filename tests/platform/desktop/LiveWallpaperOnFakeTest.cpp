// The window behind the desktop's icons on the in-memory display: switching on and off, the
// refusals, keeping the order in the host, losing the desktop and coming back, and the desktop
// watch's look and its thread's start and stop.

#include "platform/desktop/DesktopWatch.h"
#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace orv::win {
namespace {

using detail::FakeDisplayServer;
using detail::WindowId;
using Kind = DesktopHost::Kind;

constexpr uint32_t kShell = 77;
constexpr ScreenRect kScreen{0, 0, 1920, 1080};
constexpr ScreenRect kWindowed{100, 100, 900, 700};

struct Hooks {
    int trayShown = 0, trayDestroyed = 0, controllerShown = 0, panelClosed = 0;
};

// A window on the fake display with a desktop of the first shape beside it.
struct Scene {
    std::shared_ptr<FakeDisplayServer> d = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> w;
    WindowId progman = 0, worker = 0, icons = 0;
    Hooks hooks;

    explicit Scene(bool desktop = true, bool fullScreen = false) {
        if (desktop) makeDesktop();
        WindowOptions options;
        options.placement.left = kWindowed.left;
        options.placement.top = kWindowed.top;
        options.placement.right = kWindowed.right;
        options.placement.bottom = kWindowed.bottom;
        options.placement.fullScreen = fullScreen;
        std::string why;
        w = Win32Window::create(d, options, why);
        EXPECT_TRUE(w) << why;
        w->liveWallpaperHooks.showTrayIcon = [this](bool) { ++hooks.trayShown; };
        w->liveWallpaperHooks.destroyTray = [this] { ++hooks.trayDestroyed; };
        w->liveWallpaperHooks.showController = [this] { ++hooks.controllerShown; };
        w->liveWallpaperHooks.closePanel = [this] { ++hooks.panelClosed; };
        w->watchDisplayMaker = [] { return nullptr; }; // the watch's thread idles here
        w->collectEvents();
    }
    ~Scene() {
        if (w) w.reset();
    }
    void makeDesktop() {
        progman = d->makeForeign("Progman", kScreen, 0, kShell);
        worker = d->makeForeign("WorkerW", kScreen, progman, kShell);
        icons = d->makeForeign("SHELLDLL_DefView", kScreen, progman, kShell);
    }
    std::vector<WindowId> hostChildren() { return d->children(progman); }
    WindowId parentOfPicture() { return d->parent(w->window); }
};

TEST(LiveWallpaper, GoesDirectlyBehindTheIconsFullScreenAndComesBack) {
    Scene s;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
    EXPECT_EQ(s.w->hostWindow, s.progman);
    EXPECT_EQ(s.w->hostIconsView, s.icons);
    EXPECT_EQ(s.w->hostKind, Kind::desktopWindow);
    EXPECT_EQ(s.parentOfPicture(), s.progman);
    EXPECT_EQ(s.hostChildren(), (std::vector<WindowId>{s.icons, s.w->window, s.worker}))
        << "icons, the picture, the still wallpaper at the bottom";
    EXPECT_TRUE(s.w->fullScreen);
    EXPECT_FALSE(s.w->wasFullScreen);
    EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen);
    EXPECT_FALSE(s.w->keepingDisplayOn);
    EXPECT_FALSE(s.d->displayKeptOn) << "the display may sleep behind the icons";
    EXPECT_EQ(s.hooks.trayShown, 1);
    EXPECT_EQ(s.hooks.controllerShown, 1);
    EXPECT_EQ(crashHideWindow(), s.w->window);
    ASSERT_TRUE(s.w->desktopWatch);
    EXPECT_EQ(s.w->desktopWatch->host.load(), s.progman);
    EXPECT_EQ(s.w->desktopWatch->picture.load(), s.w->window);
    const WindowEvents e = s.w->collectEvents();
    EXPECT_TRUE(e.resized && e.moved);

    // Twice: true, nothing changes.
    const size_t requests = s.d->requests.size();
    EXPECT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    EXPECT_EQ(s.d->requests.size(), requests);

    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    EXPECT_EQ(s.parentOfPicture(), s.d->root());
    EXPECT_EQ(s.w->hostWindow, 0u);
    EXPECT_EQ(s.w->hostKind, Kind::nowhere);
    EXPECT_FALSE(s.w->fullScreen) << "it was windowed before";
    EXPECT_TRUE(s.d->find(s.w->window)->framed) << "its frame asked back";
    EXPECT_EQ(s.d->find(s.w->window)->rect, clientRectOf(kWindowed, s.d->frame));
    EXPECT_TRUE(s.w->keepingDisplayOn);
    EXPECT_TRUE(s.d->find(s.w->window)->mapped);
    EXPECT_EQ(s.d->find(s.progman)->redraws, 1u);
    EXPECT_EQ(s.hooks.trayDestroyed, 1);
    EXPECT_EQ(s.hooks.panelClosed, 1);
    EXPECT_EQ(crashHideWindow(), 0u);
    EXPECT_EQ(s.w->desktopWatch->host.load(), 0u);
    // Off again: true, nothing to do.
    EXPECT_TRUE(s.w->setLiveWallpaper(false, why, 0));
}

TEST(LiveWallpaper, WithoutHooksTheWindowsOwnPanelShowsAndCloses) {
    Scene s;
    s.w->liveWallpaperHooks = {};
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
    ASSERT_TRUE(s.w->controller);
    s.w->collectEvents();
    EXPECT_TRUE(s.w->controller->visible());
    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    s.w->collectEvents();
    EXPECT_FALSE(s.w->controller->visible());
    EXPECT_EQ(s.w->trayWindow, 0u);
}

TEST(LiveWallpaper, AFullScreenStartStaysFullScreenWhenSwitchedOff) {
    Scene s(true, true);
    ASSERT_TRUE(s.w->fullScreen);
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    EXPECT_TRUE(s.w->wasFullScreen);
    EXPECT_TRUE(s.w->placement().fullScreen);
    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    EXPECT_TRUE(s.w->fullScreen);
    EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen);
}

TEST(LiveWallpaper, RefusalsSayWhyAndLeaveTheWindowAsItWas) {
    {
        Scene s(false);
        s.d->makeForeign("Progman", kScreen, 0, kShell); // a desktop without its windows
        std::string why;
        EXPECT_FALSE(s.w->setLiveWallpaper(true, why, 0));
        EXPECT_EQ(why, "There is no desktop to draw behind: Windows' own desktop is not showing.  Sign out and in "
                       "again, or restart the computer, then choose Live Wallpaper again.");
        EXPECT_FALSE(s.w->fullScreen);
        EXPECT_EQ(s.parentOfPicture(), s.d->root());
    }
    {
        Scene s;
        s.d->monitorList.clear();
        std::string why;
        EXPECT_FALSE(s.w->setLiveWallpaper(true, why, 0));
        EXPECT_EQ(why, "There is no monitor to draw the live wallpaper on.  Check that a monitor is connected and on, "
                       "then choose Live Wallpaper again.");
        EXPECT_EQ(s.w->hostWindow, 0u);
    }
    {
        Scene s;
        const ScreenRect before = s.d->find(s.w->window)->rect;
        s.d->reparentError = 8;
        std::string why;
        EXPECT_FALSE(s.w->setLiveWallpaper(true, why, 0));
        EXPECT_EQ(why, "Windows would not put the picture behind the desktop's icons (error 8).  Choose Live "
                       "Wallpaper again; if it fails again, restart the computer.");
        EXPECT_EQ(s.parentOfPicture(), s.d->root());
        EXPECT_EQ(s.w->hostWindow, 0u);
        EXPECT_EQ(s.w->hostKind, Kind::nowhere);
        EXPECT_FALSE(s.w->fullScreen);
        EXPECT_EQ(s.d->find(s.w->window)->rect, before);
        EXPECT_EQ(crashHideWindow(), 0u);
        EXPECT_EQ(s.hooks.controllerShown, 0);
    }
}

TEST(LiveWallpaper, KeepOrderPutsThePictureBehindTheIconsUnlessItIsBeyondThe32nd) {
    Scene s;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    EXPECT_FALSE(s.w->keepOrderInHost()) << "in order";
    s.d->restack(s.worker, 0, detail::StackMode::Top);
    EXPECT_TRUE(s.w->keepOrderInHost());
    const std::vector<WindowId> kids = s.hostChildren();
    const auto at = std::find(kids.begin(), kids.end(), s.w->window);
    ASSERT_NE(at, kids.begin());
    EXPECT_EQ(*(at - 1), s.icons) << "directly behind the icons view";

    // Through the message the watch posts.
    s.d->restack(s.w->window, 0, detail::StackMode::Bottom);
    s.d->restack(s.worker, 0, detail::StackMode::Top);
    s.w->postMessage(kMessageKeepOrder);
    s.w->collectEvents();
    const std::vector<WindowId> after = s.hostChildren();
    EXPECT_EQ(*(std::find(after.begin(), after.end(), s.w->window) - 1), s.icons);

    // 40 other windows in front: the picture is not among the first 32, nothing is done.
    s.d->restack(s.worker, 0, detail::StackMode::Top);
    for (int i = 0; i < 40; ++i) s.d->makeForeign("Extra", {0, 0, 8, 8}, s.progman, kShell);
    const std::vector<WindowId> crowded = s.hostChildren();
    EXPECT_FALSE(s.w->keepOrderInHost());
    EXPECT_EQ(s.hostChildren(), crowded);
}

TEST(LiveWallpaper, LosingTheDesktopMakingAgainAndReturningToTheSameKind) {
    Scene s;
    s.d->monitorList = {Monitor{"L", {-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, 96, false},
                        Monitor{"R", kScreen, kScreen, 96, true}};
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    s.w->collectEvents();
    const WindowId first = s.w->window;

    // The shell ends: its windows go, the picture with them.
    s.d->destroyByOther(s.progman);
    const WindowEvents lost = s.w->collectEvents();
    EXPECT_TRUE(lost.desktopLost && lost.windowLost) << "in one hand-over";
    EXPECT_FALSE(lost.closed);
    EXPECT_TRUE(s.w->outOfSight && s.w->lost);
    EXPECT_EQ(s.w->hostWindow, 0u);
    EXPECT_EQ(s.w->hostKind, Kind::desktopWindow) << "kept while out of sight";
    EXPECT_EQ(crashHideWindow(), 0u);
    EXPECT_EQ(s.w->desktopWatch->host.load(), 0u);

    EXPECT_FALSE(s.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the program's window is not yet made again");

    ASSERT_TRUE(s.w->makeAgain(why)) << why;
    EXPECT_NE(s.w->window, first);
    EXPECT_FALSE(s.d->find(s.w->window)->mapped) << "made hidden";
    EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen) << "on the monitor the windowed rectangle is on";
    EXPECT_EQ(s.d->find(s.w->window)->className, "OrvaneWindow");
    EXPECT_FALSE(s.d->find(s.w->window)->framed) << "a popup";
    EXPECT_EQ(s.d->property(s.w->window, "_NET_WM_ICON"), detail::programIcon()) << "the program's icon again";
    EXPECT_TRUE(s.w->companions && s.w->companions->noticeWindow);
    EXPECT_TRUE(s.w->makeAgain(why)) << "nothing to do now";

    // No desktop yet, then one of the other kind, then the same kind.
    EXPECT_FALSE(s.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the desktop is not yet as it was (found the desktop's wallpaper itself: no desktop program draws "
                   "one)");
    const WindowId progman = s.d->makeForeign("Progman", kScreen, 0, kShell);
    const WindowId behind = s.d->makeForeign("WorkerW", kScreen, 0, kShell);
    const WindowId holder = s.d->makeForeign("WorkerW", kScreen, 0, kShell);
    s.d->makeForeign("SHELLDLL_DefView", kScreen, holder, kShell);
    EXPECT_FALSE(s.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the desktop is not yet as it was (found the window behind the desktop's icons)");
    EXPECT_TRUE(s.w->outOfSight);
    s.d->destroyByOther(behind);
    s.d->destroyByOther(holder);
    s.d->destroyByOther(progman);
    s.makeDesktop();
    ASSERT_TRUE(s.w->returnBehindIcons(why)) << why;
    EXPECT_FALSE(s.w->outOfSight);
    EXPECT_EQ(s.parentOfPicture(), s.progman);
    EXPECT_TRUE(s.d->find(s.w->window)->mapped);
    EXPECT_EQ(crashHideWindow(), s.w->window);
}

TEST(LiveWallpaper, LeavingWithHowTwoFromAWindowedStartEndsHiddenOnTheWindowedRectangle) {
    Scene s;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 2));
    EXPECT_TRUE(s.w->ending);
    EXPECT_FALSE(s.d->find(s.w->window)->mapped);
    EXPECT_FALSE(s.w->fullScreen);
    EXPECT_EQ(s.d->find(s.w->window)->rect, clientRectOf(kWindowed, s.d->frame));
    EXPECT_EQ(s.parentOfPicture(), s.d->root());
    EXPECT_EQ(s.d->find(s.progman)->redraws, 1u);
    // A window manager that still manages the hidden window may yet give it the wallpaper's area
    // (as xfwm4 and openbox did over a desktop program): the settings keep the windowed rectangle.
    s.d->edit(s.w->window)->rect = {-1, -20, 1921, 1085};
    const WindowPlacement kept = s.w->placement();
    EXPECT_FALSE(kept.fullScreen);
    EXPECT_EQ((ScreenRect{kept.left, kept.top, kept.right, kept.bottom}), kWindowed);
}

TEST(LiveWallpaper, OffWhileOutOfSightShowsTheWindowAgain) {
    Scene s;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    // The window is taken out of a host that no longer exists, the picture itself left.
    s.d->reparent(s.w->window, 0, 0, 0);
    s.d->destroyByOther(s.progman);
    s.w->collectEvents();
    ASSERT_TRUE(s.w->outOfSight);
    EXPECT_FALSE(s.w->lost);
    EXPECT_FALSE(s.d->find(s.w->window)->mapped) << "hidden while out of sight";
    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    EXPECT_FALSE(s.w->outOfSight);
    EXPECT_TRUE(s.d->find(s.w->window)->mapped);
}

TEST(LiveWallpaper, RefitFollowsTheMonitors) {
    Scene s;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0));
    EXPECT_FALSE(s.w->refitToMonitors());
    const ScreenRect bigger{0, 0, 2560, 1440};
    s.d->monitorList = {Monitor{"screen", bigger, bigger, 96, true}};
    EXPECT_TRUE(s.w->refitToMonitors());
    EXPECT_EQ(s.d->find(s.w->window)->rect, bigger);
}

// The keep-order message the picture was sent, taken from the queue; false when none.
bool keepOrderPosted(FakeDisplayServer& d, WindowId picture) {
    bool posted = false;
    while (std::optional<detail::DisplayEvent> e = d.nextEvent())
        posted = posted || (e->kind == detail::EventKind::Posted && e->window == picture && e->message == kMessageKeepOrder);
    return posted;
}

TEST(LiveWallpaper, WithoutADesktopProgramThePictureIsTheWallpaperBelowEveryWindow) {
    Scene s(false);
    s.d->windowManager = true;
    const WindowId other = s.d->makeFramed("XLogo", {200, 200, 600, 500}, 9);
    const WindowId otherFrame = s.d->parent(other);
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
    EXPECT_EQ(s.w->hostKind, Kind::rootWindow);
    EXPECT_EQ(s.w->hostWindow, s.d->root());
    EXPECT_EQ(s.parentOfPicture(), s.d->root()) << "it stays a top-level window";
    EXPECT_EQ(s.d->atomNames(s.w->window, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{detail::kDesktopType});
    EXPECT_EQ(s.d->children(s.d->root()).back(), s.w->window) << "below every other window";
    EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen);
    EXPECT_TRUE(s.w->desktopWatch->topLevel.load());
    EXPECT_FALSE(keepOrderPosted(*s.d, s.w->window));

    // Another window lowered below it: the watch puts the picture back at once, not when the main
    // thread next runs, and tells the main thread.
    s.d->restack(otherFrame, 0, detail::StackMode::Bottom);
    EXPECT_TRUE(wallpaperOutOfPlace(*s.d, s.d->root(), s.w->window));
    EXPECT_TRUE(putPictureBack(*s.w->desktopWatch, *s.d));
    EXPECT_EQ(s.d->children(s.d->root()).back(), s.w->window) << "back at the bottom by the watch";
    EXPECT_TRUE(keepOrderPosted(*s.d, s.w->window));
    EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
    s.d->restack(otherFrame, 0, detail::StackMode::Bottom);
    EXPECT_TRUE(s.w->keepOrderInHost()) << "the main thread puts it back too";
    EXPECT_EQ(s.d->children(s.d->root()).back(), s.w->window);
    // A hidden window or one elsewhere on the screen below it is no matter.
    s.d->edit(otherFrame)->mapped = false;
    s.d->restack(otherFrame, 0, detail::StackMode::Bottom);
    const WindowId aside = s.d->makeForeign("Aside", {3000, 0, 3100, 100}, 0, 9);
    s.d->restack(aside, 0, detail::StackMode::Bottom);
    EXPECT_FALSE(wallpaperOutOfPlace(*s.d, s.d->root(), s.w->window));

    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    EXPECT_TRUE(s.d->atomNames(s.w->window, "_NET_WM_WINDOW_TYPE").empty()) << "an ordinary window again";
    EXPECT_EQ(s.d->children(s.d->root()).front(), s.w->window) << "in front";
    EXPECT_EQ(s.w->hostKind, Kind::nowhere);
    EXPECT_FALSE(s.w->fullScreen);
}

// A window manager that shows the desktop-type picture over other windows and its own bar, and
// ignores requests to lower it: after looks that find it out of place in a stack that did not
// move, the picture is taken from the manager and kept at the bottom by the program; leaving the
// wallpaper gives it back. Under a manager that honours the requests, a window lowered below the
// picture again and again is only put back above it.
TEST(LiveWallpaper, AManagerThatWillNotKeepThePictureBelowHasItTakenAndKeptAtTheBottom) {
    for (const bool honours : {false, true}) {
        SCOPED_TRACE(honours ? "a manager that lowers it" : "a manager that keeps it on top");
        Scene s(false);
        s.d->windowManager = true;
        s.d->managerKeepsStacking = !honours;
        const WindowId bar = s.d->makeForeign("i3bar", {0, 1061, 1920, 1080}, 0, 9);
        s.d->edit(bar)->atomLists["_NET_WM_WINDOW_TYPE"] = {detail::kDockType};
        const WindowId logo = s.d->parent(s.d->makeFramed("XLogo", {200, 200, 600, 500}, 9));
        std::string why;
        ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
        auto& stack = s.d->edit(s.d->root())->children;
        const auto moveTo = [&](WindowId window, bool front) {
            stack.erase(std::remove(stack.begin(), stack.end(), window), stack.end());
            stack.insert(front ? stack.begin() : stack.end(), window);
        };
        for (uint32_t look = 1; look <= kStrikesBeforeUnmanaged; ++look) {
            SCOPED_TRACE("look " + std::to_string(look));
            // In front of everything, as the manager shows it; or the logo lowered below it.
            if (honours)
                moveTo(logo, false);
            else if (look == 1)
                moveTo(s.w->window, true);
            EXPECT_TRUE(s.w->keepOrderInHost());
            if (honours) {
                EXPECT_EQ(stack.back(), s.w->window) << "lowered as asked";
                EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
            }
            if (look < kStrikesBeforeUnmanaged) {
                EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect);
            }
        }
        EXPECT_EQ(std::count(s.d->requests.begin(), s.d->requests.end(), "keep from manager on"), honours ? 0 : 1);
        EXPECT_EQ(s.d->find(s.w->window)->overrideRedirect, !honours);
        EXPECT_EQ(stack.back(), s.w->window) << "below the logo and the bar";
        EXPECT_TRUE(s.d->isMapped(s.w->window));
        EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen);
        if (honours) continue;

        // Later restacks are the program's own, and it stays out of the manager's hands.
        moveTo(s.w->window, true);
        EXPECT_TRUE(s.w->keepOrderInHost());
        EXPECT_EQ(stack.back(), s.w->window);
        EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
        EXPECT_EQ(std::count(s.d->requests.begin(), s.d->requests.end(), "keep from manager on"), 1);

        // Leaving: the manager's again, shown as an ordinary window.
        ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
        EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect);
        EXPECT_TRUE(s.d->isMapped(s.w->window));
        EXPECT_TRUE(s.d->atomNames(s.w->window, "_NET_WM_WINDOW_TYPE").empty());
        // Going again starts with the manager.
        ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
        EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect);
    }
}

// Managers that know no desktop windows and tile the picture among the others (dwm, xmonad): a
// picture kept on the same rectangle off its area, though asked back onto it look after look, is
// taken from the manager and covers the screen; one moved back as asked stays the manager's. A look
// counts only once the manager has answered the last request (its configuration taken in), and
// never under a manager that lists the desktop type (it places desktop windows in its own time).
TEST(LiveWallpaper, APictureATilingManagerKeepsOffItsAreaIsTakenFromIt) {
    enum class Manager { tiles, movesBack, knowsDesktops };
    for (const Manager manager : {Manager::tiles, Manager::movesBack, Manager::knowsDesktops}) {
        const bool tiles = manager != Manager::movesBack;
        SCOPED_TRACE(manager == Manager::tiles       ? "a manager that keeps it tiled"
                     : manager == Manager::movesBack ? "a manager that moves it back"
                                                     : "a manager that lists the desktop type");
        Scene s(false);
        s.d->windowManager = true;
        if (manager == Manager::knowsDesktops)
            s.d->edit(s.d->root())->atomLists["_NET_SUPPORTED"] = {"_NET_WM_STATE", detail::kDesktopType};
        const ScreenRect tiled{960, 810, 1918, 1078};
        std::string why;
        ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
        if (tiles) s.d->managerTilesAt = tiled;
        s.d->resizeByUser(s.w->window, tiled); // as the manager placed it, the lowest window still
        EXPECT_EQ(s.d->children(s.d->root()).back(), s.w->window);
        if (manager == Manager::knowsDesktops) {
            EXPECT_FALSE(wallpaperOffItsArea(*s.d, s.w->window));
            EXPECT_FALSE(wallpaperOutOfPlace(*s.d, s.d->root(), s.w->window));
            for (uint32_t look = 1; look <= 2 * kStrikesBeforeUnmanaged; ++look) {
                s.w->collectEvents();
                EXPECT_FALSE(s.w->keepOrderInHost()) << "in place for it";
            }
            EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect);
            continue;
        }
        EXPECT_TRUE(wallpaperOffItsArea(*s.d, s.w->window));
        EXPECT_TRUE(wallpaperOutOfPlace(*s.d, s.d->root(), s.w->window)) << "off its area";
        // Looks before the manager's answer has been taken in count for nothing.
        for (uint32_t look = 1; look <= 2 * kStrikesBeforeUnmanaged; ++look) EXPECT_TRUE(s.w->keepOrderInHost());
        EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect) << "taken before the manager answered";
        for (uint32_t look = 1; look <= kStrikesBeforeUnmanaged; ++look) {
            SCOPED_TRACE("look " + std::to_string(look));
            if (!tiles) {
                if (look > 1) {
                    s.w->collectEvents();
                    EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
                }
                s.d->resizeByUser(s.w->window, tiled);
            }
            s.w->collectEvents(); // the manager's answer
            EXPECT_TRUE(s.w->keepOrderInHost());
            if (look < kStrikesBeforeUnmanaged) {
                EXPECT_FALSE(s.d->find(s.w->window)->overrideRedirect);
            }
        }
        EXPECT_EQ(s.d->find(s.w->window)->overrideRedirect, tiles);
        if (!tiles) {
            EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen) << "moved back as asked";
            continue;
        }
        EXPECT_EQ(s.d->find(s.w->window)->rect, kScreen) << "placed by the program";
        EXPECT_FALSE(wallpaperOutOfPlace(*s.d, s.d->root(), s.w->window));
        EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
    }
}

// Leaving, the picture is hidden while it becomes an ordinary window again (its type, its frame,
// its states and its place written), then shown: a manager reads them when it shows it, and never
// sees an undecorated window of the screen's size, which some take for a full-screen one.
TEST(LiveWallpaper, LeavingTheWallpaperShowsTheOrdinaryWindowOnlyOnceItIsOneAgain) {
    Scene s(false);
    s.d->windowManager = true;
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
    s.d->requests.clear();
    ASSERT_TRUE(s.w->setLiveWallpaper(false, why, 0));
    const auto at = [&](const std::string& request) {
        return std::find(s.d->requests.begin(), s.d->requests.end(), request) - s.d->requests.begin();
    };
    const auto hidden = at("unmap OrvaneWindow"), shown = at("map OrvaneWindow");
    ASSERT_LT(hidden, shown) << "hidden, then shown";
    EXPECT_EQ(std::count(s.d->requests.begin(), s.d->requests.end(), "map OrvaneWindow"), 1);
    const auto* w = s.d->find(s.w->window);
    EXPECT_TRUE(w->mapped);
    EXPECT_TRUE(w->framed);
    EXPECT_FALSE(s.w->fullScreen);
    EXPECT_TRUE(s.d->atomNames(s.w->window, "_NET_WM_WINDOW_TYPE").empty());
    const std::vector<std::string> states = s.d->atomNames(s.w->window, "_NET_WM_STATE");
    EXPECT_EQ(std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN"), states.end());
    EXPECT_EQ(w->rect, clientRectOf(kWindowed, s.d->frame)) << "at its windowed place";
    // The move there came before it was shown.
    const auto moves = std::find(s.d->requests.rbegin(), s.d->requests.rend(), "move OrvaneWindow");
    ASSERT_NE(moves, s.d->requests.rend());
    EXPECT_LT(s.d->requests.rend() - moves - 1, shown);
    const WindowPlacement kept = s.w->placement();
    EXPECT_EQ((ScreenRect{kept.left, kept.top, kept.right, kept.bottom}), kWindowed);
}

TEST(LiveWallpaper, ADesktopProgramsWindowHasThePictureDirectlyAboveItAndItsEndIsTheDesktopsEnd) {
    Scene s(false);
    s.d->windowManager = true;
    const auto desktopProgram = [&] {
        const WindowId client = s.d->makeFramed("pcmanfm", kScreen, 55);
        s.d->edit(client)->atomLists["_NET_WM_WINDOW_TYPE"] = {detail::kDesktopType};
        s.d->restack(s.d->parent(client), 0, detail::StackMode::Bottom);
        return client;
    };
    WindowId desktop = desktopProgram();
    const WindowId other = s.d->makeFramed("XLogo", {200, 200, 600, 500}, 9);
    EXPECT_EQ(findDesktopHost(*s.d), (DesktopHost{Kind::desktopProgram, desktop}));
    std::string why;
    ASSERT_TRUE(s.w->setLiveWallpaper(true, why, 0)) << why;
    EXPECT_EQ(s.w->hostKind, Kind::desktopProgram);
    // The logo's frame, the picture and the desktop's frame as they lie, front to back.
    const auto stack = [&] {
        const std::vector<WindowId> wanted{s.d->parent(other), s.w->window, s.d->parent(desktop)};
        std::vector<WindowId> order;
        for (WindowId w : s.d->children(s.d->root()))
            if (std::find(wanted.begin(), wanted.end(), w) != wanted.end()) order.push_back(w);
        return order;
    };
    EXPECT_EQ(stack(), (std::vector<WindowId>{s.d->parent(other), s.w->window, s.d->parent(desktop)}));
    EXPECT_TRUE(s.d->find(desktop)->followed);
    EXPECT_EQ(findDesktopHost(*s.d).host, desktop) << "the picture, a desktop window itself, is not the desktop";

    // The desktop program's window raised (as a click on it does): the watch puts the picture
    // directly above it at once, before the main thread runs.
    s.d->restack(s.d->parent(desktop), 0, detail::StackMode::Top);
    EXPECT_TRUE(putPictureBack(*s.w->desktopWatch, *s.d));
    EXPECT_EQ(stack(), (std::vector<WindowId>{s.w->window, s.d->parent(desktop), s.d->parent(other)}));
    EXPECT_FALSE(s.w->keepOrderInHost()) << "in place";
    // Another window between the two: the picture goes directly above the desktop again.
    s.d->restack(s.d->parent(other), s.d->parent(desktop), detail::StackMode::Above);
    EXPECT_TRUE(s.w->keepOrderInHost());
    EXPECT_EQ(stack(), (std::vector<WindowId>{s.d->parent(other), s.w->window, s.d->parent(desktop)}));

    // The desktop program ends: the picture waits, hidden, for a desktop program again.
    s.d->destroyByOther(s.d->parent(desktop));
    const WindowEvents lost = s.w->collectEvents();
    EXPECT_TRUE(lost.desktopLost);
    EXPECT_FALSE(lost.windowLost) << "the picture is its own";
    EXPECT_TRUE(s.w->outOfSight);
    EXPECT_FALSE(s.d->find(s.w->window)->mapped);
    EXPECT_TRUE(s.d->atomNames(s.w->window, "_NET_WM_WINDOW_TYPE").empty());
    EXPECT_FALSE(s.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the desktop is not yet as it was (found the desktop's wallpaper itself: no desktop program draws "
                   "one)");
    desktop = desktopProgram();
    ASSERT_TRUE(s.w->returnBehindIcons(why)) << why;
    EXPECT_EQ(s.w->hostWindow, desktop);
    EXPECT_EQ(stack(), (std::vector<WindowId>{s.d->parent(other), s.w->window, s.d->parent(desktop)}));
    EXPECT_TRUE(s.d->find(s.w->window)->mapped);
}

// The watch's look on the fake display (on the main thread here).
TEST(DesktopWatchLook, SendsWorkersInFrontToTheBottomAndAsksForTheOrder) {
    FakeDisplayServer d;
    const WindowId host = d.makeForeign("Progman", kScreen, 0, kShell);
    const WindowId worker = d.makeForeign("WorkerW", kScreen, host, kShell);
    const WindowId picture = d.makeForeign("OrvaneWindow", kScreen, host, 500);
    const WindowId icons = d.makeForeign("SHELLDLL_DefView", kScreen, host, kShell);
    DesktopWatch watch;
    EXPECT_FALSE(putPictureBack(watch, d)) << "no host";
    watch.setWindows(host, picture);
    EXPECT_FALSE(putPictureBack(watch, d)) << "in order";
    d.restack(worker, 0, detail::StackMode::Top);
    EXPECT_TRUE(putPictureBack(watch, d));
    EXPECT_EQ(d.children(host), (std::vector<WindowId>{icons, picture, worker}));
    std::optional<detail::DisplayEvent> posted = d.nextEvent();
    while (posted && posted->kind != detail::EventKind::Posted) posted = d.nextEvent();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->window, picture);
    EXPECT_EQ(posted->message, kMessageKeepOrder);

    // The mark behind the picture: the order is asked for, no worker moves.
    const WindowId mark = d.makeForeign("OrvaneMark", {0, 0, 10, 10}, host, 500);
    d.restack(mark, 0, detail::StackMode::Bottom);
    watch.setMark(mark);
    const size_t restacks = size_t(std::count(d.requests.begin(), d.requests.end(), "restack WorkerW"));
    EXPECT_TRUE(putPictureBack(watch, d));
    EXPECT_EQ(size_t(std::count(d.requests.begin(), d.requests.end(), "restack WorkerW")), restacks);

    // Beyond the 32nd child: nothing.
    d.restack(mark, 0, detail::StackMode::Top);
    d.restack(worker, 0, detail::StackMode::Top);
    for (int i = 0; i < 33; ++i) d.makeForeign("Extra", {0, 0, 8, 8}, host, kShell);
    EXPECT_FALSE(putPictureBack(watch, d));
}

TEST(DesktopWatchThread, TwoHundredStartsAndStopsNeverHang) {
    // A stop that hangs never returns: the test's own time limit catches it.
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<DesktopWatch> watch;
        ASSERT_TRUE(startDesktopWatch(watch, nullptr));
        if (i % 2) watch->setWindows(0x1234, 0x5678); // a wake-up before the stop
        stopDesktopWatch(watch); // at once: the thread may not have run at all yet
        EXPECT_FALSE(watch);
    }
}

TEST(DesktopWatchThread, OnlyOneWatchRunsInTheProcess) {
    std::unique_ptr<DesktopWatch> first, second;
    ASSERT_TRUE(startDesktopWatch(first, nullptr));
    EXPECT_FALSE(startDesktopWatch(second, nullptr));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->thread.joinable());
    second->setWindows(1, 2); // posts nothing: it has no thread
    EXPECT_EQ(second->threadId.load(), 0u);
    stopDesktopWatch(second);
    stopDesktopWatch(first);
    std::unique_ptr<DesktopWatch> third;
    EXPECT_TRUE(startDesktopWatch(third, nullptr)) << "the first one's stop unregistered it";
    stopDesktopWatch(third);
}

} // namespace
} // namespace orv::win
