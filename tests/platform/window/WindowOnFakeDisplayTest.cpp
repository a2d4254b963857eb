// The window's rules on the in-memory display: where it starts, how creation fails, what each
// event becomes, the drawable size, the display request, the session's end and destruction.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "tests/platform/window/FakeManagers.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace orv::win {
namespace {

using detail::FakeDisplayServer;
using detail::WindowId;

constexpr uint32_t kAlt = detail::kModAlt;
constexpr uint32_t kCtrl = detail::kModControl;

Monitor monitorAt(ScreenRect whole, uint32_t dpi, bool primary = true, const char* name = "screen") {
    return {name, whole, {}, dpi, primary};
}

TEST(WindowOnFakeDisplay, StartsCentredWithTheDefaultClientAreaScaledToTheMonitor) {
    struct Case {
        const char* what;
        Monitor monitor;
        PixelSize client;
        ScreenRect windowedRect;
        uint32_t dpi;
    };
    const std::vector<Case> cases = {
        {"96 DPI", {"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}, {1280, 720}, {312, 130, 1608, 909}, 96},
        {"144 DPI", monitorAt({0, 0, 3840, 2160}, 144), {1920, 1080}, {952, 510, 2888, 1649}, 144},
        {"144 DPI on a small screen", monitorAt({0, 0, 600, 400}, 144), {720, 405}, {0, 0, 736, 464}, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w;
        w.display->monitorList = {c.monitor};
        ASSERT_TRUE(w.make()) << w.why;
        const auto* made = w.display->find(w.window->window);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->className, "OrvaneWindow");
        EXPECT_TRUE(made->mapped);
        EXPECT_EQ(made->rect, clientRectOf(c.windowedRect, kAssumedFrameInsets)) << "the frame lies outside";
        EXPECT_EQ(w.window->clientSize.width, c.client.width);
        EXPECT_EQ(w.window->clientSize.height, c.client.height);
        EXPECT_EQ(w.window->windowedRect, c.windowedRect);
        EXPECT_EQ(w.window->windowedDpi, c.dpi);
        EXPECT_EQ(made->minWidth, static_cast<uint32_t>(scaleToDpi(480, c.dpi)));
        EXPECT_EQ(made->minHeight, static_cast<uint32_t>(scaleToDpi(270, c.dpi)));
        EXPECT_EQ(w.window->describe(), "an X11 window on screen at " + std::to_string(c.dpi) + " DPI");
    }
}

// Task bars and title bars show the window's own icon: the program's emblem, as the controls panel
// carries it, at Windows' small and large sizes and the larger ones, each a whole opaque square.
TEST(WindowOnFakeDisplay, TheWindowCarriesTheProgramsIconAtEachOfItsSizes) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    const std::optional<detail::Property> icon = w.display->property(w.window->window, "_NET_WM_ICON");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, "CARDINAL");
    EXPECT_EQ(icon->format, 32);
    ASSERT_EQ(icon->bytes.size() % 4, 0u);
    std::vector<uint32_t> items(icon->bytes.size() / 4);
    std::memcpy(items.data(), icon->bytes.data(), icon->bytes.size());
    std::vector<uint32_t> sides;
    for (size_t at = 0; at + 2 <= items.size();) {
        const uint32_t width = items[at], height = items[at + 1];
        ASSERT_EQ(width, height);
        ASSERT_LE(at + 2 + size_t(width) * height, items.size()) << "a whole picture of " << width << " pixels";
        const uint32_t* pixels = items.data() + at + 2;
        for (size_t i = 0; i < size_t(width) * height; ++i) ASSERT_EQ(pixels[i] >> 24, 0xFFu) << "opaque";
        EXPECT_NE(pixels[(height / 2) * width + width / 4], pixels[0]) << "the emblem is drawn at " << width;
        sides.push_back(width);
        at += 2 + size_t(width) * height;
    }
    EXPECT_EQ(sides, (std::vector<uint32_t>{16, 24, 32, 48, 64}));

    // The controls panel's icon is the same.
    BackdropController panel(*w.display, [] { return std::vector<MenuEntry>{}; }, [](uint32_t) {},
                             [](uint32_t, bool, bool) {}, "", "");
    panel.show();
    ASSERT_NE(panel.window(), 0u);
    EXPECT_EQ(w.display->property(panel.window(), "_NET_WM_ICON"), icon);
}

TEST(WindowOnFakeDisplay, RememberedPlacementIsKeptOrReCentredAndOptionsAreCopied) {
    FakeWindow w;
    WindowOptions options;
    options.title = u"Mollo \u2014 \u00e9t\u00e9";
    options.menuNames = {"File", "View"};
    options.appName = "Mollo";
    options.placement.left = 5000; // on a monitor unplugged since
    options.placement.top = 5000;
    options.placement.right = 6296;
    options.placement.bottom = 5779;
    options.placement.span = true;
    ASSERT_TRUE(w.make(options)) << w.why;
    EXPECT_EQ(w.window->windowedRect, (ScreenRect{312, 130, 1608, 909}));
    EXPECT_EQ(w.display->find(w.window->window)->title, "Mollo \xE2\x80\x94 \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(w.window->title, options.title);
    EXPECT_EQ(w.window->menuNames, options.menuNames);
    EXPECT_EQ(w.window->appName, "Mollo");
    EXPECT_TRUE(w.window->span);

    FakeWindow visible;
    options.placement = {};
    options.placement.left = 100;
    options.placement.top = 100;
    options.placement.right = 1396;
    options.placement.bottom = 879;
    ASSERT_TRUE(visible.make(options)) << visible.why;
    EXPECT_EQ(visible.window->windowedRect, (ScreenRect{100, 100, 1396, 879}));
}

TEST(WindowOnFakeDisplay, WithoutMonitorsTheWindowTakesTheDefaultSize) {
    FakeWindow w;
    w.display->monitorList.clear();
    ASSERT_TRUE(w.make()) << w.why;
    EXPECT_TRUE(w.window->windowedRect.empty());
    EXPECT_EQ(w.window->windowedDpi, 96u);
    EXPECT_EQ(w.window->drawableSize().width, 1280u);
    EXPECT_EQ(w.window->drawableSize().height, 720u);
    EXPECT_EQ(w.window->describe(), "an X11 window on  at 96 DPI");
}

TEST(WindowOnFakeDisplay, CreationFailuresSayWhyAndLeaveNothing) {
    {
        FakeWindow w;
        w.display->failRegistration("OrvaneCurtain", 8);
        EXPECT_FALSE(w.make());
        EXPECT_EQ(w.why, "Windows would not register the program's window class OrvaneCurtain (error 8).  Restart the "
                         "computer, then start the program again.");
        EXPECT_EQ(w.display->requests, (std::vector<std::string>{"register OrvaneWindow", "register OrvaneNotice",
                                                                 "register OrvaneCurtain"}));
    }
    {
        FakeWindow w;
        w.display->windowError = 11;
        EXPECT_FALSE(w.make());
        EXPECT_EQ(w.why, "Windows would not make the program's window (error 11).  Restart the computer, then start "
                         "the program again.");
        EXPECT_FALSE(w.display->displayKeptOn);
    }
    {
        // A second window in the same process finds its classes registered.
        FakeWindow w;
        ASSERT_TRUE(w.make()) << w.why;
        std::string why;
        auto second = Win32Window::create(w.display, {}, why);
        EXPECT_TRUE(second) << why;
    }
}

TEST(WindowOnFakeDisplay, KeysBecomeKeyPressesAsTheirMessagesWouldGiveThem) {
    struct Case {
        const char* what;
        uint32_t keysym;
        uint32_t modifiers;
        bool repeat;
        std::vector<KeyPress> keys;
        bool quit;
    };
    const std::vector<Case> cases = {
        {"Alt+Return", 0xFF0D, kAlt, false, {{0x0D, 1, 0}}, false},
        {"Ctrl+Right", 0xFF53, kCtrl, false, {{0x27, 0, 1}}, false},
        {"F11", 0xFFC8, 0, false, {{0x7A, 0, 0}}, false},
        {"F10 alone is a system key", 0xFFC7, 0, false, {{0x79, 1, 0}}, false},
        {"Alt itself", 0xFFE9, 0, false, {{0x12, 1, 0}}, false},
        {"Ctrl itself", 0xFFE3, 0, false, {{0x11, 0, 1}}, false},
        {"Alt+F4 closes", 0xFFC1, kAlt, false, {{0x73, 1, 0}}, true},
        {"a repeat of a held key", 'a', 0, true, {}, false},
        {"a key without a virtual key", 0xFE52, 0, false, {}, false},
    };
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    w.collect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.display->pressKey(w.window->window, c.keysym, c.modifiers, c.repeat);
        const WindowEvents events = w.collect();
        EXPECT_EQ(events.keys, c.keys);
        EXPECT_EQ(events.quit, c.quit ? 1 : 0);
    }
    // Keys arrive in order within one hand-over; a held key counts once.
    for (bool repeat : {false, true, true}) w.display->pressKey(w.window->window, 'w', 0, repeat);
    w.display->pressKey(w.window->window, 0xFF1B);
    EXPECT_EQ(w.collect().keys, (std::vector<KeyPress>{{0x57, 0, 0}, {0x1B, 0, 0}}));
}

TEST(WindowOnFakeDisplay, DoubleClicksWithinTimeAndPlaceGiveTheFullScreenCommand) {
    struct Press {
        uint32_t afterMs;
        int32_t x, y;
        uint32_t button;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<uint32_t> commands;
    };
    const std::vector<Case> cases = {
        {"two quick presses", {{0, 10, 10, 1}, {200, 10, 10, 1}}, {2000}},
        {"500 ms apart", {{0, 10, 10, 1}, {500, 10, 10, 1}}, {2000}},
        {"501 ms apart", {{0, 10, 10, 1}, {501, 10, 10, 1}}, {}},
        {"4 pixels off", {{0, 10, 10, 1}, {100, 14, 6, 1}}, {2000}},
        {"5 pixels off", {{0, 10, 10, 1}, {100, 15, 10, 1}}, {}},
        {"three presses make one", {{0, 10, 10, 1}, {100, 10, 10, 1}, {100, 10, 10, 1}}, {2000}},
        {"four presses make two", {{0, 10, 10, 1}, {100, 10, 10, 1}, {100, 10, 10, 1}, {100, 10, 10, 1}}, {2000, 2000}},
        {"the right button", {{0, 10, 10, 3}, {100, 10, 10, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow w;
        ASSERT_TRUE(w.make()) << w.why;
        for (const Press& p : c.presses) {
            w.display->advance(p.afterMs);
            w.display->click(w.window->window, p.x, p.y, p.button);
        }
        EXPECT_EQ(w.collect().commands, c.commands);
    }
}

TEST(WindowOnFakeDisplay, TheMouseMovingBringsAHiddenCursorBack) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    const WindowId id = w.window->window;
    w.window->lastTick = 12.5;
    w.window->cursorHidden = true;
    w.display->setCursorVisible(id, false);
    detail::DisplayEvent motion;
    motion.kind = detail::EventKind::PointerMotion;
    motion.window = id;
    w.display->queue(motion);
    w.collect();
    EXPECT_FALSE(w.window->cursorHidden);
    EXPECT_FALSE(w.display->find(id)->cursorHidden);
    EXPECT_EQ(w.window->lastMouseMove, 12.5);
}

TEST(WindowOnFakeDisplay, CloseRequestsAndPostedMessages) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    w.collect();
    w.display->askToClose(w.window->window);
    WindowEvents events = w.collect();
    EXPECT_EQ(events.quit, 1);
    EXPECT_EQ(events.closed, 0);
    EXPECT_TRUE(w.display->exists(w.window->window)) << "closing is the application's decision";
    EXPECT_EQ(w.collect().quit, 0) << "handed over once";

    ASSERT_TRUE(w.window->postMessage(kMessageCommand, 40001, 0));
    ASSERT_TRUE(w.window->postMessage(kMessageCommand, 0x10000 | 7, 0)); // not a menu choice
    ASSERT_TRUE(w.window->postMessage(kMessageCommand, 40002, 99));      // from a control
    ASSERT_TRUE(w.window->postMessage(kMessageClose));
    events = w.collect();
    EXPECT_EQ(events.commands, (std::vector<uint32_t>{40001}));
    EXPECT_EQ(events.quit, 1);
}

TEST(WindowOnFakeDisplay, TheSessionsEndQuitsAndRunsTheHandlerOnceBeforeTheHandOver) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    int runs = 0;
    bool quitSeenByHandler = true;
    w.window->setSessionEndHandler([&] {
        ++runs;
        quitSeenByHandler = false;
    });
    w.window->postMessage(kMessageEndSession, 0, 0); // the session goes on after all
    EXPECT_EQ(w.collect().quit, 0);
    EXPECT_EQ(runs, 0);
    w.window->postMessage(kMessageEndSession, 1, 0);
    w.window->postMessage(kMessageEndSession, 1, 0);
    const WindowEvents events = w.collect();
    EXPECT_EQ(events.quit, 1);
    EXPECT_TRUE(w.window->sessionEnding);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(quitSeenByHandler);

    // A new handler replaces the old one and the old one is destroyed.
    auto token = std::make_shared<int>(0);
    w.window->setSessionEndHandler([token] {});
    EXPECT_EQ(token.use_count(), 2);
    w.window->setSessionEndHandler(nullptr);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(WindowOnFakeDisplay, MinimisedOrEmptyDrawsNothingAndHugeSizesAreCapped) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    const WindowId id = w.window->window;
    w.collect();
    EXPECT_TRUE(w.display->displayKeptOn);

    w.display->minimise(id);
    EXPECT_EQ(w.collect().resized, 1);
    EXPECT_EQ(w.window->drawableSize().width, 0u);
    EXPECT_EQ(w.window->drawableSize().height, 0u);
    EXPECT_FALSE(w.display->displayKeptOn) << "a minimised window lets the display sleep";

    w.display->restore(id);
    EXPECT_EQ(w.collect().resized, 1);
    EXPECT_EQ(w.window->drawableSize().width, 1280u);
    EXPECT_EQ(w.window->drawableSize().height, 720u);
    EXPECT_TRUE(w.display->displayKeptOn);

    struct Case {
        ScreenRect rect;
        PixelSize drawable;
    };
    const Case cases[] = {
        {{0, 0, 20000, 9000}, {16384, 9000}},
        {{0, 0, 9000, 20000}, {9000, 16384}},
        {{0, 0, 16384, 16384}, {16384, 16384}},
        {{10, 10, 10, 500}, {0, 0}},
        {{0, 0, 640, 360}, {640, 360}},
    };
    for (const Case& c : cases) {
        w.display->resizeByUser(id, c.rect);
        EXPECT_EQ(w.collect().resized, 1);
        EXPECT_EQ(w.window->drawableSize().width, c.drawable.width);
        EXPECT_EQ(w.window->drawableSize().height, c.drawable.height);
    }
}

// A manager that frames and shows the window before the program sends anything more (as a busy
// machine lets happen) has still answered: the kept place is made exact from that answer, and the
// settings keep it.
TEST(WindowOnFakeDisplay, AKeptPlaceIsMadeExactFromAManagersAnswerThatCameAtOnce) {
    FakeWindow w;
    const FrameInsets drawn = kWindowMaker.drawn; // not the frame guessed at the start
    // Its frame where the window was asked, as Window Maker puts it on a first showing.
    manage(*w.display, kWindowMaker);
    const ScreenRect kept{320, 201, 1602, 954};
    WindowOptions options;
    options.placement.left = kept.left;
    options.placement.top = kept.top;
    options.placement.right = kept.right;
    options.placement.bottom = kept.bottom;
    ASSERT_TRUE(w.make(options)) << w.why;
    ASSERT_NE(kAssumedFrameInsets, drawn);
    for (int i = 0; i < 4; ++i) w.collect();
    EXPECT_EQ(w.display->geometry(w.window->window), clientRectOf(kept, drawn));
    const WindowPlacement p = w.window->placement();
    EXPECT_EQ((ScreenRect{p.left, p.top, p.right, p.bottom}), kept);
}

// Under a manager that tells no frame beforehand, the frame it drew is kept with the place: every
// start after the first shows the window at its kept place and size from the start, and nothing
// moves or resizes it after, whether the manager puts the window's area or its frame where asked.
TEST(WindowOnFakeDisplay, UnderAManagerThatTellsNoFrameTheNextStartIsShownAtItsKeptPlace) {
    for (const SilentManager& manager : {kAwesome, kWindowMaker, kTwm}) {
        SCOPED_TRACE(manager.frameWindow ? "twm" : manager.name);
        const WindowPlacement first = startUnder(manager, {}, [](FakeWindow&, const Showing&) {});
        const ScreenRect kept{first.left, first.top, first.right, first.bottom};
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(first.frame, (KeptFrame{manager.drawn, manager.placesFrame, manager.name}));
        for (int start = 2; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const WindowPlacement next = startUnder(manager, first, [&](FakeWindow& w, const Showing& showing) {
                const ScreenRect area = clientRectOf(kept, manager.drawn);
                EXPECT_EQ(showing.shown, area) << "shown at its place";
                EXPECT_EQ(movesOfTheWindow(*w.display), 0u) << "nothing moved after";
                EXPECT_EQ(w.display->geometry(w.window->window), area);
                EXPECT_EQ(w.window->drawableSize().width, uint32_t(area.width())) << "the first picture's size";
                EXPECT_EQ(w.window->drawableSize().height, uint32_t(area.height()));
            });
            EXPECT_EQ(next, first);
        }
    }
}

// A kept frame that is not the one drawn now (the manager's frame changed since, or another manager
// runs) does no harm: the window is made with it, or with the guess, and put exactly at its kept
// place as before; the frame drawn now is kept, and the next start is shown there at once.
TEST(WindowOnFakeDisplay, AKeptFrameNotDrawnNowIsCorrectedAndTheNewOneKept) {
    SilentManager newTheme = kAwesome;
    newTheme.drawn = {2, 30, 2, 2};
    struct Case {
        const char* what;
        SilentManager now;
        FrameInsets madeWith; // the frame the window is first made with
    };
    const Case cases[] = {
        {"the manager's frame changed", newTheme, kAwesome.drawn},
        {"another manager", kWindowMaker, kAssumedFrameInsets},
    };
    WindowPlacement kept;
    kept.left = 319;
    kept.top = 180;
    kept.right = 1601;
    kept.bottom = 922;
    kept.frame = KeptFrame{kAwesome.drawn, false, "awesome"};
    const ScreenRect rect{kept.left, kept.top, kept.right, kept.bottom};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRect area = clientRectOf(rect, c.now.drawn);
        const WindowPlacement second = startUnder(c.now, kept, [&](FakeWindow& w, const Showing& showing) {
            EXPECT_EQ(showing.asked, clientRectOf(rect, c.madeWith)) << "made with the frame known";
            EXPECT_GT(movesOfTheWindow(*w.display), 0u) << "corrected";
            EXPECT_EQ(w.display->geometry(w.window->window), area);
        });
        EXPECT_EQ((ScreenRect{second.left, second.top, second.right, second.bottom}), rect);
        EXPECT_EQ(second.frame, (KeptFrame{c.now.drawn, c.now.placesFrame, c.now.name}));
        startUnder(c.now, second, [&](FakeWindow& w, const Showing& showing) {
            EXPECT_EQ(showing.shown, area) << "the start after is shown at its place";
            EXPECT_EQ(movesOfTheWindow(*w.display), 0u);
        });
    }

