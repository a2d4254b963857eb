// The built program as the live wallpaper against the simulated desktop on the tests' own X
// server, drawing on lavapipe: behind the icons from the command line and from the settings, off
// and on again by its command while it draws, the desktop ending and coming back (of the other kind first), a
// window that cannot be made again, a stuck draw started again behind the icons, and the end
// behind the icons. The screenshot of the scene
// behind the icons is kept in <build>/tests/app/program-pictures.

#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/desktop/SimDesktop.h"
#include "tests/platform/window/StallReport.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/support/TempFolder.h"
#include "tests/app/ProgramChildren.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

extern char** environ;

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orv::win::test::SimDesktop;
using namespace std::chrono_literals;

constexpr uint32_t kCommandMessage = 0x0111;
constexpr orv::win::ScreenRect kScreen{0, 0, 1920, 1080};

// The program, started on the tests' server with a private per-user folder and its log in a file.
class Program {
public:
    Program(const mollo::test::TempFolder& temp, std::vector<std::string> arguments, std::vector<std::string> extra = {})
        : log_(temp.file("mollo.log")), errors_(temp.file("stderr.txt")) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZQ_", 3) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0)
                environment.emplace_back(*e);
        environment.insert(environment.end(),
                           {"ORV_ALLOW_CPU_GRAPHICS=1", "ORV_VALIDATION=1", "ZQ_MESSAGES=stderr", "ZQ_LOG=" + log_,
                            "XDG_DATA_HOME=" + temp.file("data")});
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::string program = MOLLO_PROGRAM;
        std::vector<char*> argv{program.data()};
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string log() const { return fs::exists(log_) ? mollo::test::readFile(log_) : ""; }
    std::string errors() const { return mollo::test::readFile(errors_); }
    // Waits until the log holds `text` `times` times, and returns true. When it does not within
    // `limit`, the test fails there and ends (giveUp), saying where the program's threads stand and
    // whether the server answers; the program ends with this object.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 20s, size_t times = 1) const {
        for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (count(text) >= times)
                return true;
        const char* display = std::getenv("DISPLAY");
        orv::win::test::giveUp(orv::win::test::stallReport(
            "the log never held \"" + text + "\" " + std::to_string(times) + " times:\n" + log(),
            {{"the program", pid_}}, display ? display : ""));
    }
    size_t count(const std::string& text) const {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    // A command sent to the program's window as another program would post it.
    void command(uint32_t id) {
        std::string why;
        const auto display = orv::win::detail::XcbDisplayServer::open(nullptr, why);
        ASSERT_TRUE(display) << why;
        const uint32_t window = find(*display, display->root());
        ASSERT_NE(window, 0u) << "the program's window";
        display->post(window, kCommandMessage, id, 0);
    }
    // Sends the command once and waits until the log shows it taken for the `times`-th time.
    bool commandTaken(uint32_t id, const std::string& logged, size_t times) {
        command(id);
        return waitFor(logged, 20s, times);
    }
    // Ends it with SIGTERM (unless it ended already) and gives its exit code; -1 for a hang.
    int end(bool terminate = true) {
        if (terminate)
            ::kill(pid_, SIGTERM);
        int status = 0;
        for (const auto limit = Clock::now() + 30s; Clock::now() < limit; std::this_thread::sleep_for(20ms))
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return *exitCode_;
            }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    uint32_t find(orv::win::detail::XcbDisplayServer& display, uint32_t under) {
        for (const uint32_t w : display.children(under)) {
            if (display.className(w) == "OrvaneWindow" && display.processOf(w) == uint32_t(pid_))
                return w;
            if (const uint32_t deeper = find(display, w))
                return deeper;
        }
        return 0;
    }
    std::string log_, errors_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

std::string markerOf(const mollo::test::TempFolder& temp) {
    const std::string path = temp.file("data/Mollo/backdrop.txt");
    return fs::exists(path) ? mollo::test::readFile(path) : "";
}

// What a screenshot holds of the desktop: many colours and next to no still wallpaper (a scene
// behind the icons), and the first icon's tile and glyph in front.
struct DesktopShot {
    size_t colours = 0;
    size_t stillWallpaper = 0;
    uint32_t tile = 0, glyph = 0;
    bool sceneBehindIcons() const {
        return colours > 500 && stillWallpaper < size_t(kScreen.width()) * kScreen.height() / 100 && tile == 0xF0F0F0 &&
               glyph == 0x3A78D8;
    }
};

DesktopShot shootDesktop(const std::string& path) {
    DesktopShot shot;
    const std::vector<uint32_t> pixels = orv::win::test::screenshot(kScreen);
    if (pixels.size() != size_t(kScreen.width()) * kScreen.height())
        return shot;
    EXPECT_TRUE(orv::win::test::keepPicture(pixels, kScreen.width(), kScreen.height(), path));
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    shot.colours = colours.size();
    shot.stillWallpaper = size_t(std::count(pixels.begin(), pixels.end(), 0x2E6B5Eu));
    shot.tile = pixels[size_t(30) * kScreen.width() + 30];
    shot.glyph = pixels[size_t(50) * kScreen.width() + 50];
    return shot;
}

// The screen comes to hold the icons down the left and a scene behind them, not the still
// wallpaper: looked at until it does, for at most 30 s (a busy machine takes its time over the
// first pictures at a new size). The last look is kept at `path`.
void expectSceneBehindIcons(const std::string& path) {
    DesktopShot shot;
    for (const auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(200ms))
        if ((shot = shootDesktop(path)).sceneBehindIcons())
            return;
    EXPECT_GT(shot.colours, 500u) << path;
    EXPECT_LT(shot.stillWallpaper, size_t(kScreen.width()) * kScreen.height() / 100) << path;
    EXPECT_EQ(shot.tile, 0xF0F0F0u) << path;
    EXPECT_EQ(shot.glyph, 0x3A78D8u) << path;
}

TEST(WallpaperRun, BehindTheIconsTheDesktopEndingAndComingBack) {
    const mollo::test::TempFolder temp;
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Program mollo(temp, {"--wallpaper", "--scene", "mandala"});
    ASSERT_TRUE(mollo.waitFor("backdrop: the desktop's own window, below its icons\n"));
    ASSERT_TRUE(mollo.waitFor(" made in "));
    EXPECT_EQ(markerOf(temp), "backdrop " + std::to_string(mollo.pid()) + "\n");
    std::this_thread::sleep_for(2s);

    // The desktop ends: the picture waits out of sight. A desktop of the other kind is not taken;
    // the same kind is, once it was seen twice a second apart.
    sim.stop();
    ASSERT_TRUE(mollo.waitFor("backdrop: the desktop ended (the desktop program); out of sight and paused until it is back\n"));
    EXPECT_EQ(markerOf(temp), "");
    ASSERT_TRUE(sim.start({"--shape", "behind"}));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(mollo.count("backdrop: back behind"), 0u) << mollo.log();
    sim.stop();
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    const auto back = Clock::now();
    ASSERT_TRUE(mollo.waitFor("backdrop: back behind the desktop's icons\n"));
    // Not before the second sighting, a second after the first.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - back).count(), 0.9);
    EXPECT_EQ(markerOf(temp), "backdrop " + std::to_string(mollo.pid()) + "\n");
    expectSceneBehindIcons(std::string(MOLLO_PROGRAM_PICTURES) + "/wallpaper-behind-icons.png");

    // The end: the marker goes, the choice stays for the next start.
    EXPECT_EQ(mollo.end(), 0) << mollo.log() << mollo.errors();
    EXPECT_EQ(markerOf(temp), "");
    EXPECT_TRUE(parseSettings(mollo::test::readFile(temp.file("data/Mollo/settings.txt"))).wallpaper);
    EXPECT_EQ(mollo.errors(), "");
    EXPECT_EQ(mollo.count("validation:"), 0u) << mollo.log();
}

// The switch by its command while the scene is drawn: out of the desktop and back.
TEST(WallpaperRun, OffAndOnByItsCommand) {
    const mollo::test::TempFolder temp;
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Program mollo(temp, {"--wallpaper", "--scene", "mandala"});
    ASSERT_TRUE(mollo.waitFor("backdrop: the desktop's own window, below its icons\n"));
    ASSERT_TRUE(mollo.waitFor(" made in "));
    EXPECT_EQ(markerOf(temp), "backdrop " + std::to_string(mollo.pid()) + "\n");
    // Off and on again by the command, three times over, each switch while pictures are presented.
    for (size_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(mollo.commandTaken(2001, "command: live wallpaper\n", 2 * round - 1));
        ASSERT_TRUE(mollo.waitFor("backdrop: left; the desktop as it was\n", 20s, round));
        EXPECT_EQ(markerOf(temp), "");
        EXPECT_FALSE(parseSettings(mollo::test::readFile(temp.file("data/Mollo/settings.txt"))).wallpaper);
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(mollo.commandTaken(2001, "command: live wallpaper\n", 2 * round));
        ASSERT_TRUE(mollo.waitFor("backdrop: the desktop's own window, below its icons\n", 20s, round + 1));
        EXPECT_NE(markerOf(temp), "");
        EXPECT_TRUE(parseSettings(mollo::test::readFile(temp.file("data/Mollo/settings.txt"))).wallpaper);
        // Drawn behind the icons before it is switched off again.
        expectSceneBehindIcons(std::string(MOLLO_PROGRAM_PICTURES) + "/wallpaper-switched-on.png");
    }
    // Still drawing behind the icons after the switches.
    expectSceneBehindIcons(std::string(MOLLO_PROGRAM_PICTURES) + "/wallpaper-after-switches.png");

    EXPECT_EQ(mollo.end(), 0) << mollo.log() << mollo.errors();
    EXPECT_EQ(markerOf(temp), "");
    EXPECT_EQ(mollo.count("validation:"), 0u) << mollo.log();
}

TEST(WallpaperRun, AboutLeavesTheDesktopShowingTheLastPictureInTheWindow) {
    const mollo::test::TempFolder temp;
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Program mollo(temp, {"--wallpaper", "--scene", "mandala"}, {"ZQ_TEST_TELL_KEPT=1"});
    ASSERT_TRUE(mollo.waitFor("backdrop: the desktop's own window, below its icons\n"));
    ASSERT_TRUE(mollo.waitFor(" made in "));
    ASSERT_TRUE(mollo.commandTaken(2300, "command: about\n", 1));
    // Left the desktop, then the last picture shown in the window before the box holds the loop.
    ASSERT_TRUE(mollo.waitFor("test: the kept picture presented, shown\n"));
    const std::string log = mollo.log();
    EXPECT_LT(log.find("backdrop: left; the desktop as it was\n"), log.find("test: the kept picture presented")) << log;
    ASSERT_EQ(mollo.end(), 0) << mollo.log() << mollo.errors();
    EXPECT_NE(mollo.errors().find("About Mollo: Mollo for Linux"), std::string::npos) << mollo.errors();
    EXPECT_EQ(mollo.count("validation:"), 0u) << mollo.log();
}

TEST(WallpaperRun, TheSettingsChoiceStartsBehindTheOtherShapesIcons) {
    const mollo::test::TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", "wallpaper=1\nplace=juliajellies\n");
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "behind"}));
    Program mollo(temp, {});
    ASSERT_TRUE(mollo.waitFor("backdrop: the window behind the desktop's icons\n"));
    ASSERT_TRUE(mollo.waitFor(" made in "));
    EXPECT_EQ(mollo.end(), 0) << mollo.log() << mollo.errors();
    EXPECT_EQ(markerOf(temp), "");
}

