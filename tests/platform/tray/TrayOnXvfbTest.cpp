// The tray icon on an X server of the tests' own, with the simulated tray (tools/sim-tray) as the
// desktop's notification area: docking, a tray that restarts, switching the icon off, and what a
// left and a right click on the icon open. The controls panel the click opens is kept as
// screenshots in the three themes in <build>/tests/platform/artefacts (tray-panel-*.png).

#include "platform/menus/MenuTracker.h"
#include "platform/tray/TrayIcon.h"
#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace orv::win::test {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kTip = "Mollo is your desktop's background.  Click for its controls, right-click for its menus.";

// The simulated tray as a child process writing to `log`.
class SimTray {
public:
    explicit SimTray(std::string log) : log_(std::move(log)) {}
    ~SimTray() { stop(); }
    bool start() {
        char* const argv[] = {const_cast<char*>(MOLLO_SIM_TRAY), const_cast<char*>(log_.c_str()), nullptr};
        return posix_spawn(&pid_, MOLLO_SIM_TRAY, nullptr, nullptr, argv, environ) == 0;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// What the screen shows in `area`, read by a client of its own; kept as a PNG under `name`.
Shot screenshot(const std::string& display, const ScreenRect& area, const std::string& name) {
    Shot shot;
    shot.pixels = screenPixels(display, area.left, area.top, int(area.width()), int(area.height()));
    if (!shot.pixels.empty()) {
        shot.width = int(area.width());
        shot.height = int(area.height());
    }
    std::filesystem::create_directories(MOLLO_ARTEFACTS);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    cairo_surface_flush(s);
    for (int y = 0; y < shot.height; ++y)
        std::memcpy(cairo_image_surface_get_data(s) + size_t(y) * size_t(cairo_image_surface_get_stride(s)),
                    shot.pixels.data() + size_t(y) * size_t(shot.width), size_t(shot.width) * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(MOLLO_ARTEFACTS) + "/" + name).c_str());
    cairo_surface_destroy(s);
    return shot;
}

// Plays the user at the tray menu: notes what it was shown and chooses `answer`.
struct ScriptedTracker final : MenuTracker {
    uint32_t answer = 0;
    int shown = 0;
    std::vector<std::u16string> labels;
    detail::WindowId owner = 0;
    uint32_t track(const Menu& menu, int32_t, int32_t, detail::WindowId by) override {
        ++shown;
        owner = by;
        labels.clear();
        for (const Menu::Item& item : menu.items) labels.push_back(item.label);
        return answer;
    }
};

class TrayOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        display = sharedXvfbDisplay();
        ASSERT_FALSE(display.empty());
        input = std::make_unique<XTestInput>(display);
        ASSERT_TRUE(input->ready());
        folder = std::filesystem::temp_directory_path() / ("tray-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        log = (folder / "tray.log").string();
        std::filesystem::remove(log);
        tray = std::make_unique<SimTray>(log);
        ASSERT_TRUE(tray->start());
        ASSERT_TRUE(waitForLine("ready", 1)) << "the simulated tray did not start";

        std::string why;
        std::shared_ptr<detail::DisplayServer> server = detail::XcbDisplayServer::open(display.c_str(), why);
        ASSERT_TRUE(server) << why;
        WindowOptions options;
        options.trayTip = kTip;
        options.controllerTitle = "Mollo Live Wallpaper";
        options.appName = "Mollo";
        window = Win32Window::create(server, options, why);
        ASSERT_TRUE(window) << why;
        window->setMenus([] {
            using Kind = MenuEntry::Kind;
            return std::vector<MenuEntry>{{Kind::submenu, "File"},         {Kind::item, "Exit\tAlt+F4", 2400},
                                          {Kind::end},                     {Kind::submenu, "Scenes"},
                                          {Kind::item, "Next Scene", 1300}, {Kind::item, "Previous Scene", 1301},
                                          {Kind::item, "Aurora", 3000, 1}, {Kind::item, "Seabed", 3001},
                                          {Kind::end}};
        });
        auto scripted = std::make_unique<ScriptedTracker>();
        tracker = scripted.get();
        window->menuTracker = std::move(scripted);
    }
    void TearDown() override {
        window.reset();
        tray.reset();
        std::filesystem::remove_all(folder);
    }

