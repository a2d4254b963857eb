// The live wallpaper against the simulated desktop on an X server of the tests' own: the host
// search in both shapes and with a desktop that does not answer, switching on and off, a refused
// reparent, the desktop watch putting the picture back, the desktop ending and coming back, a
// crash behind the icons, the census and the window in front read from real windows, and a
// screenshot of a picture behind the icons (kept in <build>/tests/platform/artefacts).

#include "host/FaultHandler.h"
#include "platform/desktop/BackdropMarker.h"
#include "platform/desktop/DesktopCensus.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/PowerSource.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/desktop/SimDesktop.h"
#include "tests/platform/window/WindowPrinting.h"
#include "tests/platform/window/XvfbServer.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

// The crash test at the end hands this to posix_spawn, so the child starts with the parent's
// DISPLAY and with the DESKTOP_CRASH_FDS that was set just before the spawn.
extern char** environ;

namespace orv::win::test {
namespace {

using Clock = std::chrono::steady_clock;
using detail::WindowId;
using Kind = DesktopHost::Kind;

// The tests expect the picture behind the icons to have exactly this rectangle. The frame and the
// screenshot in the last test use the same 1920 by 1080 size.
constexpr ScreenRect kScreen{0, 0, 1920, 1080};
// Where each Picture starts: 800 by 600 pixels with its corner at 200, 150. It differs from
// kScreen in position and size, so a test can tell whether the window has really been put back.
constexpr ScreenRect kWindowed{200, 150, 1000, 750};

// Each call opens a connection of its own, so an Observer asks the server itself and shares no
// connection with the Picture it checks. A failure is recorded with the reason, and the null
// pointer is then returned to the caller.
std::shared_ptr<detail::XcbDisplayServer> connect() {
    // The crashing child speaks to its parent's server, which DISPLAY names.
    if (!std::getenv("DESKTOP_CRASH_FDS")) sharedXvfbDisplay();
    std::string why;
    std::shared_ptr<detail::XcbDisplayServer> d = detail::XcbDisplayServer::open(nullptr, why);
    EXPECT_TRUE(d) << why;
    return d;
}

struct Hooks {
    int controllerShown = 0, trayShown = 0;
};

// The program's window on the X server, windowed, with hooks that count.
struct Picture {
    // Null when the window could not be made. The constructor only records that failure, because a
    // gtest ASSERT cannot return from a constructor, so each test checks `p.w` itself before going
    // on.
    std::unique_ptr<Win32Window> w;
    Hooks hooks;
    Picture() {
        WindowOptions options;
        options.placement.left = kWindowed.left;
        options.placement.top = kWindowed.top;
        options.placement.right = kWindowed.right;
        options.placement.bottom = kWindowed.bottom;
        std::string why;
        w = Win32Window::create(connect(), options, why);
        EXPECT_TRUE(w) << why;
        if (!w) return;
        // Both hooks hold the address of this Picture, so it must stay where it was built for as
        // long as the window can call them. The tests keep it as a plain local variable for that
        // reason.
        w->liveWallpaperHooks.showController = [this] { ++hooks.controllerShown; };
        w->liveWallpaperHooks.showTrayIcon = [this](bool) { ++hooks.trayShown; };
        pump(std::chrono::milliseconds(100));
    }
    // Runs the window's events as the main loop would, for `limit` or until `done` holds; what
    // was handed over meanwhile, together.
    template <typename Done>
    WindowEvents pump(std::chrono::milliseconds limit, Done done) {
        // `done` is asked about the newest batch only, while the caller gets the sum of all
        // batches. A test that must know what came together in one batch has to look inside
        // `done`. With a limit of zero nothing is handled.
        WindowEvents all;
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            const WindowEvents e = w->collectEvents();
            // The flags are or-ed, so one that was set once stays set, and the commands are
            // appended in the order they came. An event field that is not merged here keeps its
            // default value in the result.
            all.desktopLost |= e.desktopLost;
            all.windowLost |= e.windowLost;
            all.closed |= e.closed;
            all.resized |= e.resized;
            all.commands.insert(all.commands.end(), e.commands.begin(), e.commands.end());
            if (done(e)) break;
            w->waitForInput(20);
        }
        return all;
    }
    WindowEvents pump(std::chrono::milliseconds limit) {
        return pump(limit, [](const WindowEvents&) { return false; });
    }
};

// What an observer of its own sees of the tree.
struct Observer {
    std::shared_ptr<detail::XcbDisplayServer> d = connect();
    std::vector<WindowId> children(WindowId w) { return d->children(w); }
    // The window directly in front of `w` among its siblings; 0 when it is in front.
    WindowId inFrontOf(WindowId w) {
        // The server's list runs from front to back, so the neighbour in front is the entry
        // before. With {icons, picture, worker}, asking for the picture gives the icons and asking
        // for the icons gives 0. A window missing from the list gives 0 too.
        const std::vector<WindowId> kids = d->children(d->parent(w));
        const auto at = std::find(kids.begin(), kids.end(), w);
        return at == kids.end() || at == kids.begin() ? 0 : *(at - 1);
    }
};

TEST(DesktopHostOnXvfb, FindsBothShapesAndNoDesktopAtOnce) {
    auto d = connect();
    // No message is sent, so none is waited out: the in-memory display counts them
    // (DesktopHostSearch); here the real server gives the same answer.
    EXPECT_EQ(findDesktopHost(*d).kind, Kind::rootWindow) << "the root is the desktop";
    {
        // Each simulated desktop has a block of its own, so the first object is destroyed before
        // the second shape starts. Otherwise the second search could find the windows of both.
        SimDesktop sim;
        ASSERT_TRUE(sim.start({"--shape", "desktop"}));
        EXPECT_EQ(sim.windows.worker, 0u) << "made on request";
        // The search makes the simulator create its worker window, which was 0 a moment ago.
        // `sim.windows` is therefore compared only after the simulator has reported its answer.
        const DesktopHost found = findDesktopHost(*d);
        ASSERT_TRUE(sim.waitFor("answered 13 1"));
        EXPECT_EQ(found, (DesktopHost{Kind::desktopWindow, sim.windows.progman, sim.windows.icons, sim.windows.worker}));
    }
    {
        SimDesktop sim;
        ASSERT_TRUE(sim.start({"--shape", "behind"}));
        const DesktopHost found = findDesktopHost(*d);
        ASSERT_TRUE(sim.waitFor("answered 13 1"));
        EXPECT_EQ(found.kind, Kind::behindIcons);
        EXPECT_EQ(found.host, sim.windows.host);
        EXPECT_NE(found.host, 0u);
    }
}

TEST(DesktopHostOnXvfb, EventsThatArriveWhileTheDesktopIsAskedAreKept) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Picture p;
    ASSERT_TRUE(p.w);
    // The command is posted first, and the search then runs on the window's own connection, so it
    // has to wait for the desktop's answer with this message already under way. A search that
    // threw away whatever was not its answer would lose 4242 here.
    ASSERT_TRUE(p.w->postMessage(kMessageCommand, 4242));
    EXPECT_EQ(findDesktopHost(p.w->display()).kind, Kind::desktopWindow);
    const WindowEvents e = p.pump(std::chrono::seconds(60), [](const WindowEvents& e) { return !e.commands.empty(); });
    // The whole list is compared, so a second copy or a stray command in the same batch fails the
    // test as well as a lost one.
    EXPECT_EQ(e.commands, std::vector<uint32_t>{4242}) << "posted before the desktop answered";
    EXPECT_TRUE(sim.waitFor("answered 0 0"));
}