    // Without a manager, the frame kept waits for its own.
    FakeWindow bare;
    WindowOptions options;
    options.placement = kept;
    ASSERT_TRUE(bare.make(options)) << bare.why;
    EXPECT_EQ(bare.display->find(bare.window->window)->rect, clientRectOf(rect, kAssumedFrameInsets))
        << "the display's frame, not the kept one";
    bare.collect();
    EXPECT_EQ(bare.window->placement().frame, kept.frame);
}

TEST(WindowOnFakeDisplay, MovesRememberTheNormalRectangleAndNoticeOtherMonitors) {
    FakeWindow w;
    w.display->monitorList = {monitorAt({0, 0, 1920, 1080}, 96, true, "left"),
                              monitorAt({1920, 0, 4480, 1440}, 144, false, "right")};
    ASSERT_TRUE(w.make()) << w.why;
    const WindowId id = w.window->window;
    w.collect();
    EXPECT_EQ(w.window->monitor, "left");

    w.display->resizeByUser(id, {200, 300, 1000, 800});
    WindowEvents events = w.collect();
    EXPECT_EQ(events.moved, 0) << "still on the same monitor";
    EXPECT_EQ(events.resized, 1);
    EXPECT_EQ(w.window->windowedRect, windowRectOf({200, 300, 1000, 800}, kAssumedFrameInsets));

    w.display->resizeByUser(id, {210, 300, 1010, 800});
    events = w.collect();
    EXPECT_EQ(events.moved, 0);
    EXPECT_EQ(events.resized, 0) << "the same size";

    // Onto the 144-DPI monitor: the same logical size there, scaled from the top-left corner.
    w.display->resizeByUser(id, {2200, 300, 3000, 800});
    events = w.collect();
    EXPECT_EQ(events.moved, 1);
    EXPECT_EQ(events.resized, 1);
    EXPECT_EQ(w.display->find(id)->rect, (ScreenRect{2200, 300, 3400, 1050}));
    EXPECT_EQ(w.display->find(id)->minWidth, 720u);
    EXPECT_EQ(w.display->find(id)->minHeight, 405u);
    EXPECT_EQ(w.window->monitor, "right");
    EXPECT_EQ(w.window->windowedDpi, 144u);
    EXPECT_EQ(w.window->windowedRect, windowRectOf({2200, 300, 3400, 1050}, kAssumedFrameInsets));
    EXPECT_EQ(w.window->describe(), "an X11 window on right at 144 DPI");

    // Across both monitors, the one holding the larger part names the window.
    w.display->resizeByUser(id, {1700, 300, 2900, 1050});
    w.collect();
    EXPECT_EQ(w.window->describe(), "an X11 window on right at 144 DPI");
    w.display->resizeByUser(id, {1000, 300, 2000, 1050});
    w.collect();
    EXPECT_EQ(w.window->monitor, "left");

    // While minimised the normal rectangle stays as it was.
    const ScreenRect normal = w.window->windowedRect;
    w.display->minimise(id);
    w.display->resizeByUser(id, {-32000, -32000, -31840, -31970});
    w.collect();
    EXPECT_EQ(w.window->windowedRect, normal);
}