    // Runs the window's loop until `count` log lines start with `prefix`, or 60 s pass.
    bool waitForLine(const std::string& prefix, size_t count) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end) {
            size_t n = 0;
            for (const std::string& line : linesOf(log)) n += line.rfind(prefix, 0) == 0;
            if (n >= count) return true;
            pump(20);
        }
        return false;
    }
    WindowEvents pump(int ms) {
        WindowEvents all;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (!window) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            WindowEvents e = window->collectEvents();
            all.taskbarCreated |= e.taskbarCreated;
            seen.taskbarCreated |= e.taskbarCreated;
            all.commands.insert(all.commands.end(), e.commands.begin(), e.commands.end());
            all.keys.insert(all.keys.end(), e.keys.begin(), e.keys.end());
            window->waitForInput(10);
        } while (Clock::now() < end);
        return all;
    }
    void clickIcon(uint32_t button) {
        const std::optional<ScreenRect> icon = window->display().geometry(window->trayWindow);
        ASSERT_TRUE(icon);
        input->movePointer(int32_t(icon->left + icon->width() / 2), int32_t(icon->top + icon->height() / 2));
        input->click(button);
        input->sync();
    }

    std::string display;
    std::unique_ptr<XTestInput> input;
    std::filesystem::path folder;
    std::string log;
    std::unique_ptr<SimTray> tray;
    std::unique_ptr<Win32Window> window;
    ScriptedTracker* tracker = nullptr;
    WindowEvents seen; // flags raised by every pump so far
};

TEST_F(TrayOnXvfb, DocksComesBackAfterTheTrayRestartsAndLeavesWhenSwitchedOff) {
    window->showTrayIcon(true);
    ASSERT_NE(window->trayWindow, 0u);
    const std::string icon = hex(window->trayWindow);
    ASSERT_TRUE(waitForLine("dock ", 1));
    EXPECT_EQ(linesOf(log).back(), "dock " + icon + " class=OrvaneTray size=24x24 tip=Mollo");
    pump(200);
    // The tray sized the icon from its hints, 24 x 24 at its left end; the emblem fills it.
    EXPECT_EQ(*window->display().geometry(window->trayWindow), (ScreenRect{1920 - 200 + 4, 4, 1920 - 200 + 28, 28}));
    const Shot bar = screenshot(display, {1920 - 200, 0, 1920, 32}, "tray-icon.png");
    EXPECT_NE(bar.at(4 + 12, 4 + 12), 0x303030u) << "the emblem, not the bar's fill";
    window->showTrayIcon(true);
    pump(200);
    EXPECT_EQ(linesOf(log).size(), 2u) << "an icon that is shown is left alone";

    // The tray ends and another starts: it announces itself and the icon docks again.
    tray->stop();
    ASSERT_TRUE(waitForLine("exit", 1));
    pump(100);
    tray = std::make_unique<SimTray>(log);
    ASSERT_TRUE(tray->start());
    seen = {};
    ASSERT_TRUE(waitForLine("ready", 2));
    ASSERT_TRUE(waitForLine("dock ", 2));
    EXPECT_TRUE(seen.taskbarCreated);
    EXPECT_EQ(linesOf(log).back(), "dock " + icon + " class=OrvaneTray size=24x24 tip=Mollo") << "the same name";

    window->showTrayIcon(false);
    ASSERT_TRUE(waitForLine("undock ", 1));
    EXPECT_EQ(linesOf(log).back(), "undock " + icon);
    EXPECT_EQ(window->trayWindow, 0u);
    EXPECT_FALSE(window->display().exists(std::stoul(icon, nullptr, 16))) << "the tray window is destroyed";
}

TEST_F(TrayOnXvfb, ALeftClickOpensThePanelOnceAndARightClickTheTrayMenu) {
    window->showTrayIcon(true);
    ASSERT_TRUE(waitForLine("dock ", 1));
    pump(100);
    clickIcon(1);
    pump(300);
    ASSERT_TRUE(window->controller);
    const detail::WindowId panel = window->controller->window();
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(window->display().isMapped(panel));
    EXPECT_EQ(window->display().className(panel), "OrvaneControls");
    // No window manager and no settings manager on this server: the work area is the screen, and
    // the desktop's theme reads as light.
    EXPECT_EQ(*window->display().geometry(panel), (ScreenRect{1920 - 12 - 340, 1080 - 12 - 444, 1908, 1068}));
    EXPECT_EQ(window->controller->palette(), panelPalette(PanelTheme::light));

    // Shots of the panel in the three themes.
    const struct {
        PanelTheme theme;
        const char* name;
    } themes[] = {{PanelTheme::light, "tray-panel-light.png"},
                  {PanelTheme::dark, "tray-panel-dark.png"},
                  {PanelTheme::highContrast, "tray-panel-high-contrast.png"}};
    for (const auto& t : themes) {
        window->controller->themeSource = [theme = t.theme] { return theme; };
        clickIcon(1);
        pump(300);
        const Shot shot = screenshot(display, *window->display().geometry(panel), t.name);
        ASSERT_EQ(shot.width, 340);
        EXPECT_EQ(shot.at(3, 3), panelPalette(t.theme).background) << t.name;
        EXPECT_EQ(shot.at(200, 128 + 5), panelPalette(t.theme).currentRowFace) << "Aurora is current";
    }
    EXPECT_EQ(window->controller->window(), panel) << "made once, brought to the front";

    // A click on a scene row in the panel reaches the application as its command.
    const ScreenRect at = *window->display().geometry(panel);
    input->movePointer(at.left + 60, at.top + 128 + 32 + 10);
    input->click(1);
    input->sync();
    EXPECT_EQ(pump(300).commands, (std::vector<uint32_t>{3001}));

    tracker->answer = 2400;
    clickIcon(3);
    const WindowEvents events = pump(300);
    EXPECT_EQ(tracker->shown, 1);
    EXPECT_EQ(tracker->owner, window->trayWindow);
    EXPECT_EQ(tracker->labels, (std::vector<std::u16string>{u"&File", u"&Scenes"})) << "the whole list";
    EXPECT_EQ(events.commands, (std::vector<uint32_t>{2400}));
}

