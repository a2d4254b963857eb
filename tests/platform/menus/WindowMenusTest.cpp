// The window's menus on the in-memory display: the context menu, a top-level menu at the client
// area's corner, full-screen access keys and the bar's menus, through a tracker that records what
// it was shown and answers as scripted; then the popup tracker itself, driven by keys and clicks.

#include "platform/menus/MenuTracker.h"
#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace orv::win {
namespace {

using detail::DisplayEvent;
using detail::EventKind;
using detail::FakeDisplayServer;
using Kind = MenuEntry::Kind;

struct Shown {
    std::vector<std::u16string> labels; // the top level's labels
    int32_t x = 0, y = 0;
};

class ScriptedTracker final : public MenuTracker {
public:
    std::vector<uint32_t> answers; // taken in order; 0 when none are left
    std::vector<size_t> barMoves;  // after each menu from the bar, the name it gave way to; none left: closed
    std::vector<Shown> shown;
    std::function<void()> whileShown; // called with each menu open
    uint32_t track(const Menu& menu, int32_t x, int32_t y, detail::WindowId) override {
        if (whileShown) whileShown();
        Shown s{{}, x, y};
        for (const Menu::Item& item : menu.items) s.labels.push_back(item.label);
        shown.push_back(s);
        if (answers.empty()) return 0;
        const uint32_t id = answers.front();
        answers.erase(answers.begin());
        return id;
    }
    std::optional<size_t> takeBarMove() override {
        if (barMoves.empty()) return std::nullopt;
        const size_t next = barMoves.front();
        barMoves.erase(barMoves.begin());
        return next;
    }
};

struct MenuWindow {
    std::shared_ptr<FakeDisplayServer> display = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> window;
    ScriptedTracker* tracker = nullptr;
    int asked = 0;
    bool paused = false;