TEST(WindowOnFakeDisplay, AMonitorUnpluggedUnderTheWindowBringsItBack) {
    FakeWindow w;
    w.display->monitorList = {monitorAt({0, 0, 1920, 1080}, 96, true, "left"),
                              monitorAt({1920, 0, 3840, 1080}, 96, false, "right")};
    ASSERT_TRUE(w.make()) << w.why;
    const WindowId id = w.window->window;
    w.display->resizeByUser(id, {2240, 181, 3520, 901});
    w.collect();
    w.display->changeMonitors({monitorAt({0, 0, 1920, 1080}, 96, true, "left")});
    const WindowEvents events = w.collect();
    EXPECT_EQ(events.moved, 1);
    EXPECT_EQ(w.display->find(id)->rect, clientRectOf(centredRect(w.display->monitorList[0], kAssumedFrameInsets,
                                                                   1280, 720),
                                                      kAssumedFrameInsets));
    EXPECT_EQ(w.window->monitor, "left");
}

// A window on monitors of different DPI keeps its client area's size in logical pixels (96 DPI):
// scaled from that size, never from the pixels it had on the monitor before (which would wear it
// down by a pixel each way), and kept inside the monitor it comes onto, frame included, however
// it came there: moved, started there from a size kept at another DPI, or its monitor's DPI
// changed or the monitor gone. Each step of the table acts, then the window's area is as given.
TEST(WindowOnFakeDisplay, OnMonitorsOfMixedDpiTheWindowKeepsItsLogicalSizeInsideItsMonitor) {
    constexpr FrameInsets kFrame{1, 20, 1, 5}; // a manager's thin frame under a title
    const Monitor left = monitorAt({0, 0, 1920, 1080}, 96, true, "L");
    const auto right = [](uint32_t dpi) { return monitorAt({1920, 0, 3840, 1080}, dpi, false, "R"); };
    // 1280 x 720 at 96 DPI is 1920 x 1080 at 144: with the frame it would not fit R's 1920 x 1080,
    // so it is shrunk there with its aspect kept, 1875 x 1055, and moved in to R's left edge.
    const ScreenRect onR{1964, 20, 3839, 1075};
    struct Step {
        const char* what;
        std::function<void(FakeWindow&)> act;
        ScreenRect area;
    };
    const auto drag = [](ScreenRect to) {
        return [to](FakeWindow& w) {
            const ScreenRect& now = w.display->find(w.window->window)->rect;
            w.display->resizeByUser(w.window->window, {to.left, to.top, to.left + int32_t(now.width()),
                                                       to.top + int32_t(now.height())});
        };
    };
    std::vector<Step> steps = {
        {"kept at 96 DPI on R, now at 144: scaled there, inside it", [](FakeWindow&) {}, onR},
    };
    for (int trip = 1; trip <= 5; ++trip) {
        steps.push_back({"dragged onto L", drag({300, 200, 0, 0}), {300, 200, 1580, 920}});
        steps.push_back({"dragged back onto R", drag({2200, 100, 0, 0}), onR});
    }
    const std::vector<Step> more = {
        {"sized by the user on R", [](FakeWindow& w) { w.display->resizeByUser(w.window->window, {2000, 100, 3500, 943}); },
         {2000, 100, 3500, 943}},
        {"that size onto L", drag({100, 100, 0, 0}), {100, 100, 1100, 662}},
        {"back onto R: the user's size, not shrunk", drag({2000, 100, 0, 0}), {2000, 100, 3500, 943}},
        {"R's DPI set to 96 under it", [&](FakeWindow& w) { w.display->changeMonitors({left, right(96)}); },
         {2000, 100, 3000, 662}},
        {"and to 144 again", [&](FakeWindow& w) { w.display->changeMonitors({left, right(144)}); },
         {2000, 100, 3500, 943}},
        {"onto L again", drag({100, 100, 0, 0}), {100, 100, 1100, 662}},
        {"onto R's bottom right corner: moved in to lie inside R", drag({3000, 900, 0, 0}), {2339, 232, 3839, 1075}},
        {"R gone: its logical size centred on L", [&](FakeWindow& w) { w.display->changeMonitors({left}); },
         {460, 266, 1460, 828}},
    };
    steps.insert(steps.end(), more.begin(), more.end());

    FakeWindow w;
    w.display->frame = kFrame;
    w.display->monitorList = {left, right(144)};
    WindowOptions options;
    options.placement.left = 2239; // 1280 x 720 on R, kept while R was at 96 DPI
    options.placement.top = 180;
    options.placement.right = 3521;
    options.placement.bottom = 925;
    options.placement.dpi = 96;
    ASSERT_TRUE(w.make(options)) << w.why;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(w);
        w.collect();
        EXPECT_EQ(w.display->find(w.window->window)->rect, step.area);
    }
}

