// Full screen, the monitor modes, the placement the settings keep and the idle cursor, on the
// in-memory display with several monitors of mixed DPI.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Monitors.h"
#include "platform/window/Win32Window.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orv::win {
namespace {

using detail::FakeDisplayServer;

constexpr FrameInsets kFrame = kAssumedFrameInsets;

Monitor monitor(const char* name, ScreenRect whole, uint32_t dpi = 96, bool primary = false) {
    return {name, whole, whole, dpi, primary};
}

// A: 1920x1080 primary on the left; B: 1920x1080 to its right.
std::vector<Monitor> twoSideBySide() {
    return {monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {1920, 0, 3840, 1080})};
}

// A normal window across A and B with more of it on B.
constexpr ScreenRect kAcrossBoth{1500, 100, 3300, 900};

struct FakeWindow {
    std::shared_ptr<FakeDisplayServer> display = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> window;

    explicit FakeWindow(std::vector<Monitor> monitors, const ScreenRect& rect = kAcrossBoth,
                        WindowPlacement placement = {}) {
        display->monitorList = std::move(monitors);
        placement.left = rect.left;
        placement.top = rect.top;
        placement.right = rect.right;
        placement.bottom = rect.bottom;
        WindowOptions options;
        options.placement = placement;
        std::string why;
        window = Win32Window::create(display, options, why);
        EXPECT_TRUE(window) << why;
        if (window) window->collectEvents();
    }
    ScreenRect area() const { return display->find(window->window)->rect; }
    size_t moves() const { return size_t(std::count(display->requests.begin(), display->requests.end(), "move OrvaneWindow")); }
    WindowEvents collect() { return window->collectEvents(); }
};

TEST(FullScreen, GoesToTheMonitorOverlappedMostAndComesBackToTheRememberedRectangle) {
    FakeWindow w(twoSideBySide());
    ASSERT_TRUE(w.window);
    w.window->setMenus([] { return std::vector<MenuEntry>{}; });
    ASSERT_TRUE(w.window->menuStrip);
    EXPECT_TRUE(w.display->find(w.window->menuStrip->window)->mapped);
    EXPECT_EQ(w.window->windowedRect, kAcrossBoth);

    w.window->setFullScreen(true);
    WindowEvents events = w.collect();
    EXPECT_TRUE(w.window->fullScreen);
    EXPECT_EQ(w.window->fullScreenMonitor, "B");
    EXPECT_EQ(w.area(), (ScreenRect{1920, 0, 3840, 1080})) << "the whole monitor, frameless";
    EXPECT_FALSE(w.display->find(w.window->window)->framed) << "no frame asked";
    EXPECT_TRUE(events.resized);
    EXPECT_TRUE(events.moved);
    EXPECT_FALSE(w.display->find(w.window->menuStrip->window)->mapped) << "full screen has no bar";
    EXPECT_EQ(w.window->windowedRect, kAcrossBoth) << "full screen's own moves are not remembered";
    EXPECT_TRUE(w.window->overlappedMonitors().size() == 1 && w.window->overlappedMonitors()[0].deviceName == "B");

    const size_t before = w.moves();
    w.window->setFullScreen(true); // already on
    EXPECT_EQ(w.moves(), before);

    w.window->setFullScreen(false);
    events = w.collect();
    EXPECT_FALSE(w.window->fullScreen);
    EXPECT_EQ(w.area(), clientRectOf(kAcrossBoth, kFrame));
    EXPECT_TRUE(w.display->find(w.window->window)->framed) << "the frame asked back, not only the hints removed";
    EXPECT_TRUE(w.display->find(w.window->menuStrip->window)->mapped) << "the bar is back";
    EXPECT_TRUE(events.resized);
    EXPECT_TRUE(events.moved);
    EXPECT_EQ(w.window->placement().left, kAcrossBoth.left);
    EXPECT_EQ(w.window->placement().bottom, kAcrossBoth.bottom);
    const std::vector<Monitor> both = w.window->overlappedMonitors();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].deviceName, "A");
    EXPECT_EQ(both[1].deviceName, "B");
}