    MenuWindow() {
        display->monitorList = {{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}};
        std::string why;
        WindowOptions options;
        options.menuNames = {"File", "Scenes", "View", "Help"};
        window = Win32Window::create(display, options, why);
        auto scripted = std::make_unique<ScriptedTracker>();
        tracker = scripted.get();
        window->menuTracker = std::move(scripted);
    }
    void provide() {
        window->setMenus([this] {
            ++asked;
            return std::vector<MenuEntry>{
                {Kind::submenu, "File"},  {Kind::item, "Open", 10}, {Kind::end},
                {Kind::submenu, "Scenes"}, {Kind::item, "Seabed", 20, 1}, {Kind::end},
                {Kind::submenu, "View"},  {Kind::item, "Pause\tSpace", 30, uint8_t(paused), uint8_t(!paused)},
                {Kind::item, "Full screen", 31}, {Kind::end},
            };
        });
    }
    ScreenRect client() { return *display->geometry(window->window); }
};

TEST(WindowMenus, ContextMenuSendsTheChosenIdAndACancelSendsNothing) {
    MenuWindow w;
    ASSERT_TRUE(w.window);
    w.window->showContextMenu(50, 60);
    EXPECT_TRUE(w.tracker->shown.empty()) << "no provider, no menu";
    w.provide();
    w.tracker->answers = {31, 0};
    w.window->showContextMenu(50, 60);
    w.window->showContextMenu(70, 80);
    ASSERT_EQ(w.tracker->shown.size(), 2u);
    EXPECT_EQ(w.tracker->shown[0].labels, (std::vector<std::u16string>{u"&File", u"&Scenes", u"&View"}));
    EXPECT_EQ(w.tracker->shown[0].x, 50);
    EXPECT_EQ(w.tracker->shown[0].y, 60);
    EXPECT_EQ(w.window->collectEvents().commands, (std::vector<uint32_t>{31}));
}

TEST(WindowMenus, RightClickAndTheMenuKeyOpenTheContextMenu) {
    MenuWindow w;
    w.provide();
    const ScreenRect c = w.client();
    w.display->click(w.window->window, 15, 25, 3);
    w.display->pressKey(w.window->window, 0xFF67); // the menu key
    w.display->pressKey(w.window->window, 0xFFC7, detail::kModShift); // Shift+F10
    w.window->collectEvents();
    ASSERT_EQ(w.tracker->shown.size(), 3u);
    EXPECT_EQ(w.tracker->shown[0].x, c.left + 15);
    EXPECT_EQ(w.tracker->shown[0].y, c.top + 25);
    for (int k : {1, 2}) {
        EXPECT_EQ(w.tracker->shown[k].x, c.left + c.width() / 2) << "from the keyboard: the client area's centre";
        EXPECT_EQ(w.tracker->shown[k].y, c.top + c.height() / 2);
    }
}

TEST(WindowMenus, FullScreenAltLetterOpensItsTopMenuAtTheTopLeft) {
    MenuWindow w;
    w.provide();
    const ScreenRect c = w.client();
    w.window->fullScreen = true;
    w.tracker->answers = {30};
    w.display->pressKey(w.window->window, 'v', detail::kModAlt);
    w.display->pressKey(w.window->window, 0xFF0D, detail::kModAlt); // Alt+Enter opens nothing
    w.display->pressKey(w.window->window, 'q', detail::kModAlt);    // no menu has Q
    const WindowEvents events = w.window->collectEvents();
    ASSERT_EQ(w.tracker->shown.size(), 1u);
    EXPECT_EQ(w.tracker->shown[0].labels, (std::vector<std::u16string>{u"Pause\tSpace", u"Full screen"}));
    EXPECT_EQ(w.tracker->shown[0].x, c.left);
    EXPECT_EQ(w.tracker->shown[0].y, c.top);
    EXPECT_EQ(events.commands, (std::vector<uint32_t>{30}));
    EXPECT_EQ(events.keys.size(), 3u) << "the keys still reach the key list";

    w.window->openTopMenu(7);
    EXPECT_EQ(w.tracker->shown.size(), 1u) << "a missing menu shows nothing";
}

// The bar lies along the top of the window, outside the picture: the picture is drawn below it,
// the size of what is left, and over the whole window once the bar is gone.
TEST(WindowMenus, TheBarShowsWindowedAndOpensItsMenusBelowTheirNames) {
    MenuWindow w;
    EXPECT_EQ(w.display->findByClass("OrvaneMenuBar"), 0u) << "no provider, no bar";
    EXPECT_TRUE(w.window->pictureAreas().empty()) << "no bar, the whole window";
    w.provide();
    const ScreenRect c = w.client();
    const auto* bar = w.display->find(w.window->menuStrip->window);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->mapped);
    EXPECT_EQ(bar->rect, (ScreenRect{c.left, c.top, c.right, c.top + 24}));
    EXPECT_EQ(w.window->pictureAreas(),
              (std::vector<ScreenRect>{{0, 24, int32_t(c.width()), int32_t(c.height())}}));
    EXPECT_FALSE(bar->clickThrough);
    EXPECT_EQ(bar->imageWidth, uint32_t(c.width()));
    // Inside the window, not a popup of its own over every other program's windows: it stacks,
    // moves and goes with the window.
    EXPECT_EQ(bar->parent, w.window->window);
    EXPECT_FALSE(bar->overrideRedirect);
    w.display->resizeByUser(w.window->window, {c.left + 30, c.top + 40, c.right + 30, c.bottom + 40});
    w.window->collectEvents();
    EXPECT_EQ(bar->rect, (ScreenRect{c.left + 30, c.top + 40, c.right + 30, c.top + 40 + 24}));
    w.display->resizeByUser(w.window->window, c);
    w.window->collectEvents();
    // The curtain covers the picture, below the bar.
    w.window->setCurtain(u"Seabed", u"");
    const auto* curtain = w.display->find(w.window->companions->curtainWindow);
    ASSERT_TRUE(curtain && curtain->mapped);
    EXPECT_EQ(curtain->rect, (ScreenRect{c.left, c.top + 24, c.right, c.bottom}));
    w.window->setCurtain(u"", u"");

    w.tracker->answers = {20};
    w.display->pressKey(w.window->window, 's', detail::kModAlt);
    w.window->collectEvents();
    ASSERT_EQ(w.tracker->shown.size(), 1u);
    EXPECT_EQ(w.tracker->shown[0].labels, (std::vector<std::u16string>{u"Seabed"}));
    EXPECT_GT(w.tracker->shown[0].x, c.left) << "below \"Scenes\", right of \"File\"";
    EXPECT_EQ(w.tracker->shown[0].y, c.top + 24);