TEST(DesktopCensusOnXvfb, ReadsTheTraitsOfRealWindows) {
    auto d = connect();
    // A window made with `map` false stays unmapped. Two windows rely on that: "CensusHidden" has
    // nothing more and must be left out, while "CensusMinimised" also gets a WM_STATE and must be
    // listed as iconic.
    const auto make = [&](const char* cls, bool map) {
        detail::WindowSpec spec;
        spec.className = cls;
        spec.rect = {10, 10, 210, 110};
        spec.overrideRedirect = true;
        uint32_t error = 0;
        const WindowId w = d->createWindow(spec, error);
        if (map) d->mapWindow(w);
        return w;
    };
    // Properties of format 32 travel as 32-bit words in the machine's own byte order, so the four
    // bytes of the value are copied as they lie in memory.
    const auto cardinal = [](uint32_t v) {
        detail::Property p{"CARDINAL", 32, {}};
        p.bytes.assign(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
        return p;
    };
    const WindowId plain = make("CensusPlain", true);
    const WindowId hidden = make("CensusHidden", false);
    const WindowId overlay = make("CensusOverlay", true); // layered and click-through
    d->setProperty(overlay, "_NET_WM_WINDOW_OPACITY", cardinal(0xFFFFFFFFu));
    d->setClickThrough(overlay, true);
    const WindowId quiet = make("CensusQuiet", true); // never takes the keyboard, alpha 200
    // 200 is 0xC8, so this window gets 0xC8FFFFFF and "CensusActive" below gets 0xC8000000. The
    // top byte is the same and the lower 24 bits differ as far as they can, which shows that those
    // bits do not decide the outcome.
    d->setProperty(quiet, "_NET_WM_WINDOW_OPACITY", cardinal(200u << 24 | 0x00FFFFFFu));
    detail::Property hints{"WM_HINTS", 32, {}};
    // The first word says that the input field is given, and the second says that the window takes
    // no input. This hint is what sets the quiet window apart from the active one: at the same
    // alpha the first is see-through and the second covers.
    const uint32_t noInput[2] = {1, 0};
    hints.bytes.assign(reinterpret_cast<const uint8_t*>(noInput), reinterpret_cast<const uint8_t*>(noInput) + 8);
    d->setProperty(quiet, "WM_HINTS", hints);
    const WindowId active = make("CensusActive", true); // takes the keyboard, alpha 200: covers
    d->setProperty(active, "_NET_WM_WINDOW_OPACITY", cardinal(200u << 24));
    const WindowId minimised = make("CensusMinimised", false);
    detail::Property iconic{"WM_STATE", 32, {}};
    // 3 is the iconic state of WM_STATE, and the 0 after it means that there is no icon window.
    const uint32_t state[2] = {3, 0};
    iconic.bytes.assign(reinterpret_cast<const uint8_t*>(state), reinterpret_cast<const uint8_t*>(state) + 8);
    d->setProperty(minimised, "WM_STATE", iconic);

    // On the second virtual desktop while the first is shown.
    const WindowId elsewhere = make("CensusElsewhere", true);
    // Virtual desktops count from 0, so 1 is the second one. The plain window carries no such
    // property and must not be taken for cloaked, which is checked further down.
    d->setProperty(elsewhere, "_NET_WM_DESKTOP", cardinal(1));
    d->setProperty(d->root(), "_NET_CURRENT_DESKTOP", cardinal(0));
    // A border of 3 pixels around the plain window, and a window of another client's.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const uint32_t border = 3;
    xcb_configure_window(other, plain, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    const WindowId foreign = xcb_generate_id(other);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(other, XCB_COPY_FROM_PARENT, foreign, d->root(), 300, 40, 50, 60, 2, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // WM_CLASS is two strings, instance and class, each ended by a zero byte. `sizeof` counts the
    // zero in the middle and the one the compiler adds at the end. The census must report the
    // second string.
    const char foreignClass[] = "censusforeign\0CensusForeign";
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, foreign, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof foreignClass, foreignClass);
    xcb_map_window(other, foreign);
    // Waiting for any reply proves that the server has carried out everything sent earlier on this
    // connection. Requests of different connections have no order between them, so without this
    // round trip `d` could read the tree before the border and the foreign window are there.
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

    // Every window at once says what asking them one by one says.
    const std::vector<detail::ChildFacts> together = d->childFacts(d->root());
    // Naming the base class calls its own childFacts, which asks window by window, instead of the
    // one the display server uses for `together`. The two lists are then compared entry by entry,
    // so their order has to agree as well.
    const std::vector<detail::ChildFacts> apart = d->DisplayServer::childFacts(d->root());
    ASSERT_EQ(together.size(), apart.size());
    for (size_t i = 0; i < apart.size(); ++i) {
        const detail::ChildFacts& a = together[i];
        const detail::ChildFacts& b = apart[i];
        SCOPED_TRACE(b.className + " " + std::to_string(b.window));
        EXPECT_EQ(a.window, b.window);
        EXPECT_EQ(a.traits.viewable, b.traits.viewable);
        EXPECT_EQ(a.traits.iconic, b.traits.iconic);
        // For a window that cannot be seen the two ways need to agree only on its id and on
        // viewable and iconic. The other facts are compared for viewable windows alone.
        if (!b.traits.viewable) continue;
        EXPECT_EQ(a.traits.cloaked, b.traits.cloaked);
        EXPECT_EQ(a.traits.layered, b.traits.layered);
        EXPECT_EQ(a.traits.transparent, b.traits.transparent);
        EXPECT_EQ(a.traits.noActivate, b.traits.noActivate);
        EXPECT_EQ(a.traits.alphaKnown, b.traits.alphaKnown);
        EXPECT_EQ(a.traits.alpha, b.traits.alpha);
        EXPECT_EQ(a.traits.colourKey, b.traits.colourKey);
        EXPECT_EQ(a.traits.border, b.traits.border);
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.process, b.process);
        EXPECT_EQ(a.className, b.className);
    }

    // The census has to be taken while `other` is still connected, because the server destroys a
    // client's windows when its connection closes and "CensusForeign" would be missing.
    const std::vector<TopWindow> census = listTopWindows(*d, uint32_t(getpid()));
    xcb_disconnect(other);
    // A property on the root stays after the connection that set it has gone. The server is shared
    // by the tests, so the current desktop would otherwise be left for those that run later.
    d->deleteProperty(d->root(), "_NET_CURRENT_DESKTOP");
    // Gives the first entry with that class, or null. The pointer leads into `census`, and each
    // entry is asserted to exist before the checks read its fields.
    const auto of = [&](const char* cls) -> const TopWindow* {
        for (const TopWindow& t : census)
            if (t.className == cls) return &t;
        return nullptr;
    };
    ASSERT_TRUE(of("CensusPlain"));
    EXPECT_EQ(of("CensusHidden"), nullptr);
    EXPECT_TRUE(of("CensusPlain")->ours);
    // The window is 200 by 100 inside, and the border adds 3 pixels on each side, which makes 206
    // by 106. The outer corner stays at 10, 10, so the right edge is at 216 and the bottom edge at
    // 116.
    EXPECT_EQ(of("CensusPlain")->rect, (ScreenRect{10, 10, 216, 116}))
        << "the window moved in by its border, which is part of what covers";
    EXPECT_FALSE(of("CensusPlain")->seeThrough);
    ASSERT_TRUE(of("CensusOverlay") && of("CensusQuiet") && of("CensusActive") && of("CensusMinimised"));
    EXPECT_TRUE(of("CensusOverlay")->seeThrough);
    EXPECT_TRUE(of("CensusQuiet")->seeThrough);
    EXPECT_FALSE(of("CensusActive")->seeThrough);
    EXPECT_TRUE(of("CensusMinimised")->iconic);
    ASSERT_TRUE(of("CensusElsewhere") && of("CensusForeign"));
    EXPECT_TRUE(of("CensusElsewhere")->cloaked);
    EXPECT_FALSE(of("CensusPlain")->cloaked);
    // The same sum for the foreign window, whose border is 2: 50 + 4 gives a right edge at 354,
    // and 60 + 4 gives a bottom edge at 104.
    EXPECT_EQ(of("CensusForeign")->rect, (ScreenRect{300, 40, 354, 104}));
    // The foreign window is not in this list, since it went away with its own connection.
    for (WindowId w : {plain, hidden, overlay, quiet, active, minimised, elsewhere}) d->destroyWindow(w);
}

// Window managers that make their frames override-redirect (i3, awesome): a frame is read through
// the program's window inside it, and what draws nothing over the desktop is left out: the
// manager's frames around no program's window, input-only windows, windows shaped to nothing.
// The manager's own bar says it is a dock and stays, as the desktop's own.
TEST(DesktopCensusOnXvfb, ReadsOverrideRedirectFramesAndLeavesOutWhatDrawsNothing) {
    auto d = connect();
    // The manager and the program are separate X clients, because the census has to tell a
    // manager's frames from the windows of other programs. Each connection needs its own round
    // trip before another one may rely on what it made.
    xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
    xcb_connection_t* program = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    ASSERT_EQ(xcb_connection_has_error(program), 0);
    // The rectangle is relative to `parent`, and its right and bottom edges lie just outside the
    // window. The border is 0 throughout, which X demands of an input-only window.
    const auto make = [&](xcb_connection_t* c, WindowId parent, ScreenRect r, bool inputOnly = false) {
        const WindowId w = xcb_generate_id(c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(c, inputOnly ? 0 : XCB_COPY_FROM_PARENT, w, parent, int16_t(r.left), int16_t(r.top),
                          uint16_t(r.width()), uint16_t(r.height()), 0,
                          inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        return w;
    };
    // The same text serves as instance and class, as in "CensusBar\0CensusBar\0". The zero bytes
    // are part of the property, so its length comes from the string's size and not from a search
    // for its end.
    const auto name = [&](xcb_connection_t* c, WindowId w, const std::string& cls) {
        const std::string both = cls + '\0' + cls + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(both.size()), both.data());
    };
    const auto settle = [](xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    constexpr ScreenRect kWhole{0, 0, 1920, 1080};

    // The manager names itself on the root with a window of its own.
    const WindowId check = make(manager, d->root(), {-1, -1, 0, 0});
    settle(manager);
    detail::Property checkProperty{"WINDOW", 32, {}};
    checkProperty.bytes.assign(reinterpret_cast<const uint8_t*>(&check), reinterpret_cast<const uint8_t*>(&check) + 4);
    d->setProperty(d->root(), "_NET_SUPPORTING_WM_CHECK", checkProperty);

    // Its frame around a program's window, which carries WM_STATE.
    const WindowId frame = make(manager, d->root(), {100, 100, 500, 400});
    // The program creates its window inside this frame from another connection. Without the round
    // trip the server might see that request first and refuse it, because the parent would not
    // exist yet.
    settle(manager);
    // The frame is 400 by 300, and this window leaves 2 pixels at the left, right and bottom and
    // 18 at the top. The census must combine the two: the class of this window with the rectangle
    // of the frame.
    const WindowId client = make(program, frame, {2, 18, 398, 298});
    name(program, client, "CensusFramedProgram");
    const uint32_t normal[2] = {1, 0};
    // An atom is created if nobody has used the name yet, and its number holds for the whole
    // server, so it does not matter which connection asked. A failed request gives XCB_ATOM_NONE.
    const auto intern = [](xcb_connection_t* c, const std::string& atomName) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(atomName.size()), atomName.data()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    };
    const xcb_atom_t wmState = intern(program, "WM_STATE");
    xcb_change_property(program, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, normal);
    xcb_map_window(program, client);
    // A frame around nothing over the whole screen, and the manager's bar.
    const WindowId container = make(manager, d->root(), kWhole);
    name(manager, container, "CensusContainer");
    const WindowId bar = make(manager, d->root(), {0, 0, 1920, 20});
    name(manager, bar, "CensusBar");
    const xcb_atom_t type = intern(manager, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = intern(manager, detail::kDockType);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, bar, type, XCB_ATOM_ATOM, 32, 1, &dock);
    for (WindowId w : {frame, container, bar}) xcb_map_window(manager, w);
    // Another program's input-only window and a window shaped to nothing, both over the whole screen.
    const WindowId catcher = make(program, d->root(), kWhole, true);
    name(program, catcher, "CensusInputOnly");
    const WindowId shaped = make(program, d->root(), kWhole);
    name(program, shaped, "CensusShapedAway");
    // Setting the bounding shape to a list of zero rectangles leaves an empty region. The window
    // stays mapped and keeps its full geometry, so only its shape tells that it draws nothing.
    xcb_shape_rectangles(program, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, shaped, 0, 0, 0,
                         nullptr);
    const WindowId plain = make(program, d->root(), {10, 10, 60, 60});
    name(program, plain, "CensusPlainOther");
    for (WindowId w : {catcher, shaped, plain}) xcb_map_window(program, w);
    settle(manager);
    settle(program);

    // Every window at once says what asking them one by one says.
    const std::vector<detail::ChildFacts> together = d->childFacts(d->root());
    const std::vector<detail::ChildFacts> apart = d->DisplayServer::childFacts(d->root());
    ASSERT_EQ(together.size(), apart.size());
    for (size_t i = 0; i < apart.size(); ++i) {
        SCOPED_TRACE(apart[i].className + " " + std::to_string(apart[i].window));
        if (!apart[i].traits.viewable) continue;
        EXPECT_EQ(together[i].traits.inputOnly, apart[i].traits.inputOnly);
        EXPECT_EQ(together[i].traits.emptyShape, apart[i].traits.emptyShape);
        EXPECT_EQ(together[i].traits.managersOwn, apart[i].traits.managersOwn);
        EXPECT_EQ(together[i].client, apart[i].client);
        EXPECT_EQ(together[i].className, apart[i].className);
    }

    const std::vector<TopWindow> census = listTopWindows(*d, uint32_t(getpid()));
    d->deleteProperty(d->root(), "_NET_SUPPORTING_WM_CHECK");
    xcb_disconnect(program);
    xcb_disconnect(manager);
    std::vector<std::string> names;
    for (const TopWindow& t : census)
        if (t.className.rfind("Census", 0) == 0) names.push_back(t.className);
    // New windows go on top of their siblings, and mapping does not restack them, so the list from
    // front to back is the creation order reversed. Comparing it exactly also proves that the
    // container, the input-only window and the shaped window were left out.
    EXPECT_EQ(names, (std::vector<std::string>{"CensusPlainOther", "CensusBar", "CensusFramedProgram"}));
    for (const TopWindow& t : census) {
        if (t.className == "CensusFramedProgram") {
            EXPECT_EQ(t.rect, (ScreenRect{100, 100, 500, 400})) << "the frame's";
        } else if (t.className == "CensusBar") {
            EXPECT_TRUE(t.shell);
        }
    }
}

TEST(DesktopForegroundOnXvfb, FollowsTheFocusOrThePointerUpToAFullScreenWindow) {
    auto d = connect();
    detail::WindowSpec spec;
    spec.overrideRedirect = true;
    uint32_t error = 0;
    spec.className = "FrontFull";
    spec.rect = {0, 0, 400, 300};
    const WindowId full = d->createWindow(spec, error);
    spec.className = "FrontInner";
    spec.rect = {10, 10, 110, 110};
    spec.parent = full;
    const WindowId inner = d->createWindow(spec, error);
    spec.className = "FrontPlain";
    spec.rect = {600, 0, 900, 300};
    // `spec` is used again, so the parent has to be cleared. Otherwise the plain window would
    // become a second child of the full-screen one.
    spec.parent = 0;
    const WindowId plain = d->createWindow(spec, error);
    for (WindowId w : {full, inner, plain}) d->mapWindow(w);
    // Another state first, then full screen.
    detail::Property state{"ATOM", 32, {}};
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const auto intern = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, uint16_t(std::strlen(name)), name), nullptr);
        const uint32_t a = r ? r->atom : 0;
        free(r);
        return a;
    };
    const uint32_t both[2] = {intern("_NET_WM_STATE_ABOVE"), intern("_NET_WM_STATE_FULLSCREEN")};
    state.bytes.assign(reinterpret_cast<const uint8_t*>(both), reinterpret_cast<const uint8_t*>(both) + 8);
    d->setProperty(full, "_NET_WM_STATE", state);

    struct Case {
        const char* what;
        WindowId focus; // 1: the focus follows the pointer
        int32_t x, y;   // where the pointer is
        uint8_t notification;
        std::string description;
    };
    // In the first two cases the pointer is over the window that does not have the focus: focus on
    // the inner window with the pointer at 700, 100 over the plain one, and then the reverse. Code
    // that followed the pointer there would name the wrong window.
    const Case cases[] = {
        {"the focus on a window inside the full-screen one", inner, 700, 100, detail::kNotificationBusy,
         "ours, FrontFull"},
        {"the focus on a plain window", plain, 50, 50, 0, "ours, FrontPlain"},
        {"the focus following the pointer, over the inner window", XCB_INPUT_FOCUS_POINTER_ROOT, 50, 50,
         detail::kNotificationBusy, "ours, FrontFull"},
        {"the focus following the pointer, over the plain window", XCB_INPUT_FOCUS_POINTER_ROOT, 700, 100, 0,
         "ours, FrontPlain"},
        {"the focus following the pointer, over nothing", XCB_INPUT_FOCUS_POINTER_ROOT, 1500, 900, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_warp_pointer(other, XCB_NONE, d->root(), 0, 0, 0, 0, int16_t(c.x), int16_t(c.y));
        xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, c.focus, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        // When the focus follows the pointer the server names no window, so the display has to
        // answer with the one under the pointer. Otherwise the focused window itself is expected,
        // even when it is a child.
        EXPECT_EQ(d->focus(), c.focus == XCB_INPUT_FOCUS_POINTER_ROOT ? d->windowAt(c.x, c.y) : c.focus);
        const ForegroundState f = queryForeground(*d, uint32_t(getpid()));
        EXPECT_EQ(f.notification, c.notification);
        EXPECT_EQ(f.fullScreenApp, 0) << "every window here is ours";
        EXPECT_EQ(f.description, c.description);
    }
    // The focus belongs to the shared server and outlives this test, so it is handed back to the
    // pointer. The round trip makes sure that this has happened before the connection closes.
    xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    // Destroying the full-screen window takes the inner one with it, so that one is not named
    // here.
    for (WindowId w : {plain, full}) d->destroyWindow(w);
}