TEST(WallpaperRun, AWindowThatCannotBeMadeAgainEndsWithTheMessage) {
    const mollo::test::TempFolder temp;
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Program mollo(temp, {"--wallpaper", "--scene", "juliajellies"}, {"ZQ_TEST_WINDOW_NOT_MADE_AGAIN=1"});
    ASSERT_TRUE(mollo.waitFor(" made in "));
    std::this_thread::sleep_for(1s);
    sim.stop(); // the picture goes with the desktop's windows
    EXPECT_EQ(mollo.end(false), 1) << mollo.log();
    EXPECT_EQ(mollo.count("backdrop: the window could not be made again: a test kept the window from being made "
                          "again\n"),
              1u)
        << mollo.log();
    EXPECT_EQ(mollo.errors(), "Mollo stopped drawing: The desktop program restarted, and the picture behind the desktop's "
                              "icons could not be made again (said in the log).  Start Mollo again and choose Live "
                              "Wallpaper.\n");
    EXPECT_EQ(markerOf(temp), "");
}

std::vector<pid_t> programChildren() { return mollo::test::programChildren(MOLLO_PROGRAM); }

// A draw that hangs behind the icons: the watchdog starts the program again with the choice handed
// on, and the new copy goes behind the same desktop's icons and draws there.
TEST(WallpaperRun, AStuckDrawStartsAgainBehindTheIcons) {
    struct Reaper {
        Reaper() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
        ~Reaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaper;
    const mollo::test::TempFolder temp;
    SimDesktop sim;
    ASSERT_TRUE(sim.start({"--shape", "desktop"}));
    Program old(temp, {"--wallpaper", "--scene", "mandala"}, {"ZQ_TEST_PICTURE_HANGS=1"});
    ASSERT_TRUE(old.waitFor("backdrop: the desktop's own window, below its icons\n"));
    ASSERT_TRUE(old.waitFor("test: this picture hangs\n"));
    EXPECT_EQ(old.end(false), 3) << old.log();
    const std::string oldLog = old.log(); // the new copy goes on in the same file
    EXPECT_NE(oldLog.find("restart: a draw of mandala stuck in the graphics driver 10 s; Mollo started again (1 of "
                          "at most 3 in a row)\n"),
              std::string::npos)
        << oldLog;

    std::vector<pid_t> children;
    for (int i = 0; i < 100 && (children = programChildren()).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(children.size(), 1u);
    const pid_t next = children[0];
    struct Leftover {
        pid_t pid;
        ~Leftover() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } leftover{next};
    // The old run's lines stay: the new copy's are counted past them.
    const size_t behindBefore = old.count("backdrop: the desktop's own window, below its icons\n");
    const size_t madeBefore = old.count(" made in ");
    ASSERT_TRUE(old.waitFor("restart: started again after a stuck frame, as Live Wallpaper\n", 30s));
    ASSERT_TRUE(old.waitFor("backdrop: the desktop's own window, below its icons\n", 20s, behindBefore + 1));
    ASSERT_TRUE(old.waitFor(" made in ", 20s, madeBefore + 1));
    EXPECT_EQ(markerOf(temp), "backdrop " + std::to_string(next) + "\n");

    // The new copy's window sits in the desktop's window, between the icons and the worker (the
    // desktop tells its windows on every change; the last word holds).
    while (sim.waitFor("ready", 300ms)) {
    }
    const SimDesktop::Windows desktop = sim.windows;
    std::string why;
    const auto display = orv::win::detail::XcbDisplayServer::open(nullptr, why);
    ASSERT_TRUE(display) << why;
    std::vector<uint32_t> inHost;
    uint32_t picture = 0;
    for (const uint32_t w : display->children(desktop.progman)) {
        inHost.push_back(w);
        if (display->className(w) == "OrvaneWindow" && display->processOf(w) == uint32_t(next))
            picture = w;
    }
    ASSERT_NE(picture, 0u) << "the restarted program's window in the desktop's window";
    EXPECT_EQ(inHost, (std::vector<uint32_t>{desktop.icons, picture, desktop.worker}));
    EXPECT_EQ(display->geometry(picture), kScreen);
    expectSceneBehindIcons(std::string(MOLLO_PROGRAM_PICTURES) + "/wallpaper-restarted-behind-icons.png");

    ::kill(next, SIGTERM);
    int status = 0;
    pid_t reaped = 0;
    for (int i = 0; i < 1500 && (reaped = ::waitpid(next, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(reaped, next) << "the restarted program did not end";
    leftover.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(markerOf(temp), "");
    const std::string all = old.log();
    ASSERT_TRUE(all.starts_with(oldLog)) << all;
    const std::string log = all.substr(oldLog.size());
    EXPECT_TRUE(log.starts_with("---- started again; the run before is logged above ----\n")) << log;
    EXPECT_EQ(log.find("test: "), std::string::npos) << log;
    EXPECT_EQ(log.find("validation:"), std::string::npos) << log;
    EXPECT_TRUE(parseSettings(mollo::test::readFile(temp.file("data/Mollo/settings.txt"))).wallpaper);
}

} // namespace
} // namespace zq::win
