// The built program on X desktops as people have them, each on an X server of the test's own,
// drawing on lavapipe: a window manager (openbox) alone, no window manager at all, openbox with a
// desktop program that draws the still wallpaper and the icons (pcmanfm), the window maximised
// and full screen under openbox, the window's menu bar, frame and icon under openbox and xfwm4,
// the tray icon in a panel's tray (trayer), clicks on the wallpaper reaching the desktop below it,
// the session's end while a menu or the About box is open, menus as users know them (along the
// bar, painted again below, closed by a click anywhere else), and quits from the wallpaper over
// pcmanfm and xfdesktop keeping the windowed rectangle, the window's place kept to the pixel under
// Window Maker and awesome and shown there from the second start's first picture on, Leave Live Wallpaper under metacity, the wallpaper and its floating
// controls panel under tiling managers (i3, herbstluftwm, dwm, xmonad), and twm placing none of the
// program's windows by hand. The screenshots are kept in <build>/tests/app/program-pictures
// (real-desktop-*.png).

#include "platform/desktop/DesktopHost.h"
#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/desktop/SimDesktop.h"
#include "tests/platform/window/PrivateBus.h"
#include "tests/platform/window/StallReport.h"
#include "tests/platform/window/WindowPrinting.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/support/DefaultSignals.h"
#include "tests/support/TempFolder.h"
#include "app/Settings.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

extern char** environ;

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orv::win::DesktopHost;
using orv::win::ScreenRect;
using orv::win::detail::XcbDisplayServer;
using namespace std::chrono_literals;

constexpr ScreenRect kScreen{0, 0, 1920, 1080};

// A child process on the test's server, killed and reaped with the test. Its standard input is
// empty and its standard error goes to `output`, so a failure can say what it wrote and how it
// ended. It starts with every signal at its default.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& output = "/dev/null")
        : name_(argv[0]), output_(output) {
        std::vector<std::string> args = argv, env = environment;
        std::vector<char*> a, e;
        for (std::string& s : args)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const mollo::test::DefaultSignals signalsAtDefault;
        EXPECT_EQ(posix_spawnp(&pid_, args[0].c_str(), &actions, signalsAtDefault.get(), a.data(), e.data()), 0)
            << args[0];
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Signals it and waits for its end (30 s at most); its exit code, -1 for a signal or a hang.
    int stop(int signal = SIGTERM) {
        if (pid_ <= 0)
            return code_;
        ::kill(pid_, signal);
        return wait();
    }
    int wait() {
        for (const auto end = Clock::now() + 30s; running() && Clock::now() < end;)
            std::this_thread::sleep_for(10ms);
        return code_;
    }
    // Whether it has not ended yet (reaped here when it has).
    bool running() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ended_ = WIFEXITED(status) ? "exited with status " + std::to_string(code_)
                                       : "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                             strsignal(WTERMSIG(status)) + ")";
            pid_ = -1;
        }
        return pid_ > 0;
    }
    pid_t pid() const { return pid_; }
    // How it stands, with the end of what it wrote on its standard error: for a failure's message.
    std::string report() {
        std::string text = name_ + (running() ? " still runs" : " " + ended_);
        const std::string errors = output_ == "/dev/null" ? "" : mollo::test::readFile(output_);
        if (!errors.empty())
            text += "; its standard error" + std::string(errors.size() > 4000 ? " ends" : "") + ":\n" +
                    errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0);
        return text;
    }

private:
    std::string name_, output_;
    pid_t pid_ = -1;
    int code_ = -1;
    std::string ended_ = "did not start";
};

// Polls `ready` until it holds; false after `limit`. The limit only ends a wait for something
// that will not come: the desktop programs, started beside a whole suite on a busy machine, have
// been seen to take over 30 s to show their windows.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 120s) {
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(50ms))
        if (ready())
            return true;
    return ready();
}

// Polls `ready` as `eventually` does while `child` runs: a program that has ended shows nothing more.
bool eventuallyWhileRunning(Child& child, const std::function<bool()>& ready) {
    return eventually([&] { return ready() || !child.running(); }) && ready();
}

// An X server of the test's own with what runs on it, the program's log and settings, and an
// observer's connection.
class Desk {
public:
    // `screen`: the size of the server's screen, one monitor unless it is split (`twoMonitors`).
    explicit Desk(const std::string& screen = "1920x1080") {
        std::string why;
        EXPECT_TRUE(server_.start(why, screen)) << why;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZQ_", 3) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0 &&
                std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
                environment_.emplace_back(*e);
        fs::create_directories(temp_.file("home"));
        fs::create_directories(temp_.file("runtime"));
        fs::permissions(temp_.file("runtime"), fs::perms::owner_all);
        environment_.insert(environment_.end(),
                            {"DISPLAY=" + server_.display(), "HOME=" + temp_.file("home"),
                             "XDG_RUNTIME_DIR=" + temp_.file("runtime"), "XDG_CONFIG_HOME=" + temp_.file("config"),
                             "XDG_DATA_HOME=" + temp_.file("data")});
        observer = XcbDisplayServer::open(server_.display().c_str(), why);
        EXPECT_TRUE(observer) << why;
    }

    // Starts a program of the system on the server, with `extra` added to its environment. A wait
    // that gives up takes its stacks while it runs.
    std::unique_ptr<Child> run(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = environment_;
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string name = fs::path(argv[0]).filename().string();
        auto child = std::make_unique<Child>(argv, env, temp_.file(name + ".err"));
        beside_.push_back({name, child->pid()});
        return child;
    }
    // Runs a program of the system to its end.
    int runToEnd(const std::vector<std::string>& argv) { return Child(argv, environment_).wait(); }

    // Starts a window manager: openbox, xfwm4 (its settings come from xfconfd, which it reaches
    // through a session bus of the test's own; its compositor is off, so the screen reads as shown),
    // i3 (a plain configuration: its bar along the top, nothing started), or one in the
    // configuration it comes with (awesome, wmaker, metacity, herbstluftwm, dwm, xmonad, twm).
    std::unique_ptr<Child> windowManager(const std::string& name = "openbox") {
        std::unique_ptr<Child> manager;
        if (name == "xfwm4") {
            bus_ = std::make_unique<orv::win::test::PrivateBus>();
            EXPECT_FALSE(bus_->address().empty()) << "no session bus";
            manager = run({"xfwm4", "--compositor=off"}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "NO_AT_BRIDGE=1"});
        } else if (name == "i3") {
            const std::string config =
                temp_.write("i3.config", "# i3 config file (v4)\nfont pango:monospace 8\nbar {\n    position top\n}\n");
            manager = run({"i3", "-c", config});
        } else {
            manager = run({name});
        }
        EXPECT_TRUE(eventuallyWhileRunning(*manager, [&] { return observer->windowManaged(); }))
            << name << " did not start: " << manager->report();
        // A manager names itself on the root before it serves requests, and a window mapped in
        // between is never shown: openbox, still starting, was seen to drop pcmanfm's desktop
        // window so. A window of the test's own is mapped, again each second, until it is framed.
        uint32_t error = 0;
        const uint32_t probe = observer->createWindow({"ZqProbe", "probe", {0, 0, 40, 40}}, error);
        auto asked = Clock::now() - 1h;
        EXPECT_TRUE(eventuallyWhileRunning(*manager, [&] {
            if (Clock::now() - asked >= 1s) {
                observer->mapWindow(probe);
                asked = Clock::now();
            }
            // Framed, or managed where it is (tiling managers that draw no frame window).
            return (observer->parent(probe) != observer->root() || observer->property(probe, "WM_STATE")) &&
                   observer->isMapped(probe);
        })) << name << " managed no window: " << manager->report();
        observer->destroyWindow(probe);
        return manager;
    }

    // A desktop program that draws the still wallpaper and the icons in one window of the desktop
    // type (pcmanfm), once that window shows; `window` is set to it. The test fails, saying how
    // pcmanfm stands and what it wrote, when the window does not come.
    std::unique_ptr<Child> desktopProgram(uint32_t& window) {
        auto pcmanfm = run({"pcmanfm", "--desktop"});
        const auto shown = [&] {
            const DesktopHost host = orv::win::findDesktopHost(*observer);
            window = host.kind == DesktopHost::Kind::desktopProgram ? host.host : 0;
            return window != 0;
        };
        EXPECT_TRUE(eventuallyWhileRunning(*pcmanfm, shown)) << "no desktop window: " << pcmanfm->report();
        return pcmanfm;
    }

    // A panel's tray along the top right (trayer), once it owns the tray.
    std::unique_ptr<Child> tray() {
        auto trayer = run({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                           "--height", "32"});
        EXPECT_TRUE(eventually([&] { return observer->selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }))
            << "trayer took the tray";
        return trayer;
    }

    // The program itself, with its log in a file; its message boxes are lines on its standard
    // error unless `messageWindows`.
    // `extra` is added to its environment.
    std::unique_ptr<Child> mollo(std::vector<std::string> arguments, bool messageWindows = false,
                                 const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = environment_;
        env.insert(env.end(), {"ORV_ALLOW_CPU_GRAPHICS=1", "ZQ_LOG=" + log(), "ZQ_TEST_TELL_SHOWN=1"});
        env.insert(env.end(), extra.begin(), extra.end());
        if (!messageWindows)
            env.push_back("ZQ_MESSAGES=stderr");
        arguments.insert(arguments.begin(), MOLLO_PROGRAM);
        auto program = std::make_unique<Child>(arguments, env, temp_.file("mollo.err"));
        program_ = program->pid();
        return program;
    }
    // A command of the menus, posted to the program's window as another program would post it.
    void command(uint32_t id) {
        const uint32_t window = find("OrvaneWindow");
        ASSERT_NE(window, 0u) << "the program's window";
        observer->post(window, orv::win::kMessageCommand, id, 0);
    }
    std::string log() const { return temp_.file("mollo.log"); }
    std::string logText() const { return fs::exists(log()) ? mollo::test::readFile(log()) : ""; }
    size_t count(const std::string& text) const {
        const std::string all = logText();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    // Waits until the log holds `text` `times` times, and returns true. When it never does, the test
    // fails there and ends (giveUp), saying where the program and the programs beside it stand and
    // whether the server answers; the program and its helpers end with their owners.
    bool waitFor(const std::string& text, size_t times = 1, std::chrono::milliseconds limit = 120s) const {
        if (const std::optional<std::string> stall = stalledAt(text, times, limit))
            orv::win::test::giveUp(*stall);
        return true;
    }
    // The same wait, with what a stall says returned rather than failed; nothing when the log holds it.
    std::optional<std::string> stalledAt(const std::string& text, size_t times, std::chrono::milliseconds limit) const {
        if (eventually([&] { return count(text) >= times; }, limit))
            return std::nullopt;
        std::vector<orv::win::test::Watched> watched{{"the program", program_}};
        for (const auto& [name, pid] : beside_)
            watched.push_back({name, pid});
        const std::string errors = programErrors();
        return orv::win::test::stallReport("the log never held \"" + text + "\" " + std::to_string(times) +
                                               " times:\n" + logText() +
                                               (errors.empty() ? "" : "its standard error:\n" + errors),
                                           watched, server_.display());
    }
    // The pictures shown as of the last change of pace.
    std::string shownAtLastChange() const {
        const std::string all = logText();
        const size_t at = all.rfind("test: ");
        return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
    }
    // The file the program's test hold (ZQ_TEST_HOLD_AT) waits for, and the environment that holds
    // it at `step`; `letGo` lets it go on.
    std::string holdFile() const { return temp_.file("hold-until"); }
    std::vector<std::string> heldAt(const std::string& step) const {
        fs::remove(holdFile());
        return {"ZQ_TEST_HOLD_AT=" + step, "ZQ_TEST_HOLD_UNTIL=" + holdFile()};
    }
    void letGo() const { temp_.write("hold-until", ""); }
    // A file of the program's per-user folder.
    std::string dataFile(const std::string& name) const { return temp_.file("data/Mollo/" + name); }
    // The settings the program finds at its next start.
    void keepSettings(const std::string& lines) {
        fs::create_directories(temp_.file("data/Mollo"));
        temp_.write("data/Mollo/settings.txt", lines);
    }
    Settings settings() const {
        std::string note;
        return readSettingsFile(temp_.file("data/Mollo/settings.txt"), note);
    }

    // The first window of that class anywhere on the screen; 0 when none.
    uint32_t find(const std::string& className, uint32_t under = 0) {
        for (uint32_t w : observer->children(under ? under : observer->root())) {
            if (observer->className(w) == className)
                return w;
            if (const uint32_t deeper = find(className, w))
                return deeper;
        }
        return 0;
    }
    // The top-level window holding `window` (a frame of the window manager's, or itself).
    uint32_t topLevel(uint32_t window) {
        for (uint32_t up = observer->parent(window); window && up && up != observer->root(); up = observer->parent(up))
            window = up;
        return window;
    }
    // The tray icon's rectangle once a tray has docked it (shown inside the tray's window, at least
    // 16 pixels a side); none when it never is.
    std::optional<ScreenRect> dockedTrayIcon() {
        std::optional<ScreenRect> at;
        const bool docked = eventually([&] {
            const uint32_t icon = find("OrvaneTray");
            at = icon ? observer->geometry(icon) : std::nullopt;
            return icon && observer->parent(icon) != observer->root() && observer->isMapped(icon) && at &&
                   at->width() >= 16 && at->height() >= 16;
        });
        return docked ? at : std::nullopt;
    }
    // A shown top-level window that is not among `before`; 0 when none comes.
    uint32_t newShownWindow(const std::set<uint32_t>& before) {
        uint32_t found = 0;
        eventually([&] {
            for (uint32_t w : observer->children(observer->root()))
                if (!before.contains(w) && observer->isMapped(w))
                    found = w;
            return found != 0;
        });
        return found;
    }
    // The shown top-level windows, front to back.
    std::vector<uint32_t> shownStack() {
        std::vector<uint32_t> shown;
        for (uint32_t w : observer->children(observer->root()))
            if (observer->isMapped(w) && observer->geometry(w) && orv::win::overlapArea(*observer->geometry(w), kScreen) > 0)
                shown.push_back(w);
        return shown;
    }
    // Whether the picture is the wallpaper: shown, and its top-level window the last shown one
    // (or, with a desktop program's window, directly in front of that), with `above` in front.
    bool pictureAtTheBottom(uint32_t desktop = 0, uint32_t above = 0) {
        const uint32_t picture = find("OrvaneWindow");
        if (!picture)
            return false;
        const std::vector<uint32_t> stack = shownStack();
        const auto at = std::find(stack.begin(), stack.end(), topLevel(picture));
        if (at == stack.end())
            return false;
        if (above && std::find(stack.begin(), at, topLevel(above)) == at)
            return false;
        if (desktop)
            return at + 1 != stack.end() && *(at + 1) == topLevel(desktop) && at + 2 == stack.end();
        return at + 1 == stack.end();
    }

    // What the screen shows in `area`, kept as real-desktop-<name>.png.
    std::vector<uint32_t> shoot(const std::string& name, const ScreenRect& area = kScreen) {
        const std::vector<uint32_t> pixels = orv::win::test::screenPixels(server_.display(), area.left, area.top,
                                                                          int(area.width()), int(area.height()));
        if (!pixels.empty()) {
            EXPECT_TRUE(orv::win::test::keepPicture(pixels, int(area.width()), int(area.height()),
                                                    std::string(MOLLO_PROGRAM_PICTURES) + "/real-desktop-" + name +
                                                        ".png"));
        }
        return pixels;
    }
    // The screen comes to show a scene (many colours) in `area`; the last look kept as `name`.
    bool showsScene(const std::string& name, const ScreenRect& area) {
        return eventually([&] {
            const std::vector<uint32_t> pixels = shoot(name, area);
            return std::set<uint32_t>(pixels.begin(), pixels.end()).size() > 200;
        });
    }
    // The xlogo window shows there: its own two colours and nothing else.
    bool showsLogo(const std::string& name, const ScreenRect& area) {
        return eventually([&] {
            const std::vector<uint32_t> pixels = shoot(name, area);
            return !pixels.empty() && std::set<uint32_t>(pixels.begin(), pixels.end()).size() <= 4;
        });
    }

    const std::string& display() const { return server_.display(); }
    orv::win::test::XvfbServer& server() { return server_; }
    // What the program wrote on its standard error.
    std::string programErrors() const { return mollo::test::readFile(temp_.file("mollo.err")); }
    std::unique_ptr<XcbDisplayServer> observer;

private:
    orv::win::test::XvfbServer server_;
    std::unique_ptr<orv::win::test::PrivateBus> bus_; // a window manager's session bus, when it needs one
    mollo::test::TempFolder temp_;
    std::vector<std::string> environment_;
    pid_t program_ = -1;                               // the program started last
    std::vector<std::pair<std::string, pid_t>> beside_; // the other programs started, by name
};