TEST(DesktopHostOnXvfb, AStoppedDesktopCostsAboutTwoSeconds) {
    auto d = connect();
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    // A stopped process keeps its connection open, so its windows stay on the server and can be
    // found, but nothing answers a message sent to them.
    kill(sim.pid(), SIGSTOP);
    const auto start = Clock::now();
    const DesktopHost found = findDesktopHost(*d);
    const auto took = Clock::now() - start;
    // The desktop runs again before anything is checked, so a failing check does not leave a
    // stopped process behind.
    kill(sim.pid(), SIGCONT);
    EXPECT_EQ(found.kind, Kind::desktopWindow) << "what exists is used";
    // Both messages waited out, 1000 ms each (a busy machine only adds to it).
    EXPECT_GE(took, std::chrono::milliseconds(1900));
}

TEST(LiveWallpaperOnXvfb, GoesDirectlyBehindTheIconsAndTheWatchKeepsItThere) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Picture p;
    ASSERT_TRUE(p.w);
    Observer o;
    std::string why;
    ASSERT_TRUE(p.w->setLiveWallpaper(true, why, 0)) << why;
    ASSERT_TRUE(sim.waitFor("answered 13 1"));
    // Copied only after the answer, because without --eager the worker window does not exist until
    // the search has asked for it.
    const SimDesktop::Windows s = sim.windows;
    p.pump(std::chrono::milliseconds(200));
    EXPECT_EQ(o.d->parent(p.w->window), s.progman);
    EXPECT_EQ(o.children(s.progman), (std::vector<WindowId>{s.icons, p.w->window, s.worker}));
    EXPECT_EQ(o.d->geometry(p.w->window), kScreen);
    EXPECT_TRUE(p.w->fullScreen);
    EXPECT_FALSE(p.w->keepingDisplayOn);
    EXPECT_EQ(p.hooks.controllerShown, 1);
    EXPECT_TRUE(o.d->isMapped(p.w->window));
    EXPECT_TRUE(p.w->setLiveWallpaper(true, why, 0)) << "twice";
    EXPECT_EQ(p.hooks.controllerShown, 1);

    // The shell raises its still wallpaper in front of everything: within one event the watch
    // sends it to the bottom and the main thread puts the picture behind the icons again.
    sim.send("raise");
    // The order waited for below is also the order before the raise. Without this wait the pump
    // could find the old order, stop at once and prove nothing.
    ASSERT_TRUE(sim.waitFor("raised"));
    // Waits for the restack itself; the far limit is only there to end a failing run.
    p.pump(std::chrono::seconds(60), [&](const WindowEvents&) {
        return o.children(s.progman) == std::vector<WindowId>{s.icons, p.w->window, s.worker};
    });
    EXPECT_EQ(o.children(s.progman), (std::vector<WindowId>{s.icons, p.w->window, s.worker}));

    // With 40 other windows in front the picture lies beyond the 32 looked at: nothing moves.
    sim.send("extra 40");
    ASSERT_TRUE(sim.waitFor("extra 40"));
    sim.send("raise");
    ASSERT_TRUE(sim.waitFor("raised"));
    p.pump(std::chrono::milliseconds(300));
    const std::vector<WindowId> crowded = o.children(s.progman);
    // The raised wallpaper is still in front after 300 ms, so the order kept for comparison is the
    // disturbed one and not one already put right.
    ASSERT_EQ(crowded.front(), s.worker);
    p.pump(std::chrono::milliseconds(1300)); // past the once-a-second look
    EXPECT_EQ(o.children(s.progman), crowded);

    ASSERT_TRUE(p.w->setLiveWallpaper(false, why, 0));
    EXPECT_EQ(o.d->parent(p.w->window), o.d->root());
    EXPECT_TRUE(p.w->keepingDisplayOn);
}