TEST(FullScreen, ChoosesTheMonitorByOverlapElseThePrimaryAndAtStartByName) {
    const std::vector<Monitor> three = {monitor("A", {0, 0, 1920, 1080}), monitor("B", {1920, 0, 3840, 1080}, 96, true),
                                        monitor("C", {3840, 0, 5760, 1080}, 144)};
    struct Case {
        const char* what;
        ScreenRect rect;
        bool starting;
        const char* savedName;
        const char* chosen;
    };
    const std::vector<Case> cases = {
        {"more on C than on B", {3000, 100, 4800, 900}, false, "", "C"},
        {"equal parts of A and B: the first", {1420, 100, 2420, 900}, false, "", "A"},
        {"on none: the primary", {8000, 100, 9000, 900}, false, "", "B"},
        {"starting: the saved name wins", {100, 100, 1000, 900}, true, "C", "C"},
        {"starting with a name no monitor has: the overlap", {100, 100, 1000, 900}, true, "Z", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlacement placement;
        placement.fullScreen = c.starting;
        placement.monitor = c.savedName;
        FakeWindow w(three, c.rect, placement);
        ASSERT_TRUE(w.window);
        if (c.rect.left >= 8000) {
            // Unreachable rectangles are re-centred at creation; put the window off-screen now.
            w.window->moveTo(c.rect, false);
            w.collect();
        }
        w.window->setFullScreen(true);
        w.collect();
        EXPECT_TRUE(w.window->fullScreen);
        EXPECT_FALSE(w.window->startingFullScreen);
        EXPECT_EQ(w.window->fullScreenMonitor, c.chosen);
        EXPECT_EQ(w.area(), monitorNamed(three, c.chosen)->monitorRect);
    }
}

TEST(FullScreen, SpanCoversTheUnionAndRepeatCutsItPerMonitor) {
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        ScreenRect spanned;
        std::vector<ScreenRect> repeated;
    };
    const std::vector<Case> cases = {
        {"two side by side", twoSideBySide(), {0, 0, 3840, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
        {"different heights: the strip neither shows is included",
         {monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {1920, 0, 4480, 1440}, 144)},
         {0, 0, 4480, 1440},
         {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}},
        {"three, one above the others' line and an unreadable one",
         {monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {1920, -200, 3200, 824}), Monitor{},
          monitor("C", {3200, 0, 5120, 1200}, 120)},
         {0, -200, 5120, 1200},
         {{0, 200, 1920, 1280}, {1920, 0, 3200, 1024}, {3200, 200, 5120, 1400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w(c.monitors, {100, 100, 1000, 900});
        ASSERT_TRUE(w.window);
        w.window->setMonitorMode(true, false); // windowed: kept for later, nothing moves
        EXPECT_TRUE(w.window->span);
        EXPECT_EQ(w.area(), clientRectOf({100, 100, 1000, 900}, kFrame));

        w.window->setFullScreen(true);
        w.collect();
        EXPECT_EQ(w.area(), c.spanned);
        EXPECT_TRUE(w.window->monitorRects().empty()) << "one picture across all";

        const size_t moves = w.moves();
        w.window->setMonitorMode(true, true);
        const WindowEvents events = w.collect();
        EXPECT_TRUE(events.resized);
        EXPECT_EQ(w.moves(), moves) << "repeat alone does not move the window";
        EXPECT_EQ(w.window->monitorRects(), c.repeated);

        w.window->setMonitorMode(false, false);
        w.collect();
        EXPECT_EQ(w.area(), c.monitors[0].monitorRect) << "back to the monitor full screen chose";
        EXPECT_TRUE(w.window->monitorRects().empty());

        w.window->setFullScreen(false);
        w.collect();
        EXPECT_EQ(w.area(), clientRectOf({100, 100, 1000, 900}, kFrame));
    }
}

TEST(FullScreen, TheModeGoesToTheNamedMonitorElseThePrimary) {
    FakeWindow w(twoSideBySide());
    ASSERT_TRUE(w.window);
    w.window->setFullScreen(true);
    w.collect();
    ASSERT_EQ(w.window->fullScreenMonitor, "B");
    w.window->setMonitorMode(true, false);
    w.window->setMonitorMode(false, false);
    w.collect();
    EXPECT_EQ(w.area(), (ScreenRect{1920, 0, 3840, 1080}));

    w.window->fullScreenMonitor = "gone";
    w.window->setMonitorMode(true, false);
    w.window->setMonitorMode(false, false);
    w.collect();
    EXPECT_EQ(w.area(), (ScreenRect{0, 0, 1920, 1080})) << "the primary";
}

TEST(FullScreen, AnEmptyRememberedRectangleComesBackAsTheDefaultAreaCentred) {
    // The window ends on a 144 DPI monitor: 1280x720 logical is 1920x1080 there.
    const std::vector<Monitor> monitors = {monitor("A", {0, 0, 1920, 1080}),
                                           monitor("B", {1920, 0, 5760, 2160}, 144, true)};
    FakeWindow w(monitors, {100, 100, 1000, 900});
    ASSERT_TRUE(w.window);
    w.window->setFullScreen(true);
    w.collect();
    w.window->windowedRect = {};
    w.window->setFullScreen(false);
    w.collect();
    const ScreenRect expected = centredRect(monitors[1], kFrame, 1280, 720);
    EXPECT_EQ(w.area(), clientRectOf(expected, kFrame));
    EXPECT_EQ(w.area().width(), 1920);
    EXPECT_EQ(w.area().height(), 1080);
}

TEST(FullScreen, WithoutMonitorsOnlyTheRectangleIsRemembered) {
    FakeWindow w(twoSideBySide());
    ASSERT_TRUE(w.window);
    w.display->monitorList.clear();
    w.window->windowedRect = {};
    w.window->setFullScreen(true);
    EXPECT_FALSE(w.window->fullScreen);
    EXPECT_EQ(w.window->windowedRect, kAcrossBoth);
    EXPECT_EQ(w.window->placement().right, kAcrossBoth.right);
}

TEST(FullScreen, FollowsItsMonitorWhenTheDisplaysChange) {
    FakeWindow w(twoSideBySide());
    ASSERT_TRUE(w.window);
    w.window->setFullScreen(true);
    w.collect();
    // B is set to a larger mode and now lies left of A.
    w.display->changeMonitors({monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {-2560, 0, 0, 1440}, 120)});
    const WindowEvents events = w.collect();
    EXPECT_TRUE(events.moved);
    EXPECT_EQ(w.area(), (ScreenRect{-2560, 0, 0, 1440}));
    EXPECT_TRUE(w.window->fullScreen);

    // Spanning, the window takes the monitors' new union.
    w.window->setMonitorMode(true, false);
    w.collect();
    EXPECT_EQ(w.area(), (ScreenRect{-2560, 0, 1920, 1440}));
    w.display->changeMonitors({monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {0, 1080, 2560, 2520}, 120)});
    w.collect();
    EXPECT_EQ(w.area(), (ScreenRect{0, 0, 2560, 2520}));
}

TEST(Placement, SnapshotsTheRectangleToComeBackTo) {
    FakeWindow w({monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {1920, 0, 5760, 2160}, 144)},
                 {100, 100, 1000, 900});
    ASSERT_TRUE(w.window);
    w.window->setMonitorMode(true, true);

    // Windowed: where the window is now, at its monitor's DPI (dragged onto B, it grew by half).
    w.display->resizeByUser(w.window->window, clientRectOf({2000, 100, 3000, 900}, kFrame));
    w.collect();
    const ScreenRect onB = windowRectOf(w.area(), kFrame);
    EXPECT_EQ(onB, (ScreenRect{2000, 100, 3492, 1271})) << "884 x 741 at 96 DPI is 1326 x 1112 at 144";
    WindowPlacement p = w.window->placement();
    EXPECT_FALSE(p.fullScreen);
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), onB);
    EXPECT_EQ(p.dpi, 144u);
    EXPECT_TRUE(p.span && p.repeat);

    // Full screen: the rectangle remembered when it was switched on.
    w.window->setFullScreen(true);
    w.collect();
    p = w.window->placement();
    EXPECT_TRUE(p.fullScreen);
    EXPECT_EQ(p.monitor, "B");
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), onB);
    EXPECT_EQ(p.dpi, 144u);

    // The live wallpaper from a windowed start: full screen is what it was before.
    w.window->hostWindow = w.display->root();
    w.window->wasFullScreen = false;
    p = w.window->placement();
    EXPECT_FALSE(p.fullScreen);
    EXPECT_EQ(p.left, 2000);
    w.window->hostWindow = 0;
    w.window->outOfSight = true;
    w.window->wasFullScreen = true;
    EXPECT_TRUE(w.window->placement().fullScreen);
    w.window->outOfSight = false;
    w.window->setFullScreen(false);
    w.collect();

    // Minimised: the rectangle from before, neither the iconified window's nor overwritten.
    w.display->minimise(w.window->window);
    w.collect();
    ASSERT_TRUE(w.window->minimised);
    w.window->windowedRect = {10, 20, 900, 700};
    w.window->windowedDpi = 96;
    p = w.window->placement();
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), (ScreenRect{10, 20, 900, 700}));
    w.window->setFullScreen(true);
    w.collect();
    EXPECT_EQ(w.window->windowedRect, (ScreenRect{10, 20, 900, 700}));
    EXPECT_EQ(w.window->placement().left, 10);
}