constexpr ScreenRect kLogoArea{200, 200, 600, 500};

// A window over the whole screen (made full screen by the window manager when `fullScreen`, for
// managers that would tile it): nothing of the picture seen, so nothing drawn until it goes; then
// the scene shows again.
void pausedWhileCovered(Desk& desk, const std::string& shape, bool fullScreen = false) {
    const size_t paused = desk.count("backdrop: paused, nothing of it seen");
    auto cover = desk.run({"xlogo", "-bw", "0", "-geometry", "1920x1080+0+0", "-name", "cover"});
    // wmctrl finds only windows the manager lists as its own, which a busy manager may not yet
    // have done when the window is there to be found.
    if (fullScreen) {
        EXPECT_TRUE(eventually([&] {
            return desk.runToEnd({"wmctrl", "-x", "-r", "cover", "-b", "add,fullscreen"}) == 0;
        })) << "the cover made full screen";
    }
    ASSERT_TRUE(desk.waitFor("backdrop: paused, nothing of it seen", paused + 1));
    const std::string shownWhenPaused = desk.shownAtLastChange();
    desk.shoot(shape + "-covered");
    std::this_thread::sleep_for(1s); // would show pictures if it drew
    const size_t resumed = desk.count("backdrop: every picture");
    cover->stop();
    ASSERT_TRUE(desk.waitFor("backdrop: every picture", resumed + 1));
    const std::string all = desk.logText();
    const size_t at = all.rfind("backdrop: every picture");
    const size_t lineAt = all.find("test: ", at);
    const std::string shownAtResume = all.substr(lineAt, all.find('\n', lineAt) - lineAt);
    EXPECT_EQ(shownAtResume, shownWhenPaused) << "no picture shown while covered";
    EXPECT_TRUE(desk.showsScene(shape + "-uncovered", {1000, 600, 1400, 900}));
}

// The picture as the wallpaper under a logo, the logo raised and lowered, then a window over the
// whole screen pausing the drawing until it goes. `desktop` is the desktop program's window.
void wallpaperUnderWindows(Desk& desk, const std::string& shape, bool managed) {
    auto logo = desk.run({"xlogo", "-geometry", "400x300+200+200"});
    uint32_t xlogo = 0;
    ASSERT_TRUE(eventually([&] { return (xlogo = desk.find("XLogo")) && desk.observer->isMapped(xlogo); }));
    EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(0, xlogo); })) << "the picture below the logo";
    EXPECT_TRUE(desk.showsScene(shape + "-scene", {1000, 600, 1400, 900}));
    // Inside the logo's client area: the logo, not the scene.
    const std::optional<ScreenRect> logoArea = desk.observer->geometry(xlogo);
    ASSERT_TRUE(logoArea);
    EXPECT_TRUE(desk.showsLogo(shape + "-logo", {logoArea->left + 20, logoArea->top + 20, logoArea->right - 20,
                                                 logoArea->bottom - 20}));
    desk.shoot(shape);

    // The logo lowered as far as it goes, then raised: the picture stays below it.
    if (managed) {
        EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-r", "xlogo", "-b", "add,below"}), 0);
        EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(0, xlogo); })) << "lowered";
        EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-r", "xlogo", "-b", "remove,below"}), 0);
        EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-a", "xlogo"}), 0);
    } else {
        // Without a manager, a client lowers the logo below everything.
        desk.observer->restack(xlogo, 0, orv::win::detail::StackMode::Bottom);
    }
    EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(0, xlogo); })) << "after the restacking";
    desk.shoot(shape + "-restacked");

    pausedWhileCovered(desk, shape);
    if (!managed)
        return;

    // Under the manager's frame: a minimised window, or one on another workspace, covers nothing.
    const size_t paused = desk.count("backdrop: paused, nothing of it seen");
    const size_t resumed = desk.count("backdrop: every picture");
    auto cover = desk.run({"xlogo", "-bw", "0", "-geometry", "1920x1080+0+0", "-name", "cover"});
    ASSERT_TRUE(desk.waitFor("backdrop: paused, nothing of it seen", paused + 1));
    EXPECT_EQ(desk.runToEnd({"xdotool", "search", "--sync", "--classname", "cover", "windowminimize"}), 0);
    ASSERT_TRUE(desk.waitFor("backdrop: every picture", resumed + 1)) << "minimised";
    EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-a", "cover"}), 0);
    ASSERT_TRUE(desk.waitFor("backdrop: paused, nothing of it seen", paused + 2)) << "shown again";
    EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-r", "cover", "-t", "1"}), 0);
    ASSERT_TRUE(desk.waitFor("backdrop: every picture", resumed + 2)) << "on another workspace";
    EXPECT_TRUE(desk.showsScene(shape + "-cover-elsewhere", {1000, 600, 1400, 900}));
}

TEST(RealDesktopRun, AWindowManagerAloneTheRootIsTheDesktop) {
    Desk desk;
    auto openbox = desk.windowManager();
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
    ASSERT_TRUE(desk.waitFor(" made in "));
    const uint32_t picture = desk.find("OrvaneWindow");
    ASSERT_NE(picture, 0u);
    EXPECT_NE(desk.observer->parent(picture), desk.observer->root()) << "managed, in a frame of openbox's";
    const std::vector<std::string> type = desk.observer->atomNames(picture, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(type, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DESKTOP"});
    const std::vector<std::string> states = desk.observer->atomNames(picture, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    const std::optional<orv::win::detail::Property> workspace = desk.observer->property(picture, "_NET_WM_DESKTOP");
    ASSERT_TRUE(workspace && workspace->bytes.size() == 4);
    uint32_t every = 0;
    std::memcpy(&every, workspace->bytes.data(), 4);
    EXPECT_EQ(every, 0xFFFFFFFFu) << "on every workspace";
    // The manager moves a window it frames when it gets to it.
    EXPECT_TRUE(eventually([&] { return desk.observer->geometry(picture) == kScreen; })) << "over the whole screen";
    wallpaperUnderWindows(desk, "openbox", true);
    EXPECT_EQ(mollo->stop(), 0);
}

// Managers that would keep the desktop-type picture over other windows (i3 shows it full screen on
// top of all, awesome above its bar): the picture is taken from them and lies below a window
// started after it and below the manager's bar, moves, and pauses while a window covers it.
TEST(RealDesktopRun, UnderI3AndAwesomeThePictureLiesBelowWindowsAndTheBarAndMoves) {
    for (const std::string manager : {"i3", "awesome"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        // The manager's bar: a shown dock along the top.
        uint32_t bar = 0;
        ASSERT_TRUE(eventually([&] {
            for (uint32_t w : desk.observer->children(desk.observer->root()))
                if (desk.observer->isMapped(w) &&
                    desk.observer->atomNames(desk.observer->clientOf(w), "_NET_WM_WINDOW_TYPE") ==
                        std::vector<std::string>{orv::win::detail::kDockType})
                    bar = w;
            return bar != 0;
        })) << "the bar of " << manager;
        auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
        ASSERT_TRUE(desk.waitFor(" made in "));
        auto logo = desk.run({"xlogo", "-geometry", "400x300+200+200"});
        uint32_t xlogo = 0;
        ASSERT_TRUE(eventually([&] { return (xlogo = desk.find("XLogo")) && desk.observer->isMapped(xlogo); }));
        EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(0, xlogo) && desk.pictureAtTheBottom(0, bar); }))
            << "the picture below the logo and the bar";
        const std::optional<ScreenRect> logoArea = desk.observer->geometry(xlogo);
        ASSERT_TRUE(logoArea);
        // Left of the controls panel, which floats over a logo tiled over the whole workspace.
        const uint32_t panel = desk.find("OrvaneControls");
        const std::optional<ScreenRect> panelArea = panel ? desk.observer->geometry(panel) : std::nullopt;
        const int32_t logoRight = std::min(logoArea->right, panelArea ? panelArea->left : logoArea->right) - 20;
        EXPECT_TRUE(desk.showsLogo(manager + "-logo", {logoArea->left + 20, logoArea->top + 20, logoRight,
                                                       logoArea->bottom - 20}));
        desk.shoot(manager);
        if (manager == "i3") {
            // Its windows tile the whole workspace: an empty one has the picture in view.
            EXPECT_EQ(desk.runToEnd({"i3-msg", "-q", "workspace", "2"}), 0);
        }

        // It moves: the same place, shot again, shows another picture, twice (the first change may
        // be the picture coming over what the root showed, awesome's wallpaper).
        constexpr ScreenRect kArea{1000, 600, 1400, 900};
        ASSERT_TRUE(desk.showsScene(manager + "-scene", kArea));
        std::vector<uint32_t> last = desk.shoot(manager + "-scene", kArea);
        for (int change = 1; change <= 2; ++change)
            EXPECT_TRUE(eventually([&] {
                std::vector<uint32_t> now = desk.shoot(manager + "-scene-later", kArea);
                std::swap(now, last);
                return now != last;
            }, 30s)) << "the picture moves: change " << change;
        EXPECT_TRUE(desk.pictureAtTheBottom(0, bar));
        desk.shoot(manager + "-bar", {0, 0, 1920, 40});

        pausedWhileCovered(desk, manager, true);
        EXPECT_EQ(mollo->stop(), 0);
    }
}

TEST(RealDesktopRun, NoWindowManagerThePictureIsTheRootsBottomChild) {
    Desk desk;
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
    ASSERT_TRUE(desk.waitFor(" made in "));
    const uint32_t picture = desk.find("OrvaneWindow");
    ASSERT_NE(picture, 0u);
    EXPECT_EQ(desk.observer->parent(picture), desk.observer->root());
    EXPECT_EQ(desk.observer->geometry(picture), kScreen);
    wallpaperUnderWindows(desk, "no-manager", false);
    EXPECT_EQ(mollo->stop(), 0);
}

TEST(RealDesktopRun, ADesktopProgramThePictureGoesDirectlyAboveItsWindow) {
    Desk desk;
    auto openbox = desk.windowManager();
    uint32_t desktop = 0;
    auto pcmanfm = desk.desktopProgram(desktop);
    ASSERT_NE(desktop, 0u) << "pcmanfm's desktop window";
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor("backdrop: directly above the desktop program's window, its icons hidden: nothing goes "
                             "between them\n"));
    ASSERT_TRUE(desk.waitFor(" made in "));
    auto logo = desk.run({"xlogo", "-geometry", "400x300+200+200"});
    uint32_t xlogo = 0;
    ASSERT_TRUE(eventually([&] { return (xlogo = desk.find("XLogo")) && desk.observer->isMapped(xlogo); }));
    EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(desktop, xlogo); }))
        << "directly above the desktop window, below the logo";
    EXPECT_TRUE(desk.showsScene("pcmanfm-scene", {1000, 600, 1400, 900}));
    desk.shoot("pcmanfm");

    // The desktop program restarts: the picture waits, then comes back above its new window.
    pcmanfm->stop(SIGKILL);
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop ended (the desktop program); out of sight and paused until it is "
                             "back\n"));
    pcmanfm = desk.desktopProgram(desktop);
    ASSERT_NE(desktop, 0u) << "pcmanfm's new desktop window";
    // Said as it is: above the desktop program's window, not behind its icons.
    ASSERT_TRUE(desk.waitFor("backdrop: back, directly above the desktop program's window, its icons hidden: "
                             "nothing goes between them\n"));
    EXPECT_EQ(desk.count("behind the desktop's icons"), 0u);
    EXPECT_TRUE(eventually([&] { return desk.pictureAtTheBottom(desktop, xlogo); })) << "above the new desktop window";
    EXPECT_TRUE(desk.showsScene("pcmanfm-restarted", {1000, 600, 1400, 900}));
    EXPECT_EQ(mollo->stop(), 0);
}

// The window under openbox: its frame as openbox gives it, maximised by the window manager, full
// screen and back, and the settings keeping the normal rectangle, not the maximised one.
TEST(RealDesktopRun, UnderAWindowManagerTheSettingsKeepTheNormalRectangleOfAMaximisedWindow) {
    Desk desk;
    auto openbox = desk.windowManager();
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0;
    ASSERT_TRUE(eventually([&] {
        window = desk.find("OrvaneWindow");
        return window && desk.observer->parent(window) != desk.observer->root() && desk.observer->isMapped(window);
    })) << "framed by openbox";
    std::optional<orv::win::detail::Property> extents;
    ASSERT_TRUE(eventually([&] {
        extents = desk.observer->property(window, "_NET_FRAME_EXTENTS");
        return extents && extents->bytes.size() == 16;
    }));
    uint32_t frame[4] = {}; // left, right, top, bottom
    std::memcpy(frame, extents->bytes.data(), 16);
    EXPECT_GT(frame[2], 0u) << "a title bar";
    std::optional<ScreenRect> normal;
    ASSERT_TRUE(eventually([&] { return (normal = desk.observer->geometry(window)) && normal->width() == 1280; }));
    const ScreenRect outer{normal->left - int32_t(frame[0]), normal->top - int32_t(frame[2]),
                           normal->right + int32_t(frame[1]), normal->bottom + int32_t(frame[3])};
    desk.shoot("window-normal");

    const std::string id = std::to_string(window);
    const auto maximise = [&] {
        EXPECT_EQ(desk.runToEnd({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}), 0);
        return eventually([&] {
            const std::optional<ScreenRect> now = desk.observer->geometry(window);
            return now && now->width() >= 1900 && now->height() >= 1000;
        });
    };
    ASSERT_TRUE(maximise());
    desk.shoot("window-maximised");

    // Full screen and back: full screen restores the maximised window first, so leaving it gives
    // the normal window back where it was.
    EXPECT_EQ(desk.runToEnd({"wmctrl", "-i", "-a", id}), 0);
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.focus(window);
    input.tap(XKB_KEY_F11);
    input.sync();
    EXPECT_TRUE(eventually([&] { return desk.observer->geometry(window) == kScreen; })) << "full screen";
    const std::vector<std::string> states = desk.observer->atomNames(window, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN"), states.end());
    desk.shoot("window-full-screen");
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return desk.observer->geometry(window) == normal; })) << "the normal window back";
    desk.shoot("window-after-full-screen");

    // Maximised again, then the session ends: the settings keep the normal rectangle.
    ASSERT_TRUE(maximise());
    EXPECT_EQ(mollo->stop(), 0);
    const orv::win::WindowPlacement kept = desk.settings().placement;
    EXPECT_FALSE(kept.fullScreen);
    EXPECT_EQ((ScreenRect{kept.left, kept.top, kept.right, kept.bottom}), outer);
}

// The frame a window manager gave `window` (left, right, top, bottom); none before it said.
std::optional<std::array<uint32_t, 4>> frameExtents(Desk& desk, uint32_t window) {
    const std::optional<orv::win::detail::Property> extents = desk.observer->property(window, "_NET_FRAME_EXTENTS");
    if (!extents || extents->bytes.size() != 16)
        return std::nullopt;
    std::array<uint32_t, 4> frame{};
    std::memcpy(frame.data(), extents->bytes.data(), 16);
    return frame;
}

// The shown menu of the program's, if any.
uint32_t shownMenu(Desk& desk) {
    const uint32_t menu = desk.find("OrvaneMenu");
    return menu && desk.observer->isMapped(menu) ? menu : 0;
}

// The shown menu once it holds the pointer and the keyboard, which it takes just after it shows: a
// click or a key sent before then goes elsewhere.
uint32_t menuTakingInput(Desk& desk, orv::win::test::XTestInput& input) {
    const uint32_t menu = shownMenu(desk);
    return menu && input.grabbedByAnother() ? menu : 0;
}

// How many pixels of the menu bar's paper `pixels` hold.
size_t barPaper(const std::vector<uint32_t>& pixels) {
    return size_t(std::count(pixels.begin(), pixels.end(), 0xF9F9F9u));
}

