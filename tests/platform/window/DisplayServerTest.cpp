// The display-server seam's contract, held to by the X server's implementation (on the tests' own
// Xvfb) and the in-memory one alike: the window tree and its stacking, reparenting and destroy
// cascades, properties, owners, client and posted messages, input shapes.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/window/WindowPrinting.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace orv::win::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    std::unique_ptr<DisplayServer> server;
    uint32_t process = 0; // the process id its windows carry
};

Server makeServer(const std::string& kind) {
    if (kind == "fake") {
        auto fake = std::make_unique<FakeDisplayServer>();
        const uint32_t process = fake->processId;
        return {std::move(fake), process};
    }
    const std::string& display = test::sharedXvfbDisplay();
    std::string why;
    auto xcb = XcbDisplayServer::open(display.c_str(), why);
    EXPECT_TRUE(xcb) << why;
    return {std::move(xcb), static_cast<uint32_t>(getpid())};
}

class DisplayServerContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        made = makeServer(GetParam());
        ASSERT_TRUE(made.server);
        d = made.server.get();
    }

    WindowId window(const char* className, ScreenRect rect, WindowId parent = 0) {
        WindowSpec spec;
        spec.className = className;
        spec.title = className;
        spec.rect = rect;
        spec.parent = parent;
        uint32_t error = 0;
        const WindowId id = d->createWindow(spec, error);
        EXPECT_NE(id, 0u) << "error " << error;
        d->mapWindow(id);
        return id;
    }

    // The first event that `match` accepts, waiting for it as long as a busy machine may need.
    std::optional<DisplayEvent> await(const std::function<bool(const DisplayEvent&)>& match) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            while (std::optional<DisplayEvent> e = d->nextEvent())
                if (match(*e)) return e;
            d->wait(20, {});
            if (GetParam() == "fake" && !d->nextEvent()) return std::nullopt;
        }
        return std::nullopt;
    }

    Server made;
    DisplayServer* d = nullptr;
};

TEST_P(DisplayServerContract, TreeStackingReparentingAndDestroyCascades) {
    const WindowId host = window("Host", {100, 100, 900, 700});
    const WindowId first = window("First", {0, 0, 50, 50}, host);
    const WindowId second = window("Second", {10, 10, 60, 60}, host);
    EXPECT_EQ(d->parent(first), host);
    EXPECT_EQ(d->className(second), "Second");
    EXPECT_EQ(d->children(host), (std::vector<WindowId>{second, first})) << "front to back";
    EXPECT_EQ(d->geometry(second), (ScreenRect{110, 110, 160, 160})) << "in screen pixels";
    EXPECT_TRUE(d->isMapped(second));
    EXPECT_EQ(d->processOf(host), made.process);

    d->restack(second, 0, StackMode::Bottom);
    EXPECT_EQ(d->children(host), (std::vector<WindowId>{first, second}));
    d->restack(second, first, StackMode::Above);
    EXPECT_EQ(d->children(host), (std::vector<WindowId>{second, first}));
    d->restack(second, first, StackMode::Below);
    EXPECT_EQ(d->children(host), (std::vector<WindowId>{first, second}));
    d->restack(second, 0, StackMode::Top);
    EXPECT_EQ(d->children(host), (std::vector<WindowId>{second, first}));

    const WindowId picture = window("Picture", {0, 0, 200, 100});
    d->reparent(picture, host, 30, 40);
    EXPECT_EQ(d->parent(picture), host);
    EXPECT_EQ(d->geometry(picture), (ScreenRect{130, 140, 330, 240}));
    EXPECT_TRUE(await([&](const DisplayEvent& e) {
        return e.kind == EventKind::Reparented && e.window == picture && e.parentWindow == host;
    }));

    d->destroyWindow(host);
    EXPECT_FALSE(d->exists(picture)) << "destroyed with its parent";
    EXPECT_FALSE(d->exists(first));
    EXPECT_EQ(d->className(picture), "");
    EXPECT_EQ(d->geometry(picture), std::nullopt);
    EXPECT_TRUE(await([&](const DisplayEvent& e) { return e.kind == EventKind::Destroyed && e.window == picture; }));
}

