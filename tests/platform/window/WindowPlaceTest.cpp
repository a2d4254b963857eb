// The window's place step on the in-memory display: which kept frame is trusted, where a window made
// with a kept frame that cannot be right ends, and while when the window is still settling.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "platform/window/WindowPlace.h"
#include "tests/platform/window/FakeManagers.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::win {
namespace {

const Monitor kScreen{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true};

// A kept frame counts only when it can be the frame of the kept window: no side wider than any
// manager draws, an area left inside the window, and that area on the window's monitor.
TEST(WindowPlace, AKeptFrameIsTrustedOnlyWhenItCanBelongToTheKeptWindow) {
    struct Case {
        const char* what;
        FrameInsets frame;
        ScreenRect kept;
        uint32_t dpi;
        std::vector<Monitor> monitors;
        bool trusted;
    };
    const ScreenRect kept{400, 300, 1680, 1020};
    const Monitor hiDpi{"screen", {0, 0, 3840, 2160}, {}, 192, true};
    const std::vector<Case> cases = {
        {"awesome's", {1, 21, 1, 1}, kept, 96, {kScreen}, true},
        {"none drawn", {0, 0, 0, 0}, kept, 96, {kScreen}, true},
        {"the widest drawn", {160, 160, 160, 160}, kept, 96, {kScreen}, true},
        {"wider than any drawn", {1, 161, 1, 1}, kept, 96, {kScreen}, false},
        {"wide, on a monitor of twice the DPI", {2, 320, 2, 2}, kept, 96, {kScreen, hiDpi}, true},
        {"a thousand each: no area left", {1000, 1000, 1000, 1000}, kept, 96, {kScreen}, false},
        {"four hundred each", {400, 400, 400, 400}, kept, 96, {kScreen}, false},
        {"two hundred each", {200, 200, 200, 200}, kept, 96, {kScreen}, false},
        {"larger than the window", {150, 150, 150, 150}, {400, 300, 640, 540}, 96, {kScreen}, false},
        {"its area off the window's monitor", {150, 21, 1, 1}, {1800, 300, 3080, 1020}, 96, {kScreen}, false},
        {"its area on the monitor, the window beside it", {1, 21, 1, 1}, {1800, 300, 3080, 1020}, 96, {kScreen}, true},
        {"no window kept", {1, 21, 1, 1}, {}, 96, {kScreen}, true},
        {"no window kept, too wide", {1, 200, 1, 1}, {}, 96, {kScreen}, false},
        {"a window on no monitor now", {1, 21, 1, 1}, {5000, 5000, 6280, 5720}, 96, {kScreen}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frameCanBelong(c.frame, c.kept, c.dpi, c.monitors), c.trusted);
    }
}

// Under a manager that tells no frame before it draws one, a kept `frame=` that cannot be right (a
// thousand pixels each side, a frame larger than the window, one reaching off the monitor) counts
// for nothing, and one that can (none at all) is corrected: whatever frame the window is made with,
// it ends at its kept place and size, the drawn frame replaces the kept one, and the next start is
// shown there at once. The manager shows a window at least at its least size.
TEST(WindowPlace, AKeptFrameThatCannotBeRightEndsAtTheKeptPlaceAndSize) {
    struct Frame {
        const char* what;
        FrameInsets insets;
        ScreenRect kept;
    };
    const ScreenRect kept{400, 300, 1680, 1020};
    const std::vector<Frame> frames = {
        {"a thousand each", {1000, 1000, 1000, 1000}, kept},
        {"four hundred each", {400, 400, 400, 400}, kept},
        {"two hundred each", {200, 200, 200, 200}, kept},
        {"none", {0, 0, 0, 0}, kept},
        {"larger than the window", {700, 40, 700, 8}, kept},
        {"off the monitor", {800, 30, 0, 8}, {1200, 300, 2480, 1020}},
    };
    for (const SilentManager& manager : {kAwesome, kWindowMaker}) {
        for (const bool placesFrame : {false, true}) {
            for (const Frame& f : frames) {
                SCOPED_TRACE(std::string(manager.name) + (placesFrame ? ", frame@" : ", window@") + ": " + f.what);
                WindowPlacement placement;
                placement.left = f.kept.left;
                placement.top = f.kept.top;
                placement.right = f.kept.right;
                placement.bottom = f.kept.bottom;
                placement.frame = KeptFrame{f.insets, placesFrame, manager.name};
                const ScreenRect area = clientRectOf(f.kept, manager.drawn);
                const WindowPlacement after = startUnder(manager, placement, [&](FakeWindow& w, const Showing&) {
                    EXPECT_EQ(w.display->geometry(w.window->window), area) << "at its kept place and size";
                    EXPECT_LE(movesOfTheWindow(*w.display), 1u) << "one correction";
                    EXPECT_FALSE(w.window->settling());
                });
                EXPECT_EQ((ScreenRect{after.left, after.top, after.right, after.bottom}), f.kept);
                EXPECT_EQ(after.frame, (KeptFrame{manager.drawn, manager.placesFrame, manager.name}))
                    << "the frame drawn replaces it";
                startUnder(manager, after, [&](FakeWindow& w, const Showing& showing) {
                    EXPECT_EQ(showing.shown, area) << "the start after is shown at its place";
                    EXPECT_EQ(movesOfTheWindow(*w.display), 0u);
                });
            }
        }
    }
}

// The first start under Window Maker after its frame changed, or after another manager ran: made
// with a frame it does not draw, shown with its frame's corner where asked, the window is moved onto
// its kept place in one step, though Window Maker places a window it moves otherwise than one it shows.
TEST(WindowPlace, UnderWindowMakerTheFirstStartAfterTheFrameChangedCorrectsOnce) {
    const ScreenRect kept{400, 300, 1680, 1020};
    const std::vector<std::optional<KeptFrame>> frames = {
        std::nullopt,
        KeptFrame{kAwesome.drawn, false, "awesome"},
        KeptFrame{{2, 30, 2, 12}, true, "wmaker"},
        KeptFrame{{0, 0, 0, 0}, false, ""},
    };
    for (const std::optional<KeptFrame>& frame : frames) {
        SCOPED_TRACE(frame ? ::testing::PrintToString(*frame) : "none kept");
        WindowPlacement placement;
        placement.left = kept.left;
        placement.top = kept.top;
        placement.right = kept.right;
        placement.bottom = kept.bottom;
        placement.frame = frame;
        const WindowPlacement after = startUnder(kWindowMaker, placement, [&](FakeWindow& w, const Showing&) {
            EXPECT_EQ(movesOfTheWindow(*w.display), 1u) << "one correction";
            EXPECT_EQ(w.display->geometry(w.window->window), clientRectOf(kept, kWindowMaker.drawn));
        });
        EXPECT_EQ((ScreenRect{after.left, after.top, after.right, after.bottom}), kept);
        EXPECT_EQ(after.frame, (KeptFrame{kWindowMaker.drawn, true, "wmaker"}));
    }
}

// The window is settling while it is on its way to a place or size it was given, or waits for the
// manager's first showing of it; once it is at rest, it is not, and its size is the one it settled at.
TEST(WindowPlace, TheWindowIsSettlingUntilItComesToRest) {
    // A first start: the manager's showing is waited for; nothing is waited for without a manager.
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under awesome" : "without a manager");
        FakeWindow w;
        if (managed) manage(*w.display, kAwesome);
        ASSERT_TRUE(w.make()) << w.why;
        EXPECT_EQ(w.window->settling(), managed) << "made";
        w.collect();
        EXPECT_FALSE(w.window->settling()) << "shown";
    }

