// The controls panel on the in-memory display: where its window opens, when it rebuilds its
// model, what its clicks and keys send, its theme and the desktop's theme setting.

#include "platform/panel/BackdropController.h"
#include "platform/window/FakeDisplayServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace orv::win {
namespace {

using detail::DisplayEvent;
using detail::EventKind;
using detail::FakeDisplayServer;
using Kind = MenuEntry::Kind;

// X keysyms, as the display delivers them. The panel hands keys on as Windows virtual-key codes,
// so Left goes in as 0xFF51 and comes out as 0x25.
constexpr uint32_t kLeft = 0xFF51, kUp = 0xFF52, kRight = 0xFF53, kDown = 0xFF54, kEscape = 0xFF1B, kEnd = 0xFF57;

// The menu list is flat: a submenu entry opens a group and the next end entry closes it, so each
// sub() needs its end().
MenuEntry sub(std::string label) { return {Kind::submenu, std::move(label), 0, 0, 1}; }
MenuEntry end() { return {Kind::end, {}, 0, 0, 1}; }
MenuEntry item(std::string text, uint32_t id, bool checked = false, bool enabled = true) {
    return {Kind::item, std::move(text), id, uint8_t(checked), uint8_t(enabled)};
}

// A panel over this program's kind of menu list, with everything it sends recorded.
struct Rig {
    // Declared before the panel, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the display outlives the panel.
    FakeDisplayServer display;
    int scenes = 3;
    int current = 0;
    bool nextEnabled = true;
    int builds = 0;
    // The panel's clock. It moves only when a test changes it, so whether a refresh is due never
    // depends on how fast the test runs.
    double seconds = 100;
    std::vector<uint32_t> commands;
    std::vector<std::array<uint32_t, 3>> keys;
    // The callbacks capture this Rig's address, so a Rig must stay where it was built and not be
    // copied or moved. The builder reads scenes, current and nextEnabled anew on each call; a
    // change to them reaches the panel only at its next build, and builds counts those.
    BackdropController panel{display,
                             [this] {
                                 ++builds;
                                 std::vector<MenuEntry> e = {sub("File"), item("Exit\tAlt+F4", 2400), end(),
                                                             sub("Scenes"), item("Next Scene", 1300, false, nextEnabled),
                                                             item("Previous Scene", 1301)};
                                 for (int i = 0; i < scenes; ++i)
                                     e.push_back(item("Scene " + std::to_string(i), 3000 + uint32_t(i), i == current));
                                 e.push_back(end());
                                 return e;
                             },
                             [this](uint32_t id) { commands.push_back(id); },
                             [this](uint32_t vk, bool system, bool control) {
                                 keys.push_back({vk, uint32_t(system), uint32_t(control)});
                             },
                             "Mollo Live Wallpaper", "Mollo"};