TEST_P(DisplayServerContract, PropertiesRoundTripAndAreAnnounced) {
    const WindowId w = window("Props", {0, 0, 100, 100});
    const Property text{"UTF8_STRING", 8, {0xC3, 0xA9, 't', 0xC3, 0xA9}};
    d->setProperty(w, "_ORVANE_TEST_TEXT", text);
    EXPECT_EQ(d->property(w, "_ORVANE_TEST_TEXT"), text);

    Property numbers{"CARDINAL", 32, {}};
    for (uint32_t v : {7u, 0xFFFFFFFFu, 96u}) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        numbers.bytes.insert(numbers.bytes.end(), b, b + 4);
    }
    d->setProperty(w, "_ORVANE_TEST_NUMBERS", numbers);
    EXPECT_EQ(d->property(w, "_ORVANE_TEST_NUMBERS"), numbers);
    EXPECT_TRUE(await([&](const DisplayEvent& e) {
        return e.kind == EventKind::PropertyChanged && e.window == w && e.name == "_ORVANE_TEST_NUMBERS";
    }));

    d->deleteProperty(w, "_ORVANE_TEST_TEXT");
    EXPECT_EQ(d->property(w, "_ORVANE_TEST_TEXT"), std::nullopt);
    EXPECT_EQ(d->property(w, "_ORVANE_NEVER_SET"), std::nullopt);
}

TEST_P(DisplayServerContract, ClientAndPostedMessagesReachTheWindowsOwner) {
    const WindowId w = window("Messages", {0, 0, 100, 100});
    d->sendClientMessage(w, w, "_ORVANE_TEST_MESSAGE", {1, 2, 3, 4, 0x052C}, false);
    const std::optional<DisplayEvent> message = await([](const DisplayEvent& e) {
        return e.kind == EventKind::ClientMessage;
    });
    ASSERT_TRUE(message);
    EXPECT_EQ(message->window, w);
    EXPECT_EQ(message->name, "_ORVANE_TEST_MESSAGE");
    EXPECT_EQ(message->data, (std::array<uint32_t, 5>{1, 2, 3, 4, 0x052C}));

    EXPECT_TRUE(d->post(w, 0x802A, 5, 6));
    const std::optional<DisplayEvent> posted = await([](const DisplayEvent& e) { return e.kind == EventKind::Posted; });
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->window, w);
    EXPECT_EQ(posted->message, 0x802Au);
    EXPECT_EQ(posted->wParam, 5u);
    EXPECT_EQ(posted->lParam, 6u);

    EXPECT_FALSE(d->monitors().empty());
    EXPECT_TRUE(d->pointer());
}

INSTANTIATE_TEST_SUITE_P(Seam, DisplayServerContract, ::testing::Values("fake", "xcb"),
                         [](const auto& info) { return info.param; });

// Another program's windows on the fake: their owner, and the cascade when that program destroys
// the host a window of ours was put into.
TEST(FakeDisplayServer, ForeignHostsTakeOurWindowsWithThem) {
    FakeDisplayServer d;
    const WindowId host = d.makeForeign("Progman", {0, 0, 1920, 1080}, 0, 4242);
    const WindowId icons = d.makeForeign("SHELLDLL_DefView", {0, 0, 1920, 1080}, host, 4242);
    WindowSpec spec;
    spec.className = "OrvaneWindow";
    spec.rect = {0, 0, 640, 360};
    uint32_t error = 0;
    const WindowId ours = d.createWindow(spec, error);
    d.reparent(ours, host, 0, 0);
    d.restack(ours, icons, StackMode::Below);
    EXPECT_EQ(d.children(host), (std::vector<WindowId>{icons, ours}));
    EXPECT_EQ(d.processOf(icons), 4242u);
    EXPECT_EQ(d.processOf(ours), d.processId);
    while (d.nextEvent()) {
    }
    d.destroyByOther(host);
    EXPECT_FALSE(d.exists(ours));
    std::vector<WindowId> destroyed;
    while (std::optional<DisplayEvent> e = d.nextEvent())
        if (e->kind == EventKind::Destroyed) destroyed.push_back(e->window);
    EXPECT_EQ(destroyed, (std::vector<WindowId>{icons, ours, host})) << "children first";
}