// The program's window, framed by a window manager and shown, and its bar, shown; false when they
// never are.
bool framedWithBar(Desk& desk, uint32_t& window, uint32_t& bar) {
    return eventually([&] {
        window = desk.find("OrvaneWindow");
        bar = desk.find("OrvaneMenuBar");
        return window && bar && desk.observer->parent(window) != desk.observer->root() &&
               desk.observer->isMapped(window) && desk.observer->isMapped(bar);
    });
}

// The windowed program under a window manager: its menu bar inside its window, shown and hidden
// with it (another program's window over it hides every pixel of the bar), keys reaching the
// window while the pointer rests on the bar, its frame the same after full screen, and its icon.
void windowUnderManager(Desk& desk, const std::string& manager) {
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0, bar = 0;
    ASSERT_TRUE(framedWithBar(desk, window, bar)) << "framed by " << manager << ", with its bar";
    EXPECT_EQ(desk.observer->parent(bar), window) << "the bar lies inside the window";
    std::optional<std::array<uint32_t, 4>> before;
    ASSERT_TRUE(eventually([&] { return (before = frameExtents(desk, window)).has_value(); }));
    EXPECT_GT((*before)[2], 0u) << "a title bar";
    const std::optional<ScreenRect> normal = desk.observer->geometry(window);
    const std::optional<ScreenRect> barArea = desk.observer->geometry(bar);
    ASSERT_TRUE(normal && barArea);
    EXPECT_EQ(barArea->top, normal->top);
    EXPECT_EQ(barArea->width(), normal->width());
    EXPECT_TRUE(eventually([&] { return barPaper(desk.shoot(manager + "-bar", *barArea)) > size_t(barArea->width()); }))
        << "the bar shows";

    // The window's icon, the program's emblem, in the title bar (both managers show it at the
    // frame's left end in their standard themes): its black square and its deep blue, which
    // neither frame nor the managers' own stand-in icons have.
    EXPECT_TRUE(desk.observer->property(window, "_NET_WM_ICON"));
    const ScreenRect titleStart{normal->left - int32_t((*before)[0]), normal->top - int32_t((*before)[2]),
                                normal->left + 40, normal->top};
    EXPECT_TRUE(eventually([&] {
        const std::vector<uint32_t> title = desk.shoot(manager + "-title-icon", titleStart);
        const auto black = std::count_if(title.begin(), title.end(), [](uint32_t p) {
            return (p >> 16 & 255) < 24 && (p >> 8 & 255) < 24 && (p & 255) < 24;
        });
        const auto blue = std::count_if(title.begin(), title.end(), [](uint32_t p) {
            return int(p & 255) > int(p >> 16 & 255) + 100;
        });
        return black >= 20 && blue >= 10;
    })) << "the emblem in the title bar";

    // Another program's window over Mollo's covers the bar: the bar's place shows only what that
    // window shows elsewhere.
    const std::string cover = std::to_string(barArea->width() + 80) + "x300+" + std::to_string(barArea->left - 40) +
                              "+" + std::to_string(barArea->top - 60);
    auto logo = desk.run({"xlogo", "-geometry", cover});
    uint32_t xlogo = 0;
    std::optional<ScreenRect> logoArea;
    ASSERT_TRUE(eventually([&] {
        xlogo = desk.find("XLogo");
        logoArea = xlogo ? desk.observer->geometry(xlogo) : std::nullopt;
        if (!xlogo || !desk.observer->isMapped(xlogo) || !logoArea ||
            orv::win::intersection(*logoArea, *barArea) != *barArea)
            return false;
        const std::vector<uint32_t> stack = desk.shownStack(); // front to back
        return std::find(stack.begin(), stack.end(), desk.topLevel(xlogo)) <
               std::find(stack.begin(), stack.end(), desk.topLevel(window));
    })) << "the logo over the bar, in front of Mollo's window";
    const ScreenRect below{logoArea->left, barArea->bottom + 10, logoArea->right, logoArea->bottom};
    std::set<uint32_t> logoColours;
    EXPECT_TRUE(eventually([&] {
        const std::vector<uint32_t> elsewhere = desk.shoot(manager + "-logo", below);
        logoColours = std::set<uint32_t>(elsewhere.begin(), elsewhere.end());
        const std::vector<uint32_t> covered = desk.shoot(manager + "-bar-covered", *barArea);
        return !covered.empty() && std::all_of(covered.begin(), covered.end(), [&](uint32_t p) {
            return logoColours.count(p) > 0;
        });
    })) << "every pixel of the bar hidden";
    EXPECT_EQ(barPaper(desk.shoot(manager + "-bar-covered", *barArea)), 0u);
    logo->stop();
    EXPECT_TRUE(eventually([&] { return barPaper(desk.shoot(manager + "-bar-again", *barArea)) > size_t(barArea->width()); }))
        << "painted again once uncovered";

    // A click on the first name opens its menu; Esc closes it.
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.focus(window);
    input.movePointer(barArea->left + 12, barArea->top + int32_t(barArea->height()) / 2);
    input.click(1);
    input.sync();
    uint32_t menu = 0;
    EXPECT_TRUE(eventually([&] { return (menu = menuTakingInput(desk, input)) != 0; })) << "the bar's menu";
    desk.shoot(manager + "-bar-menu", {barArea->left, barArea->top, barArea->left + 400, barArea->top + 300});
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return !menu || !desk.observer->isMapped(menu); }));

    // F11 with the pointer on the bar: the key is the window's. Esc brings the frame back as it was.
    input.focus(window);
    input.tap(XKB_KEY_F11);
    input.sync();
    EXPECT_TRUE(eventually([&] { return desk.observer->geometry(window) == kScreen; })) << "full screen";
    // The window takes the screen's size from the manager first, and hides its bar as it learns
    // that it is full screen.
    EXPECT_TRUE(eventually([&] { return !desk.observer->isMapped(bar); })) << "no bar in full screen";
    desk.shoot(manager + "-full-screen");
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return desk.observer->geometry(window) == normal; })) << "the normal window back";
    EXPECT_TRUE(eventually([&] { return frameExtents(desk, window) == before; }))
        << "the frame as before full screen: " << manager << " gave " << frameExtents(desk, window).value_or(std::array<uint32_t, 4>{})[2] << " on top";
    EXPECT_TRUE(eventually([&] { return desk.observer->isMapped(bar); })) << "the bar back";
    desk.shoot(manager + "-after-full-screen");
    EXPECT_EQ(mollo->stop(), 0);
}

TEST(RealDesktopRun, UnderOpenboxTheBarStaysInTheWindowAndTheFrameComesBackAfterFullScreen) {
    Desk desk;
    auto openbox = desk.windowManager();
    windowUnderManager(desk, "openbox");
}

TEST(RealDesktopRun, UnderXfwm4TheBarStaysInTheWindowAndTheFrameComesBackAfterFullScreen) {
    Desk desk;
    auto xfwm4 = desk.windowManager("xfwm4");
    windowUnderManager(desk, "xfwm4");
}

// The tray icon in a panel's tray (trayer) under openbox while the picture is the wallpaper: it
// docks, a left click opens the controls panel, a right click the menus.
TEST(RealDesktopRun, TheTrayIconDocksInAPanelsTrayAndTakesItsClicks) {
    Desk desk;
    auto openbox = desk.windowManager();
    auto trayer = desk.tray();
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    const std::optional<ScreenRect> at = desk.dockedTrayIcon();
    ASSERT_TRUE(at) << "docked in trayer";
    std::this_thread::sleep_for(500ms); // the panel paints the icon
    desk.shoot("tray", {1920 - 200, 0, 1920, 40});

    // The controls panel came with the wallpaper; closed, a click on the icon opens it again.
    uint32_t panel = 0;
    ASSERT_TRUE(eventually([&] { return (panel = desk.find("OrvaneControls")) && desk.observer->isMapped(panel); }));
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.askToClose(panel);
    input.sync();
    ASSERT_TRUE(eventually([&] { return !desk.observer->isMapped(panel); })) << "closed";
    const int32_t x = int32_t(at->left + at->width() / 2), y = int32_t(at->top + at->height() / 2);
    input.movePointer(x, y);
    input.click(1);
    input.sync();
    EXPECT_TRUE(eventually([&] { return desk.observer->isMapped(panel); })) << "a left click opens the panel";
    desk.shoot("tray-panel");

    input.movePointer(x, y);
    input.click(3);
    input.sync();
    uint32_t menu = 0;
    EXPECT_TRUE(eventually([&] { return (menu = menuTakingInput(desk, input)) != 0; }))
        << "a right click opens the menus";
    desk.shoot("tray-menu");
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return !desk.observer->isMapped(menu); })) << "Esc closes it";
    EXPECT_EQ(mollo->stop(), 0);
}

// A click on the wallpaper reaches what lies below it, as it would without the picture: on openbox
// alone its root menu, on a desktop program that program's own menu; the program's menu does not
// open there (it is in the tray and the controls panel).
TEST(RealDesktopRun, ClicksOnTheWallpaperReachTheDesktopBelowIt) {
    for (const bool desktopProgram : {false, true}) {
        SCOPED_TRACE(desktopProgram ? "pcmanfm's desktop" : "openbox alone");
        Desk desk;
        auto openbox = desk.windowManager();
        std::unique_ptr<Child> pcmanfm;
        uint32_t desktop = 0;
        if (desktopProgram) {
            pcmanfm = desk.desktopProgram(desktop);
            ASSERT_NE(desktop, 0u) << "pcmanfm's desktop window";
        }
        auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
        ASSERT_TRUE(desk.waitFor(" made in "));
        ASSERT_TRUE(eventually([&] { return desk.pictureAtTheBottom(desktop); })) << "the picture is the wallpaper";
        uint32_t panel = 0;
        ASSERT_TRUE(
            eventually([&] { return (panel = desk.find("OrvaneControls")) && desk.observer->isMapped(panel); }));
        orv::win::test::XTestInput input(desk.display());
        ASSERT_TRUE(input.ready());
        input.askToClose(panel); // out of the way of the click
        input.sync();
        ASSERT_TRUE(eventually([&] { return !desk.observer->isMapped(panel); }));

        std::set<uint32_t> before;
        for (uint32_t w : desk.observer->children(desk.observer->root()))
            before.insert(w);
        input.movePointer(1500, 800);
        input.click(3);
        input.sync();
        const uint32_t menu = desk.newShownWindow(before);
        ASSERT_NE(menu, 0u) << "a menu of what lies below the picture";
        const pid_t owner = desktopProgram ? pcmanfm->pid() : openbox->pid();
        EXPECT_EQ(desk.observer->processOf(menu), uint32_t(owner)) << desk.observer->className(menu);
        EXPECT_EQ(desk.find("OrvaneMenu"), 0u) << "not the program's menu";
        desk.shoot(desktopProgram ? "pcmanfm-click" : "openbox-click");
        input.tap(XKB_KEY_Escape);
        input.sync();
        EXPECT_EQ(mollo->stop(), 0);
    }
}

// The session's end while the tray icon's menu or the About box is open: the menu or the box
// closes and the program ends as after a plain quit, with its settings and its pipeline cache
// written and the wallpaper's marker gone.
TEST(RealDesktopRun, TheSessionsEndClosesAnOpenMenuOrAboutBoxAndEndsAsAPlainQuit) {
    for (const bool about : {false, true}) {
        SCOPED_TRACE(about ? "the About box open" : "the menu open");
        Desk desk;
        auto openbox = desk.windowManager();
        auto trayer = desk.tray();
        auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"}, true);
        ASSERT_TRUE(desk.waitFor(" made in "));
        ASSERT_TRUE(eventually([&] { return fs::exists(desk.dataFile("backdrop.txt")); }));
        const std::optional<ScreenRect> at = desk.dockedTrayIcon();
        ASSERT_TRUE(at) << "docked in trayer";
        orv::win::test::XTestInput input(desk.display());
        ASSERT_TRUE(input.ready());
        input.movePointer(int32_t(at->left + at->width() / 2), int32_t(at->top + at->height() / 2));
        input.click(3);
        input.sync();
        ASSERT_TRUE(eventually([&] {
            const uint32_t menu = desk.find("OrvaneMenu");
            return menu && desk.observer->isMapped(menu);
        })) << "the menu open";
        if (about) {
            // Help (the last menu), its first item.
            for (uint32_t key : {XKB_KEY_Up, XKB_KEY_Right, XKB_KEY_Down, XKB_KEY_Return}) {
                input.tap(key);
                input.sync();
            }
            ASSERT_TRUE(eventually([&] {
                const uint32_t box = desk.find("OrvaneMessage");
                return box && desk.observer->isMapped(box);
            })) << "the About box open";
        }
        // What the end writes, written again: gone first.
        fs::remove(desk.dataFile("settings.txt"));
        fs::remove(desk.dataFile("pipelines.bin"));
        EXPECT_EQ(mollo->stop(SIGTERM), 0);
        EXPECT_TRUE(fs::exists(desk.dataFile("settings.txt")));
        EXPECT_EQ(desk.settings().wallpaper, !about) << "About takes the picture out of the desktop first";
        // A main loop that a very busy machine keeps from the end for 3 s is ended by the guard,
        // with the settings as known: no pipelines, and the desktop left for the next start to mend.
        if (desk.logText().find("with its settings as it last knew them") != std::string::npos)
            continue;
        EXPECT_TRUE(fs::exists(desk.dataFile("pipelines.bin")));
        EXPECT_FALSE(fs::exists(desk.dataFile("backdrop.txt")));
    }
}

// The bar's menus as a window manager's users know menus: the pointer onto another name opens that
// menu, Left moves back; a window over the window and its bar while a menu is open, then gone,
// leaves the last picture and the bar as they were; a click on another program's window closes
// the menu.
void menusUnderManager(Desk& desk, const std::string& manager) {
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0, bar = 0;
    ASSERT_TRUE(framedWithBar(desk, window, bar)) << "framed by " << manager << ", with its bar";
    const std::optional<ScreenRect> client = desk.observer->geometry(window);
    const std::optional<ScreenRect> barArea = desk.observer->geometry(bar);
    ASSERT_TRUE(client && barArea);
    EXPECT_TRUE(desk.showsScene(manager + "-menus-scene", {client->right - 400, client->bottom - 300, client->right - 100,
                                                          client->bottom - 100}));
    // Another program's window beside Mollo's.
    const bool right = client->right + 200 < kScreen.right;
    const ScreenRect besideArea = right ? ScreenRect{client->right + 40, 200, client->right + 190, 350}
                                        : ScreenRect{10, client->bottom + 40, 160, client->bottom + 190};
    auto beside = desk.run({"xlogo", "-name", "beside", "-geometry",
                            "150x150+" + std::to_string(besideArea.left) + "+" + std::to_string(besideArea.top)});
    ASSERT_TRUE(eventually([&] {
        const uint32_t w = desk.find("XLogo");
        return w && desk.observer->isMapped(w);
    }));

    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    EXPECT_EQ(desk.runToEnd({"wmctrl", "-i", "-a", std::to_string(window)}), 0);
    const int32_t barY = barArea->top + int32_t(barArea->height()) / 2;
    input.movePointer(barArea->left + 12, barY);
    input.click(1);
    input.sync();
    std::optional<ScreenRect> first;
    ASSERT_TRUE(eventually([&] {
        const uint32_t menu = shownMenu(desk);
        return menu && (first = desk.observer->geometry(menu));
    })) << "the first name's menu";

    // Along the bar: the pointer onto the next name opens its menu; Left goes back.
    std::optional<ScreenRect> next;
    for (int32_t x = barArea->left + 12; x < barArea->left + 400 && !next; x += 8) {
        input.movePointer(x, barY);
        input.sync();
        eventually(
            [&] {
                const uint32_t menu = shownMenu(desk);
                const std::optional<ScreenRect> at = menu ? desk.observer->geometry(menu) : std::nullopt;
                if (at && at->left > first->left)
                    next = at;
                return next.has_value();
            },
            100ms);
    }
    ASSERT_TRUE(next) << "the pointer on the second name opened its menu";
    ASSERT_TRUE(eventually([&] { return menuTakingInput(desk, input) != 0; }));
    input.tap(XKB_KEY_Left);
    input.sync();
    EXPECT_TRUE(eventually([&] {
        const uint32_t menu = shownMenu(desk);
        const std::optional<ScreenRect> at = menu ? desk.observer->geometry(menu) : std::nullopt;
        return at && at->left == first->left;
    })) << "Left: the first name's menu again";
    desk.shoot(manager + "-menus-open");

    // A window over the bar and the picture while the menu holds the loop, then gone: both as they
    // were, not the window's image.
    const ScreenRect covered{barArea->right - 500, barArea->top, barArea->right - 100, barArea->top + 300};
    const ScreenRect barPart{covered.left, barArea->top, covered.right, barArea->bottom};
    const std::vector<uint32_t> barBefore = desk.shoot(manager + "-menus-bar-before", barPart);
    auto cover = desk.run({"xlogo", "-name", "cover", "-geometry",
                           "400x300+" + std::to_string(covered.left) + "+" + std::to_string(covered.top)});
    EXPECT_TRUE(desk.showsLogo(manager + "-menus-covered", {covered.left + 20, covered.top + 40, covered.right - 20,
                                                            covered.bottom - 20}));
    cover->stop();
    EXPECT_TRUE(eventually([&] { return desk.shoot(manager + "-menus-bar-after", barPart) == barBefore; }, 20s))
        << "the bar painted again";
    EXPECT_TRUE(desk.showsScene(manager + "-menus-uncovered",
                                {covered.left + 20, barArea->bottom + 20, covered.right - 20, covered.bottom - 20}))
        << "the last picture shown again";
    EXPECT_NE(shownMenu(desk), 0u) << "the menu stays open meanwhile";

    // A click on another program's window closes the menu.
    input.movePointer(besideArea.left + 75, besideArea.top + 75);
    input.click(1);
    input.sync();
    EXPECT_TRUE(eventually([&] { return shownMenu(desk) == 0; }, 20s)) << "closed by a click outside";
    desk.shoot(manager + "-menus-closed");
    EXPECT_EQ(mollo->stop(), 0);
}