// A real panel's tray from the system (trayer, a GTK panel): it sizes the icon from its hints alone
// and names no icon size, so the icon must ask for its size, or it is one pixel wide.
class Trayer {
public:
    ~Trayer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool start() {
        const char* const argv[] = {"trayer",  "--edge",  "top",   "--align", "right", "--widthtype",
                                    "pixel",   "--width", "200",   "--height", "32",   "--SetDockType",
                                    "false",   nullptr};
        return posix_spawnp(&pid_, "trayer", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
    }

private:
    pid_t pid_ = -1;
};

TEST_F(TrayOnXvfb, ARealPanelsTrayShowsTheWholeIconAndTakesItsClicks) {
    // The simulated tray gives way to the panel's. The server lets go of its selection only once it
    // has seen the simulated tray's connection close, which may come after the process has ended, so
    // the panel starts when the tray is free: any owner after that is the panel.
    tray.reset();
    const auto owner = [&] { return window->display().selectionOwner(detail::kTraySelection); };
    const auto freed = Clock::now() + std::chrono::seconds(10);
    while (owner() != 0 && Clock::now() < freed) pump(20);
    ASSERT_EQ(owner(), 0u) << "the simulated tray kept the tray";
    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (owner() == 0 && Clock::now() < end) pump(50);
    ASSERT_NE(owner(), 0u) << "trayer did not take the tray";

    // Docked: the panel holds the icon and has given it its size.
    std::optional<ScreenRect> icon;
    const auto waitDocked = [&](std::chrono::seconds limit) {
        const auto docked = Clock::now() + limit;
        do {
            pump(50);
            icon = window->display().geometry(window->trayWindow);
        } while (Clock::now() < docked &&
                 (window->display().parent(window->trayWindow) == window->display().root() || !icon ||
                  icon->width() < 16 || !window->display().isMapped(window->trayWindow)));
        return window->display().parent(window->trayWindow) != window->display().root();
    };
    window->showTrayIcon(true);
    ASSERT_NE(window->trayWindow, 0u);
    // The panel owns the tray's selection a moment before it reads the requests sent to it; a
    // request that came in that moment is lost. The icon asked again (hidden and shown, as a
    // user would) must then be taken.
    if (!waitDocked(std::chrono::seconds(5))) {
        window->showTrayIcon(false);
        window->showTrayIcon(true);
        ASSERT_NE(window->trayWindow, 0u);
        waitDocked(std::chrono::seconds(20));
    }
    ASSERT_TRUE(icon);
    EXPECT_NE(window->display().parent(window->trayWindow), window->display().root());
    EXPECT_GE(icon->width(), 16) << "the panel gave the icon " << icon->width() << " x " << icon->height();
    EXPECT_GE(icon->height(), 16);
    pump(300);

    // The emblem shows: its middle is not the panel's grey.
    const Shot corner = screenshot(display, {1920 - 200, 0, 1920, 40}, "trayer-icon.png");
    ASSERT_EQ(corner.width, 200);
    const int cx = int(icon->left + icon->width() / 2) - (1920 - 200), cy = int(icon->top + icon->height() / 2);
    const Shot alone = screenshot(display, *icon, "trayer-icon-alone.png");
    ASSERT_EQ(alone.width, int(icon->width()));
    int differing = 0;
    for (int y = 0; y < alone.height; ++y)
        for (int x = 0; x < alone.width; ++x) differing += alone.at(x, y) != alone.at(0, 0);
    EXPECT_GT(differing, alone.width * alone.height / 8) << "a picture, not a flat patch, at " << cx << "," << cy;

    clickIcon(1);
    pump(300);
    ASSERT_TRUE(window->controller);
    EXPECT_TRUE(window->display().isMapped(window->controller->window()));

    tracker->answer = 2400;
    clickIcon(3);
    EXPECT_EQ(pump(300).commands, (std::vector<uint32_t>{2400}));
    EXPECT_EQ(tracker->shown, 1);
}

} // namespace
} // namespace orv::win::test