// Clicks through a window that lets them pass reach the window below it.
TEST(XcbDisplayServer, ClickThroughLetsClicksReachTheWindowBelow) {
    const std::string& display = test::sharedXvfbDisplay();
    std::string why;
    auto d = XcbDisplayServer::open(display.c_str(), why);
    ASSERT_TRUE(d) << why;
    WindowSpec spec;
    spec.className = "Below";
    spec.rect = {0, 0, 400, 400};
    uint32_t error = 0;
    const WindowId below = d->createWindow(spec, error);
    spec.className = "Above";
    spec.rect = {100, 100, 300, 300};
    const WindowId above = d->createWindow(spec, error);
    d->mapWindow(below);
    d->mapWindow(above);
    d->setClickThrough(above, true);
    d->setCursorVisible(above, false);
    test::XTestInput input(display);
    input.sync();
    (void)d->isMapped(above); // a round trip: the server has done all of the above
    input.movePointer(200, 200);
    input.click();
    WindowId clicked = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!clicked && Clock::now() < deadline) {
        while (std::optional<DisplayEvent> e = d->nextEvent())
            if (e->kind == EventKind::ButtonPress) clicked = e->window;
        if (!clicked) d->wait(20, {});
    }
    EXPECT_EQ(clicked, below);
    EXPECT_EQ(d->pointer(), (std::array<int32_t, 2>{200, 200}));
}


// The count of the desktop's changes follows another program's top-level windows from the server's
// events alone: shown, restacked, moved to another workspace, hidden; it stays where nothing
// changed or only a property the census does not read changed; and none of those events is handed
// out as the caller's own.
TEST(XcbDisplayServer, DesktopChangesFollowOtherProgramsWindowsFromEvents) {
    const std::string& display = test::sharedXvfbDisplay();
    std::string why;
    auto d = XcbDisplayServer::open(display.c_str(), why);
    ASSERT_TRUE(d) << why;
    auto other = XcbDisplayServer::open(display.c_str(), why);
    ASSERT_TRUE(other) << why;
    std::vector<DisplayEvent> handed;
    // Round trips on both connections: the server has done the other's requests, and their events
    // have reached `d`, which takes them before it is asked.
    const auto count = [&] {
        (void)other->exists(other->root());
        (void)d->exists(d->root());
        while (std::optional<DisplayEvent> e = d->nextEvent()) handed.push_back(*e);
        return d->desktopChanges().value_or(0);
    };
    const auto viewable = [&](WindowId w) {
        for (const ChildFacts& f : d->childFacts(d->root()))
            if (f.window == w) return f.traits.viewable;
        return false;
    };
    const auto make = [&](const char* className, ScreenRect rect) {
        WindowSpec spec;
        spec.className = className;
        spec.rect = rect;
        uint32_t error = 0;
        const WindowId w = other->createWindow(spec, error);
        EXPECT_NE(w, 0u) << "error " << error;
        other->mapWindow(w);
        return w;
    };

    ASSERT_TRUE(d->desktopChanges().has_value());
    const uint64_t still = count();
    EXPECT_EQ(count(), still) << "nothing changed";

    const WindowId cover = make("Cover", {0, 0, 400, 300});
    const uint64_t shown = count();
    EXPECT_NE(shown, still) << "a window shown";
    EXPECT_TRUE(viewable(cover));

    other->setTitle(cover, "another title");
    EXPECT_EQ(count(), shown) << "a property the census does not read";

    const uint32_t workspace = 1;
    Property onWorkspace{"CARDINAL", 32, {}};
    onWorkspace.bytes.assign(reinterpret_cast<const uint8_t*>(&workspace),
                             reinterpret_cast<const uint8_t*>(&workspace) + 4);
    other->setProperty(cover, "_NET_WM_DESKTOP", onWorkspace);
    const uint64_t moved = count();
    EXPECT_NE(moved, shown) << "moved to another workspace";

    const WindowId second = make("Second", {100, 100, 300, 300});
    const uint64_t two = count();
    EXPECT_NE(two, moved) << "a second window";
    other->restack(cover, 0, StackMode::Top);
    const uint64_t restacked = count();
    EXPECT_NE(restacked, two) << "restacked";

    other->unmapWindow(cover);
    EXPECT_NE(count(), restacked) << "hidden";
    EXPECT_FALSE(viewable(cover));
    EXPECT_TRUE(viewable(second));

    for (const DisplayEvent& e : handed)
        EXPECT_TRUE(e.window != cover && e.window != second)
            << "an event of another program's window handed out: " << int(e.kind);
}