    // Set before any show(), so that neither the real time nor the theme of the desktop running
    // the tests can change a result.
    Rig() {
        panel.clock = [this] { return seconds; };
        panel.themeSource = [] { return PanelTheme::light; };
    }
    // Handles events until the queue is empty, including any that the handling itself adds.
    // Changes made straight on the fake need a pump() before the panel's answer is checked.
    void pump() {
        while (std::optional<DisplayEvent> e = display.nextEvent()) panel.handleEvent(*e);
    }
    // x and y count from the client area's corner, not the screen's. The window id is read at each
    // call because close() and a later show() give the panel a new window.
    void mouse(EventKind kind, int32_t x, int32_t y, uint32_t button = 1) {
        DisplayEvent e;
        e.kind = kind;
        e.window = panel.window();
        e.button = button;
        e.x = x;
        e.y = y;
        display.queue(e);
        pump();
    }
    // The press is handled completely before the release is queued, so the panel has noted its
    // pressed target by then.
    void click(int32_t x, int32_t y) {
        mouse(EventKind::ButtonPress, x, y);
        mouse(EventKind::ButtonRelease, x, y);
    }
    void key(uint32_t keysym, uint32_t modifiers = 0, bool repeat = false) {
        display.pressKey(panel.window(), keysym, modifiers, repeat);
        pump();
    }
    // Counts over the whole request log, so a window made again after close() brings the count to
    // 2.
    size_t made() const {
        return size_t(std::count(display.requests.begin(), display.requests.end(), "create OrvaneControls"));
    }
};

// The client is 340 x 444 where it fits, 12 plus the 8 of frame away from the right and bottom
// edges. A work area 400 high leaves 400 - 2 * 12 - 51 - 8 = 317. One 300 high would leave 217, so
// the least height of 316 holds; the frame then starts at the top edge, the client at 51, and the
// bottom runs out of the work area.
TEST(PanelOnFakeDisplay, OpensBottomRightInTheWorkAreaAndIsMadeOnce) {
    struct Case {
        const char* what;
        ScreenRect work;
        ScreenRect client;
    };
    // The fake's frame: 8 left, right and bottom, 51 on top.
    const Case cases[] = {
        {"room for 340 x 444", {0, 0, 1920, 1040}, {1560, 1040 - 12 - 8 - 444, 1900, 1040 - 12 - 8}},
        {"a short work area", {0, 0, 1920, 400}, {1560, 400 - 12 - 8 - 317, 1900, 400 - 12 - 8}},
        {"never below the least height", {0, 0, 1920, 300}, {1560, 51, 1900, 51 + 316}},
        {"a work area off the origin", {100, 50, 700, 650}, {700 - 12 - 8 - 340, 650 - 20 - 444, 700 - 20, 650 - 20}},
        {"a narrow work area keeps the left edge in", {100, 0, 300, 1040}, {100 + 8, 1040 - 20 - 444, 100 + 8 + 340, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.display.monitorList[0].workRect = c.work;
        rig.panel.show();
        ASSERT_NE(rig.panel.window(), 0u);
        // This points at the fake's live window record, so the checks after pump() see the new
        // size limits through the same pointer.
        const auto* w = rig.display.find(rig.panel.window());
        EXPECT_EQ(w->rect, c.client);
        EXPECT_EQ(w->className, "OrvaneControls");
        EXPECT_EQ(w->title, "Mollo Live Wallpaper");
        EXPECT_TRUE(w->mapped);
        // A tool window that tiling managers float: of that type, and shown with one size.
        EXPECT_EQ(rig.display.atomNames(rig.panel.window(), "_NET_WM_WINDOW_TYPE"),
                  std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
        // Least and greatest size are equal until the first events are handled; pump() then frees
        // the height. For the 1040 work area the greatest becomes 1040 - 51 - 8 = 981, without the
        // 12 margins that the opening height keeps.
        EXPECT_EQ(w->minWidth, 340u);
        EXPECT_EQ(w->maxWidth, 340u);
        EXPECT_EQ(w->minHeight, uint32_t(c.client.height()));
        EXPECT_EQ(w->maxHeight, uint32_t(c.client.height()));
        // Once shown, the height is the user's between the least and the work area's.
        rig.pump();
        EXPECT_EQ(w->minWidth, 340u);
        EXPECT_EQ(w->minHeight, 316u);
        EXPECT_EQ(w->maxWidth, 340u) << "the width is fixed";
        EXPECT_EQ(w->maxHeight, uint32_t(std::max<int64_t>(316, c.work.height() - 59))) << "no taller than the work area";
        rig.panel.show();
        EXPECT_EQ(rig.made(), 1u) << "the panel is made once and brought to the front again";
        EXPECT_EQ(rig.display.sentMessages.back().type, "_NET_ACTIVE_WINDOW");
        EXPECT_EQ(rig.display.sentMessages.back().about, rig.panel.window());
    }
}

// Two different steps fail in turn, first registering the window class and then making the window.
// After each the panel must be left with window 0 and no half-made state, since the next show()
// starts over from there.
TEST(PanelOnFakeDisplay, AWindowThatCannotBeMadeIsTriedAgainAtTheNextShow) {
    Rig rig;
    rig.display.failRegistration("OrvaneControls", 5);
    rig.panel.show();
    EXPECT_EQ(rig.panel.window(), 0u);
    rig.panel.refresh(); // nothing to refresh
    rig.display.windowError = 8;
    rig.panel.show();
    EXPECT_EQ(rig.panel.window(), 0u);
    rig.display.windowError = 0;
    rig.panel.show();
    EXPECT_NE(rig.panel.window(), 0u);
    EXPECT_TRUE(rig.panel.visible());
}

TEST(PanelOnFakeDisplay, ARememberedRectangleIsReusedWhileItLiesOnAMonitor) {
    Rig rig;
    rig.panel.show();
    // The user's rectangle is the client area, while the panel remembers it with the frame: 300 -
    // 8, 200 - 51, 640 + 8 and 700 + 8. Reopening has to take the frame off again, or the panel
    // would grow with every close and show.
    rig.display.resizeByUser(rig.panel.window(), {300, 200, 640, 700});
    rig.pump();
    rig.panel.close();
    EXPECT_EQ(rig.panel.window(), 0u);
    ASSERT_TRUE(rig.panel.rememberedRect());
    EXPECT_EQ(*rig.panel.rememberedRect(), (ScreenRect{292, 149, 648, 708})) << "the frame included";
    rig.panel.show();
    EXPECT_EQ(rig.display.find(rig.panel.window())->rect, (ScreenRect{300, 200, 640, 700}));
    // Unlike Esc, which only hides the window, close() destroys it, so the next show() makes a
    // second one.
    EXPECT_EQ(rig.made(), 2u);

    // The monitor moves away: the default corner of the new primary monitor.
    rig.panel.close();
    // The only monitor now starts at x = 3000, so the remembered 292 to 648 touches none. show()
    // then falls back to the default corner and also drops the remembered rectangle, as the last
    // check asserts.
    Monitor moved = rig.display.monitorList[0];
    moved.monitorRect = moved.workRect = {3000, 0, 4000, 800};
    rig.display.changeMonitors({moved});
    rig.pump();
    rig.panel.show();
    EXPECT_EQ(rig.display.find(rig.panel.window())->rect, (ScreenRect{4000 - 20 - 340, 800 - 20 - 444, 3980, 780}));
    EXPECT_FALSE(rig.panel.rememberedRect());
}

TEST(PanelOnFakeDisplay, RefreshesEveryHalfSecondAndAtOnceAfterTheUsersOwnInput) {
    Rig rig;
    rig.panel.show();
    const int afterShow = rig.builds;
    // Copies of the counts, taken after show() has built and painted, so that the checks below
    // measure only what refresh() adds.
    const uint32_t paints = rig.display.find(rig.panel.window())->paints;
    rig.seconds += 0.4;
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow) << "not yet due";
    rig.seconds += 0.1;
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow + 1) << "due after 0.5 s";
    EXPECT_EQ(rig.display.find(rig.panel.window())->paints, paints) << "an unchanged model paints nothing";

    rig.current = 2;
    // The clock now stands before the last build. A plain test for half a second gone by would
    // stay false until the clock caught up, so a backward step must count as due.
    rig.seconds -= 10; // the clock goes back
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow + 2);
    EXPECT_EQ(rig.panel.model().currentScene, "Scene 2");
    EXPECT_GT(rig.display.find(rig.panel.window())->paints, paints);

    // The clock stands still from here to the Esc, so the two further builds come from the input
    // alone. The input only marks the model as stale; the build waits for refresh().
    rig.click(30, 128 + 10); // Scene 0
    EXPECT_EQ(rig.commands, (std::vector<uint32_t>{3000}));
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow + 3) << "a click rebuilds at the next refresh";
    rig.key(kRight);
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow + 4) << "so does a key handed on";

    rig.key(kEscape);
    EXPECT_FALSE(rig.display.find(rig.panel.window())->mapped) << "Esc hides the panel";
    EXPECT_EQ(rig.keys.size(), 1u) << "and is not handed on";
    // Far more than half a second, so it is the hidden state and not the interval that stops the
    // build.
    rig.seconds += 5;
    rig.panel.refresh();
    EXPECT_EQ(rig.builds, afterShow + 4) << "a hidden panel costs nothing";
    rig.panel.show();
    EXPECT_TRUE(rig.display.find(rig.panel.window())->mapped);
    EXPECT_EQ(rig.made(), 1u);
}