TEST(LiveWallpaperOnXvfb, ARefusedReparentSaysTheErrorAndPutsTheWindowBack) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager", "--input-only"}));
    Picture p;
    ASSERT_TRUE(p.w);
    Observer o;
    // Taken before the attempt, so the check below compares the window with where it really was
    // and not with where it was asked to be.
    const std::optional<ScreenRect> before = o.d->geometry(p.w->window);
    std::string why;
    EXPECT_FALSE(p.w->setLiveWallpaper(true, why, 0));
    // The simulated desktop is an input-only window here, and X refuses to put a drawing window
    // inside one. That refusal is BadMatch, whose number is the 8 in this text.
    EXPECT_EQ(why, "Windows would not put the picture behind the desktop's icons (error 8).  Choose Live Wallpaper "
                   "again; if it fails again, restart the computer.");
    EXPECT_EQ(o.d->parent(p.w->window), o.d->root());
    EXPECT_EQ(o.d->geometry(p.w->window), before);
    EXPECT_FALSE(p.w->fullScreen);
    EXPECT_EQ(p.w->hostKind, Kind::nowhere);
    EXPECT_EQ(crashHideWindow(), 0u);
}

TEST(LiveWallpaperOnXvfb, TheDesktopEndsAndComesBack) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    Picture p;
    ASSERT_TRUE(p.w);
    Observer o;
    std::string why;
    ASSERT_TRUE(p.w->setLiveWallpaper(true, why, 0)) << why;
    p.pump(std::chrono::milliseconds(100));

    // When the desktop's connection closes, the server destroys its windows with everything inside
    // them, and that includes the picture, although another client made it.
    sim.send("die");
    // The sum that pump returns could have gathered the two losses from different batches. The
    // batch that ended the wait is kept here, so that both flags can be required of it alone.
    WindowEvents handOver;
    const WindowEvents lost = p.pump(std::chrono::seconds(60), [&](const WindowEvents& e) {
        if (e.desktopLost || e.windowLost) handOver = e;
        return e.desktopLost || e.windowLost;
    });
    EXPECT_TRUE(handOver.desktopLost && handOver.windowLost) << "in one hand-over";
    EXPECT_FALSE(lost.closed);
    EXPECT_TRUE(p.w->outOfSight);
    ASSERT_TRUE(p.w->makeAgain(why)) << why;
    p.pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(o.d->exists(p.w->window));
    EXPECT_FALSE(o.d->isMapped(p.w->window)) << "made hidden";
    EXPECT_EQ(o.d->geometry(p.w->window), kScreen);

    // The picture may return only to the kind of desktop it left. With no desktop program the root
    // is found and refused, then the other shape is refused, and only the third start, of the
    // first shape, is accepted.
    EXPECT_FALSE(p.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the desktop is not yet as it was (found the desktop's wallpaper itself: no desktop program draws "
                   "one)");
    ASSERT_TRUE(sim.start({"--shape", "behind", "--eager"}));
    EXPECT_FALSE(p.w->returnBehindIcons(why));
    EXPECT_EQ(why, "the desktop is not yet as it was (found the window behind the desktop's icons)");
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    p.pump(std::chrono::milliseconds(100));
    ASSERT_TRUE(p.w->returnBehindIcons(why)) << why;
    p.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(o.d->parent(p.w->window), sim.windows.progman);
    EXPECT_EQ(o.inFrontOf(p.w->window), sim.windows.icons);
    EXPECT_TRUE(o.d->isMapped(p.w->window));

    // The watch follows the new desktop: by the event, or by its once-a-second look when the raise
    // came before the watch had turned to the new host.
    const SimDesktop::Windows s = sim.windows;
    sim.send("raise");
    ASSERT_TRUE(sim.waitFor("raised"));
    p.pump(std::chrono::seconds(60), [&](const WindowEvents&) {
        return o.children(s.progman) == std::vector<WindowId>{s.icons, p.w->window, s.worker};
    });
    EXPECT_EQ(o.children(s.progman), (std::vector<WindowId>{s.icons, p.w->window, s.worker}));
}