TEST(WindowOnFakeDisplay, DestructionToleratesAWindowDestroyedByOthers) {
    {
        FakeWindow w;
        ASSERT_TRUE(w.make()) << w.why;
        w.window.reset();
        EXPECT_EQ(w.display->requests.back(), "destroy OrvaneWindow");
        EXPECT_EQ(w.display->requests[w.display->requests.size() - 2], "display off");
    }
    {
        FakeWindow w;
        ASSERT_TRUE(w.make()) << w.why;
        w.display->destroyByOther(w.window->window);
        const WindowEvents events = w.collect();
        EXPECT_EQ(events.closed, 1);
        EXPECT_EQ(events.windowLost, 0);
        EXPECT_FALSE(w.window->postMessage(kMessageClose)) << "nothing to post to";
        EXPECT_EQ(w.window->drawableSize().width, 0u) << "unmapped on its way out";
        EXPECT_FALSE(w.display->displayKeptOn);
        w.display->requests.clear();
        w.window.reset();
        EXPECT_EQ(w.display->requests, (std::vector<std::string>{})) << "nothing destroyed or released twice";
    }
}

TEST(WindowOnFakeDisplay, WaitingSleepsOnlyWhenNothingIsQueued) {
    FakeWindow w;
    ASSERT_TRUE(w.make()) << w.why;
    w.collect();
    w.window->waitForInput(250);
    EXPECT_EQ(w.display->waits, (std::vector<uint32_t>{250}));
    w.display->pressKey(w.window->window, 'a');
    w.window->waitForInput(250);
    EXPECT_EQ(w.display->waits.size(), 1u) << "input already queued wakes it at once";
    std::string why;
    EXPECT_EQ(w.window->requiredInstanceExtensions(), (std::vector<std::string>{"VK_KHR_surface", "VK_KHR_xcb_surface"}));
}

} // namespace
} // namespace orv::win