TEST(PanelOnFakeDisplay, ClicksSendTheirIdOnlyWhenPressedAndReleasedOnTheSameEnabledTarget) {
    Rig rig;
    // Set before show(), which builds the model that the clicks are tested against.
    rig.nextEnabled = false;
    rig.panel.show();
    // Previous at {16, 56, 166, 88}, Next at {174, 56, 324, 88}, scene rows from y 128.
    rig.mouse(EventKind::ButtonPress, 50, 70);
    EXPECT_EQ(rig.panel.pressed(), (PanelHit{PanelTargetKind::previous, 0, 1301}));
    // Scene rows are 32 high from 128, so y = 170 lies in row 1, an enabled target of its own. The
    // release must send neither target's id, and must still clear the pressed one.
    rig.mouse(EventKind::ButtonRelease, 40, 170);
    EXPECT_TRUE(rig.commands.empty()) << "pressed here, released there";
    EXPECT_EQ(rig.panel.pressed(), PanelHit{});
    rig.click(200, 70);
    EXPECT_TRUE(rig.commands.empty()) << "a disabled button sends nothing";
    // y = 165 is in the second row, 160 to 192, hence id 3001. The list has not scrolled, so
    // content and window rows agree.
    rig.click(40, 128 + 32 + 5);
    EXPECT_EQ(rig.commands, (std::vector<uint32_t>{3001})) << "the same scene row sends its id once";
    rig.click(50, 70);
    EXPECT_EQ(rig.commands, (std::vector<uint32_t>{3001, 1301}));
    rig.mouse(EventKind::PointerMotion, 40, 128 + 5);
    EXPECT_EQ(rig.panel.hover(), (PanelHit{PanelTargetKind::sceneRow, 0, 3000}));
}