    // A click on the first name opens File at the corner below it.
    w.display->click(w.window->menuStrip->window, 3, 10);
    const WindowEvents events = w.window->collectEvents();
    ASSERT_EQ(w.tracker->shown.size(), 2u);
    EXPECT_EQ(w.tracker->shown[1].labels, (std::vector<std::u16string>{u"Open"}));
    EXPECT_EQ(w.tracker->shown[1].x, c.left);
    EXPECT_TRUE(events.commands.empty()) << "cancelled";

    w.window->fullScreen = true;
    w.window->layoutCompanions();
    EXPECT_FALSE(w.display->find(w.window->menuStrip->window)->mapped) << "full screen has no bar";
    EXPECT_TRUE(w.window->pictureAreas().empty()) << "full screen draws on the whole window";

    // The window goes with the bar inside it.
    const detail::WindowId strip = w.window->menuStrip->window;
    w.window.reset();
    EXPECT_FALSE(w.display->exists(strip));
}

// From name to name along the bar: each menu the tracker gives way to opens below its own name,
// filled afresh; until one closes for good.
TEST(WindowMenus, ABarMenuGivesWayToTheNameTheTrackerMovedTo) {
    MenuWindow w;
    w.provide();
    const ScreenRect c = w.client();
    w.tracker->barMoves = {1, 0};
    w.display->click(w.window->menuStrip->window, 3, 10);
    w.window->collectEvents();
    ASSERT_EQ(w.tracker->shown.size(), 3u);
    EXPECT_EQ(w.tracker->shown[0].labels, (std::vector<std::u16string>{u"Open"}));
    EXPECT_EQ(w.tracker->shown[1].labels, (std::vector<std::u16string>{u"Seabed"}));
    EXPECT_GT(w.tracker->shown[1].x, c.left);
    EXPECT_EQ(w.tracker->shown[2].labels, (std::vector<std::u16string>{u"Open"}));
    EXPECT_EQ(w.tracker->shown[2].x, c.left);
}

// While a menu holds the loop nothing draws: the window and its bar keep their last picture for
// the server to show again wherever another window uncovers them, until the menu's windows are
// gone (their place, too, is painted from it).
TEST(WindowMenus, WhileAMenuIsOpenTheWindowAndItsBarHoldTheirLastPicture) {
    MenuWindow w;
    w.provide();
    w.window->menuTracker = makePopupTracker(*w.display);
    const detail::WindowId strip = w.window->menuStrip->window;
    w.display->click(strip, 3, 10);
    DisplayEvent escape;
    escape.kind = EventKind::KeyPress;
    escape.keysym = 0xFF1B;
    escape.window = w.window->window;
    w.display->queue(escape);
    w.display->requests.clear();
    w.window->collectEvents();
    const std::vector<std::string>& r = w.display->requests;
    const auto at = [&](const std::string& request) {
        return std::find(r.begin(), r.end(), request) - r.begin();
    };
    const std::string window = std::to_string(w.window->window), bar = std::to_string(strip);
    ASSERT_LT(at("create OrvaneMenu"), ptrdiff_t(r.size())) << "the menu opened";
    EXPECT_LT(at("hold " + window), at("create OrvaneMenu"));
    EXPECT_LT(at("hold " + bar), at("create OrvaneMenu"));
    EXPECT_GT(at("release " + window), at("destroy OrvaneMenu"));
    EXPECT_GT(at("release " + bar), at("destroy OrvaneMenu"));
    EXPECT_LT(at("release " + window), ptrdiff_t(r.size()));
    EXPECT_FALSE(w.display->find(w.window->window)->held);
    EXPECT_FALSE(w.display->find(strip)->held);
}

// The bar as last painted: the names shown in the menus' highlight, and whether every marked name
// is written in light ink on it.
struct BarMarks {
    std::set<int> names;
    bool lightInk = true;
};