TEST(IdleCursor, HidesOverTheFrontFullScreenPictureAndShowsOnMovement) {
    struct Case {
        const char* what;
        bool fullScreen;
        bool pictureInFront;
        bool pointerOverPicture;
        bool otherLetsClicksThrough;
        double restedFor;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"rested 3 s over the front picture", true, true, true, false, 3.0, true},
        {"not yet 3 s", true, true, true, false, 2.9, false},
        {"another window in front", true, false, true, false, 10.0, false},
        {"pointer over another window", true, true, false, false, 10.0, false},
        {"pointer over a cover clicks pass through", true, true, false, true, 3.0, true},
        {"windowed", false, true, true, false, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w(twoSideBySide(), {100, 100, 1000, 900});
        ASSERT_TRUE(w.window);
        if (c.fullScreen) w.window->setFullScreen(true);
        w.collect();
        const detail::WindowId other = w.display->makeForeign("Other", {1500, 0, 1800, 300}, w.display->root(), 77);
        w.display->setClickThrough(other, c.otherLetsClicksThrough);
        w.display->focusWindow = c.pictureInFront ? w.window->window : other;
        w.display->pointerAt = c.pointerOverPicture ? std::array<int32_t, 2>{500, 500} : std::array<int32_t, 2>{1600, 100};

        w.window->hideIdleCursor(10.0);
        w.display->queue({.kind = detail::EventKind::PointerMotion, .window = w.window->window});
        w.collect(); // moved at 10 s
        EXPECT_EQ(w.window->lastMouseMove, 10.0);
        w.window->hideIdleCursor(10.0 + c.restedFor);
        EXPECT_EQ(w.window->cursorHidden, c.hidden);
        EXPECT_EQ(w.display->find(w.window->window)->cursorHidden, c.hidden);
        if (!c.hidden) continue;

        w.display->queue({.kind = detail::EventKind::PointerMotion, .window = w.window->window});
        w.collect();
        EXPECT_FALSE(w.window->cursorHidden) << "movement shows it";
        EXPECT_FALSE(w.display->find(w.window->window)->cursorHidden);
        EXPECT_EQ(w.window->lastMouseMove, 13.0);
        w.window->hideIdleCursor(15.0);
        EXPECT_FALSE(w.window->cursorHidden) << "the rest starts again";
        w.window->hideIdleCursor(16.0);
        EXPECT_TRUE(w.window->cursorHidden);
        w.window->setFullScreen(false);
        EXPECT_FALSE(w.display->find(w.window->window)->cursorHidden) << "leaving full screen shows it";
    }
}