TEST(PanelOnFakeDisplay, WheelKeysAndThumbScrollALongListAndHandTheRestOn) {
    Rig rig;
    // 20 rows of 32 make 640, so the offset runs from 0 to 640 - 252 = 388. That is the value End
    // reaches, and one row up from it gives 356.
    rig.scenes = 20; // 640 of content in a list 252 high
    rig.panel.show();
    ASSERT_EQ(rig.panel.layout().list.height(), 252);
    // X reports the wheel as button presses, 4 for up and 5 for down. They must scroll and not
    // count as a press on the row under the pointer.
    rig.mouse(EventKind::ButtonPress, 100, 200, 5); // the wheel down one notch: 3 lines of 16
    EXPECT_EQ(rig.panel.scroll(), 48);
    rig.mouse(EventKind::ButtonPress, 100, 200, 4);
    EXPECT_EQ(rig.panel.scroll(), 0);
    rig.key(kDown);
    EXPECT_EQ(rig.panel.scroll(), 32);
    rig.key(kEnd);
    EXPECT_EQ(rig.panel.scroll(), 388);
    rig.key(kUp);
    EXPECT_EQ(rig.panel.scroll(), 356);
    EXPECT_TRUE(rig.keys.empty()) << "scrolling keys stay in the panel";
    rig.key(kLeft);
    // The repeat is dropped: no 0x27 appears in wantKeys. Up and Down are handed on here only with
    // Ctrl, since without it they scroll; Alt sets the second number of an entry and Ctrl the
    // third.
    rig.key(kRight, 0, true); // a repeat
    rig.key(kUp, detail::kModControl);
    rig.key(kDown, detail::kModControl);
    rig.key(0xFF0D, detail::kModAlt); // Alt+Enter
    EXPECT_EQ(rig.panel.scroll(), 356) << "keys handed on do not scroll";
    const std::vector<std::array<uint32_t, 3>> wantKeys = {{0x25, 0, 0}, {0x26, 0, 1}, {0x28, 0, 1}, {0x0D, 1, 0}};
    EXPECT_EQ(rig.keys, wantKeys);

    // The thumb: pressed in the strip, dragged 10 pixels down from the top.
    rig.key(0xFF50); // Home
    // Home comes first because the press has to land on the thumb. At offset 0 the thumb covers y
    // 128 to 227, its height being 252 * 252 / 640 = 99; at the earlier offset of 356 it would lie
    // well below 140.
    rig.mouse(EventKind::ButtonPress, 320, 140);
    rig.mouse(EventKind::PointerMotion, 320, 150);
    // The thumb can travel 252 - 99 = 153 pixels for 388 of content, so 10 pixels give 25.35, cut
    // to 25.
    EXPECT_EQ(rig.panel.scroll(), 25) << "10 * 388 / (252 - 99)";
    rig.mouse(EventKind::ButtonRelease, 320, 150);
    EXPECT_TRUE(rig.commands.empty());

    // Three scenes take 96 of the 252, so the greatest offset is 0 and must not come out negative.
    Rig fits;
    fits.panel.show();
    fits.mouse(EventKind::ButtonPress, 100, 200, 5);
    fits.key(kDown);
    fits.key(kEnd);
    EXPECT_EQ(fits.panel.scroll(), 0) << "a list that fits does not scroll";
}