BarMarks barMarks(const MenuWindow& w) {
    const auto* bar = w.display->find(w.window->menuStrip->window);
    BarMarks marks;
    if (bar == nullptr || bar->image.empty()) return marks;
    const auto channels = [](uint32_t p) { return std::array<int, 3>{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)}; };
    std::map<int, std::array<int, 2>> inkOnMark; // name: light and dark pixels in its cell
    for (uint32_t y = 0; y < bar->imageHeight; ++y)
        for (uint32_t x = 0; x < bar->imageWidth; ++x) {
            const auto [r, g, b] = channels(bar->image[size_t(y) * bar->imageWidth + x]);
            if (b - r > 100 && b > 150) marks.names.insert(w.window->menuStrip->menuAt(int(x)));
        }
    for (const int name : marks.names)
        for (uint32_t y = 0; y < bar->imageHeight; ++y)
            for (uint32_t x = 0; x < bar->imageWidth; ++x) {
                if (w.window->menuStrip->menuAt(int(x)) != name) continue;
                const auto [r, g, b] = channels(bar->image[size_t(y) * bar->imageWidth + x]);
                inkOnMark[name][0] += std::min({r, g, b}) > 230;
                inkOnMark[name][1] += std::max({r, g, b}) < 90;
            }
    for (const auto& [name, ink] : inkOnMark) marks.lightInk = marks.lightInk && ink[0] > 0 && ink[1] == 0;
    return marks;
}

// While a bar menu is open its name, and only its name, is marked on the bar; the mark goes along
// as the menu gives way to a neighbour's and leaves with the last menu, also when that last is a
// name with an empty menu (the list has nothing for Help).
TEST(WindowMenus, TheOpenMenusNameIsMarkedOnTheBar) {
    struct Case {
        const char* what;
        std::vector<size_t> barMoves;
        std::vector<std::set<int>> marked; // on the bar while each menu is open
    };
    const Case cases[] = {
        {"one menu", {}, {{0}}},
        {"along the bar and back", {1, 2, 0}, {{0}, {1}, {2}, {0}}},
        {"onto a name with nothing to show", {1, 3}, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuWindow w;
        w.provide();
        EXPECT_TRUE(barMarks(w).names.empty()) << "no menu open";
        std::vector<std::set<int>> marked;
        w.tracker->whileShown = [&] {
            const BarMarks marks = barMarks(w);
            marked.push_back(marks.names);
            EXPECT_TRUE(marks.lightInk) << "the name is written light on the highlight";
        };
        w.tracker->barMoves = c.barMoves;
        w.display->click(w.window->menuStrip->window, 3, 10);
        w.window->collectEvents();
        EXPECT_EQ(marked, c.marked);
        EXPECT_TRUE(barMarks(w).names.empty()) << "the menu closed";
    }

    // Opened by its access key, too.
    MenuWindow w;
    w.provide();
    std::vector<std::set<int>> marked;
    w.tracker->whileShown = [&] { marked.push_back(barMarks(w).names); };
    w.display->pressKey(w.window->window, 'v', detail::kModAlt);
    w.window->collectEvents();
    EXPECT_EQ(marked, (std::vector<std::set<int>>{{2}}));
    EXPECT_TRUE(barMarks(w).names.empty());
}

TEST(WindowMenus, BarMenusAreFilledFromTheProviderEachTimeTheyOpen) {
    MenuWindow w;
    w.provide();
    ASSERT_TRUE(w.window->menuBar);
    ASSERT_EQ(w.window->menuBarPopups.size(), 4u);
    EXPECT_EQ(w.window->menuBar->items[1].label, u"&Scenes");
    Menu& view = *w.window->menuBarPopups[2];
    w.window->fillBarMenu(view);
    ASSERT_EQ(view.items.size(), 2u);
    EXPECT_FALSE(view.items[0].grayed);
    w.paused = true;
    const int before = w.asked;
    w.window->fillBarMenu(view);
    EXPECT_EQ(w.asked, before + 1);
    ASSERT_EQ(view.items.size(), 2u) << "emptied before it is filled";
    EXPECT_TRUE(view.items[0].checked);
    EXPECT_TRUE(view.items[0].grayed);
    Menu& help = *w.window->menuBarPopups[3];
    w.window->fillBarMenu(help);
    EXPECT_TRUE(help.items.empty()) << "the list has no fourth menu";
    Menu stranger;
    stranger.items.resize(1);
    w.window->fillBarMenu(stranger);
    EXPECT_EQ(stranger.items.size(), 1u) << "not one of the bar's";
}

// The popup tracker on the in-memory display.
struct PopupCase {
    const char* what;
    std::vector<uint32_t> keys; // keysyms pressed in order
    uint32_t chosen;
};

Menu sampleMenu() {
    std::vector<MenuEntry> list = {
        {Kind::item, "Greyed", 1, 0, 0}, {Kind::separator},  {Kind::item, "Two", 2, 1},
        {Kind::submenu, "More"},         {Kind::item, "Three", 3}, {Kind::end},
    };
    Menu menu;
    fillMenu(menu, list, 0, list.size(), false);
    return menu;
}

TEST(PopupTracker, KeysMoveChooseOpenAndCancel) {
    constexpr uint32_t up = 0xFF52, down = 0xFF54, left = 0xFF51, right = 0xFF53, ret = 0xFF0D, esc = 0xFF1B;
    const PopupCase cases[] = {
        {"down twice skips the separator", {down, down, ret}, 2},
        {"a greyed item is not chosen", {down, ret, esc}, 0},
        {"up wraps to the nested menu, right opens it", {up, right, down, ret}, 3},
        {"left closes the nested menu only", {up, ret, left, up, ret}, 2},
        {"escape closes each level", {up, right, esc, esc}, 0},
    };
    const Menu menu = sampleMenu();
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisplayServer display;
        for (uint32_t key : c.keys) {
            DisplayEvent e;
            e.kind = EventKind::KeyPress;
            e.keysym = key;
            display.queue(e);
        }
        auto tracker = makePopupTracker(display);
        EXPECT_EQ(tracker->track(menu, 100, 100, 0), c.chosen);
        EXPECT_EQ(display.findByClass("OrvaneMenu"), 0u) << "every level's window is gone";
    }
}