TEST(RealDesktopRun, UnderOpenboxAndXfwm4MenusFollowThePointerRepaintAndCloseOnAClickOutside) {
    for (const std::string manager : {"openbox", "xfwm4"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto running = desk.windowManager(manager);
        menusUnderManager(desk, manager);
    }
}

// The tray icon's menu while the picture is the wallpaper: a click on the wallpaper closes it
// (and opens nothing of the window manager's), Escape closes it with another program's window in
// front.
TEST(RealDesktopRun, TheTrayMenuClosesOnAClickOnTheWallpaperAndOnEscape) {
    Desk desk;
    auto openbox = desk.windowManager();
    auto trayer = desk.tray();
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    const std::optional<ScreenRect> at = desk.dockedTrayIcon();
    ASSERT_TRUE(at) << "docked in trayer";
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    const auto openMenu = [&] {
        input.movePointer(int32_t(at->left + at->width() / 2), int32_t(at->top + at->height() / 2));
        input.click(3);
        input.sync();
        return eventually([&] { return menuTakingInput(desk, input) != 0; });
    };
    for (const uint32_t button : {1u, 3u}) {
        SCOPED_TRACE(button == 1 ? "a left click" : "a right click");
        ASSERT_TRUE(openMenu()) << "the menu open";
        std::set<uint32_t> before;
        for (uint32_t w : desk.observer->children(desk.observer->root()))
            before.insert(w);
        input.movePointer(1000, 700);
        input.click(button);
        input.sync();
        EXPECT_TRUE(eventually([&] { return shownMenu(desk) == 0; }, 20s)) << "closed by the click";
        std::this_thread::sleep_for(300ms); // a root menu would show by now
        for (uint32_t w : desk.observer->children(desk.observer->root()))
            EXPECT_TRUE(before.contains(w) || !desk.observer->isMapped(w) ||
                        desk.observer->processOf(w) != uint32_t(openbox->pid()))
                << "nothing of openbox's opened by the click";
    }
    // Another program's window has the keyboard: Escape still reaches the menu.
    auto logo = desk.run({"xlogo", "-geometry", "200x200+100+100"});
    ASSERT_TRUE(eventually([&] {
        const uint32_t w = desk.find("XLogo");
        return w && desk.observer->isMapped(w);
    }));
    EXPECT_EQ(desk.runToEnd({"wmctrl", "-x", "-a", "xlogo"}), 0);
    ASSERT_TRUE(eventually([&] { return desk.observer->focus() == desk.find("XLogo"); })) << "the logo has the focus";
    ASSERT_TRUE(openMenu());
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return shownMenu(desk) == 0; }, 20s)) << "Escape";
    EXPECT_EQ(mollo->stop(), 0);
}

// A quit while the picture is the wallpaper over a desktop program keeps the window's own
// windowed rectangle, never the area a window manager gave the wallpaper: ten quits on each
// desktop.
TEST(RealDesktopRun, AQuitFromTheWallpaperOverADesktopProgramKeepsTheWindowedRectangle) {
    for (const bool xfce : {false, true}) {
        SCOPED_TRACE(xfce ? "xfwm4 with xfdesktop" : "openbox with pcmanfm");
        Desk desk;
        std::unique_ptr<orv::win::test::PrivateBus> bus;
        std::unique_ptr<Child> manager, desktopProgram;
        if (xfce) {
            bus = std::make_unique<orv::win::test::PrivateBus>();
            ASSERT_FALSE(bus->address().empty()) << "no session bus";
            const std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + bus->address(), "NO_AT_BRIDGE=1"};
            manager = desk.run({"xfwm4", "--compositor=off"}, env);
            ASSERT_TRUE(eventually([&] { return desk.observer->windowManaged(); })) << "xfwm4 did not start";
            desktopProgram = desk.run({"xfdesktop"}, env);
        } else {
            manager = desk.windowManager();
            desktopProgram = desk.run({"pcmanfm", "--desktop"});
        }
        ASSERT_TRUE(eventually([&] {
            return orv::win::findDesktopHost(*desk.observer).kind == orv::win::DesktopHost::Kind::desktopProgram;
        })) << "the desktop program's window";

        // A windowed run first: the rectangle to keep.
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor(" made in "));
        EXPECT_EQ(mollo->stop(), 0);
        const orv::win::WindowPlacement windowed = desk.settings().placement;
        ASSERT_FALSE(windowed.fullScreen);
        const ScreenRect kept{windowed.left, windowed.top, windowed.right, windowed.bottom};
        ASSERT_FALSE(kept.empty());
        for (int quit = 1; quit <= 10; ++quit) {
            SCOPED_TRACE("quit " + std::to_string(quit));
            fs::remove(desk.log());
            mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
            ASSERT_TRUE(desk.waitFor("backdrop: directly above the desktop program's window"));
            EXPECT_EQ(mollo->stop(), 0);
            const Settings settings = desk.settings();
            EXPECT_TRUE(settings.wallpaper);
            EXPECT_FALSE(settings.placement.fullScreen);
            EXPECT_EQ((ScreenRect{settings.placement.left, settings.placement.top, settings.placement.right,
                                  settings.placement.bottom}),
                      kept);
        }
    }
}

// A start held before its window (by a test hook): the wait that gives up tells where the program's
// threads stand and the window manager's, and that the server still answers; the test ends there.
TEST(RealDesktopRun, AStalledStartIsToldWithWhereItsThreadsStand) {
    Desk desk;
    auto wm = desk.windowManager();
    auto mollo = desk.mollo({"--scene", "ink"}, false, {"ZQ_TEST_HELD_BEFORE_WINDOW=1"});
    ASSERT_TRUE(desk.waitFor("test: the start is held before its window"));
    const std::optional<std::string> report = desk.stalledAt(" made in ", 1, 3s);
    ASSERT_TRUE(report);
    const std::vector<std::string> told = {
        "the log never held \" made in \" 1 times:\n",
        "test: the start is held before its window\n",
        "the X server " + desk.display() + " answers another client\n",
        "the program, process " + std::to_string(mollo->pid()) + ", where its threads stand:\n  Thread 1 ",
        "holdBeforeTheWindow",
        "openbox, process " + std::to_string(wm->pid()) + ", where its threads stand:\n  Thread 1 ",
    };
    for (const std::string& part : told)
        EXPECT_NE(report->find(part), std::string::npos) << part << "\nnot in:\n" << *report;
    // The wait that gives up fails the test with that report and ends it at once.
    bool ended = false;
    EXPECT_NONFATAL_FAILURE(
        try { desk.waitFor(" made in ", 1, 1s); } catch (const orv::win::test::Stalled&) { ended = true; },
        "holdBeforeTheWindow");
    EXPECT_TRUE(ended);
}

// A display held by another client while the program connects, and a display whose server is
// stopped: the program says once, on its standard error and in its log, that the display does not
// answer and that it waits; the grab's end lets the start go on, and the session's end or Ctrl+C
// ends it at once while it waits. A server that ends meanwhile is told as one that closed, not as
// one that answers, nor as one never reached.
TEST(RealDesktopRun, AStartOnADisplayThatDoesNotAnswerSaysSoAndWaits) {
    Desk desk;
    const std::string silent = "the X display " + desk.display() + " does not answer; Mollo waits for it";
    {
        SCOPED_TRACE("grabbed");
        orv::win::test::ServerGrab grab(desk.display());
        ASSERT_TRUE(grab.held());
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("start: " + silent + "\n"));
        EXPECT_TRUE(eventually([&] {
            return desk.programErrors().find("Mollo: " + silent + " (Ctrl+C ends it)\n") != std::string::npos;
        })) << desk.programErrors();
        grab.release();
        ASSERT_TRUE(desk.waitFor(" made in "));
        // Said by the watch's next ask, or by its last at the first picture.
        ASSERT_TRUE(desk.waitFor("start: the X display " + desk.display() + " answers after "));
        EXPECT_EQ(desk.count(silent), 1u) << desk.logText();
        EXPECT_EQ(desk.count("start: the X display " + desk.display() + " answers after "), 1u) << desk.logText();
        EXPECT_EQ(mollo->stop(), 0) << mollo->report();
    }
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(desk.log());
        desk.server().hold();
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("start: " + silent + "\n"));
        ::kill(mollo->pid(), signal);
        EXPECT_TRUE(eventually([&] { return !mollo->running(); }, 30s)) << mollo->report();
        EXPECT_NE(mollo->report().find("was ended by signal " + std::to_string(signal)), std::string::npos)
            << mollo->report();
        desk.server().release();
    }
    {
        SCOPED_TRACE("the server ends while the start waits");
        fs::remove(desk.log());
        desk.server().hold();
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("start: " + silent + "\n"));
        desk.server().die();
        EXPECT_EQ(mollo->wait(), 1) << mollo->report();
        ASSERT_TRUE(desk.waitFor("start: the X display " + desk.display() + " closed after "));
        EXPECT_TRUE(desk.waitFor("window: refused: The X display " + desk.display() +
                                 " closed while the program was starting.  Start the program again once the display "
                                 "is back.\n"));
        EXPECT_EQ(desk.count(" answers after "), 0u) << desk.logText();
    }
}