TEST(Monitors, DescribesAMonitorByNameAndAnUnknownOneAsEmpty) {
    FakeDisplayServer display;
    display.monitorList = {monitor("A", {0, 0, 1920, 1080}, 0, true), monitor("B", {1920, 0, 3840, 1080}, 144)};
    EXPECT_EQ(describeMonitor(display, "B").dpi, 144u);
    EXPECT_EQ(describeMonitor(display, "A").dpi, 96u) << "0 reads as 96";
    const Monitor unknown = describeMonitor(display, "Z");
    EXPECT_EQ(unknown.deviceName, "");
    EXPECT_TRUE(unknown.monitorRect.empty());
    EXPECT_EQ(unknown.dpi, 96u);
    EXPECT_FALSE(unknown.primary);
}

} // namespace
} // namespace orv::win

namespace orv::win {
namespace {

// Under a window manager: maximised by it, the window keeps its normal rectangle for the settings
// and for leaving full screen; full screen restores it first and is asked of the manager.
TEST(FullScreen, AMaximisedWindowKeepsItsNormalRectangleAndIsRestoredFirst) {
    const ScreenRect normal{300, 200, 1100, 800};
    FakeWindow w({monitor("A", {0, 0, 1920, 1080}, 96, true)}, normal);
    ASSERT_TRUE(w.window);
    w.display->windowManager = true;
    const detail::WindowId id = w.window->window;
    EXPECT_EQ(w.window->placement().left, normal.left);

    w.display->edit(id)->atomLists["_NET_WM_STATE"] = {kMaximisedVertically, kMaximisedHorizontally};
    w.display->resizeByUser(id, clientRectOf({0, 0, 1920, 1080}, kFrame));
    w.collect();
    WindowPlacement p = w.window->placement();
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), normal) << "not the maximised one";
    EXPECT_EQ(w.window->windowedRect, normal);