// Monitors set on the screen, set anew at another DPI, or removed, come as a change of the display,
// after which the monitors read anew are as set. The server sends no RandR event of its own for
// them, only a configure of the root of the size it had.
TEST(XcbDisplayServer, MonitorsSetOrRemovedComeAsADisplayChange) {
    test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why, "3840x1080")) << why;
    auto d = XcbDisplayServer::open(server.display().c_str(), why);
    ASSERT_TRUE(d) << why;
    const auto changed = [&] {
        for (const auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end; d->wait(20, {}))
            while (std::optional<DisplayEvent> e = d->nextEvent())
                if (e->kind == EventKind::DisplayChanged) {
                    while (d->nextEvent()) {} // the rest of the same change
                    return true;
                }
        return false;
    };
    const auto listed = [&] {
        std::string text;
        for (const Monitor& m : d->monitors())
            text += m.deviceName + " " + std::to_string(m.monitorRect.left) + "," + std::to_string(m.monitorRect.top) +
                    " " + std::to_string(m.monitorRect.width()) + "x" + std::to_string(m.monitorRect.height()) + " " +
                    std::to_string(m.dpi) + "; ";
        return text;
    };
    EXPECT_EQ(listed(), "screen 0,0 3840x1080 96; ");

    ASSERT_TRUE(test::setMonitors(server.display(), {{"L", "1920/508x1080/286+0+0", "screen"}, {"R", "1920/508x1080/286+1920+0"}},
                                  why))
        << why;
    EXPECT_TRUE(changed()) << "two monitors set";
    EXPECT_EQ(listed(), "L 0,0 1920x1080 96; R 1920,0 1920x1080 96; ");

    ASSERT_TRUE(test::setMonitors(server.display(), {{"R", "1920/338x1080/190+1920+0"}}, why)) << why;
    EXPECT_TRUE(changed()) << "R at 144 DPI";
    EXPECT_EQ(listed(), "L 0,0 1920x1080 96; R 1920,0 1920x1080 144; ");

    ASSERT_TRUE(test::removeMonitor(server.display(), "R", why)) << why;
    EXPECT_TRUE(changed()) << "R removed";
    EXPECT_EQ(listed(), "L 0,0 1920x1080 96; ");
}

// A program that posts a message and closes its connection at once, while the server is busy with
// another client's pictures: every message still reaches the window's owner.
TEST(XcbDisplayServer, AMessagePostedJustBeforeClosingArrives) {
    const std::string& display = test::sharedXvfbDisplay();
    std::string why;
    auto owner = XcbDisplayServer::open(display.c_str(), why);
    ASSERT_TRUE(owner) << why;
    WindowSpec spec;
    spec.className = "Owner";
    spec.rect = {0, 0, 64, 64};
    uint32_t error = 0;
    const WindowId target = owner->createWindow(spec, error);
    ASSERT_NE(target, 0u) << "error " << error;
    (void)owner->isMapped(target); // a round trip: the window exists for the senders

    // The busy client: whole pictures put into a window of its own, as fast as the server takes them.
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1024, 1024, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, w, 0, nullptr);
        std::vector<uint8_t> rows(size_t(1024) * 64 * 4, 0x5A);
        while (!stop.load())
            for (int16_t y = 0; y < 1024 && !stop.load(); y += 64)
                xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, 1024, 64, 0, y, 0, screen->root_depth,
                              uint32_t(rows.size()), rows.data());
        xcb_disconnect(c);
    });

    constexpr uint32_t kSenders = 24;
    for (uint32_t i = 0; i < kSenders; ++i) {
        auto sender = XcbDisplayServer::open(display.c_str(), why);
        ASSERT_TRUE(sender) << why;
        EXPECT_TRUE(sender->post(target, 0x0111, 3000 + i, 0));
    } // each closes right after posting

    std::set<uint32_t> arrived;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10);
         arrived.size() < kSenders && Clock::now() < deadline;) {
        while (std::optional<DisplayEvent> e = owner->nextEvent())
            if (e->kind == EventKind::Posted && e->window == target) arrived.insert(e->wParam);
        owner->wait(20, {});
    }
    stop.store(true);
    busy.join();
    EXPECT_EQ(arrived.size(), kSenders);
}

} // namespace
} // namespace orv::win::detail