TEST(PanelOnFakeDisplay, ANewCurrentSceneScrollsIntoViewOtherChangesKeepTheOffset) {
    Rig rig;
    rig.scenes = 20;
    rig.current = 15;
    rig.panel.show();
    // Scene 15's row: 15 * 32 to + 32, shown at the list's bottom (252 high).
    EXPECT_EQ(rig.panel.scroll(), 16 * 32 - 252) << "the window opens on the current scene";
    // Moves away from the current scene by hand, so the next refresh shows whether the panel
    // respects that. Row 15 starts at 480 and is out of sight at offset 0.
    rig.key(0xFF50); // Home
    ASSERT_EQ(rig.panel.scroll(), 0);
    rig.nextEnabled = false;
    // One second is past the half-second interval, so the refresh that follows does rebuild; the
    // key alone would also have made it due.
    rig.seconds += 1;
    rig.panel.refresh();
    EXPECT_FALSE(rig.panel.model().next.enabled);
    EXPECT_EQ(rig.panel.scroll(), 0) << "another change keeps the offset";
    // Row 19 ends at 640, and 640 - 252 = 388 brings it just into view at the bottom.
    rig.current = 19;
    rig.seconds += 1;
    rig.panel.refresh();
    EXPECT_EQ(rig.panel.scroll(), 388) << "a new current scene scrolls into view";
    // The list shrinks and the current scene changes in the same build. Ten rows make 320 and
    // allow at most 68, so the old offset of 388 could not stand either.
    rig.scenes = 10;
    rig.current = 0;
    rig.seconds += 1;
    rig.panel.refresh();
    EXPECT_EQ(rig.panel.scroll(), 0) << "a current scene above the view comes to its top";
}

TEST(PanelOnFakeDisplay, TheHoverGoesWhenThePointerLeavesAndMeasuresFollowTheMonitorsDpi) {
    Rig rig;
    Monitor second = rig.display.monitorList[0];
    second.deviceName = "right";
    second.primary = false;
    second.monitorRect = second.workRect = {1920, 0, 3840, 1080};
    second.dpi = 144;
    rig.display.monitorList.push_back(second);
    rig.panel.show();
    EXPECT_EQ(rig.panel.dpi(), 96u) << "opened on the primary monitor";
    const ScreenRect client = rig.display.find(rig.panel.window())->rect;
    // pointerAt is in screen coordinates and the motion event in client ones, so the client's
    // corner is added here to make both name the same point.
    rig.display.pointerAt = std::array<int32_t, 2>{client.left + 40, client.top + 170};
    rig.mouse(EventKind::PointerMotion, 40, 170);
    EXPECT_EQ(rig.panel.hover().kind, PanelTargetKind::sceneRow);
    rig.panel.refresh();
    EXPECT_EQ(rig.panel.hover().kind, PanelTargetKind::sceneRow) << "still inside";
    rig.display.pointerAt = std::array<int32_t, 2>{client.left - 5, client.top + 170};
    // No leave event is sent: refresh() itself asks where the pointer is. The clock has not moved
    // since show(), so this check does not wait for the half-second rebuild.
    rig.panel.refresh();
    EXPECT_EQ(rig.panel.hover(), PanelHit{}) << "the pointer left";

    // The panel moves to the 144 dpi monitor at one and a half times its size: 510 is 340 * 1.5
    // and 666 is 444 * 1.5. Fonts and layout must be made anew for the new scale.
    rig.display.resizeByUser(rig.panel.window(), {2000, 100, 2510, 766});
    rig.pump();
    EXPECT_EQ(rig.panel.dpi(), 144u);
    EXPECT_EQ(rig.panel.fonts().body.pixelHeight, 21);
    EXPECT_EQ(rig.panel.layout().scale, 1.5);
    EXPECT_EQ(rig.panel.layout().list.top, 192) << "128 at 1.5";
}