    w.display->requests.clear();
    w.window->setFullScreen(true);
    const std::vector<std::string>& r = w.display->requests;
    const auto restored = std::find(r.begin(), r.end(), "state -_NET_WM_STATE_MAXIMIZED_VERT");
    const auto full = std::find(r.begin(), r.end(), "state +_NET_WM_STATE_FULLSCREEN");
    ASSERT_NE(restored, r.end());
    ASSERT_NE(full, r.end());
    EXPECT_LT(restored, full) << "restored before full screen";
    EXPECT_EQ(w.window->windowedRect, normal);
    EXPECT_EQ(w.area(), (ScreenRect{0, 0, 1920, 1080}));

    // Leaving, the manager puts the window back itself, here a pixel off: the program moves it
    // only once the manager has answered (a move asked before would be answered after that), from
    // the frame the manager says it drew.
    const uint32_t extents[4] = {uint32_t(kFrame.left), uint32_t(kFrame.right), uint32_t(kFrame.top),
                                 uint32_t(kFrame.bottom)};
    detail::Property said{"CARDINAL", 32, {}};
    said.bytes.assign(reinterpret_cast<const uint8_t*>(extents), reinterpret_cast<const uint8_t*>(extents) + 16);
    w.display->setProperty(id, "_NET_FRAME_EXTENTS", said);
    const size_t moves = w.moves();
    w.window->setFullScreen(false);
    EXPECT_EQ(w.display->atomNames(id, "_NET_WM_STATE"), std::vector<std::string>{});
    EXPECT_EQ(w.moves(), moves) << "no move of its own while the manager puts it back";
    const ScreenRect back = clientRectOf(normal, kFrame);
    w.display->resizeByUser(id, {back.left + 1, back.top + 1, back.right + 1, back.bottom + 1});
    w.collect();
    w.collect();
    EXPECT_EQ(w.area(), back) << "back on the normal rectangle";
    EXPECT_EQ(w.moves(), moves + 1);
    p = w.window->placement();
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), normal);
}