// How a test stalls its display: the server stopped (SIGSTOP), or held grabbed by a client of the
// test's own, as a window manager holds it while it works.
class Stall {
public:
    Stall(Desk& desk, bool grabbed) : desk_(desk) {
        if (grabbed) {
            grab_.emplace(desk.display());
            EXPECT_TRUE(grab_->held());
        } else {
            desk.server().hold();
        }
    }
    ~Stall() { end(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;
    void end() {
        if (grab_)
            grab_->release();
        else
            desk_.server().release();
    }

private:
    Desk& desk_;
    std::optional<orv::win::test::ServerGrab> grab_;
};

// The line with which the program ends itself while the display it waits on does not answer.
std::string endsWithoutTheDisplay(const Desk& desk) {
    return "quit: Mollo is ending and the X display " + desk.display() +
           " does not answer; it ends without waiting for it, with its settings as it last knew them";
}

// The last line of the log.
std::string lastLine(std::string log) {
    while (!log.empty() && log.back() == '\n')
        log.pop_back();
    const size_t start = log.rfind('\n');
    return start == std::string::npos ? log : log.substr(start + 1);
}

ScreenRect keptRect(Desk& desk);

// A step of the program's life at which the display stalls: the program is held there by its test
// hook while the server is stopped or grabbed, and then goes on into it.
struct LifeStep {
    const char* step;
    bool wallpaper;        // started as the live wallpaper
    bool beforeFirstFrame; // the start is still under way: the wait is told
};

void PrintTo(const LifeStep& life, std::ostream* out) { *out << life.step; }

class StalledDisplay : public ::testing::TestWithParam<LifeStep> {};

// However the display stalls, at whatever step, an end asked for ends the program while the display
// stays stalled, with exit code 0: SIGTERM, Ctrl+C, or the Exit command that meets the stall on its
// way out. Before the first picture the program says once that it waits for the display; continued
// instead, the display lets the program go on to draw.
TEST_P(StalledDisplay, AnEndAskedForEndsTheProgramAndTheWaitIsToldOnce) {
    const LifeStep& life = GetParam();
    enum class Then { sigterm, sigint, exitCommand, continued };
    struct Run {
        Then then;
        bool grabbed;
    };
    std::vector<Run> runs = {{Then::sigterm, false}};
    if (std::string(life.step) == "shutdown")
        runs.push_back({Then::exitCommand, true});
    else
        runs.push_back({Then::sigint, true});
    if (life.beforeFirstFrame)
        runs.push_back({Then::continued, std::string(life.step).size() % 2 == 0});
    Desk desk;
    const std::string silent = "the X display " + desk.display() + " does not answer; Mollo waits for it";
    for (const Run& run : runs) {
        const char* thenNames[] = {"SIGTERM", "SIGINT", "the Exit command", "the display continued"};
        SCOPED_TRACE(std::string(life.step) + ", " + (run.grabbed ? "grabbed" : "stopped") + ", " +
                     thenNames[int(run.then)]);
        fs::remove(desk.log());
        std::vector<std::string> environment = desk.heldAt(life.step);
        environment.push_back("ZQ_TEST_TELL_SHOWN_MODE=1");
        std::vector<std::string> arguments = {"--scene", "ink"};
        if (life.wallpaper)
            arguments.push_back("--wallpaper");
        auto mollo = desk.mollo(arguments, false, environment);
        const int signal = run.then == Then::sigint ? SIGINT : SIGTERM;
        if (!life.beforeFirstFrame) {
            // The end is asked for first, and the step is on its way.
            ASSERT_TRUE(desk.waitFor("test: a picture shown at "));
            if (run.then == Then::exitCommand)
                desk.command(2400);
            else
                ::kill(mollo->pid(), signal);
        }
        ASSERT_TRUE(desk.waitFor(std::string("test: held at ") + life.step + "\n"));
        Stall stall(desk, run.grabbed);
        desk.letGo();
        if (life.beforeFirstFrame) {
            ASSERT_TRUE(desk.waitFor("start: " + silent + "\n"));
            if (run.then == Then::continued) {
                stall.end();
                ASSERT_TRUE(desk.waitFor("test: a picture shown at "));
                EXPECT_EQ(mollo->stop(), 0) << mollo->report();
            } else {
                ::kill(mollo->pid(), signal);
            }
            EXPECT_EQ(desk.count(silent), 1u) << desk.logText();
            const std::string errors = desk.programErrors();
            EXPECT_EQ(errors.find("Mollo: " + silent + " (Ctrl+C ends it)\n"), errors.rfind("Mollo: " + silent))
                << errors;
            EXPECT_NE(errors.find("Mollo: " + silent + " (Ctrl+C ends it)\n"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(desk.count(silent), 0u) << desk.logText();
        }
        if (run.then == Then::continued)
            continue;
        // Ended while the display stays stalled.
        EXPECT_TRUE(eventually([&] { return !mollo->running(); }, 60s)) << mollo->report() << "\n" << desk.logText();
        EXPECT_EQ(mollo->wait(), 0) << mollo->report();
        EXPECT_EQ(lastLine(desk.logText()), endsWithoutTheDisplay(desk)) << desk.logText();
    }
}

INSTANTIATE_TEST_SUITE_P(RealDesktopRun, StalledDisplay,
                         ::testing::Values(LifeStep{"window", false, true}, LifeStep{"device", false, true},
                                           LifeStep{"presenter", false, true}, LifeStep{"bundle", false, true},
                                           LifeStep{"wallpaper", true, true}, LifeStep{"first frame", false, true},
                                           LifeStep{"session end", false, false},
                                           LifeStep{"shutdown", false, false}),
                         [](const ::testing::TestParamInfo<LifeStep>& info) {
                             std::string name = info.param.step;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Exit chosen from the menu bar in the instant the display stalls (another client grabs the server
// in the same flush as the click) ends the program while the grab lasts, with exit code 0 and the
// guard's line: the end is known the moment it is chosen, whatever the window then waits on.
TEST(RealDesktopRun, ExitChosenAsTheDisplayStallsEndsTheProgram) {
    Desk desk;
    auto mollo = desk.mollo({"--scene", "ink"}, false, {"ZQ_TEST_TELL_SHOWN_MODE=1"});
    ASSERT_TRUE(desk.waitFor("test: a picture shown at "));
    uint32_t bar = 0;
    ASSERT_TRUE(eventually([&] {
        bar = desk.find("OrvaneMenuBar");
        return bar && desk.observer->isMapped(bar);
    }));
    const std::optional<ScreenRect> barArea = desk.observer->geometry(bar);
    ASSERT_TRUE(barArea);
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.movePointer(barArea->left + 12, barArea->top + int32_t(barArea->height()) / 2);
    input.click(1);
    uint32_t menu = 0;
    ASSERT_TRUE(eventually([&] { return (menu = menuTakingInput(desk, input)) != 0; })) << "File's menu";
    const std::optional<ScreenRect> rows = desk.observer->geometry(menu);
    ASSERT_TRUE(rows);
    // File holds Exit alone.
    input.movePointer(rows->left + int32_t(rows->width()) / 2, rows->top + int32_t(rows->height()) / 2);
    input.clickAndGrabServer(1);
    const bool ended = eventually([&] { return !mollo->running(); }, 60s);
    // Where the program stands while the display still stalls, should it not have ended.
    const std::string stacks = ended ? std::string() : orv::win::test::threadStacks(mollo->pid());
    input.releaseServer();
    EXPECT_TRUE(ended) << mollo->report() << "\n" << desk.logText() << "its threads while the display stalled:\n"
                       << stacks;
    EXPECT_EQ(mollo->wait(), 0) << mollo->report();
    EXPECT_EQ(lastLine(desk.logText()), endsWithoutTheDisplay(desk)) << desk.logText();
}

// The session's end while the display is stopped keeps what the program knew: a window moved with
// no window manager keeps the place it was moved to, and a first run held just as it saves its
// first scene keeps that scene.
TEST(RealDesktopRun, ASessionEndOnAStoppedDisplayKeepsWhatTheProgramKnew) {
    {
        SCOPED_TRACE("moved, then the display stopped");
        Desk desk;
        auto mollo = desk.mollo({"--scene", "ink"}, false, {"ZQ_TEST_TELL_SHOWN_MODE=1", "ZQ_TEST_TELL_KNOWN=1"});
        ASSERT_TRUE(desk.waitFor("test: a picture shown at "));
        const uint32_t window = desk.find("OrvaneWindow");
        ASSERT_NE(window, 0u);
        const std::optional<ScreenRect> before = desk.observer->geometry(window);
        ASSERT_TRUE(before);
        EXPECT_EQ(desk.runToEnd({"xdotool", "windowmove", std::to_string(window), "300", "200"}), 0);
        const ScreenRect moved{300, 200, 300 + int32_t(before->width()), 200 + int32_t(before->height())};
        const std::string kept = std::to_string(moved.left) + "," + std::to_string(moved.top) + "," +
                                 std::to_string(moved.right) + "," + std::to_string(moved.bottom) + "@96";
        ASSERT_TRUE(desk.waitFor("test: the place known is " + kept + "\n"));
        desk.server().hold();
        ::kill(mollo->pid(), SIGTERM);
        EXPECT_TRUE(eventually([&] { return !mollo->running(); }, 60s)) << mollo->report();
        desk.server().release();
        EXPECT_EQ(mollo->wait(), 0) << mollo->report();
        EXPECT_EQ(keptRect(desk), moved) << mollo::test::readFile(desk.dataFile("settings.txt"));
    }
    {
        SCOPED_TRACE("a first run held as it saves its first scene");
        Desk desk;
        auto mollo = desk.mollo({"--scene", "ink"}, false, desk.heldAt("scene saved"));
        ASSERT_TRUE(desk.waitFor("test: held at scene saved\n"));
        desk.server().hold();
        desk.letGo();
        ::kill(mollo->pid(), SIGTERM);
        EXPECT_TRUE(eventually([&] { return !mollo->running(); }, 60s)) << mollo->report();
        desk.server().release();
        EXPECT_EQ(mollo->wait(), 0) << mollo->report();
        EXPECT_TRUE(fs::exists(desk.dataFile("settings.txt"))) << desk.logText();
        EXPECT_EQ(desk.settings().place, "ink");
    }
}

// The window's outer rectangle as the manager drew it: its area and the frame the manager says it
// drew (_NET_FRAME_EXTENTS), else its frame window's rectangle.
std::optional<ScreenRect> drawnOuter(Desk& desk, uint32_t window) {
    const std::optional<ScreenRect> client = desk.observer->geometry(window);
    if (!client)
        return std::nullopt;
    if (const auto frame = frameExtents(desk, window); frame && *frame != std::array<uint32_t, 4>{})
        return ScreenRect{client->left - int32_t((*frame)[0]), client->top - int32_t((*frame)[2]),
                          client->right + int32_t((*frame)[1]), client->bottom + int32_t((*frame)[3])};
    return desk.observer->geometry(desk.topLevel(window));
}

// The windowed rectangle the settings keep.
ScreenRect keptRect(Desk& desk) {
    const orv::win::WindowPlacement p = desk.settings().placement;
    EXPECT_FALSE(p.fullScreen);
    return {p.left, p.top, p.right, p.bottom};
}

std::string describe(const std::optional<ScreenRect>& r) {
    return r ? std::to_string(r->left) + "," + std::to_string(r->top) + " " + std::to_string(r->width()) + "x" +
                   std::to_string(r->height())
             : "nothing";
}

// The program's window's area each time it is seen to change from the moment it is shown: looked at
// every 2 ms on a connection of its own, from before the program starts until the watch stops.
class ShownAreas {
public:
    explicit ShownAreas(const std::string& display) : thread_([this, display] { watch(display); }) {}
    ~ShownAreas() { stop(); }
    ShownAreas(const ShownAreas&) = delete;
    ShownAreas& operator=(const ShownAreas&) = delete;
    std::vector<ScreenRect> stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return seen_;
    }

private:
    static uint32_t find(XcbDisplayServer& d, uint32_t under) {
        for (uint32_t w : d.children(under)) {
            if (d.className(w) == "OrvaneWindow")
                return w;
            if (const uint32_t deeper = find(d, w))
                return deeper;
        }
        return 0;
    }
    void watch(const std::string& display) {
        std::string why;
        const std::unique_ptr<XcbDisplayServer> d = XcbDisplayServer::open(display.c_str(), why);
        EXPECT_TRUE(d) << why;
        for (uint32_t window = 0; d && !done_; std::this_thread::sleep_for(2ms)) {
            if (!window)
                window = find(*d, d->root());
            if (!window || !d->isMapped(window))
                continue;
            if (const std::optional<ScreenRect> area = d->geometry(window); area && (seen_.empty() || seen_.back() != *area))
                seen_.push_back(*area);
        }
    }

    std::atomic<bool> done_{false};
    std::vector<ScreenRect> seen_;
    std::thread thread_;
};

// The size of the first window the log tells of ("... an X11 window on ...: 1280 by 720, ..."); empty
// when it tells of none.
std::string firstWindowSize(Desk& desk) {
    const std::string all = desk.logText();
    const size_t window = all.find("an X11 window on ");
    const size_t from = window == std::string::npos ? window : all.find(": ", window);
    return from == std::string::npos ? "" : all.substr(from + 2, all.find(',', from) - from - 2);
}

// A windowed run that ends once the window lies framed where it stays; the rectangle the settings
// keep, which is the one it was drawn at unless a tiling manager placed it. `shown`, when given, is
// filled with the window's area each time it changed from the moment it was shown.
ScreenRect windowedRun(Desk& desk, const std::string& name, const std::optional<ScreenRect>& expected = {},
                       bool tiled = false, std::vector<ScreenRect>* shown = nullptr) {
    fs::remove(desk.log());
    std::optional<ShownAreas> watch;
    if (shown)
        watch.emplace(desk.display());
    auto mollo = desk.mollo({"--scene", "ink"});
    EXPECT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0, bar = 0;
    EXPECT_TRUE(framedWithBar(desk, window, bar)) << "framed, with its bar";
    // Where it stays: the same rectangle two looks a second apart (and the one expected).
    std::optional<ScreenRect> drawn, before;
    const bool settled = eventually([&] {
        before = drawn;
        std::this_thread::sleep_for(1s);
        drawn = drawnOuter(desk, window);
        return drawn && drawn == before && (!expected || drawn == expected);
    }, 30s);
    EXPECT_TRUE(settled) << "drawn at " << describe(drawn) << ", kept " << describe(expected);
    if (shown)
        *shown = watch->stop();
    desk.shoot(name);
    EXPECT_EQ(mollo->stop(), 0);
    if (tiled)
        return keptRect(desk);
    EXPECT_EQ(keptRect(desk), drawn.value_or(ScreenRect{})) << "the settings keep the rectangle drawn";
    return drawn.value_or(ScreenRect{});
}

// Starts in a row under managers that do not say beforehand what frame they draw (Window Maker,
// awesome): the window comes back where it was, to the pixel, and the settings keep that
// rectangle each time, with the frame the manager drew. From the second start on, the window is
// shown at that place and size and stays there, its first picture drawn at that size. Under
// Window Maker, full screen and Escape give it back there as well.
TEST(RealDesktopRun, UnderWindowMakerAndAwesomeStartsInARowKeepThePlaceToThePixel) {
    for (const std::string manager : {"awesome", "wmaker"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        const ScreenRect first = windowedRun(desk, manager + "-start-1");
        ASSERT_FALSE(first.empty());
        // Window Maker puts a window's frame, not its area, where it is asked to be; it names itself
        // only through its program.
        const std::optional<orv::win::KeptFrame> frame = desk.settings().placement.frame;
        ASSERT_TRUE(frame) << "the frame drawn is kept";
        EXPECT_EQ(frame->manager, manager);
        EXPECT_EQ(frame->placesFrame, manager == "wmaker");
        const ScreenRect area = orv::win::clientRectOf(first, frame->insets);
        for (int start = 2; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            std::vector<ScreenRect> shown;
            EXPECT_EQ(windowedRun(desk, manager + "-start-" + std::to_string(start), first, false, &shown), first);
            EXPECT_EQ(shown, std::vector<ScreenRect>{area}) << "shown at its place, and left there";
            EXPECT_EQ(firstWindowSize(desk), std::to_string(area.width()) + " by " + std::to_string(area.height()))
                << "the first picture at its size";
        }
        if (manager != "wmaker")
            continue;
        // F11 is Window Maker's own key: full screen through the menu's command, left with Escape.
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor(" made in "));
        uint32_t window = 0, bar = 0;
        ASSERT_TRUE(framedWithBar(desk, window, bar));
        ASSERT_TRUE(eventually([&] { return drawnOuter(desk, window) == first; }, 30s)) << "where it was";
        desk.command(2000);
        ASSERT_TRUE(eventually([&] { return desk.observer->geometry(window) == kScreen; })) << "full screen";
        orv::win::test::XTestInput input(desk.display());
        ASSERT_TRUE(input.ready());
        input.focus(window);
        input.tap(XKB_KEY_Escape);
        input.sync();
        std::optional<ScreenRect> back;
        EXPECT_TRUE(eventually([&] { return (back = drawnOuter(desk, window)) == first; }, 30s))
            << "back at " << describe(back) << " for " << describe(first);
        desk.shoot("wmaker-after-full-screen");
        EXPECT_EQ(mollo->stop(), 0);
        EXPECT_EQ(keptRect(desk), first);
    }
}

// The last window line of the log ("... an X11 window on ...: 1280 by 720"): its size; empty when none.
std::string lastWindowSize(Desk& desk) {
    const std::string all = desk.logText();
    const size_t window = all.rfind("an X11 window on ");
    const size_t from = window == std::string::npos ? window : all.find(": ", window);
    if (from == std::string::npos)
        return "";
    const size_t end = all.find_first_of(",\n", from);
    return all.substr(from + 2, end == std::string::npos ? std::string::npos : end - from - 2);
}

std::string placementLines(const ScreenRect& kept, const std::string& frame) {
    return "fullscreen=0\nwindow=" + std::to_string(kept.left) + "," + std::to_string(kept.top) + "," +
           std::to_string(kept.right) + "," + std::to_string(kept.bottom) + "@96\nframe=" + frame + "\n";
}

// A kept frame that cannot be right (a thousand pixels each side, one larger than the window, one
// whose area lies off the monitor) counts for nothing, and one that can (none at all) is corrected:
// under awesome and Window Maker, as the window's area or its frame's corner placed, the window
// ends at its kept place and size, the settings keep that place with the frame drawn, and the next
// start is shown there at once. (awesome brings a window partly off the screen onto it itself at
// its next start, whatever its frame.)
TEST(RealDesktopRun, UnderAwesomeAndWindowMakerAKeptFrameThatCannotBeRightEndsAtTheKeptPlaceAndSize) {
    struct Frame {
        const char* what;
        const char* insets;
        ScreenRect kept;
    };
    const ScreenRect kept{400, 300, 1680, 1020};
    const Frame frames[] = {
        {"a thousand each", "1000,1000,1000,1000", kept},
        {"none", "0,0,0,0", kept},
        {"larger than the window", "700,40,700,8", kept},
        {"off the monitor", "800,30,0,8", {1200, 300, 2480, 1020}},
    };
    for (const std::string manager : {"awesome", "wmaker"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        for (const std::string placed : {"window", "frame"}) {
            if (manager == "awesome" && placed == "frame")
                continue;
            for (const Frame& f : frames) {
                SCOPED_TRACE(std::string(f.what) + ", " + placed);
                desk.keepSettings(placementLines(f.kept, std::string(f.insets) + "," + placed + "@" + manager));
                const std::string name = manager + "-hostile-frame-" + placed;
                EXPECT_EQ(windowedRun(desk, name, f.kept), f.kept) << "at its kept place and size";
                const std::optional<orv::win::KeptFrame> frame = desk.settings().placement.frame;
                ASSERT_TRUE(frame);
                EXPECT_LE(frame->insets.top, 40) << "the frame drawn is kept";
                EXPECT_EQ(frame->placesFrame, manager == "wmaker");
                if (&f != &frames[0])
                    continue; // the start after, once for each manager and placing
                std::vector<ScreenRect> shown;
                EXPECT_EQ(windowedRun(desk, name + "-again", f.kept, false, &shown), f.kept);
                EXPECT_EQ(shown, std::vector<ScreenRect>{orv::win::clientRectOf(f.kept, frame->insets)})
                    << "the start after is shown at its place";
            }
        }
    }
}

// The first start under Window Maker after its frame changed, or after another manager ran, moves
// the window onto its kept place in one step: at most one change of its area after it is shown.
TEST(RealDesktopRun, UnderWindowMakerTheFirstStartAfterTheFrameChangedCorrectsOnce) {
    Desk desk;
    auto wm = desk.windowManager("wmaker");
    const ScreenRect kept{400, 300, 1680, 1020};
    for (const std::string frame : {"1,21,1,1,window@awesome", "2,30,2,12,frame@wmaker", "0,0,0,0,window@twm"}) {
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(frame + ", start " + std::to_string(start));
            desk.keepSettings(placementLines(kept, frame));
            std::vector<ScreenRect> shown;
            EXPECT_EQ(windowedRun(desk, "wmaker-frame-changed", kept, false, &shown), kept);
            EXPECT_LE(shown.size(), 2u) << "one correction at most: " << ::testing::PrintToString(shown);
        }
    }
}

// Leaving full screen under fluxbox (which shows the window shorter and lower first) and Window Maker
// (a smaller size first): once the window is back at its place, the log's last window line says the
// size it settled at.
TEST(RealDesktopRun, LeavingFullScreenUnderFluxboxAndWindowMakerTheLogSaysTheSettledSize) {
    for (const std::string manager : {"fluxbox", "wmaker"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        const ScreenRect first = windowedRun(desk, manager + "-before-full-screen");
        ASSERT_FALSE(first.empty());
        auto mollo = desk.mollo({"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor(" made in "));
        uint32_t window = 0, bar = 0;
        ASSERT_TRUE(framedWithBar(desk, window, bar));
        ASSERT_TRUE(eventually([&] { return drawnOuter(desk, window) == first; }, 30s)) << "where it was";
        desk.command(2000);
        ASSERT_TRUE(eventually([&] { return desk.observer->geometry(window) == kScreen; })) << "full screen";
        ASSERT_TRUE(desk.waitFor("full screen: 1920 by 1080"));
        orv::win::test::XTestInput input(desk.display());
        ASSERT_TRUE(input.ready());
        input.focus(window);
        input.tap(XKB_KEY_Escape);
        input.sync();
        std::optional<ScreenRect> back;
        EXPECT_TRUE(eventually([&] { return (back = drawnOuter(desk, window)) == first; }, 30s))
            << "back at " << describe(back) << " for " << describe(first);
        const std::optional<ScreenRect> area = desk.observer->geometry(window);
        ASSERT_TRUE(area);
        const std::string settled = std::to_string(area->width()) + " by " + std::to_string(area->height());
        std::string told;
        EXPECT_TRUE(eventually([&] { return (told = lastWindowSize(desk)) == settled; }, 10s))
            << "the log's last window line says " << told << ", the window settled at " << settled << "\n"
            << desk.logText();
        EXPECT_EQ(mollo->stop(), 0);
    }
}

// One windowed run measured: the program's window's area each time it changed from its showing until
// it stayed put (two looks a second apart), the size of the first window line of the log, and the
// `window=` and `frame=` the settings keep after it.
struct MeasuredRun {
    std::vector<ScreenRect> shown;
    std::string firstLine;
    std::string kept;
};

MeasuredRun measuredRun(Desk& desk) {
    MeasuredRun run;
    fs::remove(desk.log());
    std::optional<ShownAreas> watch;
    watch.emplace(desk.display());
    auto mollo = desk.mollo({"--scene", "ink"});
    EXPECT_TRUE(desk.waitFor(" made in "));
    std::optional<ScreenRect> area, before;
    eventually([&] {
        const uint32_t window = desk.find("OrvaneWindow");
        before = area;
        std::this_thread::sleep_for(1s);
        area = window && desk.observer->isMapped(window) ? desk.observer->geometry(window) : std::nullopt;
        return area && area == before;
    }, 30s);
    run.shown = watch->stop();
    run.firstLine = firstWindowSize(desk);
    EXPECT_EQ(mollo->stop(), 0);
    const std::string settings = mollo::test::readFile(desk.dataFile("settings.txt"));
    for (const char* key : {"\nwindow=", "\nframe="}) {
        const size_t at = settings.find(key);
        if (at != std::string::npos)
            run.kept += settings.substr(at + 1, settings.find('\n', at + 1) - at - 1) + " ";
    }
    return run;
}

// The table of the window managers (a measure, run by hand with --gtest_also_run_disabled_tests): on
// a fresh screen and profile, four starts in a row; for each start, the changes of the window's area
// after its showing, the first window line's size and what the settings keep.
TEST(RealDesktopRun, DISABLED_TableOfManagersStartsInARow) {
    std::string table = "\nmanager | start | changes after the map | first window line | kept\n";
    for (const std::string manager : {"openbox", "xfwm4", "i3", "awesome", "wmaker", "metacity", "herbstluftwm",
                                      "dwm", "xmonad", "twm", "fluxbox"}) {
        Desk desk;
        auto wm = desk.windowManager(manager);
        for (int start = 1; start <= 4; ++start) {
            const MeasuredRun run = measuredRun(desk);
            table += manager + " | " + std::to_string(start) + " | " +
                     std::to_string(run.shown.empty() ? 0 : run.shown.size() - 1) + " | " + run.firstLine + " | " +
                     run.kept + "\n";
        }
    }
    std::cout << table;
}

// Starts after a change of manager, one profile: openbox, awesome, Window Maker, twm and fluxbox in
// turn, each start correcting the window's place once at most (a measure, with its table).
TEST(RealDesktopRun, StartsAfterAChangeOfManagerCorrectOnceAtMost) {
    std::string table = "\nmanager | changes of the area after the map | first window line | kept\n";
    std::string keptBefore, settings;
    for (const std::string manager : {"openbox", "awesome", "wmaker", "twm", "fluxbox", "openbox"}) {
        SCOPED_TRACE(manager);
        // A manager ends with its screen (Window Maker outlives its own end as another process): a
        // screen of its own for each, the settings carried from one to the next.
        Desk desk;
        if (!settings.empty())
            desk.keepSettings(settings);
        auto wm = desk.windowManager(manager);
        const MeasuredRun run = measuredRun(desk);
        settings = mollo::test::readFile(desk.dataFile("settings.txt"));
        const size_t changes = run.shown.empty() ? 0 : run.shown.size() - 1;
        // Moves, as the program asks them: fluxbox shifts a window it shows by a pixel or two of its
        // own, and carries out one request to move and resize a window as a move, then a resize.
        size_t moves = 0;
        for (size_t i = 1; i < run.shown.size(); ++i)
            if (std::abs(run.shown[i].left - run.shown[i - 1].left) > 2 ||
                std::abs(run.shown[i].top - run.shown[i - 1].top) > 2)
                ++moves;
        table += manager + " | " + std::to_string(changes) + " (" + std::to_string(moves) + " moves) | " +
                 run.firstLine + " | " + run.kept + "\n";
        EXPECT_LE(moves, 1u) << ::testing::PrintToString(run.shown);
        const std::string window = run.kept.substr(0, run.kept.find(' '));
        if (!keptBefore.empty()) {
            EXPECT_EQ(window, keptBefore) << "the place kept under every manager";
        }
        keptBefore = window;
    }
    std::cout << table;
}

// Leave Live Wallpaper under metacity (which takes an undecorated window of the screen's size for
// a full-screen one) gives back the ordinary window it was, at its place, with its frame and its
// bar, and it stays so; a quit, after the leave or from the wallpaper, keeps that place.
TEST(RealDesktopRun, UnderMetacityLeaveLiveWallpaperGivesTheOrdinaryWindowBackAtItsPlace) {
    Desk desk;
    auto wm = desk.windowManager("metacity");
    const ScreenRect kept = windowedRun(desk, "metacity-windowed");
    ASSERT_FALSE(kept.empty());

    fs::remove(desk.log());
    auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t picture = 0;
    ASSERT_TRUE(eventually([&] {
        picture = desk.find("OrvaneWindow");
        return picture && desk.observer->geometry(picture) == kScreen && desk.pictureAtTheBottom();
    })) << "the wallpaper";
    // Leave Live Wallpaper, the controls panel's bottom left button, clicked as a user would.
    uint32_t panel = 0;
    std::optional<ScreenRect> panelArea;
    ASSERT_TRUE(eventually([&] {
        panel = desk.find("OrvaneControls");
        panelArea = panel ? desk.observer->geometry(panel) : std::nullopt;
        return panel && desk.observer->isMapped(panel) && panelArea;
    })) << "the controls panel";
    desk.shoot("metacity-wallpaper");
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.movePointer(panelArea->left + 60, panelArea->bottom - 20);
    input.click(1);
    input.sync();
    ASSERT_TRUE(desk.waitFor("backdrop: left; the desktop as it was\n"));
    uint32_t window = 0, bar = 0;
    ASSERT_TRUE(framedWithBar(desk, window, bar)) << "an ordinary window, with its bar";
    const auto ordinary = [&] {
        const std::vector<std::string> states = desk.observer->atomNames(window, "_NET_WM_STATE");
        return drawnOuter(desk, window) == kept && desk.observer->isMapped(bar) &&
               std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") == states.end() &&
               desk.observer->atomNames(window, "_NET_WM_WINDOW_TYPE") !=
                   std::vector<std::string>{orv::win::detail::kDesktopType};
    };
    EXPECT_TRUE(eventually(ordinary, 30s)) << "at " << describe(drawnOuter(desk, window)) << " for " << describe(kept);
    std::this_thread::sleep_for(4s); // the manager's second thoughts
    EXPECT_TRUE(ordinary()) << "four seconds later at " << describe(drawnOuter(desk, window));
    desk.shoot("metacity-left-wallpaper");
    EXPECT_EQ(mollo->stop(), 0);
    EXPECT_EQ(keptRect(desk), kept) << "after the leave";

    fs::remove(desk.log());
    mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
    EXPECT_EQ(mollo->stop(), 0);
    EXPECT_EQ(keptRect(desk), kept) << "a quit from the wallpaper";
    EXPECT_TRUE(desk.settings().wallpaper);
}

// The controls panel, shown with the wallpaper, lies floating in its corner at its own size under
// a tiling manager: the picture shows and moves beside it on the first workspace.
void panelFloats(Desk& desk, const std::string& manager) {
    uint32_t panel = 0;
    std::optional<ScreenRect> at;
    EXPECT_TRUE(eventually([&] {
        panel = desk.find("OrvaneControls");
        at = panel ? desk.observer->geometry(panel) : std::nullopt;
        // Its own width (xmonad takes its border off it), not a tiled column's or the screen's.
        return panel && desk.observer->isMapped(panel) && at && at->width() >= 330 && at->width() <= 340 &&
               at->height() < 1000;
    })) << "the panel at " << describe(at);
    constexpr ScreenRect kBeside{200, 300, 1200, 900};
    ASSERT_TRUE(desk.showsScene(manager + "-beside-panel", kBeside));
    std::vector<uint32_t> last = desk.shoot(manager + "-beside-panel", kBeside);
    EXPECT_TRUE(eventually([&] {
        std::vector<uint32_t> now = desk.shoot(manager + "-beside-panel-later", kBeside);
        std::swap(now, last);
        return now != last;
    }, 30s)) << "the picture moves beside the panel";
    desk.shoot(manager + "-panel");
}

// Tiling managers float the controls panel (i3 and herbstluftwm by its type, the others by its
// one size when shown); a quit from the wallpaper keeps the windowed place.
TEST(RealDesktopRun, UnderI3AndHerbstluftwmTheControlsPanelFloatsBesideThePicture) {
    for (const std::string manager : {"i3", "herbstluftwm"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        const ScreenRect kept = windowedRun(desk, manager + "-windowed", std::nullopt, true);
        fs::remove(desk.log());
        auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
        ASSERT_TRUE(desk.waitFor(" made in "));
        panelFloats(desk, manager);
        EXPECT_EQ(mollo->stop(), 0);
        EXPECT_EQ(keptRect(desk), kept) << "a quit from the wallpaper";
    }
}

// dwm and xmonad in their plain configurations know no desktop window and would tile the
// wallpaper among the windows: it is taken from them, covers the whole screen below every window,
// its panel floats, and a window over the whole screen (full screen under dwm, tiled alone under
// xmonad) pauses it.
TEST(RealDesktopRun, UnderDwmAndXmonadTheWallpaperIsTakenFromTheTilingAndPausesWhenCovered) {
    for (const std::string manager : {"dwm", "xmonad"}) {
        SCOPED_TRACE(manager);
        Desk desk;
        auto wm = desk.windowManager(manager);
        auto mollo = desk.mollo({"--wallpaper", "--scene", "ink"});
        ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself: no desktop program draws one\n"));
        ASSERT_TRUE(desk.waitFor(" made in "));
        std::optional<ScreenRect> at;
        EXPECT_TRUE(eventually([&] {
            const uint32_t picture = desk.find("OrvaneWindow");
            at = picture ? desk.observer->geometry(picture) : std::nullopt;
            return at == kScreen && desk.pictureAtTheBottom();
        })) << "the whole screen, below every window: at " << describe(at);
        panelFloats(desk, manager);
        pausedWhileCovered(desk, manager, manager == "dwm");
        EXPECT_TRUE(desk.pictureAtTheBottom());
        EXPECT_EQ(mollo->stop(), 0);
    }
}

// twm in its plain configuration has the user place by hand, holding the whole display, every
// window whose place the program does not say is its own: the window and the controls panel are
// placed without the user, and the display answers others meanwhile.
TEST(RealDesktopRun, UnderTwmTheProgramsWindowsArePlacedWithoutTheUser) {
    for (const bool wallpaper : {false, true}) {
        SCOPED_TRACE(wallpaper ? "the wallpaper and its panel" : "the window");
        Desk desk;
        auto wm = desk.windowManager("twm");
        auto mollo = desk.mollo(wallpaper ? std::vector<std::string>{"--wallpaper", "--scene", "ink"}
                                          : std::vector<std::string>{"--scene", "ink"});
        ASSERT_TRUE(desk.waitFor(" made in "));
        // Another client's question, which a held display would leave unanswered (asked by a
        // program of its own, which the test does not wait on for ever).
        for (int look = 0; look < 3; ++look) {
            ASSERT_EQ(desk.runToEnd({"xprop", "-root", "-len", "4", "WM_NAME"}), 0) << "the display is held";
            std::this_thread::sleep_for(1s);
        }
        if (wallpaper) {
            uint32_t panel = 0;
            std::optional<ScreenRect> at;
            EXPECT_TRUE(eventually([&] {
                panel = desk.find("OrvaneControls");
                at = panel ? desk.observer->geometry(panel) : std::nullopt;
                return panel && desk.observer->isMapped(panel) && at && at->right > 1800 && at->bottom > 900;
            })) << "the panel in its corner: " << describe(at);
            EXPECT_TRUE(desk.showsScene("twm-wallpaper", {200, 300, 1200, 900}));
        } else {
            uint32_t window = 0, bar = 0;
            EXPECT_TRUE(framedWithBar(desk, window, bar));
            EXPECT_TRUE(desk.showsScene("twm-window", {800, 500, 1100, 700}));
        }
        EXPECT_EQ(mollo->stop(), 0);
    }
}

// Two monitors side by side on a screen of 3840 x 1080: L, at 96 DPI, and R, at `rightDpi` (96 or
// 144), split as xrandr splits one screen.
constexpr ScreenRect kLeft{0, 0, 1920, 1080};
constexpr ScreenRect kRight{1920, 0, 3840, 1080};
constexpr ScreenRect kBoth{0, 0, 3840, 1080};

void twoMonitors(Desk& desk, uint32_t rightDpi = 96) {
    std::string why;
    const std::string right = rightDpi == 144 ? "1920/338x1080/190+1920+0" : "1920/508x1080/286+1920+0";
    ASSERT_TRUE(orv::win::test::setMonitors(desk.display(), {{"L", "1920/508x1080/286+0+0", "screen"}, {"R", right}}, why))
        << why;
}

// How many colours `pixels` hold: a scene shows hundreds, a black or empty monitor one or two.
size_t colours(const std::vector<uint32_t>& pixels) { return std::set<uint32_t>(pixels.begin(), pixels.end()).size(); }

// One screenshot of both monitors, kept as `name`: whether the picture shows on each half (no half
// black), and, with `repeated`, whether the halves show the same picture (each monitor the whole
// one) or, without, different ones (one picture across both).
bool bothHalvesDrawn(Desk& desk, const std::string& name, bool repeated) {
    return eventually([&] {
        const std::vector<uint32_t> all = desk.shoot(name, kBoth);
        if (all.size() != size_t(kBoth.width() * kBoth.height()))
            return false;
        std::vector<uint32_t> left, right;
        size_t same = 0;
        for (int y = 100; y < 980; y += 4)
            for (int x = 100; x < 1820; x += 4) {
                left.push_back(all[size_t(y) * 3840 + size_t(x)]);
                right.push_back(all[size_t(y) * 3840 + size_t(x) + 1920]);
                same += left.back() == right.back();
            }
        return colours(left) > 200 && colours(right) > 200 && (repeated ? same * 10 >= left.size() * 9 : same * 2 < left.size());
    }, 60s);
}

// Full screen over two monitors under a window manager (or none) as users meet it: from a start
// with the span kept, both monitors show one picture across them, the window 3840 x 1080 and the
// log saying so; one monitor, then repeat on each chosen from the menus while full screen, both
// show the whole picture; Escape gives back the window at its place, and the keyboard with it; the
// live wallpaper then covers both as well.
class SpanningTwoMonitors : public ::testing::TestWithParam<std::string> {};

TEST_P(SpanningTwoMonitors, SpanAndRepeatCoverBothAndEscapeGivesThePlaceBack) {
    const std::string manager = GetParam();
    const bool tiling = manager == "i3" || manager == "herbstluftwm";
    // Managers that show a window full screen on the monitor of their choice (the one they put new
    // windows on) rather than the one it lies on.
    const bool choosesMonitor = tiling || manager == "awesome";
    const ScreenRect place{2239, 180, 3521, 925}; // on R, as the settings keep it
    Desk desk("3840x1080");
    twoMonitors(desk);
    std::unique_ptr<Child> wm;
    if (manager != "none")
        wm = desk.windowManager(manager);
    // herbstluftwm, as it comes, takes the screen for one monitor; its users with two tell it so.
    if (manager == "herbstluftwm") {
        EXPECT_TRUE(eventually([&] { return desk.runToEnd({"herbstclient", "detect_monitors"}) == 0; }));
    }
    desk.keepSettings("fullscreen=1\nspan=1\nrepeat=0\nmonitor=R\nwindow=2239,180,3521,925@96\n");
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0;
    ASSERT_TRUE(eventually([&] { return (window = desk.find("OrvaneWindow")) != 0; }));
    const auto at = [&](const ScreenRect& area) {
        return eventually([&] { return desk.observer->geometry(window) == area && desk.observer->isMapped(window); }, 60s);
    };
    EXPECT_TRUE(at(kBoth)) << "over both monitors: " << describe(desk.observer->geometry(window));
    EXPECT_TRUE(bothHalvesDrawn(desk, manager + "-span", false)) << "one picture across both";
    EXPECT_EQ(desk.count("an X11 window on L at 96 DPI, full screen: 3840 by 1080"), 1u) << desk.logText();

    desk.command(2010); // one monitor
    std::optional<ScreenRect> one;
    EXPECT_TRUE(eventually([&] {
        one = desk.observer->geometry(window);
        return one == kRight || (choosesMonitor && one == kLeft);
    }, 60s)) << "full screen on one monitor: " << describe(one);
    desk.command(2012); // repeat on each monitor
    EXPECT_TRUE(at(kBoth)) << "over both monitors again: " << describe(desk.observer->geometry(window));
    EXPECT_TRUE(bothHalvesDrawn(desk, manager + "-repeat", true)) << "the whole picture on each";

    // The keyboard is the window's: Escape reaches it.
    EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.tap(XKB_KEY_Escape);
    input.sync();
    ASSERT_TRUE(desk.waitFor("command: leave full screen"));
    std::optional<ScreenRect> back;
    if (tiling) {
        EXPECT_TRUE(eventually([&] {
            back = desk.observer->geometry(window);
            return back && desk.observer->isMapped(window) && back->width() < 1920 &&
                   (orv::win::intersection(*back, kLeft) == *back || orv::win::intersection(*back, kRight) == *back);
        })) << "tiled on one monitor: " << describe(back);
    } else {
        EXPECT_TRUE(eventually([&] { return (back = drawnOuter(desk, window)) == place; }, 60s))
            << "back at " << describe(back) << " for " << describe(place);
    }
    // Drawn again in its place at its size (below the menu bar, and into its far corner).
    if (const std::optional<ScreenRect> client = desk.observer->geometry(window)) {
        EXPECT_TRUE(desk.showsScene(manager + "-after-full-screen",
                                    {client->right - 400, client->bottom - 300, client->right - 20, client->bottom - 20}));
    }
    // Given back to the manager, the window has the keyboard as an ordinary window of its; without
    // one the keyboard follows the pointer.
    if (manager != "none") {
        EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    }
    EXPECT_FALSE(desk.settings().placement.fullScreen);

    // The live wallpaper, repeated on each monitor: both show the whole picture, and the log tells
    // the window it drew in once it draws there.
    desk.command(2001);
    ASSERT_TRUE(desk.waitFor("graphics: now an X11 window on L at 96 DPI, full screen: 3840 by 1080"));
    EXPECT_TRUE(bothHalvesDrawn(desk, manager + "-wallpaper-repeat", true)) << "the whole picture on each";
    EXPECT_EQ(mollo->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(RealDesktopRun, SpanningTwoMonitors,
                         ::testing::Values("none", "openbox", "i3", "awesome", "wmaker", "metacity", "herbstluftwm"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
// Whether `inner` lies wholly inside `outer`.
bool inside(const ScreenRect& inner, const ScreenRect& outer) { return orv::win::intersection(inner, outer) == inner; }

// The program's message box shown, as its window; 0 when none is.
uint32_t shownBox(Desk& desk) {
    const uint32_t box = desk.find("OrvaneMessage");
    return box && desk.observer->isMapped(box) ? box : 0;
}

// Whether the screen shows the message box in `area` (its white paper and grey band, some text):
// not the picture that lies behind it.
bool showsBox(Desk& desk, const std::string& name, const ScreenRect& area) {
    return eventually([&] {
        const std::vector<uint32_t> pixels = desk.shoot(name, area);
        const auto paper = std::count_if(pixels.begin(), pixels.end(),
                                         [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF || (p & 0xFFFFFF) == 0xF0F0F0; });
        return !pixels.empty() && size_t(paper) * 10 >= pixels.size() * 7;
    }, 20s);
}

// Whether the screen shows `colour` on most of `area`: another program's window of that background.
bool showsColour(Desk& desk, const std::string& name, const ScreenRect& area, uint32_t colour) {
    return eventually([&] {
        const std::vector<uint32_t> pixels = desk.shoot(name, area);
        const auto same = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & 0xFFFFFF) == colour; });
        return !pixels.empty() && size_t(same) * 10 >= pixels.size() * 7;
    }, 20s);
}

// Whether the picture moves in `area`: two looks a moment apart differ.
bool moves(Desk& desk, const std::string& name, const ScreenRect& area) {
    return eventually([&] {
        const std::vector<uint32_t> first = desk.shoot(name, area);
        std::this_thread::sleep_for(500ms);
        const std::vector<uint32_t> second = desk.shoot(name, area);
        return !first.empty() && colours(second) > 200 && first != second;
    }, 30s);
}

// Whether the keyboard is in `window`'s top-level window (its frame's, or its own).
bool keyboardIn(Desk& desk, uint32_t window) {
    const uint32_t focus = desk.observer->focus();
    return focus && window && desk.topLevel(focus) == desk.topLevel(window);
}

// Full screen across two monitors among other windows, as a user meets it under a manager that
// cannot span them (the program spans them itself): the About box opened from the context menu is
// seen in front of the picture, on one monitor, with the keyboard; Escape closes it and the picture
// moves again, with the keyboard. Another program's window started meanwhile is seen in front of
// the picture with the keyboard; a click on the picture brings the picture back in front, and
// Escape then leaves full screen to the kept place.
class SpanningAmongWindows : public ::testing::TestWithParam<std::string> {};

// The windows of that class anywhere under `under`.
void findAll(Desk& desk, const std::string& className, uint32_t under, std::set<uint32_t>& found) {
    for (uint32_t w : desk.observer->children(under)) {
        if (desk.observer->className(w) == className)
            found.insert(w);
        findAll(desk, className, w, found);
    }
}

// Two monitors side by side under `manager`, and the program started full screen across both;
// `window` is its window once it covers both with the keyboard, 0 when it does not.
struct Spanning {
    explicit Spanning(const std::string& manager) {
        twoMonitors(desk);
        wm = desk.windowManager(manager);
        desk.keepSettings("fullscreen=1\nspan=1\nrepeat=0\nmonitor=R\nwindow=2239,180,3521,925@96\n");
        mollo = desk.mollo({"--scene", "ink"}, true);
        desk.waitFor(" made in ");
        uint32_t found = 0;
        const bool spanned =
            eventually([&] { return (found = desk.find("OrvaneWindow")) != 0; }) &&
            eventually([&] { return desk.observer->geometry(found) == kBoth && desk.observer->isMapped(found); }, 60s);
        EXPECT_TRUE(spanned) << "over both monitors: " << describe(desk.observer->geometry(found));
        const bool drawn = spanned && bothHalvesDrawn(desk, manager + "-among-span", false);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(eventually([&] { return desk.observer->focus() == found; })) << "focus " << desk.observer->focus();
        EXPECT_TRUE(input.ready());
        if (drawn && input.ready())
            window = found;
    }

    Desk desk{"3840x1080"};
    std::unique_ptr<Child> wm, mollo;
    orv::win::test::XTestInput input{desk.display()};
    uint32_t window = 0;
};

// Another program's window started while the picture spans: an xterm of that background colour.
// `other` is set to it and `area` to its area once it shows.
std::unique_ptr<Child> startOtherWindow(Desk& desk, const std::string& colour, uint32_t& other,
                                        std::optional<ScreenRect>& area) {
    std::set<uint32_t> before;
    findAll(desk, "XTerm", desk.observer->root(), before);
    auto xterm = desk.run({"xterm", "-bg", colour, "-geometry", "80x24+300+300"});
    EXPECT_TRUE(eventually([&] {
        std::set<uint32_t> now;
        findAll(desk, "XTerm", desk.observer->root(), now);
        other = 0;
        for (uint32_t w : now)
            if (!before.contains(w))
                other = w;
        area = other ? desk.observer->geometry(other) : std::nullopt;
        return other && desk.observer->isMapped(other) && area && area->width() > 100;
    })) << "xterm shown: " << xterm->report();
    if (!other || !area)
        area.reset();
    return xterm;
}

TEST_P(SpanningAmongWindows, TheProgramsBoxesAndAnotherProgramsWindowShowInFrontWithTheKeyboard) {
    const std::string manager = GetParam();
    const bool tiling = manager == "i3";
    const ScreenRect place{2239, 180, 3521, 925}; // on R, as the settings keep it
    Spanning spanning(manager);
    auto& [desk, wm, mollo, input, window] = spanning;
    ASSERT_NE(window, 0u);

    // Right click, Help (the last menu), About Mollo (its first item).
    input.movePointer(960, 540);
    input.click(3);
    input.sync();
    ASSERT_TRUE(eventually([&] { return menuTakingInput(desk, input) != 0; }, 30s)) << "the context menu";
    desk.shoot(manager + "-among-menu", kLeft);
    for (uint32_t key : {XKB_KEY_Up, XKB_KEY_Right, XKB_KEY_Down, XKB_KEY_Return}) {
        input.tap(key);
        input.sync();
    }
    uint32_t box = 0;
    ASSERT_TRUE(eventually([&] { return (box = shownBox(desk)) != 0; }, 30s)) << "the About box";
    std::optional<ScreenRect> boxArea;
    ASSERT_TRUE(eventually([&] { return (boxArea = desk.observer->geometry(box)).has_value(); }));
    EXPECT_TRUE(inside(*boxArea, kLeft) || inside(*boxArea, kRight)) << "on one monitor: " << describe(boxArea);
    EXPECT_TRUE(showsBox(desk, manager + "-among-about", *boxArea)) << "the box seen in front of the picture";
    EXPECT_TRUE(eventually([&] { return keyboardIn(desk, box); }, 20s)) << "the keyboard the box's: " << desk.observer->focus();
    desk.shoot(manager + "-among-about-screen", kBoth);
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return shownBox(desk) == 0; }, 20s)) << "Escape closes the box";
    EXPECT_TRUE(moves(desk, manager + "-among-after-about", *boxArea)) << "the picture moves again where the box was";
    EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    EXPECT_EQ(desk.count("command: leave full screen"), 0u) << "Escape was the box's";

    // Another program's window, started while the picture spans: seen in front. The keyboard is
    // where the user sees: the new window's, or the picture's where the manager gives the new window
    // none (i3 may not).
    uint32_t other = 0;
    std::optional<ScreenRect> otherArea;
    auto xterm = startOtherWindow(desk, "#3060c0", other, otherArea);
    ASSERT_TRUE(otherArea);
    const ScreenRect otherMiddle{otherArea->left + 20, otherArea->top + 40, otherArea->right - 20, otherArea->bottom - 20};
    EXPECT_TRUE(showsColour(desk, manager + "-among-xterm", otherMiddle, 0x3060C0)) << "xterm seen in front";
    EXPECT_TRUE(eventually([&] { return keyboardIn(desk, other) || desk.observer->focus() == window; }, 20s))
        << "the keyboard xterm's or the picture's: " << desk.observer->focus();
    desk.shoot(manager + "-among-xterm-screen", kBoth);

    // A click on the picture where xterm is not: the picture in front again, with the keyboard.
    const bool otherOnLeft = orv::win::overlapArea(*otherArea, kLeft) > orv::win::overlapArea(*otherArea, kRight);
    input.movePointer(otherOnLeft ? 2880 : 960, 900);
    input.click(1);
    input.sync();
    EXPECT_TRUE(desk.showsScene(manager + "-among-picture-again", otherMiddle)) << "the picture in front of xterm";
    EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    input.tap(XKB_KEY_Escape);
    input.sync();
    ASSERT_TRUE(desk.waitFor("command: leave full screen"));
    std::optional<ScreenRect> back;
    if (tiling) {
        EXPECT_TRUE(eventually([&] {
            back = desk.observer->geometry(window);
            return back && desk.observer->isMapped(window) && back->width() < 1920 &&
                   (inside(*back, kLeft) || inside(*back, kRight));
        })) << "tiled on one monitor: " << describe(back);
    } else {
        EXPECT_TRUE(eventually([&] { return (back = drawnOuter(desk, window)) == place; }, 60s))
            << "back at " << describe(back) << " for " << describe(place);
    }
    desk.shoot(manager + "-among-left", kBoth);
    EXPECT_FALSE(desk.settings().placement.fullScreen);
    EXPECT_EQ(mollo->stop(), 0);
}

// The window the manager says is active (_NET_ACTIVE_WINDOW), 0 when none.
uint32_t activeWindow(Desk& desk) {
    const std::optional<orv::win::detail::Property> p = desk.observer->property(desk.observer->root(), "_NET_ACTIVE_WINDOW");
    uint32_t active = 0;
    if (p && p->format == 32 && p->bytes.size() >= 4)
        std::memcpy(&active, p->bytes.data(), sizeof active);
    return active;
}

// A key of the manager's, with `modifier` held: pressed and let go a moment apart, as a hand does
// (a manager cycling its windows acts once the modifier is let go).
void managersKey(orv::win::test::XTestInput& input, uint32_t modifier, uint32_t key) {
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { input.press(modifier); }, [&] { input.tap(key); }, [&] { input.release(modifier); }}) {
        step();
        input.sync();
        std::this_thread::sleep_for(300ms);
    }
}

// The picture spans, another program's window was started and then clicked behind the picture.
// The user leaves the workspace and comes back: the manager shows that window again and gives it
// the keyboard, and the picture is found as it was left, in front with the keyboard. Then with a
// second window, the manager's next-window key (openbox, awesome) brings one of them in front of
// the picture with the keyboard.
TEST_P(SpanningAmongWindows, AWorkspaceLeftAndComeBackToFindsThePictureAsItWasLeft) {
    const std::string manager = GetParam();
    Spanning spanning(manager);
    auto& [desk, wm, mollo, input, window] = spanning;
    ASSERT_NE(window, 0u);
    uint32_t other = 0;
    std::optional<ScreenRect> otherArea;
    auto xterm = startOtherWindow(desk, "#3060c0", other, otherArea);
    ASSERT_TRUE(otherArea);
    const ScreenRect otherMiddle{otherArea->left + 20, otherArea->top + 40, otherArea->right - 20, otherArea->bottom - 20};
    ASSERT_TRUE(showsColour(desk, manager + "-among-ws-xterm", otherMiddle, 0x3060C0)) << "xterm seen in front";
    const bool otherOnLeft = orv::win::overlapArea(*otherArea, kLeft) > orv::win::overlapArea(*otherArea, kRight);
    const auto clickPicture = [&] {
        input.movePointer(otherOnLeft ? 2880 : 960, 900);
        input.click(1);
        input.sync();
    };
    clickPicture();
    ASSERT_TRUE(desk.showsScene(manager + "-among-ws-clicked", otherMiddle)) << "the picture in front of xterm";
    ASSERT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();

    // Another workspace, with no window: xterm hidden, the picture still in front with the keyboard.
    const auto workspace = [&](int n) {
        if (manager == "i3") {
            EXPECT_EQ(desk.runToEnd({"i3-msg", "workspace", n == 1 ? "back_and_forth" : "9"}), 0);
        } else if (manager == "awesome") {
            managersKey(input, XKB_KEY_Super_L, n == 1 ? XKB_KEY_1 : XKB_KEY_2);
        } else {
            EXPECT_EQ(desk.runToEnd({"wmctrl", "-s", std::to_string(n - 1)}), 0);
        }
    };
    workspace(2);
    ASSERT_TRUE(eventually([&] { return !desk.observer->isMapped(desk.topLevel(other)); }, 30s)) << "xterm hidden";
    EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();

    // Back: the manager shows xterm again and gives it the keyboard; the picture takes it back.
    workspace(1);
    ASSERT_TRUE(eventually([&] { return desk.observer->isMapped(desk.topLevel(other)); }, 30s)) << "xterm shown again";
    eventually([&] { return activeWindow(desk) == other; }, 10s);
    EXPECT_TRUE(eventually([&] {
        return desk.observer->focus() == window && desk.shownStack().front() == window;
    }, 20s)) << "focus " << desk.observer->focus() << ", in front " << desk.shownStack().front();
    EXPECT_TRUE(desk.showsScene(manager + "-among-ws-back", otherMiddle)) << "the picture in front of xterm, as left";

    if (manager != "i3") {
        // A second window, then the picture clicked in front again: the next-window key brings one
        // of the two in front of the picture, with the keyboard.
        uint32_t second = 0;
        std::optional<ScreenRect> secondArea;
        auto xterm2 = startOtherWindow(desk, "#c06030", second, secondArea);
        ASSERT_TRUE(secondArea);
        EXPECT_TRUE(eventually([&] { return keyboardIn(desk, second); }, 20s)) << "focus " << desk.observer->focus();
        clickPicture();
        ASSERT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
        managersKey(input, manager == "awesome" ? XKB_KEY_Super_L : XKB_KEY_Alt_L,
                    manager == "awesome" ? XKB_KEY_j : XKB_KEY_Tab);
        uint32_t chosen = 0;
        EXPECT_TRUE(eventually([&] {
            chosen = keyboardIn(desk, other) ? other : keyboardIn(desk, second) ? second : 0;
            return chosen != 0;
        }, 20s)) << "the keyboard another window's: " << desk.observer->focus();
        if (chosen) {
            const std::optional<ScreenRect> at = desk.observer->geometry(chosen);
            ASSERT_TRUE(at);
            EXPECT_TRUE(showsColour(desk, manager + "-among-next", {at->left + 20, at->top + 40, at->right - 20, at->bottom - 20},
                                    chosen == other ? 0x3060C0 : 0xC06030))
                << "the window chosen seen in front";
        }
        clickPicture();
        EXPECT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    }
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(desk.waitFor("command: leave full screen"));
    EXPECT_EQ(mollo->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(RealDesktopRun, SpanningAmongWindows, ::testing::Values("openbox", "i3", "awesome"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// awesome leaves its own grabs on the buttons of a window it lets go, and then neither hands the
// clicks on nor lets the pointer go. A picture it managed before (the live wallpaper, an ordinary
// window), spanning the monitors kept from it, still takes its clicks: the context menu opens on a
// right click, the About box in front of the picture takes the pointer, and the pointer moves on.
TEST(RealDesktopRun, UnderAwesomeASpanningPictureItManagedBeforeTakesItsClicks) {
    Spanning spanned("awesome");
    auto& [desk, wm, mollo, input, window] = spanned;
    ASSERT_NE(window, 0u);
    EXPECT_EQ(desk.find(orv::win::detail::kClickCatcherClass), 0u) << "never managed: its clicks are its own";
    const auto spanning = [&] {
        return eventually([&] { return desk.observer->geometry(window) == kBoth && desk.observer->isMapped(window); }, 60s);
    };
    // A click on the picture (the button awesome holds unmodified), then the context menu. Each
    // click somewhere else: two at one place in a moment are a double click.
    int32_t clicks = 0;
    const auto contextMenu = [&](const std::string& when) {
        // The picture's (or what takes its clicks) where the menu is asked: a box closed just
        // before may leave its frame there a moment, while the manager takes it away.
        EXPECT_TRUE(eventually([&] {
            const uint32_t under = desk.topLevel(desk.observer->windowAt(960, 540));
            return under == window || desk.observer->className(under) == orv::win::detail::kClickCatcherClass;
        })) << "the picture at the menu's place " << when;
        input.movePointer(2880, 300 + 200 * clicks++);
        input.click(1);
        input.sync();
        input.movePointer(960, 540);
        input.click(3);
        input.sync();
        EXPECT_TRUE(eventually([&] { return menuTakingInput(desk, input) != 0; }, 30s)) << "the context menu " << when;

        const std::optional<std::array<int32_t, 2>> at = desk.observer->pointer();
        EXPECT_TRUE(at && (*at)[0] == 960 && (*at)[1] == 540) << "the pointer moves " << when;
    };

    // The live wallpaper (a desktop window of the manager's) chosen, and left.
    desk.command(2001);
    ASSERT_TRUE(desk.waitFor("backdrop: the desktop's wallpaper itself"));
    desk.command(2001);
    ASSERT_TRUE(desk.waitFor("backdrop: left"));
    ASSERT_TRUE(spanning()) << describe(desk.observer->geometry(window));
    contextMenu("after the live wallpaper");
    // Help, About Mollo: the box takes the pointer where it lies over the picture.
    for (uint32_t key : {XKB_KEY_Up, XKB_KEY_Right, XKB_KEY_Down, XKB_KEY_Return}) {
        input.tap(key);
        input.sync();
    }
    uint32_t box = 0;
    ASSERT_TRUE(eventually([&] { return (box = shownBox(desk)) != 0; }, 30s)) << "the About box";
    std::optional<ScreenRect> boxArea;
    EXPECT_TRUE(eventually([&] {
        boxArea = desk.observer->geometry(box);
        return boxArea && desk.topLevel(desk.observer->windowAt((boxArea->left + boxArea->right) / 2,
                                                                (boxArea->top + boxArea->bottom) / 2)) == desk.topLevel(box);
    }, 20s)) << "the box under the pointer at its middle: " << describe(boxArea);
    input.tap(XKB_KEY_Escape);
    input.sync();
    ASSERT_TRUE(eventually([&] { return shownBox(desk) == 0; }, 20s)) << "Escape closes the box";
    contextMenu("after the box");
    input.tap(XKB_KEY_Escape); // the menu
    input.sync();
    ASSERT_TRUE(eventually([&] { return shownMenu(desk) == 0; }, 20s));

    // An ordinary window of the manager's again, then full screen across both from there.
    input.tap(XKB_KEY_Escape);
    input.sync();
    ASSERT_TRUE(desk.waitFor("command: leave full screen"));
    ASSERT_TRUE(eventually([&] { return desk.observer->parent(window) != desk.observer->root() && desk.observer->isMapped(window); }))
        << "framed by awesome";
    ASSERT_TRUE(eventually([&] { return desk.observer->focus() == window; })) << "focus " << desk.observer->focus();
    input.tap(XKB_KEY_F11);
    input.sync();
    ASSERT_TRUE(desk.waitFor("command: full screen"));
    ASSERT_TRUE(spanning()) << describe(desk.observer->geometry(window));
    contextMenu("from an ordinary window");
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_EQ(mollo->stop(), 0);
}

// The About box of an ordinary window on L, under i3 (which floats the box where it is asked): it
// lies inside L, not across the seam between the monitors.
TEST(RealDesktopRun, UnderI3TheAboutBoxOfAnOrdinaryWindowLiesInsideOneMonitor) {
    Desk desk("3840x1080");
    twoMonitors(desk);
    auto i3 = desk.windowManager("i3");
    desk.keepSettings("window=319,167,1601,912@96\n");
    auto mollo = desk.mollo({"--scene", "ink"}, true);
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0;
    ASSERT_TRUE(eventually([&] { return (window = desk.find("OrvaneWindow")) && desk.observer->isMapped(window); }));
    const std::optional<ScreenRect> windowArea = desk.observer->geometry(window);
    ASSERT_TRUE(windowArea);
    const ScreenRect monitor = inside(*windowArea, kLeft) ? kLeft : kRight;
    ASSERT_TRUE(inside(*windowArea, monitor)) << describe(windowArea);
    desk.command(2300); // About Mollo
    uint32_t box = 0;
    ASSERT_TRUE(eventually([&] { return (box = shownBox(desk)) != 0; }, 30s)) << "the About box";
    std::optional<ScreenRect> boxArea, frameArea;
    EXPECT_TRUE(eventually([&] {
        boxArea = desk.observer->geometry(box);
        frameArea = desk.observer->geometry(desk.topLevel(box));
        return boxArea && frameArea && inside(*frameArea, monitor);
    }, 20s)) << "the box inside the window's monitor: " << describe(frameArea) << " (the box " << describe(boxArea) << ")";
    EXPECT_TRUE(showsBox(desk, "i3-about-ordinary", *boxArea));
    orv::win::test::XTestInput input(desk.display());
    ASSERT_TRUE(input.ready());
    input.tap(XKB_KEY_Escape);
    input.sync();
    EXPECT_TRUE(eventually([&] { return shownBox(desk) == 0; }, 20s));
    EXPECT_EQ(mollo->stop(), 0);
}


// R at 144 DPI beside L at 96: a window kept at 96 DPI on R comes up at R's DPI (1280 x 720 there
// is 1920 x 1080, shrunk with its aspect kept to fit R with its frame), and moved to and fro five
// times with xdotool, as a user would drag it, it is 1280 x 720 on L and the same size on R each
// time, never a pixel less, and always inside the monitor it went onto, frame included.
class MixedDpiMonitors : public ::testing::TestWithParam<std::string> {};

TEST_P(MixedDpiMonitors, AWindowKeepsItsSizeAtEachDpiInsideTheMonitorItGoesOnto) {
    const std::string manager = GetParam();
    Desk desk("3840x1080");
    twoMonitors(desk, 144);
    std::unique_ptr<Child> wm;
    if (manager != "none")
        wm = desk.windowManager(manager);
    // 1280 x 720 on R, taken at 96 DPI with the frame around it.
    desk.keepSettings(manager == "none" ? "fullscreen=0\nwindow=2240,200,3520,920@96\n"
                                        : "fullscreen=0\nwindow=2239,180,3521,925@96\n");
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0;
    ASSERT_TRUE(eventually([&] { return (window = desk.find("OrvaneWindow")) != 0 && desk.observer->isMapped(window); }));
    // openbox's frame is 1, 1, 20, 5 (left, right, top, bottom): 1920 x 1080 and the frame do not fit
    // R, 1875 x 1055 do (1080 - 25 high, 16 : 9). Without a manager there is no frame.
    const auto onR = [&](const ScreenRect& client) {
        return manager == "none" ? client.width() == 1920 && client.height() == 1080
                                 : client.width() == 1875 && client.height() == 1055;
    };
    std::optional<ScreenRect> client, outer;
    const auto settlesOn = [&](const ScreenRect& monitor, const std::function<bool(const ScreenRect&)>& sized) {
        return eventually([&] {
            client = desk.observer->geometry(window);
            outer = drawnOuter(desk, window);
            return client && outer && sized(*client) && inside(*outer, monitor);
        }, 60s);
    };
    EXPECT_TRUE(settlesOn(kRight, onR)) << "started on R: " << describe(client) << ", with its frame "
                                        << describe(outer);
    EXPECT_EQ(desk.count(manager == "none" ? "an X11 window on R at 144 DPI: 1920 by 1080"
                                           : "an X11 window on R at 144 DPI: 1875 by 1055"),
              1u)
        << desk.logText();
    const auto plain = [](const ScreenRect& c) { return c.width() == 1280 && c.height() == 720; };
    const std::string id = std::to_string(window);
    for (int trip = 1; trip <= 5; ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        EXPECT_EQ(desk.runToEnd({"xdotool", "windowmove", id, "300", "200"}), 0);
        EXPECT_TRUE(settlesOn(kLeft, plain)) << "on L: " << describe(client) << ", with its frame " << describe(outer);
        // Onto R a pixel from its corner: the window grows by half, and stays inside R.
        EXPECT_EQ(desk.runToEnd({"xdotool", "windowmove", id, "1921", "20"}), 0);
        EXPECT_TRUE(settlesOn(kRight, onR)) << "on R: " << describe(client) << ", with its frame " << describe(outer);
    }
    if (client) {
        EXPECT_TRUE(desk.showsScene("mixed-dpi-" + manager + "-on-R", {client->right - 400, client->bottom - 300,
                                                                        client->right - 20, client->bottom - 20}));
    }
    desk.shoot("mixed-dpi-" + manager, kBoth);
    EXPECT_EQ(desk.runToEnd({"xdotool", "windowmove", id, "300", "200"}), 0);
    EXPECT_TRUE(settlesOn(kLeft, plain)) << "back on L: " << describe(client);
    EXPECT_EQ(mollo->stop(), 0);
    const orv::win::WindowPlacement kept = desk.settings().placement;
    EXPECT_EQ(kept.dpi, 96u);
    EXPECT_EQ(ScreenRect(kept.left, kept.top, kept.right, kept.bottom), outer.value_or(ScreenRect{}))
        << "the size it started at, kept at 96 DPI";
}

INSTANTIATE_TEST_SUITE_P(RealDesktopRun, MixedDpiMonitors, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Without a window manager, monitors that change under the window are followed: R set to 144 DPI
// makes the window on it grow to its size at that DPI, inside R; R removed brings it back onto L,
// centred at its size there, and it draws there. The log tells each monitor and DPI it draws on;
// full screen on R too, when R goes.
TEST(RealDesktopRun, WithoutAManagerTheWindowFollowsItsMonitorChangingAndGoing) {
    Desk desk("3840x1080");
    twoMonitors(desk);
    desk.keepSettings("fullscreen=0\nwindow=2240,200,3520,920@96\n");
    auto mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    uint32_t window = 0;
    ASSERT_TRUE(eventually([&] { return (window = desk.find("OrvaneWindow")) != 0 && desk.observer->isMapped(window); }));
    const auto at = [&](const ScreenRect& area) {
        return eventually([&] { return desk.observer->geometry(window) == area; }, 60s);
    };
    EXPECT_TRUE(at({2240, 200, 3520, 920})) << describe(desk.observer->geometry(window));

    std::string why;
    ASSERT_TRUE(orv::win::test::setMonitors(desk.display(), {{"R", "1920/338x1080/190+1920+0"}}, why)) << why;
    EXPECT_TRUE(at(kRight)) << "1920 x 1080 at 144 DPI, moved in to fit R: " << describe(desk.observer->geometry(window));
    EXPECT_TRUE(desk.waitFor("graphics: now an X11 window on R at 144 DPI: 1920 by 1080\n"));

    ASSERT_TRUE(orv::win::test::removeMonitor(desk.display(), "R", why)) << why;
    EXPECT_TRUE(at({320, 180, 1600, 900})) << "1280 x 720 centred on L: " << describe(desk.observer->geometry(window));
    EXPECT_TRUE(desk.showsScene("monitor-gone", {400, 300, 1500, 850}));
    EXPECT_TRUE(desk.waitFor("graphics: now an X11 window on L at 96 DPI: 1280 by 720\n"));
    EXPECT_EQ(mollo->stop(), 0);

    SCOPED_TRACE("full screen on R, and R gone");
    twoMonitors(desk, 144);
    fs::remove(desk.log());
    desk.keepSettings("fullscreen=1\nspan=0\nmonitor=R\nwindow=2240,200,3520,920@96\n");
    mollo = desk.mollo({"--scene", "ink"});
    ASSERT_TRUE(desk.waitFor(" made in "));
    ASSERT_TRUE(eventually([&] { return (window = desk.find("OrvaneWindow")) != 0 && desk.observer->isMapped(window); }));
    EXPECT_TRUE(at(kRight)) << describe(desk.observer->geometry(window));
    EXPECT_TRUE(desk.waitFor("an X11 window on R at 144 DPI, full screen: 1920 by 1080"));
    ASSERT_TRUE(orv::win::test::removeMonitor(desk.display(), "R", why)) << why;
    EXPECT_TRUE(at(kLeft)) << "full screen on L: " << describe(desk.observer->geometry(window));
    EXPECT_TRUE(desk.waitFor("graphics: now an X11 window on L at 96 DPI, full screen: 1920 by 1080\n"));
    EXPECT_EQ(mollo->stop(), 0);
}

} // namespace
} // namespace zq::win