TEST(LiveWallpaperOnXvfb, LeavingAsTheProgramEndsFromAWindowedStart) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    Picture p;
    ASSERT_TRUE(p.w);
    Observer o;
    std::string why;
    ASSERT_TRUE(p.w->setLiveWallpaper(true, why, 0)) << why;
    p.pump(std::chrono::milliseconds(100));
    // The picture started windowed, so leaving has to undo the full screen as well as the
    // reparenting. Here the window must also end unmapped, with its geometry back at kWindowed.
    ASSERT_TRUE(p.w->setLiveWallpaper(false, why, 2));
    p.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(o.d->parent(p.w->window), o.d->root());
    EXPECT_FALSE(o.d->isMapped(p.w->window));
    EXPECT_FALSE(p.w->fullScreen);
    EXPECT_EQ(o.d->geometry(p.w->window), kWindowed) << "no window manager: no frame";
    EXPECT_TRUE(sim.waitFor("exposed " + std::to_string(sim.windows.progman))) << "the desktop paints again";
}

TEST(DesktopWatchOnXvfb, TwoHundredStartsAndStopsOnARealConnectionNeverHang) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    // A stop that hangs is caught by the test's own time limit.
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<DesktopWatch> watch;
        ASSERT_TRUE(startDesktopWatch(watch, connect()));
        // Even rounds stop a watch that was never given windows, and odd rounds stop one that was.
        // Every fourth round also waits 2 ms, so its stop comes later after the start than in the
        // rounds that stop at once.
        if (i % 2) watch->setWindows(sim.windows.progman, sim.windows.icons); // following a host
        if (i % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stopDesktopWatch(watch);
    }
}