// Spanning monitors under a window manager whose full screen is one monitor and that names no way
// to ask for more (openbox, i3): the window is taken from it and placed over all of them by the
// program, in front with the keyboard, and given back for one monitor and when full screen ends.
// Under a manager that names _NET_WM_FULLSCREEN_MONITORS, and without one, it stays as it is.
TEST(FullScreen, SpanningUnderAManagerThatCannotSpanIsTheProgramsOwn) {
    const ScreenRect all{0, 0, 3840, 1080};
    const ScreenRect b{1920, 0, 3840, 1080};
    struct Case {
        const char* what;
        bool manager;
        std::vector<std::string> supported;
        std::vector<Monitor> monitors;
        bool unmanaged;
        ScreenRect spanned;
    };
    const std::vector<Case> cases = {
        {"a manager that cannot span", true, {"_NET_WM_STATE_FULLSCREEN"}, twoSideBySide(), true, all},
        {"a manager that can", true, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS"}, twoSideBySide(),
         false, all},
        {"no manager", false, {}, twoSideBySide(), false, all},
        {"mirrored monitors: the manager's full screen covers both", true, {"_NET_WM_STATE_FULLSCREEN"},
         {monitor("A", {0, 0, 1920, 1080}, 96, true), monitor("B", {0, 0, 1920, 1080})}, false, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w(c.monitors);
        ASSERT_TRUE(w.window);
        const detail::WindowId id = w.window->window;
        w.display->windowManager = c.manager;
        w.display->managerFullScreenIsOneMonitor = !c.supported.empty() && c.supported.size() == 1;
        w.display->edit(w.display->root())->atomLists["_NET_SUPPORTED"] = c.supported;
        const ScreenRect normal = w.area();
        const auto kept = [&] { return w.display->find(id)->overrideRedirect; };

        w.window->setMonitorMode(true, false);
        w.window->setFullScreen(true);
        w.collect();
        EXPECT_EQ(w.area(), c.spanned) << "over every monitor";
        EXPECT_EQ(kept(), c.unmanaged);
        EXPECT_EQ(w.window->fullScreenUnmanaged, c.unmanaged);
        EXPECT_TRUE(w.display->find(id)->mapped);
        if (c.unmanaged) {
            EXPECT_EQ(w.display->focusWindow, id) << "the keyboard given to it";
            EXPECT_EQ(w.display->children(w.display->root()).front(), id) << "in front of every window";
        }
        const bool askedMonitors = std::any_of(w.display->sentMessages.begin(), w.display->sentMessages.end(),
                                               [](const auto& m) { return m.type == "_NET_WM_FULLSCREEN_MONITORS"; });
        EXPECT_EQ(askedMonitors, c.manager && !c.unmanaged);

        if (c.unmanaged) {
            // The manager takes the keyboard for a window of its own (as it does when it lets a
            // window go): taken back, in front. Another program's window shown or chosen keeps it,
            // and the picture steps just behind it, in front of the windows it was in front of.
            const detail::WindowId managers = w.display->makeForeign("", {0, 0, 1, 1}, w.display->root(), 1);
            w.display->edit(managers)->traits.managersOwn = true;
            const detail::WindowId behind = w.display->makeFramed("Behind", {100, 100, 500, 500}, 78);
            const detail::WindowId other = w.display->makeFramed("Other", {100, 100, 500, 500}, 77);
            const detail::WindowId otherFrame = w.display->parent(other);
            w.display->restack(id, 0, detail::StackMode::Top);
            const auto stack = [&] { return w.display->children(w.display->root()); };
            const auto before = [&](detail::WindowId a, detail::WindowId b) {
                const std::vector<detail::WindowId> s = stack();
                return std::find(s.begin(), s.end(), a) < std::find(s.begin(), s.end(), b);
            };
            for (const auto& [holder, back] : {std::pair{managers, true}, std::pair{other, false}, std::pair{0u, true}}) {
                w.display->focusWindow = holder;
                w.display->queue({.kind = detail::EventKind::FocusOut, .window = id});
                w.collect();
                EXPECT_EQ(w.display->focusWindow, back ? id : holder) << holder;
                EXPECT_EQ(stack().front(), back ? id : otherFrame) << holder << ": in front";
                EXPECT_TRUE(before(id, w.display->parent(behind))) << holder;
            }
            // Chosen again, then a click on the picture: in front again, with the keyboard.
            w.display->focusWindow = other;
            w.display->queue({.kind = detail::EventKind::FocusOut, .window = id});
            w.collect();
            EXPECT_TRUE(before(otherFrame, id));
            w.display->click(id, 10, 10);
            w.collect();
            EXPECT_EQ(w.display->focusWindow, id);
            EXPECT_EQ(stack().front(), id) << "in front again";

            // A window shown for the first time without the keyboard (a manager that keeps new
            // windows from it): in front of the picture all the same. One shown again (a workspace
            // shown anew), a bar of the manager's, or a menu: the picture stays in front.
            const detail::WindowId fresh = w.display->makeFramed("Fresh", {200, 200, 600, 600}, 79);
            const detail::WindowId freshFrame = w.display->parent(fresh);
            w.display->restack(freshFrame, id, detail::StackMode::Below);
            w.display->queue({.kind = detail::EventKind::ChildChanged, .window = freshFrame, .parentWindow = w.display->root()});
            w.collect();
            EXPECT_EQ(w.display->focusWindow, id) << "the keyboard stays";
            EXPECT_EQ(stack().front(), freshFrame) << "the new window in front";
            w.display->click(id, 10, 10);
            w.collect();
            const detail::WindowId bar = w.display->makeForeign("Bar", {0, 0, 3840, 20}, w.display->root(), 1);
            w.display->edit(bar)->traits.managersOwn = true;
            const detail::WindowId menu = w.display->makeForeign("Menu", {0, 0, 100, 100}, w.display->root(), 80);
            for (const detail::WindowId made : {bar, menu}) w.display->restack(made, id, detail::StackMode::Below);
            for (const detail::WindowId again : {freshFrame, bar, menu}) {
                w.display->restack(again, id, detail::StackMode::Below);
                w.display->queue({.kind = detail::EventKind::ChildChanged, .window = again, .parentWindow = w.display->root()});
                w.collect();
                EXPECT_EQ(stack().front(), id) << again;
            }

            // A workspace left and come back to: the manager hides its windows and shows them again,
            // and gives one the keyboard. One the picture was in front of when hidden stays behind
            // it, the picture keeping the keyboard; one that was in front of the picture comes back
            // in front. Chosen later, the first comes in front as any window does.
            const auto hideAndShow = [&](detail::WindowId frame) {
                for (const bool shown : {false, true}) {
                    w.display->edit(frame)->mapped = shown;
                    w.display->queue({.kind = detail::EventKind::ChildChanged, .window = frame, .parentWindow = w.display->root()});
                    w.collect();
                }
            };
            const auto give = [&](detail::WindowId holder) {
                w.display->focusWindow = holder;
                w.display->queue({.kind = detail::EventKind::FocusOut, .window = id});
                w.collect();
            };
            hideAndShow(freshFrame);
            give(fresh);
            EXPECT_EQ(w.display->focusWindow, id) << "as left";
            EXPECT_EQ(stack().front(), id);
            give(other);
            EXPECT_TRUE(before(otherFrame, id));
            hideAndShow(otherFrame);
            give(other);
            EXPECT_EQ(w.display->focusWindow, other) << "as left";
            EXPECT_TRUE(before(otherFrame, id));
            give(fresh);
            EXPECT_EQ(w.display->focusWindow, fresh);
            EXPECT_TRUE(before(freshFrame, id));
            w.display->click(id, 10, 10);
            w.collect();
        }

        // One monitor: the manager's full screen again, on the monitor full screen chose (and a
        // manager that spanned both is told it is that one now).
        w.window->setMonitorMode(false, false);
        w.collect();
        EXPECT_EQ(w.area(), c.spanned == all ? b : c.spanned);
        if (askedMonitors && c.spanned == all) {
            const auto& last = w.display->sentMessages.back();
            EXPECT_EQ(last.type, "_NET_WM_FULLSCREEN_MONITORS");
            EXPECT_EQ(last.data, (std::array<uint32_t, 5>{1, 1, 1, 1, 1})) << "B, at each edge";
        }
        EXPECT_FALSE(kept());
        EXPECT_TRUE(w.display->find(id)->mapped);
        if (c.manager) {
            const std::vector<std::string> states = w.display->atomNames(id, "_NET_WM_STATE");
            EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN"), states.end());
        }

        // Repeated on each monitor: taken again.
        w.window->setMonitorMode(true, true);
        w.collect();
        EXPECT_EQ(w.area(), c.spanned);
        EXPECT_EQ(kept(), c.unmanaged);

        // Full screen left: the manager's ordinary framed window on its place (a manager that showed
        // it full screen puts it back itself).
        w.window->setFullScreen(false);
        if (c.manager && !c.unmanaged) w.display->resizeByUser(id, normal);
        w.collect();
        EXPECT_FALSE(kept());
        EXPECT_FALSE(w.window->fullScreenUnmanaged);
        EXPECT_TRUE(w.display->find(id)->mapped);
        EXPECT_TRUE(w.display->find(id)->framed);
        EXPECT_EQ(w.display->atomNames(id, "_NET_WM_STATE"), std::vector<std::string>{});
        EXPECT_EQ(w.area(), normal);
    }
}

// A manager that let the window go may keep its own grabs on the window's buttons, and hold the
// clicks with them: spanning kept from it, a window of the program's lies just in front of the
// picture and takes its clicks, wherever the picture goes, until the picture is the manager's
// again. Without such grabs there is none.
TEST(FullScreen, AHoldTheManagerLeftOnThePicturesClicksIsTakenByAWindowInFrontOfIt) {
    const ScreenRect all{0, 0, 3840, 1080};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        FakeWindow w(twoSideBySide());
        ASSERT_TRUE(w.window);
        const detail::WindowId id = w.window->window;
        w.display->windowManager = true;
        w.display->managerFullScreenIsOneMonitor = true;
        w.display->edit(w.display->root())->atomLists["_NET_SUPPORTED"] = {"_NET_WM_STATE_FULLSCREEN"};
        w.display->edit(id)->othersHoldClicks = held;
        const auto stack = [&] { return w.display->children(w.display->root()); };
        const auto catcher = [&]() -> detail::WindowId {
            for (const detail::WindowId child : stack())
                if (w.display->className(child) == detail::kClickCatcherClass) return child;
            return 0;
        };
        // The window just in front of the picture; the picture when it is the front one.
        const auto inFrontOfPicture = [&] {
            const std::vector<detail::WindowId> s = stack();
            const auto at = std::find(s.begin(), s.end(), id);
            return at == s.begin() ? id : *(at - 1);
        };

        w.window->setMonitorMode(true, false);
        w.window->setFullScreen(true);
        w.collect();
        ASSERT_TRUE(w.window->fullScreenUnmanaged);
        if (!held) {
            EXPECT_EQ(catcher(), 0u);
            continue;
        }
        const detail::WindowId c = catcher();
        ASSERT_NE(c, 0u);
        const auto* made = w.display->find(c);
        EXPECT_TRUE(made->inputOnly && made->overrideRedirect && made->mapped);
        EXPECT_EQ(made->rect, all);
        EXPECT_EQ(stack().front(), c);
        EXPECT_EQ(inFrontOfPicture(), c);

        // Another window chosen: the picture steps behind it, the catcher with it.
        const detail::WindowId other = w.display->makeFramed("Other", {100, 100, 500, 500}, 77);
        w.display->focusWindow = other;
        w.display->queue({.kind = detail::EventKind::FocusOut, .window = id});
        w.collect();
        EXPECT_EQ(inFrontOfPicture(), c);
        const std::vector<detail::WindowId> s = stack();
        EXPECT_LT(std::find(s.begin(), s.end(), w.display->parent(other)), std::find(s.begin(), s.end(), c));

        // A click on it is the picture's: in front again with the keyboard, and a double click
        // there leaves full screen.
        w.display->click(c, 10, 10);
        w.collect();
        EXPECT_EQ(w.display->focusWindow, id);
        EXPECT_EQ(stack().front(), c);
        EXPECT_EQ(inFrontOfPicture(), c);
        w.display->click(c, 12, 12);
        const WindowEvents events = w.collect();
        EXPECT_EQ(events.commands, std::vector<uint32_t>{kDoubleClickCommand});

        // The manager's again: gone.
        w.window->setFullScreen(false);
        w.collect();
        EXPECT_EQ(catcher(), 0u);
        EXPECT_EQ(w.display->find(c), nullptr);
    }
}

// Without a window manager nothing is asked of one.
TEST(FullScreen, WithoutAWindowManagerNoStateIsAsked) {
    FakeWindow w({monitor("A", {0, 0, 1920, 1080}, 96, true)}, {300, 200, 1100, 800});
    ASSERT_TRUE(w.window);
    w.window->setFullScreen(true);
    w.window->setFullScreen(false);
    for (const std::string& request : w.display->requests) EXPECT_NE(request.rfind("state ", 0), 0u) << request;
}

} // namespace
} // namespace orv::win