TEST(PopupTracker, OtherWindowsEventsWaitForTheMenuToClose) {
    FakeDisplayServer display;
    auto tracker = makePopupTracker(display);
    DisplayEvent posted;
    posted.kind = EventKind::Posted;
    posted.window = 4242;
    posted.message = 0x0111;
    display.queue(posted);
    DisplayEvent escape;
    escape.kind = EventKind::KeyPress;
    escape.keysym = 0xFF1B;
    display.queue(escape);
    EXPECT_EQ(tracker->track(sampleMenu(), 0, 0, 0), 0u);
    const std::vector<DisplayEvent> deferred = tracker->takeDeferred();
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].window, 4242u);
    EXPECT_EQ(deferred[0].message, 0x0111u);
    EXPECT_TRUE(tracker->takeDeferred().empty());
}

TEST(PopupTracker, ClicksChooseAndAClickElsewhereCancels) {
    const Menu menu = sampleMenu();
    {
        FakeDisplayServer display;
        auto tracker = makePopupTracker(display);
        // The first window the tracker makes is the next one the display hands out; rows are 24
        // pixels from 2 down: greyed 2..26, separator 26..35, "Two" 35..59.
        const detail::WindowId first = display.makeForeign("probe", {0, 0, 1, 1}, 0, 1) + 1;
        DisplayEvent click;
        click.kind = EventKind::ButtonPress;
        click.button = 1;
        click.window = first;
        click.x = 30;
        click.y = 10;
        display.queue(click); // greyed: stays open
        click.y = 40;
        display.queue(click);
        EXPECT_EQ(tracker->track(menu, 0, 0, 0), 2u);
        EXPECT_EQ(display.find(first), nullptr);
    }
    {
        FakeDisplayServer display;
        auto tracker = makePopupTracker(display);
        DisplayEvent click;
        click.kind = EventKind::ButtonPress;
        click.button = 1;
        click.window = 12345;
        display.queue(click);
        EXPECT_EQ(tracker->track(menu, 0, 0, 0), 0u);
    }
}