// The crashing child: runs only when the test below starts it.
TEST(LiveWallpaperCrashChild, CrashesBehindTheIcons) {
    const char* fds = std::getenv("DESKTOP_CRASH_FDS");
    if (!fds) GTEST_SKIP() << "only as the crashing child";
    // Static, so that the crash filter below can use them without capturing anything.
    static int out = -1, in = -1;
    // The exit codes 10, 11 and 12 tell apart bad descriptors, a picture that did not get behind
    // the icons and a crash that did not come. The parent accepts none of them, since it expects
    // the process to end by a signal.
    if (sscanf(fds, "%d,%d", &out, &in) != 2) _exit(10);
    host::installFaultHandlers();
    // The crash report: tells the test it runs, and waits for its word.
    host::setUnhandledFilter([](const host::FaultRecord*) -> long {
        (void)!write(out, "R", 1);
        char go = 0;
        (void)!read(in, &go, 1);
        // The fault is passed on after the report, so the process still dies of SIGSEGV, which the
        // parent checks.
        return host::kContinueSearch;
    });
    Picture p;
    std::string why;
    if (!p.w || !p.w->setLiveWallpaper(true, why, 0)) _exit(11);
    p.pump(std::chrono::milliseconds(100));
    // The window's id goes to the parent as text, for example "P4194305" and a line end. The
    // parent needs it to watch the picture from outside. The child then waits, so that the parent
    // can look before the crash.
    const std::string line = "P" + std::to_string(p.w->window) + "\n";
    (void)!write(out, line.data(), line.size());
    char go = 0;
    (void)!read(in, &go, 1);
    // Volatile keeps the compiler from dropping the write, which has to fault for the test to mean
    // anything.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    _exit(12);
}