    // A kept place under a manager that tells no frame: made with the frame guessed, settling until
    // the correction is answered.
    {
        FakeWindow w;
        manage(*w.display, kAwesome);
        WindowOptions options;
        options.placement.left = 400;
        options.placement.top = 300;
        options.placement.right = 1680;
        options.placement.bottom = 1020;
        ASSERT_TRUE(w.make(options)) << w.why;
        EXPECT_TRUE(w.window->settling());
        w.collect(); // the manager's showing: corrected
        EXPECT_EQ(movesOfTheWindow(*w.display), 1u);
        EXPECT_TRUE(w.window->settling()) << "the correction not answered yet";
        w.collect();
        EXPECT_FALSE(w.window->settling());
        EXPECT_EQ(w.window->clientSize.width, 1278u);
        EXPECT_EQ(w.window->clientSize.height, 698u);
    }

    // Leaving the manager's full screen: the manager puts the window back in steps (fluxbox first a
    // size 22 pixels lower and shorter, Window Maker a smaller one); settling until it rests at its
    // place and size, which is the size the window has then.
    struct Leave {
        const char* what;
        SilentManager manager;
        std::vector<ScreenRect> steps; // the manager's answers, areas
    };
    const SilentManager fluxbox{"fluxbox", {0, 22, 0, 0}};
    const ScreenRect normal{320, 180, 1600, 900}; // the window's area before full screen
    const std::vector<Leave> leaves = {
        {"fluxbox: shorter and lower, then its place", fluxbox, {{320, 200, 1600, 878}, normal}},
        {"fluxbox: its place at once", fluxbox, {normal}},
        {"Window Maker: smaller, then its place", kWindowMaker, {{327, 187, 1593, 873}, normal}},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.what);
        FakeWindow w;
        manage(*w.display, l.manager);
        WindowOptions options;
        const ScreenRect outer = windowRectOf(normal, l.manager.drawn);
        options.placement.left = outer.left;
        options.placement.top = outer.top;
        options.placement.right = outer.right;
        options.placement.bottom = outer.bottom;
        options.placement.frame = KeptFrame{l.manager.drawn, l.manager.placesFrame, l.manager.name};
        ASSERT_TRUE(w.make(options)) << w.why;
        for (int i = 0; i < 3; ++i) w.collect();
        ASSERT_EQ(w.display->geometry(w.window->window), normal);
        ASSERT_FALSE(w.window->settling());
        w.window->setFullScreen(true);
        w.collect();
        EXPECT_FALSE(w.window->settling()) << "full screen";
        w.window->setFullScreen(false);
        EXPECT_TRUE(w.window->settling()) << "left: the manager's answer is waited for";
        const WindowId id = w.window->window;
        for (const ScreenRect& step : l.steps) {
            // The program may have moved it meanwhile; the manager's own answer comes now.
            w.display->resizeByUser(id, step);
            w.collect();
            if (w.window->settling()) w.collect(); // a move of the program's own, answered
        }
        for (int i = 0; i < 3 && w.window->settling(); ++i) w.collect();
        EXPECT_FALSE(w.window->settling());
        EXPECT_EQ(w.display->geometry(id), normal);
        EXPECT_EQ(w.window->clientSize.width, uint32_t(normal.width())) << "the size it settled at";
        EXPECT_EQ(w.window->clientSize.height, uint32_t(normal.height()));
    }

    // Full screen answered in steps and out of order (metacity gives the whole area, then a smaller
    // one, then the whole again): settling until the area asked is the one the window has.
    {
        FakeWindow w;
        ASSERT_TRUE(w.make()) << w.why;
        w.collect();
        w.window->setFullScreen(true);
        w.collect();
        const WindowId id = w.window->window;
        const std::optional<ScreenRect> area = w.display->geometry(id);
        ASSERT_TRUE(area);
        EXPECT_FALSE(w.window->settling()) << "given the area asked";
        w.display->resizeByUser(id, {area->left, area->top, area->right, area->bottom - 37});
        w.collect();
        EXPECT_TRUE(w.window->settling()) << "the area taken back";
        w.display->resizeByUser(id, *area);
        w.collect();
        EXPECT_FALSE(w.window->settling()) << "given again";
    }
}

} // namespace
} // namespace orv::win