TEST(PanelOnFakeDisplay, TheThemeChoosesThePaletteAndTheTitleBarVariant) {
    for (PanelTheme theme : {PanelTheme::light, PanelTheme::dark, PanelTheme::highContrast}) {
        Rig rig;
        // Replaces the Rig's fixed light theme before show(), so the very first paint uses the
        // theme under test.
        rig.panel.themeSource = [theme] { return theme; };
        rig.panel.show();
        EXPECT_EQ(rig.panel.palette(), panelPalette(theme));
        const auto variant = rig.display.property(rig.panel.window(), "_GTK_THEME_VARIANT");
        // Only dark asks for a title bar variant; light and high contrast leave the property
        // unset.
        EXPECT_EQ(variant.has_value(), theme == PanelTheme::dark);
        const auto* w = rig.display.find(rig.panel.window());
        ASSERT_EQ(w->imageWidth, 340u);
        // The image is stored row by row, 340 pixels each, so this is the pixel at 5, 5. It lies
        // in the margin outside the buttons and the list, where only the background shows.
        EXPECT_EQ(w->image[size_t(5) * 340 + 5], panelPalette(theme).background);
    }
}

TEST(PanelTheme, TheDesktopsThemeNameDecides) {
    // Built by hand: one integer setting, then the theme's name.
    auto build = [](const std::string& theme) {
        std::vector<uint8_t> b = {0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0};
        // Writes the low byte first whatever the machine's own byte order, so the block reads the
        // same everywhere.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        };
        // Fills up to the next multiple of 4 counted from the start of the block. That equals
        // padding the string itself only because everything before it is already a multiple of 4
        // long.
        auto padded = [&](const std::string& s) {
            b.insert(b.end(), s.begin(), s.end());
            while (b.size() % 4) b.push_back(0);
        };
        // The 15 here and the 13 below are the lengths of the names that follow, without padding;
        // renaming a setting means changing its number too. This setting comes first so that the
        // reader has to step over one of another type to reach the theme.
        b.insert(b.end(), {0, 0, 15, 0});
        padded("Gtk/CursorBlink");
        u32(0); // serial
        u32(1); // value
        b.insert(b.end(), {1, 0, 13, 0});
        padded("Net/ThemeName");
        u32(0);
        u32(uint32_t(theme.size()));
        padded(theme);
        return b;
    };
    EXPECT_EQ(xsettingsString(build("Adwaita-dark"), "Net/ThemeName"), "Adwaita-dark");
    EXPECT_FALSE(xsettingsString(build("Adwaita-dark"), "Net/IconThemeName"));
    std::vector<uint8_t> cut = build("Adwaita-dark");
    // The theme's name is 12 bytes and needs no padding, so this leaves 4 of them while the stored
    // length still says 12. The reader must refuse the value and not return a shortened name or
    // read past the end.
    cut.resize(cut.size() - 8);
    EXPECT_FALSE(xsettingsString(cut, "Net/ThemeName")) << "cut short";

    struct Case {
        const char* name;
        PanelTheme want;
    };
    // The capital in Breeze-Dark checks that case does not matter for dark, and
    // HighContrastInverse that a name need only begin with the high contrast one to count.
    for (const Case& c : {Case{"Adwaita", PanelTheme::light}, Case{"Adwaita-dark", PanelTheme::dark},
                          Case{"Breeze-Dark", PanelTheme::dark}, Case{"HighContrast", PanelTheme::highContrast},
                          Case{"HighContrastInverse", PanelTheme::highContrast}})
        EXPECT_EQ(themeOfName(c.name), c.want) << c.name;

    // No portal to ask: the settings manager decides.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    FakeDisplayServer display;
    // With neither a portal nor an owner of the settings selection there is no theme name to read,
    // and light is the fallback.
    EXPECT_EQ(desktopTheme(display), PanelTheme::light) << "no settings manager";
    const detail::WindowId manager = display.makeForeign("xsettingsd", {0, 0, 1, 1}, 0, 77);
    // The settings are found in two steps: the selection's owner gives the window, and the
    // property on that window gives the block. Both must be in place before desktopTheme() can
    // answer dark.
    display.selectionOwners["_XSETTINGS_S0"] = manager;
    const std::vector<uint8_t> bytes = build("Adwaita-dark");
    display.setProperty(manager, "_XSETTINGS_SETTINGS", {"_XSETTINGS_SETTINGS", 8, bytes});
    EXPECT_EQ(desktopTheme(display), PanelTheme::dark);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace orv::win