TEST(MenuPlacement, NestedLevelsOpenToTheLeftWhereTheRightHasNoRoom) {
    const std::vector<Monitor> monitors = {{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                                           {"right", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, false}};
    const struct {
        const char* what;
        ScreenRect wanted;
        std::optional<int32_t> parentLeft;
        ScreenRect placed;
    } cases[] = {
        {"fits where it asks", {100, 100, 300, 400}, std::nullopt, {100, 100, 300, 400}},
        {"a nested level that fits on the right", {300, 100, 500, 300}, 100, {300, 100, 500, 300}},
        {"a nested level at the right edge opens to its parent's left", {1850, 100, 2050, 300}, 1700,
         {1502, 100, 1702, 300}},
        {"the same on the second monitor", {3150, 600, 3350, 700}, 3000, {2802, 600, 3002, 700}},
        {"no room on the left either: moved left only as needed", {1850, 100, 2050, 300}, 100,
         {1720, 100, 1920, 300}},
        {"a top level at the right edge moves left", {1850, 100, 2050, 300}, std::nullopt, {1720, 100, 1920, 300}},
        {"too low: moves up", {100, 1000, 300, 1200}, std::nullopt, {100, 880, 300, 1080}},
        {"too low on the right and too far right: both", {1850, 1000, 2050, 1200}, 1700, {1502, 880, 1702, 1080}},
        {"taller than the monitor: its top on the monitor's", {100, 500, 300, 1700}, std::nullopt,
         {100, 0, 300, 1200}},
        {"off every monitor: as asked", {-500, 100, -300, 300}, std::nullopt, {-500, 100, -300, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeMenuLevel(c.wanted, c.parentLeft, monitors), c.placed) << c.what;
}

// What the user does while the tracker runs: a key, a click or a move, on a window of the
// program's or of another program.
struct Input {
    EventKind kind;
    detail::WindowId window;
    uint32_t keysym = 0;
    int32_t x = 0, y = 0;
};

void queueInput(FakeDisplayServer& display, const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
        DisplayEvent e;
        e.kind = in.kind;
        e.window = in.window;
        e.keysym = in.keysym;
        e.button = in.kind == EventKind::ButtonPress ? 1 : 0;
        e.x = in.x;
        e.y = in.y;
        display.queue(e);
    }
}

constexpr uint32_t kUp = 0xFF52, kDown = 0xFF54, kLeft = 0xFF51, kRight = 0xFF53, kReturn = 0xFF0D, kEscape = 0xFF1B;

// The menu holds the pointer and keyboard while it is open: what the user does on another
// program's window (an xterm, the desktop) comes to the menu, not to that program. Clicks and keys
// of another program reach the program only while it holds them; the last inputs, on no window,
// end a menu that missed them.
TEST(PopupTracker, HoldsTheInputWhileOpenSoAClickElsewhereCancelsAndKeysReachIt) {
    const Menu menu = sampleMenu(); // opened at (100, 100)
    struct Case {
        const char* what;
        bool otherHoldsInput;
        std::vector<Input> inputs; // `0` stands for the other program's window below
        uint32_t chosen;
    };
    const Case cases[] = {
        {"a click on another program's window cancels",
         false,
         {{EventKind::ButtonPress, 1, 0, 50, 50}, {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kDown},
          {EventKind::KeyPress, 0, kReturn}},
         0},
        {"keys while another program has the focus reach the menu",
         false,
         {{EventKind::KeyPress, 1, kDown}, {EventKind::KeyPress, 1, kDown}, {EventKind::KeyPress, 1, kReturn},
          {EventKind::KeyPress, 0, kEscape}},
         2},
        {"Escape there closes it",
         false,
         {{EventKind::KeyPress, 1, kEscape}, {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kDown},
          {EventKind::KeyPress, 0, kReturn}},
         0},
        {"another program holding the input leaves the menu to its own windows",
         true,
         {{EventKind::ButtonPress, 1, 0, 50, 50}, {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kDown},
          {EventKind::KeyPress, 0, kReturn}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisplayServer display;
        display.grabRefused = c.otherHoldsInput;
        const detail::WindowId xterm = display.makeForeign("XTerm", {600, 300, 1100, 700}, 0, 7);
        std::vector<Input> inputs = c.inputs;
        for (Input& in : inputs)
            if (in.window == 1) in.window = xterm;
        queueInput(display, inputs);
        auto tracker = makePopupTracker(display);
        EXPECT_EQ(tracker->track(menu, 100, 100, 0), c.chosen);
        EXPECT_EQ(display.grabWindow, 0u) << "given back";
        const auto grabs = std::count_if(display.requests.begin(), display.requests.end(),
                                         [](const std::string& r) { return r.starts_with("grab "); });
        EXPECT_EQ(grabs, c.otherHoldsInput ? 0 : 1);
        EXPECT_EQ(display.findByClass("OrvaneMenu"), 0u);
    }
}

// A nested menu opens when the pointer rests on its row, not when it passes over it.
TEST(PopupTracker, ANestedMenuOpensWhenThePointerRestsOnItsRow) {
    for (const bool rests : {true, false}) {
        SCOPED_TRACE(rests ? "rests on \"More\"" : "moves on to \"Two\"");
        FakeDisplayServer display;
        auto tracker = makePopupTracker(display);
        const detail::WindowId first = display.makeForeign("probe", {0, 0, 1, 1}, 0, 1) + 1;
        // Rows: greyed 2..26, separator 26..35, "Two" 35..59, "More" 59..83.
        std::vector<Input> inputs{{EventKind::PointerMotion, first, 0, 30, 70}};
        if (!rests) inputs.push_back({EventKind::PointerMotion, first, 0, 30, 40});
        queueInput(display, inputs);
        int waited = 0;
        display.onWait = [&] {
            const auto opened = std::count(display.requests.begin(), display.requests.end(), "create OrvaneMenu");
            if (opened == 2)
                queueInput(display, {{EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kReturn}});
            else if (++waited == 3)
                queueInput(display, {{EventKind::KeyPress, 0, kEscape}});
        };
        EXPECT_EQ(tracker->track(sampleMenu(), 0, 0, 0), rests ? 3u : 0u);
        EXPECT_EQ(std::count(display.requests.begin(), display.requests.end(), "create OrvaneMenu"), rests ? 2 : 1);
    }
}

// A menu opened from the bar (here the second of four names, each 100 pixels wide) gives way to
// a neighbour's: the pointer onto another name, a click there, Left at its first level, Right
// where no nested menu is highlighted. Its own name keeps it; a click on it closes it.
TEST(PopupTracker, FromTheBarAnotherNameOrLeftAndRightOpenTheNeighboursMenu) {
    struct Case {
        const char* what;
        std::vector<Input> inputs; // `1` stands for the bar's window
        std::optional<size_t> move;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"the pointer onto the next name", {{EventKind::PointerMotion, 1, 0, 250, 10}}, 2, 0},
        {"a click on the first name", {{EventKind::ButtonPress, 1, 0, 20, 10}}, 0, 0},
        {"the pointer on its own name keeps it",
         {{EventKind::PointerMotion, 1, 0, 150, 10}, {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kDown},
          {EventKind::KeyPress, 0, kReturn}},
         std::nullopt,
         2},
        {"a click on its own name closes it",
         {{EventKind::ButtonPress, 1, 0, 150, 10}, {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kReturn}},
         std::nullopt,
         0},
        {"Left at the first level", {{EventKind::KeyPress, 0, kLeft}}, 0, 0},
        {"Right with no nested menu highlighted", {{EventKind::KeyPress, 0, kRight}}, 2, 0},
        {"Right opens the nested menu, Left closes it, Left again moves",
         {{EventKind::KeyPress, 0, kUp}, {EventKind::KeyPress, 0, kRight}, {EventKind::KeyPress, 0, kLeft},
          {EventKind::KeyPress, 0, kLeft}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisplayServer display;
        uint32_t error = 0;
        detail::WindowSpec spec;
        spec.className = "OrvaneMenuBar";
        spec.rect = {0, 0, 400, 24};
        const detail::WindowId strip = display.createWindow(spec, error);
        std::vector<Input> inputs = c.inputs;
        for (Input& in : inputs)
            if (in.window == 1) in.window = strip;
        inputs.push_back({EventKind::KeyPress, 0, kEscape}); // ends a menu that stayed open
        queueInput(display, inputs);
        auto tracker = makePopupTracker(display);
        tracker->openFromBar({strip, 1, 4, [](int32_t x) { return x >= 0 && x < 400 ? x / 100 : -1; }});
        EXPECT_EQ(tracker->track(sampleMenu(), 100, 24, 0), c.chosen);
        EXPECT_EQ(tracker->takeBarMove(), c.move);
        EXPECT_EQ(tracker->takeBarMove(), std::nullopt) << "taken once";
        EXPECT_EQ(display.findByClass("OrvaneMenu"), 0u);
    }
    // Without the bar, Left and Right at the first level do nothing.
    FakeDisplayServer display;
    queueInput(display, {{EventKind::KeyPress, 0, kLeft}, {EventKind::KeyPress, 0, kRight}, {EventKind::KeyPress, 0, kDown},
                         {EventKind::KeyPress, 0, kDown}, {EventKind::KeyPress, 0, kReturn}});
    auto tracker = makePopupTracker(display);
    EXPECT_EQ(tracker->track(sampleMenu(), 100, 24, 0), 2u);
    EXPECT_EQ(tracker->takeBarMove(), std::nullopt);
}

} // namespace
} // namespace orv::win
