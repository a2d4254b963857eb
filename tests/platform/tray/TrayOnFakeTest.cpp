// The tray icon's rules on the in-memory display: docking only when a tray runs, docking again
// when a tray announces itself (and not for other selections' announcements), a window that
// cannot be made, and switching the icon off.

#include "platform/window/FakeDisplayServer.h"
#include "platform/tray/TrayIcon.h"
#include "platform/window/Win32Window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orv::win {
namespace {

using detail::DisplayEvent;
using detail::EventKind;
using detail::FakeDisplayServer;

// The display is shared between the test and the window, so a test can plant owners, properties
// and errors on it and read back what the window sent. The reason for a failed creation is dropped
// here. Each test therefore asserts that the window exists before it uses it.
struct Rig {
    std::shared_ptr<FakeDisplayServer> display = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> window;
    Rig() {
        std::string why;
        WindowOptions options;
        options.trayTip = "Mollo is your desktop's background.";
        window = Win32Window::create(display, options, why);
    }
    // The dock requests sent so far.
    std::vector<std::array<uint32_t, 5>> docks() const {
        // Rebuilt from the display's whole record at each call and never cleared, so the counts
        // add up over a test: a size that stays at 1 means that no further request went out.
        std::vector<std::array<uint32_t, 5>> out;
        for (const auto& m : display->sentMessages)
            if (m.type == "_NET_SYSTEM_TRAY_OPCODE") out.push_back(m.data);
        return out;
    }
    // A new owner of `selection` tells the root.
    void announce(const std::string& selection, detail::WindowId owner) {
        // The owner is recorded before the event is queued, so a window that looks up the
        // selection while handling the announcement finds the new owner.
        display->selectionOwners[selection] = owner;
        DisplayEvent e;
        e.kind = EventKind::ClientMessage;
        e.window = display->root();
        e.name = "MANAGER";
        // Only the third value is filled, with the owner's id. The message does not say which
        // selection it is about, so a tray and a settings manager differ here only by what
        // selectionOwners holds.
        e.data = {0, 0, owner, 0, 0};
        display->queue(e);
    }
};

TEST(TrayOnFakeDisplay, DocksWhenATrayRunsAndAgainWhenATrayAnnouncesItself) {
    Rig rig;
    ASSERT_TRUE(rig.window);
    rig.window->showTrayIcon(true);
    // Kept in a local because trayWindow goes back to 0 when the icon is switched off, and the
    // destroyed window is still looked up by its id after that.
    const detail::WindowId icon = rig.window->trayWindow;
    ASSERT_NE(icon, 0u);
    const auto* made = rig.display->find(icon);
    EXPECT_EQ(made->className, "OrvaneTray");
    EXPECT_EQ(made->title, "Orvane") << "named after the application, here the engine's name";
    EXPECT_FALSE(made->mapped) << "the tray maps it";
    ASSERT_TRUE(rig.display->property(icon, "_XEMBED_INFO"));
    EXPECT_TRUE(rig.docks().empty()) << "no tray runs";

    const detail::WindowId settings = rig.display->makeForeign("xsettingsd", {0, 0, 1, 1}, 0, 50);
    rig.announce("_XSETTINGS_S0", settings);
    EXPECT_EQ(rig.window->collectEvents().taskbarCreated, 0) << "another selection's owner";
    EXPECT_TRUE(rig.docks().empty());

    const detail::WindowId tray = rig.display->makeForeign("SimTray", {0, 0, 200, 32}, 0, 60);
    rig.announce("_NET_SYSTEM_TRAY_S0", tray);
    EXPECT_EQ(rig.window->collectEvents().taskbarCreated, 1);
    ASSERT_EQ(rig.docks().size(), 1u);
    // The third value names the window to dock. The request goes to the tray's own window, not to
    // the root.
    EXPECT_EQ(rig.docks()[0], (std::array<uint32_t, 5>{0, 0, icon, 0, 0}));
    EXPECT_EQ(rig.display->sentMessages.back().target, tray);

    // The tray hands the icon back to the root as it ends: it stays out of sight.
    rig.display->reparent(icon, 0, 0, 0);
    // The icon is mapped by hand, as a tray that ends would leave it. collectEvents then gives the
    // window its turn to hide it again.
    rig.display->mapWindow(icon);
    rig.window->collectEvents();
    EXPECT_FALSE(rig.display->find(icon)->mapped);

    rig.window->showTrayIcon(false);
    EXPECT_EQ(rig.window->trayWindow, 0u);
    EXPECT_FALSE(rig.display->exists(icon));
    rig.announce("_NET_SYSTEM_TRAY_S0", tray);
    EXPECT_EQ(rig.window->collectEvents().taskbarCreated, 1) << "the main window hears it too";
    EXPECT_EQ(rig.docks().size(), 1u) << "but there is no icon to dock";
}

TEST(TrayOnFakeDisplay, AnIconWindowThatCannotBeMadeLeavesNoIcon) {
    Rig rig;
    ASSERT_TRUE(rig.window);
    // Set only after Rig has made the main window, so that the failure strikes the icon's window
    // alone.
    rig.display->windowError = 11;
    rig.window->showTrayIcon(true);
    EXPECT_EQ(rig.window->trayWindow, 0u);
    EXPECT_FALSE(rig.window->trayIcon);
    rig.display->windowError = 0;
    rig.window->showTrayIcon(true);
    EXPECT_NE(rig.window->trayWindow, 0u) << "the next time tries again";
}

TEST(TrayOnFakeDisplay, TheIconAsksForTheSizeTheTrayHasForIcons) {
    // A size the tray asks for wins over the bar's height but is held between 16 and 128: 8
    // becomes 16 and 4096 becomes 128. With none asked, a bar 30 high gives 30, while a bar 1 high
    // gives 22, the same as no tray.
    const struct {
        const char* why;
        bool tray;
        int32_t barHeight;
        int64_t asked; // _NET_SYSTEM_TRAY_ICON_SIZE, or -1 for none
        uint32_t side;
    } cases[] = {
        {"no tray", false, 0, -1, 22},
        {"the tray's own size", true, 32, 24, 24},
        {"a tray asking for large icons", true, 32, 48, 48},
        {"too small to make out", true, 32, 8, 16},
        {"too large", true, 32, 4096, 128},
        {"the bar's height", true, 30, -1, 30},
        {"a hidden window owns the tray", true, 1, -1, 22},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.window);
        if (c.tray) {
            const detail::WindowId tray = rig.display->makeForeign("panel", {0, 0, 200, c.barHeight}, 0, 60);
            rig.display->selectionOwners["_NET_SYSTEM_TRAY_S0"] = tray;
            if (c.asked >= 0) {
                const uint32_t value = uint32_t(c.asked);
                detail::Property size{"CARDINAL", 32, std::vector<uint8_t>(4)};
                std::memcpy(size.bytes.data(), &value, 4);
                rig.display->setProperty(tray, "_NET_SYSTEM_TRAY_ICON_SIZE", size);
            }
        }
        EXPECT_EQ(detail::trayIconSide(*rig.display), c.side) << c.why;
        // The owner and its size property are in place before this call, because the icon must
        // have its final size as soon as it is made: no events are collected before the checks.
        rig.window->showTrayIcon(true);
        const auto* made = rig.display->find(rig.window->trayWindow);
        ASSERT_TRUE(made) << c.why;
        EXPECT_EQ(made->rect.width(), int32_t(c.side)) << c.why << ": made square at that size";
        EXPECT_EQ(made->rect.height(), int32_t(c.side)) << c.why;
        if (c.tray) {
            EXPECT_EQ(made->minWidth, c.side) << c.why << ": the hints a tray reads";
            EXPECT_EQ(made->minHeight, c.side) << c.why;
        }
    }
}

} // namespace
} // namespace orv::win