TEST(LiveWallpaperOnXvfb, ACrashHidesThePictureBeforeTheCrashReport) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    Observer o;
    int toTest[2], toChild[2];
    // The original pipe ends close when the child starts its program. The copies made as 100 and
    // 101 do not inherit that flag and stay open.
    ASSERT_EQ(pipe2(toTest, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    // The child has its ends as 100 and 101, and nothing else of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toTest[1], 100);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 101);
    setenv("DESKTOP_CRASH_FDS", "100,101", 1);
    // The child is this same test program, run with a filter that picks only the crashing test.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LiveWallpaperCrashChild.CrashesBehindTheIcons";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Taken away again at once, since connect() in this process reads the same variable to decide
    // whether to start the shared server.
    unsetenv("DESKTOP_CRASH_FDS");
    // The parent gives up the child's ends. If it kept the writing end, a child that died early
    // would leave the reads below waiting for ever instead of giving an end of file.
    close(toTest[1]);
    close(toChild[0]);

    // Read one byte at a time up to the line end, so nothing the child sends later is swallowed. A
    // child that ends early leaves the line empty, and the check for "P" fails before a number is
    // read from it.
    std::string line;
    char c = 0;
    while (read(toTest[0], &c, 1) == 1 && c != '\n') line += c;
    ASSERT_EQ(line.rfind("P", 0), 0u) << "the child went behind the icons";
    const WindowId picture = WindowId(std::stoul(line.substr(1)));
    EXPECT_EQ(o.d->parent(picture), sim.windows.progman);
    EXPECT_TRUE(o.d->isMapped(picture));

    ASSERT_EQ(write(toChild[1], "g", 1), 1); // crash now
    // This blocks until the child's crash filter has written its byte. From then on the child is
    // held in the filter by its own read, so the picture's window cannot vanish because the
    // process ended.
    ASSERT_EQ(read(toTest[0], &c, 1), 1);
    EXPECT_EQ(c, 'R') << "the crash report runs";
    // The report runs after the picture was hidden: its window still exists, unmapped.
    bool hidden = false;
    for (int i = 0; i < 100 && !hidden; ++i) {
        hidden = o.d->exists(picture) && !o.d->isMapped(picture);
        if (!hidden) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(o.d->exists(picture));
    ASSERT_EQ(write(toChild[1], "g", 1), 1); // the report ends
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    close(toTest[0]);
    close(toChild[1]);
}

// A stand-in for a scene's frame: a sky sweep, a sun and rolling hills.
std::vector<uint32_t> sceneFrame(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Positions are fractions of the size. The red, green and blue computed from them stay
            // between 0 and 255, so they fit their bytes when packed below as 0x00RRGGBB.
            const double fy = double(y) / height, fx = double(x) / width;
            uint32_t r = uint32_t(40 + 180 * fy), g = uint32_t(60 + 80 * fy), b = uint32_t(160 - 100 * fy);
            const double dx = fx - 0.7, dy = fy - 0.3;
            // The centre at 0.7 and 0.3 is pixel 1344, 324 on a 1920 by 1080 frame, which the test
            // below samples. The factor 3.2 is close to the square of 16/9 and makes the disc
            // round, with a radius of about 118 pixels.
            if (dx * dx * 3.2 + dy * dy < 0.012) r = 255, g = 214, b = 90;
            // The two waves move the edge by at most 0.09 around 0.72, so the hills begin between
            // 0.63 and 0.81 of the height. Row 1070 of 1080 is at 0.99 and therefore always hill,
            // and row 500 at 0.46 is always above them.
            const double hill = 0.72 + 0.06 * std::sin(fx * 9.0) + 0.03 * std::sin(fx * 23.0 + 1.0);
            if (fy > hill) r = uint32_t(30 + 40 * fy), g = uint32_t(110 + 50 * fy), b = 50;
            pixels[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    return pixels;
}

TEST(LiveWallpaperOnXvfb, APictureBehindTheIconsShowsBetweenThem) {
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop", "--eager"}));
    Picture p;
    ASSERT_TRUE(p.w);
    std::string why;
    ASSERT_TRUE(p.w->setLiveWallpaper(true, why, 0)) << why;
    p.pump(std::chrono::milliseconds(200));
    const std::vector<uint32_t> frame = sceneFrame(1920, 1080);
    p.w->display().putImage(p.w->window, 1920, 1080, frame);
    p.pump(std::chrono::milliseconds(300));
    // Taken from the screen and not from the picture's window, so whatever lies in front of the
    // picture is in it too.
    const std::vector<uint32_t> shot = screenshot(kScreen);
    // An assertion, because the samples below index `shot` directly and a shorter one would be
    // read past its end.
    ASSERT_EQ(shot.size(), frame.size());
    keepPicture(shot, 1920, 1080, std::string(MOLLO_ARTEFACTS) + "/live-wallpaper-behind-icons.png");
    const auto at = [&](int x, int y) { return shot[size_t(y) * 1920 + size_t(x)]; };
    EXPECT_EQ(at(30, 30), 0xF0F0F0u) << "an icon's tile in front";
    EXPECT_EQ(at(60, 60), 0x3A78D8u) << "its glyph";
    EXPECT_EQ(at(1000, 500), frame[500 * 1920 + 1000]) << "the picture between the icons";
    EXPECT_EQ(at(1344, 324), frame[324 * 1920 + 1344]) << "the sun";
    EXPECT_EQ(at(10, 1070), frame[1070 * 1920 + 10]) << "the hills, below the icons";
}

} // namespace
} // namespace orv::win::test
