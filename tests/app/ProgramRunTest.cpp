// Runs the built program on the tests' own X server with its per-user folder pointed at a private
// folder, software graphics allowed and validation on, lets it draw, ends it as a user or the
// session would, and reads what it logged and left there. Screenshots of the runs are kept under
// the build folder.

#include "render/Texts.h"
#include "tests/platform/window/StallReport.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/app/MemoryRounds.h"
#include "tests/app/ProgramChildren.h"
#include "app/Settings.h"
#include "platform/window/ScreenRect.h"
#include "scenes/quellis/models/Model.h"

#include "tests/support/DefaultSignals.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using mollo::test::readFile;
using mollo::test::TempFolder;
using Clock = std::chrono::steady_clock;

enum class End {
    byItself, // the program ends on its own (a refusal)
    sigterm,  // the session ends (with the ask's sessionSignal)
    close,    // the window manager's close request
    during,   // what the ask's `during` does ends it (the program's own Exit)
};

struct Ask {
    std::vector<std::string> arguments;
    std::vector<std::string> settings; // "NAME=value" added to the environment
    End end = End::sigterm;
    int sessionSignal = SIGTERM;
    // The end comes this long after the log first holds one of these texts.
    std::vector<std::string> waitFor = {" made in ", " could not be made "};
    double drawSeconds = 2.0;
    std::string screenshot; // a path: the screen is kept there just before the end
    bool sceneInScreenshot = false; // the screenshot is taken again until it shows a scene
    // Message boxes are shown as windows on the display, not written as lines.
    bool boxes = false;
    // Run this long after the end was asked for, when the program has not ended by then.
    double afterEndSeconds = 0.3;
    std::function<void(pid_t, const std::string& display)> afterEnd;

    // Run with the program's process id once it has drawn for drawSeconds, before the end.
    std::function<void(pid_t, const std::string& display)> during;
    std::string logPath; // ZQ_LOG's file; empty: one of the run's own, gone after it
    std::string logHeard; // where the test keeps what it read of a log that is a pipe; empty: logPath
    std::string display; // the X display; empty: the tests' shared one
    std::string program; // the executable; empty: the one built
    bool validation = true; // ORV_VALIDATION set
    double secondsToEnd = 60; // a run not ended this long after its start is a hang
};

struct Outcome {
    int exitCode = -1;     // -2 for a run that hung and was killed
    std::string log;       // ZQ_LOG's file
    std::string errors;    // the standard error (messages as lines)
    double secondsToExit = 0; // from the end asked for to the exit
    double secondsToLog = 0;  // from the start to the log's first line
    pid_t pid = 0;            // the program's process id
    Clock::time_point ended;  // when its end was seen, before anything else was read
};

// The log of the run under way, as far as it is written; for `during`.
thread_local std::string runningLogPath; // a run's own, as two copies may run at once
std::string logSoFar() {
    return fs::exists(runningLogPath) ? readFile(runningLogPath) : std::string();
}

// The standard error of the run under way, as far as it is written; for `during`.
thread_local std::string runningErrorPath;
std::string errorsSoFar() {
    return readFile(runningErrorPath);
}

// How often `text` stands in `log`.
size_t countOf(const std::string& log, const std::string& text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// Whether the picture at `path` shows a scene, not an empty window or the scene pass's clear
// colour: many colours, and few pixels of the dark blue. `why` tells what was found.
bool isAScene(const std::string& path, std::string& why) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!pixels) {
        why = "no picture";
        return false;
    }
    std::set<uint32_t> colours;
    size_t clear = 0;
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + 3 * i;
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        clear += std::abs(p[0] - 12) < 10 && std::abs(p[1] - 21) < 10 && std::abs(p[2] - 41) < 10;
    }
    stbi_image_free(pixels);
    why = std::to_string(colours.size()) + " colours, " + std::to_string(clear) + " of " + std::to_string(count) +
          " pixels of the clear colour";
    return colours.size() > 500 && clear < count / 4;
}

// Runs `shoot` (which keeps a picture at `path`) until the picture shows a scene, for at most 30 s:
// a busy machine takes its time over the first pictures at a new size.
void shootUntilAScene(const std::function<void()>& shoot, const std::string& path) {
    std::string why;
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        shoot();
        if (isAScene(path, why))
            return;
    }
}

std::string programDisplay() {
    return orv::win::test::sharedXvfbDisplay();
}

// What a shell command writes on its standard output.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The id of the program's window ("Mollo", made by `pid`) on the tests' server; 0 when none is
// found within 20 s (a busy server may keep a search from ending well). Another copy's window (one
// a test's restart left) is never taken for it.
uint32_t programWindow(pid_t pid) {
    const std::string command = "xdotool search --all --pid " + std::to_string(pid) + " --name '^Mollo$' 2>/dev/null";
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return 0;
        char line[64] = {};
        uint32_t id = 0;
        if (std::fgets(line, sizeof line, pipe))
            id = static_cast<uint32_t>(std::strtoul(line, nullptr, 10));
        ::pclose(pipe);
        if (id != 0)
            return id;
    }
    return 0;
}

// Starts the program in `folder` with this process's environment less HOME, XDG_DATA_HOME,
// ORV_ALLOW_CPU_GRAPHICS, ZQ_LOG and ZQ_MESSAGES, plus validation, messages as lines and the
// log in a file of its own, plus the ask's settings; ends it as asked.
Outcome runProgram(const Ask& ask, const std::string& folder) {
    const std::string display = ask.display.empty() ? programDisplay() : ask.display;
    const TempFolder logs;
    const std::string logPath = ask.logPath.empty() ? logs.file("mollo.log") : ask.logPath;
    const std::string heardPath = ask.logHeard.empty() ? logPath : ask.logHeard;
    const std::string errorPath = logs.file("stderr.txt");
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 &&
            std::strncmp(*e, "ORV_ALLOW_CPU_GRAPHICS=", 23) != 0 && std::strncmp(*e, "ZQ_LOG=", 7) != 0 &&
            std::strncmp(*e, "ZQ_MESSAGES=", 12) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
            environment.emplace_back(*e);
    if (!ask.boxes)
        environment.emplace_back("ZQ_MESSAGES=stderr");
    if (ask.validation)
        environment.emplace_back("ORV_VALIDATION=1");
    environment.emplace_back("DISPLAY=" + display);
    environment.emplace_back("ZQ_LOG=" + logPath);
    environment.insert(environment.end(), ask.settings.begin(), ask.settings.end());

    std::string program = ask.program.empty() ? std::string(MOLLO_PROGRAM) : ask.program;
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> words = ask.arguments;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    runningLogPath = heardPath;
    runningErrorPath = errorPath;
    Outcome outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const mollo::test::DefaultSignals signalsAtDefault;
    pid_t child = 0;
    const Clock::time_point started = Clock::now();
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, signalsAtDefault.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return outcome;
    outcome.pid = child;
    // A run that does not end within a minute of its start, or of the end asked for, is a hang: it
    // is ended and counts as -2. (What the test does meanwhile may take long on a busy machine and
    // is not the program's time.)
    Clock::time_point deadline =
        started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ask.secondsToEnd));
    std::optional<Clock::time_point> seen, ended;
    bool afterEndDone = false;
    int status = 0;
    for (;;) {
        const pid_t gone = ::waitpid(child, &status, WNOHANG);
        if (gone == child) {
            outcome.ended = Clock::now();
            break;
        }
        if (gone < 0)
            return outcome;
        const Clock::time_point now = Clock::now();
        if (now > deadline) {
            ADD_FAILURE() << orv::win::test::stallReport(
                "the run did not end within " + std::to_string(int(ask.secondsToEnd)) +
                    " s of its start or 60 s of the end asked for; its log:\n" + readFile(heardPath),
                {{"the program", child}}, display);
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            outcome.exitCode = -2;
            outcome.log = readFile(heardPath);
            return outcome;
        }
        if (outcome.secondsToLog == 0 && fs::exists(heardPath) && fs::file_size(heardPath) > 0)
            outcome.secondsToLog = std::chrono::duration<double>(now - started).count();
        if (ask.end != End::byItself && !seen && fs::exists(heardPath)) {
            const std::string log = readFile(heardPath);
            for (const std::string& text : ask.waitFor)
                if (log.find(text) != std::string::npos)
                    seen = now;
        }
        if (seen && !ended && now - *seen >= std::chrono::duration<double>(ask.drawSeconds)) {
            if (ask.during)
                ask.during(child, display);
            if (!ask.screenshot.empty()) {
                fs::create_directories(fs::path(ask.screenshot).parent_path());
                const std::string command = "import -display " + display + " -window root '" + ask.screenshot + "'";
                const auto shoot = [&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; };
                if (ask.sceneInScreenshot)
                    shootUntilAScene(shoot, ask.screenshot);
                else
                    shoot();
            }
            if (ask.end == End::sigterm) {
                ::kill(child, ask.sessionSignal);
            } else if (ask.end == End::close) {
                const uint32_t window = programWindow(child);
                EXPECT_NE(window, 0u);
                orv::win::test::XTestInput input(display);
                input.askToClose(window);
            }
            ended = Clock::now();
            deadline = *ended + std::chrono::seconds(60);
        }
        if (ended && ask.afterEnd && !afterEndDone &&
            now - *ended >= std::chrono::duration<double>(ask.afterEndSeconds)) {
            ask.afterEnd(child, display);
            afterEndDone = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended)
        outcome.secondsToExit = std::chrono::duration<double>(Clock::now() - *ended).count();
    outcome.log = fs::exists(heardPath) ? readFile(heardPath) : "";
    outcome.errors = readFile(errorPath);
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
               const std::string& folder) {
    Ask ask;
    ask.arguments = arguments;
    ask.settings = settings;
    ask.drawSeconds = 0.5;
    return runProgram(ask, folder).exitCode;
}

// Whether the end guard ended the run itself because its end was held (its main loop had not
// taken the session's end within 3 s, a frame that long on a very busy machine, or the end took
// over 10 s): the settings are written as the program last knew them, and no pipeline cache is.
bool watchdogTookTheEnd(const Outcome& run) {
    return run.log.find("with its settings as it last knew them") != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

TEST(ProgramRun, SettingsLiveInThePerUserFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> dataHome; // relative to the temp folder unless it is "relative"
        std::optional<std::string> home;
        std::vector<std::string> arguments;
        std::string before;   // settings.txt before the run, "" for none
        std::string settings; // where settings.txt must be, relative to the temp folder
        std::function<void(Settings&)> change; // the settings read back, from the defaults
    };
    const Case cases[] = {
        {"data home, wallpaper", "data", "home", {"--wallpaper"}, "zeta = kept\nminutes=9\r\nplace=x1\n",
         "data/Mollo/settings.txt",
         [](Settings& s) {
             s.minutes = 9;
             s.otherPairs = {{"zeta", "kept"}};
             s.wallpaper = true; // the tests' server has no desktop program: the root is the desktop
         }},
        {"home only", std::nullopt, "home", {}, "", "home/.local/share/Mollo/settings.txt", nullptr},
        {"relative data home is ignored", "relative", "home", {"--scene", "x2", "--wallpaper"}, "",
         "home/.local/share/Mollo/settings.txt", [](Settings& s) { s.wallpaper = true; }},
        {"reserved word takes the flag", "data", "home", {"--log", "--wallpaper"}, "wallpaper=0\n",
         "data/Mollo/settings.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        std::vector<std::string> environment = {"ORV_ALLOW_CPU_GRAPHICS=1"};
        if (c.dataHome)
            environment.push_back("XDG_DATA_HOME=" + (*c.dataHome == "relative" ? *c.dataHome : temp.file(*c.dataHome)));
        if (c.home)
            environment.push_back("HOME=" + temp.file(*c.home));
        const std::string path = temp.file(c.settings);
        if (!c.before.empty()) {
            fs::create_directories(fs::path(path).parent_path());
            temp.write(c.settings, c.before);
        }
        Ask ask;
        ask.arguments = c.arguments;
        ask.settings = environment;
        ask.drawSeconds = 0.5;
        const Outcome run = runProgram(ask, temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.log;
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::string text = readFile(path);
        Settings expected;
        if (c.change)
            c.change(expected);
        // No case names a scene (nor keeps one): the first row is made, and kept as the place.
        expected.place = "linkedrings";
        // The window's placement is kept as the window stood.
        const Settings read = parseSettings(text);
        EXPECT_GT(read.placement.right, read.placement.left) << text;
        expected.placement = read.placement;
        EXPECT_EQ(read, expected) << text;
        EXPECT_EQ(text, writeSettings(expected));
        EXPECT_FALSE(fs::exists(path + ".new"));
        // The device's pipeline cache is kept beside the settings, behind its header, once the main
        // loop takes the end. On a machine too busy for it to do so within the end guard's 3 s, the
        // process ends with its settings as it last knew them, and so without a cache.
        if (watchdogTookTheEnd(run))
            continue;
        const std::string pipelines = readFile(fs::path(path).replace_filename("pipelines.bin"));
        EXPECT_EQ(pipelines.substr(0, 8), "ORVPCACH") << run.log;
    }
}

// The session's end and Ctrl+C in the terminal are taken alike: the settings saved, exit code 0.
TEST(ProgramRun, EachSessionEndSignalSavesTheSettingsAndEndsWithZero) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const TempFolder temp;
        Ask ask;
        ask.arguments = {"--scene", "ink"};
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.sessionSignal = signal;
        ask.drawSeconds = 0.5;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0) << run.log;
        const Settings saved = parseSettings(readFile(temp.file("data/Mollo/settings.txt")));
        EXPECT_EQ(saved.place, "ink");
        EXPECT_GT(saved.placement.right, saved.placement.left);
    }
}

// Asked to end at once after start, before its main loop has taken a single event from its
// window: the placement kept from the run before is saved again as the window stands on it, never
// an empty one; whether the main loop or the session's guard takes the end, the file keeps it.
TEST(ProgramRun, AnEndAtOnceAfterStartKeepsTheKeptPlacement) {
    for (const char* moment : {"graphics: ", "scene: making "}) {
        SCOPED_TRACE(moment);
        const TempFolder temp;
        fs::create_directories(temp.file("data/Mollo"));
        temp.write("data/Mollo/settings.txt", "window=100,80,500,380@96\nplace=ink\n");
        Ask ask;
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.waitFor = {moment};
        ask.drawSeconds = 0;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0) << run.log;
        const std::string text = readFile(temp.file("data/Mollo/settings.txt"));
        const Settings read = parseSettings(text);
        EXPECT_EQ(read.place, "ink") << text;
        EXPECT_EQ(read.placement.left, 100) << text;
        EXPECT_EQ(read.placement.top, 80) << text;
        EXPECT_EQ(read.placement.right, 500) << text;
        EXPECT_EQ(read.placement.bottom, 380) << text;
        EXPECT_FALSE(read.placement.fullScreen) << text;
    }
}

// Without a per-user folder nothing is written, and the log says so once.
TEST(ProgramRun, WithoutAPerUserFolderNothingIsWritten) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--wallpaper"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1"};
    ask.drawSeconds = 0.5;
    const Outcome run = runProgram(ask, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_EQ(countOf(run.log, "files: neither XDG_DATA_HOME nor HOME names an absolute folder, so there is no "
                               "per-user folder: nothing is read from it or kept in this run\n"),
              1u)
        << run.log;
}

TEST(ProgramRun, SoftwareGraphicsAloneAreRefusedUnlessAllowed) {
    const TempFolder temp;
    // The software graphics are named as they call themselves here, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string text = "{1} needs more of this computer than it has.  It needs:\n\n"
                             "  \u2022  Graphics that Vulkan can draw with: only {2} was found, which draws with the "
                             "processor, slowly, and is passed over.\n\n"
                             "What you can do:\n\n"
                             "  \u2022  Install the newest graphics driver from the web site of your computer's maker or "
                             "your graphics card's maker, then start {1} again.\n"
                             "  \u2022  To draw with {2} all the same, slowly, start {1} with the environment variable "
                             "ORV_ALLOW_CPU_GRAPHICS=1.\n";
    std::string device;
    auto named = [&text, &device](const std::string& name) { return orv::fillPlaceholders(text, {name, device}); };
    for (const char* allow : {"ORV_ALLOW_CPU_GRAPHICS=", "ORV_UNRELATED=1"}) {
        SCOPED_TRACE(allow);
        Ask ask;
        ask.settings = {allow, "XDG_DATA_HOME=" + temp.file("data")};
        ask.end = End::byItself;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(fs::exists(temp.file("data/Mollo/settings.txt")));
        EXPECT_FALSE(fs::exists(temp.file("data/Mollo/pipelines.bin")));
        // The log keeps the engine's words; the box shows the product's.
        const std::string first = run.log.substr(0, run.log.find('\n') + 1);
        EXPECT_TRUE(first.starts_with("Mollo for Linux 1.0.0 (x86-64), built from Mollo ")) << first;
        const size_t only = run.log.find("only "), found = run.log.find(" was found");
        ASSERT_TRUE(only != std::string::npos && found != std::string::npos && found > only) << run.log;
        device = run.log.substr(only + 5, found - only - 5);
        EXPECT_TRUE(device.starts_with("llvmpipe")) << device;
        EXPECT_EQ(run.log.substr(first.size()), "start: refused: " + named("Orvane") + "\n");
        EXPECT_EQ(run.errors, "Mollo cannot run on this computer: " + named("Mollo") + "\n");
    }
}

// A window that offers nothing to draw into: the presenter is refused with a box, and the device
// is released only once the box is closed, nothing saved.
TEST(ProgramRun, ARefusedPresenterIsToldWhileTheDeviceIsStillHeld) {
    const TempFolder temp;
    Ask ask;
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_PRESENTER_REFUSED=1"};
    ask.end = End::byItself;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(temp.file("data/Mollo/settings.txt")));
    EXPECT_FALSE(fs::exists(temp.file("data/Mollo/pipelines.bin")));
    const std::string box = "Mollo cannot show its picture: Nothing can be shown in an X11 window on ";
    const size_t shown = run.errors.find(box), released = run.errors.find("test: the device is released\n");
    ASSERT_NE(shown, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("offers no 8-bit BGRA or RGBA format in sRGB", shown), std::string::npos) << run.errors;
    ASSERT_NE(released, std::string::npos) << run.errors;
    EXPECT_LT(shown, released) << run.errors;
    // The reason stays in the log, where the user finds it once the box is closed.
    EXPECT_NE(run.log.find("graphics: refused: Nothing can be shown in an X11 window on "), std::string::npos)
        << run.log;
}

TEST(ProgramRun, ALongSettingsFileSurvivesTwoRuns) {
    // Known keys and 64 unknown pairs of 1,015-byte values, 65,392 bytes: written back whole it would
    // pass what the next start reads, and every setting would be lost then.
    std::string text = "place=x12345\nwindow=10,20,1290,740@96\nminutes=9\n";
    for (int i = 0; i < 64; ++i)
        text += "k" + std::to_string(100 + i) + "=" + std::string(1015, char('a' + i % 26)) + "\n";
    ASSERT_EQ(text.size(), 65392u);
    const TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", text);
    const std::vector<std::string> environment = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ASSERT_EQ(runProgram({}, environment, temp.path()), 0);
    const std::string first = readFile(temp.file("data/Mollo/settings.txt"));
    ASSERT_EQ(runProgram({}, environment, temp.path()), 0);
    const std::string second = readFile(temp.file("data/Mollo/settings.txt"));
    EXPECT_EQ(second, first);
    const Settings kept = parseSettings(second);
    // The kept place names no scene: the first row was made instead, and is the place now.
    EXPECT_EQ(kept.place, "linkedrings");
    EXPECT_EQ(kept.minutes, 9);
    EXPECT_EQ(kept.placement.right, 1290);
    EXPECT_FALSE(kept.otherPairs.empty());
}

// A file of `size` bytes of nothing at `path`, sparse: no room taken on disk.
void makeSparseFile(const std::string& path, off_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::ftruncate(fileno(file), size), 0);
    std::fclose(file);
}

TEST(ProgramRun, HostileKeptFilesNeitherStopNorHangTheStart) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        const char* logged = nullptr; // a line of the log ends so
    };
    const auto fifo = [](const char* name) {
        return [name](const std::string& folder) { ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0600), 0); };
    };
    const Case cases[] = {
        {"a sparse 2 GB pipeline cache",
         [](const std::string& folder) { makeSparseFile(folder + "/pipelines.bin", 2000000000); }},
        {"a pipeline cache that links to /dev/zero",
         [](const std::string& folder) { fs::create_symlink("/dev/zero", folder + "/pipelines.bin"); }},
        // Kept pipelines the device sets aside: the notice says why.
        {"a pipeline cache of another program",
         [](const std::string& folder) {
             std::ofstream(folder + "/pipelines.bin") << std::string(100, 'x');
         },
         "pipelines: the pipelines kept from an earlier run are set aside: the file is not this program's; they are "
         "made again, and kept again\n"},
        {"a pipe named pipelines.bin", fifo("pipelines.bin"),
         "pipelines: pipelines.bin is not read: it is not a regular file; the pipelines are made again\n"},
        {"a pipe named settings.txt", fifo("settings.txt")},
        // The live-wallpaper marker: only the head of a regular file is read, and what is not one
        // is removed as an unreadable marker.
        {"a pipe named backdrop.txt", fifo("backdrop.txt"), "backdrop.txt is not a regular file; it is removed and the desktop drawn again\n"},
        {"a marker that links to /dev/zero",
         [](const std::string& folder) { fs::create_symlink("/dev/zero", folder + "/backdrop.txt"); },
         "backdrop.txt is not a regular file; it is removed and the desktop drawn again\n"},
        {"a sparse 2 GiB marker",
         [](const std::string& folder) { makeSparseFile(folder + "/backdrop.txt", 2147483648LL); },
         "backdrop: the last run ended as Live Wallpaper; the desktop drawn again\n"},
        {"a folder named settings.txt", [](const std::string& folder) { fs::create_directory(folder + "/settings.txt"); }},
        // Where the replacements once wrote: never opened now, so neither the first save nor the
        // shutdown waits on them.
        {"a pipe named settings.txt.new", fifo("settings.txt.new")},
        {"a pipe named pipelines.bin.new", fifo("pipelines.bin.new")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string folder = temp.file("data/Mollo");
        fs::create_directories(folder);
        c.prepare(folder);
        // Ending with 0 within the run's own limit shows nothing stood waiting on what it found.
        Ask ask;
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.drawSeconds = 0.5;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0) << run.log;
        if (c.logged) {
            EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/backdrop.txt"))) << "a marker is gone with the run";
        // What could be replaced was: the next start finds a cache of its own and settings it reads.
        // (Only regular files are read here: a pipe left in place would hold the test itself.)
        if (!fs::is_directory(folder + "/settings.txt")) {
            EXPECT_TRUE(fs::is_regular_file(folder + "/settings.txt"));
        }
        if (watchdogTookTheEnd(run))
            continue; // the cache is written only by a main loop that takes the end
        ASSERT_TRUE(fs::is_regular_file(folder + "/pipelines.bin")) << run.log;
        EXPECT_EQ(readFile(folder + "/pipelines.bin").substr(0, 8), "ORVPCACH") << run.log;
    }
}

// A folder where the kept pipelines belong is told at the start and at the end, when this run's
// pipelines cannot take its place.
TEST(ProgramRun, APipelinesFolderIsToldAndTheRunEndsAsUsual) {
    const TempFolder temp;
    const std::string folder = temp.file("data/Mollo");
    fs::create_directories(folder + "/pipelines.bin");
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.5;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("pipelines: pipelines.bin is not read: it is not a regular file; the pipelines are made "
                           "again\n"),
              std::string::npos)
        << run.log;
    if (!watchdogTookTheEnd(run)) {
        EXPECT_NE(run.log.find("pipelines: pipelines.bin could not be written (Is a directory); the pipelines made "
                               "in this run are not kept\n"),
                  std::string::npos)
            << run.log;
    }
    EXPECT_TRUE(fs::is_directory(folder + "/pipelines.bin"));
}

// A copy of the built program in `temp`'s folder "program", whose Shaders and Resources are links
// to the built ones but along `own` (as "Shaders/zqInkFragment.spv"): each folder on it is made
// of links to what the built one holds, and its last part is left for the test to put in place.
// The copy's folder.
std::string programCopy(const TempFolder& temp, const std::string& own) {
    const fs::path built = fs::path(MOLLO_PROGRAM).parent_path();
    const std::string copy = temp.file("program");
    fs::create_directories(copy);
    fs::copy_file(MOLLO_PROGRAM, copy + "/mollo");
    fs::path from = built, to = copy, left = own;
    for (auto part = left.begin(); part != left.end() && !part->empty(); ++part) {
        for (const char* top : {"Shaders", "Resources"})
            if (from == built && !fs::exists(to / top) && *part != top)
                fs::create_symlink(built / top, to / top);
        if (from != built)
            for (const fs::directory_entry& entry : fs::directory_iterator(from))
                if (entry.path().filename() != *part)
                    fs::create_symlink(entry.path(), to / entry.path().filename());
        from /= *part;
        to /= *part;
        if (fs::is_directory(from))
            fs::create_directory(to);
    }
    if (fs::is_directory(from))
        for (const fs::directory_entry& entry : fs::directory_iterator(from))
            fs::create_symlink(entry.path(), to / entry.path().filename());
    return copy;
}

// A kept window of any size the settings take comes back no larger than the screen and its frame,
// as the system keeps a window no larger than the largest a user can drag it to: the program
// starts, draws and keeps the size it showed, so the next start does the same. Sizes the graphics
// refuse to draw into, sizes they draw for minutes, and one from a larger monitor.
TEST(ProgramRun, AKeptWindowOfAnySizeComesBackWithinTheScreen) {
    const char* const kept[] = {"0,0,40000,40000",  "0,0,32767,32767", "0,0,65536,65536", "0,0,100000,100000",
                                "0,0,8192,8192",    "0,0,16384,16384", "0,0,16385,16385", "0,0,3840,2160"};
    // The tests' screen, 1920 by 1080, with no window manager to frame the window.
    const int64_t widest = 1920, highest = 1080;
    for (const char* window : kept) {
        SCOPED_TRACE(window);
        const TempFolder temp;
        const std::string folder = temp.file("data/Mollo");
        fs::create_directories(folder);
        temp.write("data/Mollo/settings.txt", std::string("window=") + window + "@96\n");
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Ask ask;
            ask.arguments = {"--scene", "ink"};
            ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
            ask.waitFor = {"scene: ink made in ", " could not be made "};
            ask.drawSeconds = 0.2;
            const Outcome run = runProgram(ask, temp.path());
            ASSERT_EQ(run.exitCode, 0) << run.log << run.errors;
            EXPECT_NE(run.log.find("scene: ink made in "), std::string::npos) << run.log;
            const Settings saved = parseSettings(readFile(folder + "/settings.txt"));
            const orv::win::WindowPlacement& p = saved.placement;
            EXPECT_GT(p.right, p.left);
            EXPECT_LE(int64_t(p.right) - p.left, widest) << p.left << "," << p.top << "," << p.right << "," << p.bottom;
            EXPECT_LE(int64_t(p.bottom) - p.top, highest) << p.left << "," << p.top << "," << p.right << "," << p.bottom;
        }
    }
}

// Graphics that refuse the swap chain for the window's size would refuse it at every start: the
// window takes the default size on the primary monitor, the log says why, and the run goes on and
// keeps that size.
TEST(ProgramRun, ARefusedSwapChainFallsBackToTheDefaultSizeAndSaysWhy) {
    const TempFolder temp;
    const std::string folder = temp.file("data/Mollo");
    fs::create_directories(folder);
    temp.write("data/Mollo/settings.txt", "window=100,100,1100,700@96\n");
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"),
                    "ZQ_TEST_SWAP_CHAIN_REFUSED_ONCE=1"};
    ask.drawSeconds = 0.2;
    const Outcome run = runProgram(ask, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.log << run.errors;
    EXPECT_NE(run.log.find("test: the swap chain of 1000 by 600 is refused\n"), std::string::npos) << run.log;
    const size_t told = run.log.find("graphics: a window of 1000 by 600 could not be drawn (");
    ASSERT_NE(told, std::string::npos) << run.log;
    const std::string line = run.log.substr(told, run.log.find('\n', told) - told);
    EXPECT_NE(line.find("the swap chain was refused (VK_ERROR_OUT_OF_DEVICE_MEMORY)); it takes the default size on "
                        "the primary monitor"),
              std::string::npos)
        << line;
    EXPECT_NE(run.log.find("scene: ink made in "), std::string::npos) << run.log;
    // The default client area, 1280 by 720, centred on the tests' 1920 by 1080 screen; no window
    // manager frames it.
    const orv::win::ScreenRect expected{320, 180, 1600, 900};
    const Settings saved = parseSettings(readFile(folder + "/settings.txt"));
    EXPECT_EQ((orv::win::ScreenRect{saved.placement.left, saved.placement.top, saved.placement.right,
                                    saved.placement.bottom}),
              expected);
}

// The chessboard's twelve pieces are counted together before any figure is made of them: pieces
// each within a model's budget that pass one scene's are refused by the third, with the log's line
// naming it, and the program goes on.
TEST(ProgramRun, ASceneWhoseModelsPassItsBudgetIsRefusedAtOnceAndSaysWhich) {
    const TempFolder temp;
    const std::string copy = programCopy(temp, "Resources/quellis/");
    // A model's whole budget of triangles, over one triangle: cheap to write and to read.
    zq::Model heavy;
    heavy.materials = {{"paint", {}, -1}};
    heavy.nodes = {{"piece", -1, 0, -1, {}, {0, 0, 0, 1}, {1, 1, 1}}};
    zq::ModelPart part;
    part.name = "p";
    part.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    part.triangles.assign(zq::kMostPlacedTriangles, {0, 1, 2, 0, {}});
    heavy.parts = {std::move(part)};
    const std::vector<uint8_t> bytes = zq::writeModel(heavy);
    for (const char* piece : {"pawn", "rook", "knight"}) {
        const std::string path = copy + "/Resources/quellis/chess-white-" + piece + ".zqm2";
        fs::remove(path); // a link to the built one
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    Ask ask;
    ask.program = copy + "/mollo";
    ask.arguments = {"--scene", "chessboard"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.2;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("scene: chessboard could not be made"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("model: " + copy + "/Resources/quellis/chess-white-knight.zqm2: with it the scene's "
                           "models place 393216 triangles, more than the 262144 one scene may have\n"),
              std::string::npos)
        << run.log;
}

// The session ending while the kept pipelines are read gives up the read, and the start goes on to
// a plain quit: the settings saved, exit code 0.
TEST(ProgramRun, TheSessionsEndGivesUpTheReadOfTheKeptPipelines) {
    const TempFolder temp;
    const std::string folder = temp.file("data/Mollo");
    fs::create_directories(folder);
    makeSparseFile(folder + "/pipelines.bin", 1000L << 20);
    {
        // The magic, the format's version and the length that follows: judged the program's own,
        // so read on.
        std::fstream head(folder + "/pipelines.bin", std::ios::in | std::ios::out | std::ios::binary);
        head.write("ORVPCACH\x01\0\0\0", 12);
        const uint64_t payload = (1000L << 20) - 64;
        char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = char(payload >> (8 * i));
        head.seekp(48);
        head.write(length, 8);
    }
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"),
                    "ZQ_TEST_SESSION_ENDS_BEFORE_PIPELINES=1"};
    ask.end = End::byItself;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("pipelines: the reading of pipelines.bin was given up: the session is ending\n"),
              std::string::npos)
        << run.log;
    // The program took the end itself, at once, however busy the machine: its guard had no cause to.
    EXPECT_NE(run.log.find("quit: the session is ending before the first picture; Mollo ends without drawing\n"),
              std::string::npos)
        << run.log;
    EXPECT_FALSE(watchdogTookTheEnd(run)) << run.log;
    const Settings saved = parseSettings(readFile(folder + "/settings.txt"));
    EXPECT_GT(saved.placement.right, saved.placement.left) << "the session's end saved the settings";
}

// A shader file the program cannot use stops only the scene that needs it, and the log says why
// (the notice only points there): here one is 2 GiB of nothing, which is refused unread.
TEST(ProgramRun, AShaderItCannotUseLeavesItsReasonInTheLog) {
    const TempFolder temp;
    const std::string copy = programCopy(temp, "Shaders/zqInkFragment.spv");
    const std::string huge = copy + "/Shaders/zqInkFragment.spv";
    makeSparseFile(huge, 2147483648LL);
    Ask ask;
    ask.program = copy + "/mollo";
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.2;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("scene: ink could not be made"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("shader: the compiled shader " + huge +
                           " is over 16 MiB, far larger than a shader is, so it is damaged"),
              std::string::npos)
        << run.log;
    // The session's end found no making still reading it, and the run's pipelines were kept.
    if (!watchdogTookTheEnd(run)) {
        EXPECT_EQ(readFile(temp.file("data/Mollo/pipelines.bin")).substr(0, 8), "ORVPCACH") << run.log;
    }
}

// The kilobytes of memory the process holds (VmRSS), or the most it has held (VmHWM); 0 when it
// cannot be read.
long residentKilobytes(pid_t pid, std::string_view field = "VmRSS:") {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + field.size(), nullptr, 10);
}

// Every scene made round after round in a small window, each drawn a few pictures: what a left
// scene held is let go, so no scene holds more in a later round than in the one before. The
// memory the allocator has handed out is read after each making, once the kept-for-reuse caches
// and free pages were handed back, and judged as MemoryRounds.h says: a few MB that leak each
// round fail it every time, the allocator's and the driver's swings of one reading do not. The
// resident size is told beside it. With the validation layer or without it: each is a test of its
// own, several minutes long on a small machine. `leakedEachRound` plants a leak, for the test's
// check of itself.
struct MemoryRounds {
    std::vector<std::vector<long>> allocated, resident; // [round][scene], kB
    std::string log;
};

MemoryRounds makeEverySceneRoundAfterRound(bool validation, long leakedEachRound = 0) {
    constexpr long kRounds = 4, kScenes = 17;
    MemoryRounds rounds;
    const TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", "window=40,40,200,160@96\n");
    Ask ask;
    ask.arguments = {"--scene", "linkedrings"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"),
                    "ZQ_TEST_SCENE_ROUNDS=" + std::to_string(kRounds)};
    if (leakedEachRound > 0)
        ask.settings.push_back("ZQ_TEST_LEAK_KB_EACH_ROUND=" + std::to_string(leakedEachRound));
    ask.validation = validation;
    ask.waitFor = {"test: " + std::to_string(kRounds * kScenes) + " makings ended"};
    ask.drawSeconds = 0;
    ask.secondsToEnd = 1200;
    const Outcome run = runProgram(ask, temp.path());
    rounds.log = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.log;
    rounds.allocated.assign(kRounds, std::vector<long>(kScenes, 0));
    rounds.resident = rounds.allocated;
    size_t readings = 0;
    for (const std::string& line : linesOf(run.log)) {
        long ended = 0, kilobytes = 0, anonymous = 0, inUse = 0;
        if (std::sscanf(line.c_str(), "test: %ld makings ended, %ld kB resident, %ld kB of it anonymous, %ld kB allocated",
                        &ended, &kilobytes, &anonymous, &inUse) == 4 &&
            ended >= 1 && ended <= kRounds * kScenes) {
            rounds.resident[(ended - 1) / kScenes][(ended - 1) % kScenes] = kilobytes;
            rounds.allocated[(ended - 1) / kScenes][(ended - 1) % kScenes] = inUse;
            ++readings;
        }
    }
    EXPECT_EQ(readings, size_t(kRounds * kScenes)) << run.log;
    size_t made = 0;
    for (size_t at = run.log.find(" made in "); at != std::string::npos; at = run.log.find(" made in ", at + 1))
        ++made;
    EXPECT_EQ(made, size_t(kRounds * kScenes)) << run.log;
    EXPECT_EQ(run.log.find("validation: "), std::string::npos) << run.log;
    const auto told = [&](const char* what, const std::vector<std::vector<long>>& kb) {
        std::printf("%s (%s), kB after each round:", what, validation ? "validation" : "no validation");
        for (const std::vector<long>& round : kb)
            std::printf(" %ld", round.back());
        std::printf("; growth a round, the median of the scenes': %.0f kB\n", mollo::test::medianGrowthPerRound(kb));
    };
    told("allocated", rounds.allocated);
    told("resident", rounds.resident);
    for (const std::vector<long>& round : rounds.allocated) {
        std::printf("  allocated, MB after each scene:");
        for (long kb : round)
            std::printf(" %ld", kb / 1024);
        std::printf("\n");
    }
    return rounds;
}

// Half the planted leak of 4 MB a round. Clean runs, alone and beside a busy machine, grew by -70
// to 700 kB a round: the caches that keep what their busiest moment needed (pools, free lists)
// still grow in steps now and then.
constexpr double kGrowthPerRoundLimit = 2048.0; // kB

void expectRoundsHoldNoMoreMemory(bool validation) {
    const MemoryRounds rounds = makeEverySceneRoundAfterRound(validation);
    EXPECT_LE(mollo::test::medianGrowthPerRound(rounds.allocated), kGrowthPerRoundLimit) << rounds.log;
}

TEST(ProgramRun, MakingEverySceneAgainHoldsNoMoreMemoryThanTheRoundBefore) { expectRoundsHoldNoMoreMemory(true); }

TEST(ProgramRun, MakingEverySceneAgainWithoutValidationHoldsNoMoreMemoryThanTheRoundBefore) {
    expectRoundsHoldNoMoreMemory(false);
}

// The same rounds with 4 MB planted to leak each round: the judgement sees it.
TEST(ProgramRun, MakingEverySceneAgainWithALeakPlantedHoldsMoreMemoryEachRound) {
    const MemoryRounds rounds = makeEverySceneRoundAfterRound(false, 4096);
    EXPECT_GT(mollo::test::medianGrowthPerRound(rounds.allocated), kGrowthPerRoundLimit) << rounds.log;
}

// Every scene made once under the layer's best-practice checks as well: the only findings are the
// two those checks always make of this program, the frame timer's stamps written after "all
// commands" and the debugging extension the validation's own reports turn on. The stamps' lines
// also show that the checks were on.
TEST(ProgramRun, EverySceneMadeUnderTheBestPracticeChecksHasNoOtherFinding) {
    const TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", "window=40,40,200,160@96\n");
    Ask ask;
    ask.arguments = {"--scene", "linkedrings"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_SCENE_ROUNDS=1",
                    "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT"};
    ask.validation = true;
    ask.waitFor = {"test: 17 makings ended"};
    ask.drawSeconds = 0;
    ask.secondsToEnd = 600;
    const Outcome run = runProgram(ask, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.log;
    size_t made = 0;
    for (size_t at = run.log.find(" made in "); at != std::string::npos; at = run.log.find(" made in ", at + 1))
        ++made;
    EXPECT_EQ(made, 17u) << run.log;
    size_t stamps = 0;
    for (const std::string& line : linesOf(run.log)) {
        if (line.find("validation: ") == std::string::npos)
            continue;
        if (line.find("when vkCmdWriteTimestamp2 is called") != std::string::npos)
            ++stamps;
        else
            EXPECT_NE(line.find("vkCreateInstance-specialuse-extension-debugging"), std::string::npos) << line;
    }
    EXPECT_GT(stamps, 0u) << "the best-practice checks were not on\n" << run.log;
}

// A settings file the reader refuses whole is kept aside before the first save, and the kept
// pipelines' bytes (up to 1 GiB) are not held once the device has taken them.
TEST(ProgramRun, WhatItCannotUseIsKeptAsideAndTheKeptPipelinesLetGo) {
    const TempFolder temp;
    const std::string folder = temp.file("data/Mollo");
    fs::create_directories(folder);
    const std::string settings = "minutes=9\nfavorites=x1,y2\nzeta=kept\n# " + std::string(70000, 'p') + "\n";
    temp.write("data/Mollo/settings.txt", settings);
    // 512 MiB, sparse: read at start, set aside by the device (not a cache of these graphics).
    makeSparseFile(folder + "/pipelines.bin", 512L << 20);
    Ask ask;
    ask.arguments = {"--scene", "juliajellies"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 1.0;
    long resident = 0;
    ask.during = [&](pid_t pid, const std::string&) { resident = residentKilobytes(pid); };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("juliajellies made in "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("settings: settings.txt is over 65,536 bytes; it is kept as settings.txt.bad and the "
                           "defaults are used\n"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(readFile(folder + "/settings.txt.bad"), settings);
    const Settings saved = parseSettings(readFile(folder + "/settings.txt"));
    EXPECT_GT(saved.placement.right, saved.placement.left) << "the settings of this run were saved";
    if (!watchdogTookTheEnd(run)) {
        EXPECT_EQ(readFile(folder + "/pipelines.bin").substr(0, 8), "ORVPCACH") << run.log;
    }
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, 384L << 10) << "kilobytes held while drawing";
}

// Kept files a misbehaving machine leaves: a settings file that cannot be used nor set aside (a
// folder stands at "settings.txt.bad") is left as it was; scratch files of runs that ended (one of
// them 1 GiB) are removed, and those of no kept file stay; a kept pipelines' head copied onto 1 GiB
// of zeros is set aside from its head, never read. Each is said in the log.
TEST(ProgramRun, KeptFilesThatCannotBeUsedAreLeftOrClearedUnread) {
    const TempFolder temp;
    const std::string folder = temp.file("data/Mollo");
    fs::create_directories(folder + "/settings.txt.bad");
    const std::string settings = "minutes=9\nfavorites=x1,y2\nzeta=kept\n# " + std::string(70000, 'p') + "\n";
    temp.write("data/Mollo/settings.txt", settings);
    std::string head = "ORVPCACH";
    head += std::string("\x01\0\0\0", 4);
    head.resize(48, '\0');
    head += std::string("\0\0\x01\0\0\0\0\0", 8); // 64 KiB promised
    head.resize(64, '\0');
    temp.write("data/Mollo/pipelines.bin", head);
    ASSERT_EQ(::truncate((folder + "/pipelines.bin").c_str(), off_t{1} << 30), 0);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string endedRun = std::to_string(ended);
    const std::string thisTest = std::to_string(::getpid()); // another program's process
    temp.write("data/Mollo/settings.txt.new-" + endedRun + "-0", "place=ink\n");
    makeSparseFile(folder + "/pipelines.bin.new-" + endedRun + "-1", off_t{1} << 30);
    temp.write("data/Mollo/settings.txt.new-" + thisTest + "-2", "place=ink\n");
    temp.write("data/Mollo/notes.txt.new-" + endedRun + "-3", "not ours");

    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.5;
    long peak = 0;
    ask.during = [&](pid_t pid, const std::string&) { peak = residentKilobytes(pid, "VmHWM:"); };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("files: scratch files left by runs that ended: 3 removed (1073741844 bytes)\n"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("settings: settings.txt is over 65,536 bytes and could not be kept aside (Is a "
                           "directory); the defaults are used, and nothing is written over it in this session\n"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("pipelines: the pipelines kept from an earlier run are set aside: the file is cut short, "
                           "or has more than was kept; they are made again, and kept again\n"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(readFile(folder + "/settings.txt"), settings);
    EXPECT_TRUE(fs::is_empty(folder + "/settings.txt.bad"));
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"settings.txt", "settings.txt.bad", "pipelines.bin",
                                            "notes.txt.new-" + endedRun + "-3"}));
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1L << 20) << "the most kilobytes held: the kept pipelines were read";
    if (!watchdogTookTheEnd(run)) {
        EXPECT_EQ(readFile(folder + "/pipelines.bin").substr(0, 8), "ORVPCACH") << run.log;
        EXPECT_LT(fs::file_size(folder + "/pipelines.bin"), uint64_t{1} << 30) << "this run's pipelines are kept";
    }
}

// The film reader's libraries are opened by the first film: a program drawing a scene maps none
// of them (nor, through them, their own dependencies).
TEST(ProgramRun, DrawingASceneMapsNoneOfTheFilmLibraries) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "juliajellies"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.5;
    std::string maps;
    ask.during = [&](pid_t pid, const std::string&) { maps = readFile("/proc/" + std::to_string(pid) + "/maps"); };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("juliajellies made in "), std::string::npos) << run.log;
    ASSERT_NE(maps.find("libvulkan.so"), std::string::npos) << "the maps were read while it drew:\n" << maps;
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
}

TEST(ProgramRun, SoftwareGraphicsWhenAllowedDrawInTheReducedMode) {
    const TempFolder temp;
    Ask ask;
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.2;
    const Outcome run = runProgram(ask, temp.path());
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = linesOf(run.log);
    ASSERT_GE(lines.size(), 3u) << run.log;
    const std::string& first = lines[1];
    EXPECT_TRUE(first.starts_with("start: llvmpipe")) << first;
    EXPECT_NE(first.find(": Vulkan 1.3, "), std::string::npos) << first;
    EXPECT_NE(first.find(" GB of its own, ray tracing not offered: THE REDUCED MODE, every place drawn at 921600 pixels "
                         "at most; it lacks: A dedicated graphics card, an NVIDIA GeForce RTX 3060, an AMD Radeon RX "
                         "6700 XT or an Intel Arc B580, or better: llvmpipe"),
              std::string::npos)
        << first;
    EXPECT_TRUE(first.ends_with(" is built into the processor. Vulkan 1.4: this computer offers Vulkan 1.3. Ray tracing "
                                "in the graphics hardware: " +
                                first.substr(7, first.find(": Vulkan") - 7) + " does not offer it."))
        << first;
    EXPECT_TRUE(lines[2].starts_with("graphics: llvmpipe")) << run.log;
    EXPECT_EQ(run.errors, "");
}

// The screenshot shows a picture, not an empty window or the scene pass's clear colour: many
// colours, and few pixels of the dark blue.
void expectAScene(const std::string& path) {
    std::string why;
    EXPECT_TRUE(isAScene(path, why)) << path << ": " << why;
}

TEST(ProgramRun, EachFullScreenSceneStartsDrawsAndEnds) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    for (const char* id : {"juliajellies", "nautilus", "mandala", "flower", "ink"}) {
        for (const End end : {End::sigterm, End::close}) {
            // Every scene ends on SIGTERM; the close request is tried on two of them.
            if (end == End::close && std::string_view(id) != "juliajellies" && std::string_view(id) != "ink")
                continue;
            SCOPED_TRACE(std::string(id) + (end == End::close ? ", closed" : ", SIGTERM"));
            const TempFolder temp;
            Ask ask;
            ask.arguments = {"--scene", id};
            ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
            ask.end = end;
            ask.screenshot = (pictures / (std::string(id) + (end == End::close ? "-closed" : "") + ".png")).string();
            ask.sceneInScreenshot = true;
            const Outcome run = runProgram(ask, temp.path());
            EXPECT_EQ(run.exitCode, 0) << run.log << run.errors;
            EXPECT_EQ(run.errors, "");

            // The fixed lines in their order, and nothing from the validation layer.
            const std::vector<std::string> lines = linesOf(run.log);
            ASSERT_EQ(lines.size(), 9u) << run.log;
            EXPECT_TRUE(lines[0].starts_with("Mollo for Linux 1.0.0 (x86-64), built from Mollo ")) << lines[0];
            EXPECT_NE(lines[0].find(", the engine "), std::string::npos) << lines[0];
            EXPECT_TRUE(lines[0].ends_with(", listening to nothing")) << lines[0];
            EXPECT_TRUE(lines[1].starts_with("start: llvmpipe")) << lines[1];
            EXPECT_TRUE(lines[2].starts_with("graphics: llvmpipe")) << lines[2];
            EXPECT_TRUE(lines[3].starts_with("graphics: ")) << lines[3];
            EXPECT_NE(lines[3].find("2 frames in flight"), std::string::npos) << lines[3];
            EXPECT_EQ(lines[4], "graphics: kernels made, ray structures made");
            EXPECT_EQ(lines[5], std::string("scene: making ") + id);
            EXPECT_EQ(lines[6], std::string("scene: ") + id + "'s own making begun");
            EXPECT_EQ(lines[7], std::string("scene: ") + id + "'s own making done; the dither next");
            EXPECT_TRUE(lines[8].starts_with(std::string("scene: ") + id + " made in ")) << lines[8];

            const std::string folder = temp.file("data/Mollo");
            const Settings saved = parseSettings(readFile(folder + "/settings.txt"));
            EXPECT_EQ(saved.place, id);
            EXPECT_GT(saved.placement.right - saved.placement.left, 100);
            EXPECT_GT(saved.placement.bottom - saved.placement.top, 100);
            // A frame that holds the main loop past the guard's bound on a busy machine: the settings
            // as known, and no pipelines.
            if (!watchdogTookTheEnd(run)) {
                EXPECT_EQ(readFile(folder + "/pipelines.bin").substr(0, 8), "ORVPCACH");
            }
            expectAScene(ask.screenshot);
        }
    }
}

TEST(ProgramRun, AnUnknownSceneStartsTheSavedPlaceElseTheFirstRow) {
    struct Case {
        const char* name;
        std::string before; // settings.txt
        std::string made;   // the scene started
    };
    const Case cases[] = {
        {"the saved place", "place=mandala\n", "mandala"},
        {"no saved place", "", "linkedrings"},
        {"a saved place that is no scene", "place=nowhere\n", "linkedrings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        fs::create_directories(temp.file("data/Mollo"));
        temp.write("data/Mollo/settings.txt", c.before);
        Ask ask;
        ask.arguments = {"--scene", "x"};
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.drawSeconds = 0.5;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0);
        const std::vector<std::string> lines = linesOf(run.log);
        ASSERT_GE(lines.size(), 7u) << run.log;
        // The unknown name is logged before the window and the device.
        EXPECT_EQ(lines[2], "command line: no scene named \"x\"");
        EXPECT_EQ(lines[6], "scene: making " + c.made);
        // Where the user typed it, too.
        EXPECT_EQ(run.errors, "Mollo: no scene named \"x\"\n");
        // The scene made is the place kept.
        const Settings saved = parseSettings(readFile(temp.file("data/Mollo/settings.txt")));
        EXPECT_EQ(saved.place, c.made);
    }
}

// What comes from outside keeps to its own line in the log and on the standard error, cut to a
// sensible length once: a scene id that holds a line of its own, a 100,000-byte one, words that are
// no option, and a 5,000-byte DISPLAY that cannot be reached. The command line's mistakes are told
// on the standard error too, and the run goes on.
TEST(ProgramRun, OutsideInputKeepsToItsLineAndLength) {
    const std::string longId(100000, 'q');
    const std::string longDisplay = ":" + std::string(4999, '9');
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string display; // empty: the tests' own
        int exitCode;
        std::vector<std::string> logLines; // lines the log holds
        std::string errors;                // the standard error, whole
    };
    const Case cases[] = {
        {"a scene id with a line in it",
         {"--scene", "x\"\nfake: line\"", "--bogus", "-v\n"},
         "",
         0,
         {"command line: no options named \"--bogus\", \"-v\\n\"; they have no effect",
          "command line: no scene named \"x\"\\nfake: line\"\""},
         "Mollo: no options named \"--bogus\", \"-v\\n\"; they have no effect\n"
         "Mollo: no scene named \"x\"\\nfake: line\"\"\n"},
        {"long values",
         {"--scene", longId},
         longDisplay,
         1,
         {"command line: no scene named \"" + longId.substr(0, 200) + "...(100000 bytes in all)\"",
          "window: refused: The program could not reach the X display " + longDisplay.substr(0, 200) +
              "...(5000 bytes in all).  Start it inside a graphical session, or name the display in DISPLAY."},
         "Mollo: no scene named \"" + longId.substr(0, 200) + "...(100000 bytes in all)\"\n"
         "Mollo could not start: The program could not reach the X display " + longDisplay.substr(0, 200) +
             "...(5000 bytes in all).  Start it inside a graphical session, or name the display in DISPLAY.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        Ask ask;
        ask.arguments = c.arguments;
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.display = c.display;
        ask.end = c.exitCode == 0 ? End::sigterm : End::byItself;
        ask.drawSeconds = 0.5;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        const std::vector<std::string> lines = linesOf(run.log);
        for (const std::string& line : c.logLines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.log;
        for (const std::string& line : lines) {
            EXPECT_FALSE(line.starts_with("fake:")) << line;
            EXPECT_LT(line.size(), 1000u) << line.substr(0, 300);
        }
        EXPECT_EQ(run.errors, c.errors);
    }
}

TEST(ProgramRun, TheRestartVariablesAreTakenAtTheStart) {
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        std::string line;      // the restart's line after the graphics' line, or "" for none
        bool wallpaper;        // what the settings keep
        double leastWait;      // seconds before the log's first line
    };
    const Case cases[] = {
        {"wallpaper 1", {"ORV_RESTART_WALLPAPER=1"}, "restart: started again after a stuck frame, as Live Wallpaper",
         true, 0},
        {"wallpaper 0 over a saved 1", {"ORV_RESTART_WALLPAPER=0"},
         "restart: started again after a stuck frame, in a window", false, 0},
        {"wallpaper of two characters", {"ORV_RESTART_WALLPAPER=10"}, "", false, 0},
        {"a predecessor that is no number", {"ORV_RESTART_WAIT_FOR=abc"}, "", false, 2.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        fs::create_directories(temp.file("data/Mollo"));
        temp.write("data/Mollo/settings.txt", std::string_view(c.name) == "wallpaper 0 over a saved 1" ? "wallpaper=1\n" : "");
        Ask ask;
        ask.arguments = {"--scene", "ink"};
        ask.settings = c.settings;
        ask.settings.push_back("ORV_ALLOW_CPU_GRAPHICS=1");
        ask.settings.push_back("XDG_DATA_HOME=" + temp.file("data"));
        ask.drawSeconds = 0.2;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0);
        const std::vector<std::string> lines = linesOf(run.log);
        ASSERT_GE(lines.size(), 3u) << run.log;
        if (c.line.empty())
            EXPECT_TRUE(lines[2].starts_with("graphics: ")) << run.log;
        else
            EXPECT_EQ(lines[2], c.line);
        EXPECT_EQ(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).wallpaper, c.wallpaper);
        EXPECT_GE(run.secondsToLog, c.leastWait);
    }
}

// While it lives, this test process takes in the orphans of the processes it starts: a program
// restarted by the program becomes its child when the old one ends, to be waited for and ended.
class ReaperScope {
public:
    ReaperScope() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~ReaperScope() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// A process this test must not leave behind: killed and waited for unless it was waited for.
struct Leftover {
    pid_t pid = 0;
    ~Leftover() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0)
            ::waitpid(pid, nullptr, 0);
    }
};

std::vector<pid_t> programChildren() { return mollo::test::programChildren(MOLLO_PROGRAM); }

// Ends a child of the test (a copy the program started again) as the session's end does, and
// waits up to 20 s for it: its wait status, or nothing when it did not end.
std::optional<int> endAsTheSessionDoes(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// The NUL-separated words of a /proc file (a command line, an environment).
std::vector<std::string> wordsOf(const std::string& path) {
    std::vector<std::string> words;
    const std::string text = readFile(path);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        words.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

std::optional<std::string> variableOf(const std::vector<std::string>& environment, const std::string& name) {
    for (const std::string& e : environment)
        if (e.starts_with(name + "="))
            return e.substr(name.size() + 1);
    return std::nullopt;
}

// When a process or thread started, in clock ticks since boot, as the kernel recorded it (field 22
// of its stat file); nothing when it is gone.
std::optional<long long> startTicks(const std::string& statPath) {
    const std::string text = readFile(statPath);
    const size_t name = text.rfind(')');
    if (name == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(name + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return std::stoll(field);
    return std::nullopt;
}

// The seconds from a process's start to the first thread it started besides its main one, from
// the kernel's own stamps: a scheduler's delays in the looking process do not change them.
std::optional<double> secondsToFirstThread(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    const std::optional<long long> start = startTicks(process + "/stat");
    std::optional<long long> first;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(process + "/task", error)) {
        if (task.path().filename() == std::to_string(pid))
            continue;
        const std::optional<long long> at = startTicks((task.path() / "stat").string());
        if (at && (!first || *at < *first))
            first = at;
    }
    if (!start || !first)
        return std::nullopt;
    return static_cast<double>(*first - *start) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The line between the runs of a log that keeps the run before.
const std::string kRunsBetween = "---- started again; the run before is logged above ----\n";

// A picture callback that never returns (the hang hook, after three pictures shown): the watchdog
// logs the restart ten looks later and starts a copy with the same command line, which waits for
// the old process to end and three seconds more, takes the wallpaper choice handed over, and draws.
// A frame whose wait gives up (the stuck-frame hook) has the main loop restart the same way, and a
// present the driver never returns from (the blocked-present hook) the watchdog.
TEST(ProgramRun, AStuckDrawStartsTheProgramAgain) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    struct Case {
        const char* name;
        std::string hook;          // the test hook's variable
        std::string hookLine;      // what the hook logs
        std::string what;          // what the restart's line says got stuck
        std::vector<std::string> arguments;
        std::string settings;      // settings.txt
        std::string stuckRestarts; // ORV_STUCK_RESTARTS before, "" for none
        std::string count;         // the restarts in a row, this one counted
        std::string wallpaper;     // ORV_RESTART_WALLPAPER handed over
        std::string taken;         // the new process's restart line
    };
    const Case cases[] = {
        {"a draw, in a window", "ZQ_TEST_PICTURE_HANGS", "test: this picture hangs", "a draw of",
         {"--scene", "mandala"}, "", "", "1", "0", "in a window"},
        // The settings' live-wallpaper choice is what the restart hands on.
        {"a draw, as the live wallpaper", "ZQ_TEST_PICTURE_HANGS", "test: this picture hangs", "a draw of",
         {"--scene", "mandala", "--wallpaper"}, "wallpaper=1\n", "2", "3", "1", "as Live Wallpaper"},
        {"a frame", "ZQ_TEST_FRAME_STUCK", "test: frames are stuck from now on", "a frame of",
         {"--scene", "mandala"}, "", "1", "2", "0", "in a window"},
        // The driver's present never returns: the draw in progress stays, and the watchdog sees it.
        {"a present", "ZQ_TEST_PRESENT_BLOCKS", "test: this present blocks", "a draw of", {"--scene", "mandala"},
         "", "", "1", "0", "in a window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReaperScope reaper;
        const TempFolder temp;
        fs::create_directories(temp.file("data/Mollo"));
        temp.write("data/Mollo/settings.txt", c.settings);
        Ask ask;
        ask.arguments = c.arguments;
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), c.hook + "=1"};
        if (!c.stuckRestarts.empty())
            ask.settings.push_back("ORV_STUCK_RESTARTS=" + c.stuckRestarts);
        ask.end = End::byItself;
        ask.logPath = temp.file("mollo.log");
        const Outcome old = runProgram(ask, temp.path());
        const Clock::time_point oldEnded = old.ended;

        // The old process: the hook, then the restart's line as its last, and exit code 3.
        EXPECT_EQ(old.exitCode, 3) << old.log;
        const std::vector<std::string> oldLines = linesOf(old.log);
        ASSERT_GE(oldLines.size(), 2u) << old.log;
        EXPECT_EQ(oldLines[oldLines.size() - 2], c.hookLine) << old.log;
        EXPECT_EQ(oldLines.back(), "restart: " + c.what + " mandala stuck in the graphics driver 10 s; Mollo "
                                   "started again (" + c.count + " of at most 3 in a row)");

        // The new process: the old one's command line, and the variables the restart set.
        const std::vector<pid_t> children = programChildren();
        ASSERT_EQ(children.size(), 1u);
        const pid_t next = children[0];
        Leftover leftover{next};
        std::vector<std::string> command = {MOLLO_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(wordsOf("/proc/" + std::to_string(next) + "/cmdline"), command);
        // Named as the program, so that ps, top and pgrep -x find it.
        EXPECT_EQ(readFile("/proc/" + std::to_string(next) + "/comm"), "mollo\n");
        const std::vector<std::string> environment = wordsOf("/proc/" + std::to_string(next) + "/environ");
        EXPECT_EQ(variableOf(environment, "ORV_RESTART_WAIT_FOR"), std::to_string(old.pid));
        EXPECT_EQ(variableOf(environment, "ORV_RESTART_WALLPAPER"), c.wallpaper);
        EXPECT_EQ(variableOf(environment, "ORV_STUCK_RESTARTS"), c.count);
        EXPECT_EQ(variableOf(environment, c.hook), std::nullopt);

        // It waits three seconds after the old one's end, then starts, takes the restart and draws.
        std::string log;
        std::optional<Clock::time_point> started, drawn;
        const std::string shot = (pictures / ("restarted-" + c.hook + "-" + c.wallpaper + ".png")).string();
        while (Clock::now() - oldEnded < std::chrono::seconds(40)) {
            log = readFile(ask.logPath);
            const size_t taken = log.find("restart: started again after a stuck frame");
            if (!started && taken != std::string::npos)
                started = Clock::now();
            if (started && !drawn && log.find(" made in ", taken) != std::string::npos)
                drawn = Clock::now();
            if (drawn)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(started) << log;
        ASSERT_TRUE(drawn) << log;
        // The copy started before the old one ended and starts its first thread (the graphics
        // driver's) only after the wait: three seconds at least between the two, as the kernel
        // stamped them. A copy that did not wait gets there in well under a second.
        const std::optional<double> waited = secondsToFirstThread(next);
        ASSERT_TRUE(waited) << "no thread of the restarted copy";
        EXPECT_GE(*waited, 2.95);
        fs::create_directories(pictures);
        const std::string screenshot = "import -display " + programDisplay() + " -window root '" + shot + "'";
        shootUntilAScene([&] { EXPECT_EQ(std::system(screenshot.c_str()), 0) << screenshot; }, shot);
        const std::optional<int> status = endAsTheSessionDoes(next);
        ASSERT_TRUE(status) << "the restarted program did not end";
        leftover.pid = 0;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

        // The old run's log, its restart line last, stays before the new run's, a line between them.
        const std::string all = readFile(ask.logPath);
        const size_t between = all.find(kRunsBetween);
        ASSERT_NE(between, std::string::npos) << all;
        EXPECT_EQ(all.substr(0, between), old.log);
        log = all.substr(between + kRunsBetween.size());
        const std::vector<std::string> lines = linesOf(log);
        ASSERT_GE(lines.size(), 3u) << log;
        EXPECT_TRUE(lines[0].starts_with("Mollo for Linux 1.0.0 (x86-64), built from Mollo ")) << lines[0];
        EXPECT_EQ(lines[2], "restart: started again after a stuck frame, " + c.taken) << log;
        EXPECT_EQ(log.find("test: "), std::string::npos) << log;
        EXPECT_EQ(log.find(" stuck in the graphics driver"), std::string::npos) << log;
        EXPECT_EQ(log.find("validation:"), std::string::npos) << log;
        EXPECT_EQ(old.log.find("validation:"), std::string::npos) << old.log;
        expectAScene(shot);
        // The choice taken over is kept; the restarted run ended normally and saved its settings.
        const Settings saved = parseSettings(readFile(temp.file("data/Mollo/settings.txt")));
        EXPECT_EQ(saved.wallpaper, c.wallpaper == "1");
        EXPECT_EQ(saved.place, "mandala");
    }
}

// With three restarts in a row behind it, a draw stuck in the driver restarts nothing, and is not
// left to hang: the watchdog logs the refusal, says the graphics stopped answering and ends the
// program with code 1.
TEST(ProgramRun, AFourthStuckRestartInARowEndsTheStuckDraw) {
    const ReaperScope reaper;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_PICTURE_HANGS=1",
                    "ORV_STUCK_RESTARTS=3"};
    ask.end = End::byItself;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 1) << run.log;
    const std::vector<std::string> lines = linesOf(run.log);
    ASSERT_GE(lines.size(), 2u) << run.log;
    EXPECT_EQ(lines[lines.size() - 2], "test: this picture hangs") << run.log;
    EXPECT_EQ(lines.back(), "restart: a draw of mandala stuck in the graphics driver 10 s; a fourth restart in a row "
                            "is refused, so Mollo ends")
        << run.log;
    EXPECT_EQ(run.errors, "Mollo stopped drawing: The graphics stopped answering.  Start Mollo again; if it happens "
                          "again, install the newest driver from your graphics card maker's web site.\n");
    EXPECT_TRUE(programChildren().empty());
}

bool waitUntil(const std::function<bool()>& ready, double seconds);

// A copy started again says on the user's standard error what the first copy said there (here, an
// option it does not know), not into the log that had taken the first copy's standard error.
TEST(ProgramRun, ACopyStartedAgainSpeaksWhereTheFirstDid) {
    const ReaperScope reaper;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala", "--bogus"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_PICTURE_HANGS=1"};
    ask.end = End::byItself;
    ask.logPath = temp.file("mollo.log");
    const std::string told = "Mollo: no option named \"--bogus\"; it has no effect\n";
    const Outcome old = runProgram(ask, temp.path());
    EXPECT_EQ(old.exitCode, 3) << old.log;
    EXPECT_EQ(old.errors, told);
    const std::vector<pid_t> children = programChildren();
    ASSERT_EQ(children.size(), 1u) << old.log;
    const pid_t next = children[0];
    Leftover leftover{next};
    // The first copy's standard error, which the test's run has let go of since: the copy holds it
    // (once its log has taken its own standard error, as the user's).
    std::string errors;
    const bool saidAgain = waitUntil(
        [&] {
            std::error_code error;
            for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(next) + "/fd", error))
                if (fs::read_symlink(fd.path(), error).filename().string() == "stderr.txt (deleted)")
                    errors = readFile(fd.path());
            return countOf(errors, told) == 2;
        },
        60.0);
    EXPECT_TRUE(saidAgain) << errors << "\nlog:\n" << readFile(ask.logPath);
    const std::optional<int> status = endAsTheSessionDoes(next);
    ASSERT_TRUE(status) << "the restarted program did not end";
    leftover.pid = 0;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string log = readFile(ask.logPath);
    EXPECT_EQ(countOf(log, "command line: no option named \"--bogus\"; it has no effect\n"), 2u) << log;
    EXPECT_EQ(log.find("Mollo: "), std::string::npos) << log;
}

// The X server going away is no fault of the graphics: the program says the display closed and
// ends with code 1, without a crash report or a restart.
TEST(ProgramRun, TheDisplayClosingEndsItWithAMessageOfItsOwn) {
    const ReaperScope reaper;
    const TempFolder temp;
    orv::win::test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.display = server.display();
    ask.end = End::during;
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t, const std::string&) { server.stop(); };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 1) << run.log;
    EXPECT_LT(run.secondsToExit, 10.0);
    EXPECT_EQ(run.errors, "Mollo stopped drawing: The display Mollo was shown on closed.\n") << run.log;
    EXPECT_NE(run.log.find("quit: the display closed\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("CRASH"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("restart:"), std::string::npos) << run.log;
    EXPECT_TRUE(programChildren().empty());
}

bool waitUntil(const std::function<bool()>& ready, double seconds);
bool picturesChange(const std::string& display, uint32_t window, const fs::path& stem);

// The root window of `display`'s first screen; 0 when the display cannot be reached.
uint32_t rootWindowOf(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    uint32_t root = 0;
    if (!xcb_connection_has_error(connection))
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_disconnect(connection);
    return root;
}

// Whether `pid` runs (a process that ended but is not yet waited for does not).
bool stillRunning(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

// An X server stopped for longer than the watchdog's ten looks holds the present in the driver's
// call to it, and every other client with it: the watchdog asks the display before it blames the
// driver, and says in the log that the draw waits on the display, with no copy started (one could
// not reach the display either). The server stays stopped through the next ask, ten looks later.
// Continued, the same program draws on; told to end while the server is still stopped, the end
// guard ends it, with its settings as it last knew them.
TEST(ProgramRun, AStoppedDisplayIsWaitedForNotTakenForAStuckDriver) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    for (const bool endedWhileStopped : {false, true}) {
        SCOPED_TRACE(endedWhileStopped ? "ended while the server is stopped" : "the server continued");
        const ReaperScope reaper;
        const TempFolder temp;
        orv::win::test::XvfbServer server;
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        const std::string waits = "restart: a draw of ink stuck 10 s waiting on the X display " + server.display() +
                                  ", which does not answer; the display is stalled, not the graphics driver, so "
                                  "Mollo waits for it instead of starting again\n";
        const std::string again = "restart: the draw of ink that waited on the X display " + server.display() +
                                  " has ended; Mollo draws on\n";
        Ask ask;
        ask.arguments = {"--scene", "ink"};
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.display = server.display();
        ask.end = End::during;
        ask.drawSeconds = 1.0;
        bool heldWithoutCopy = false, drawsOn = false;
        const fs::path stem = pictures / "display-continued";
        ask.during = [&](pid_t program, const std::string& display) {
            server.hold();
            const bool told = waitUntil([&] { return logSoFar().find(waits) != std::string::npos; }, 120.0);
            if (told && !endedWhileStopped) {
                std::this_thread::sleep_for(std::chrono::seconds(12));
                heldWithoutCopy = stillRunning(program) && logSoFar().find("restart: a draw of ink stuck in") ==
                                                                std::string::npos;
                server.release();
                drawsOn = waitUntil([&] { return logSoFar().find(again) != std::string::npos; }, 120.0) &&
                          picturesChange(display, rootWindowOf(display), stem);
            }
            ::kill(program, SIGTERM);
        };
        const Outcome run = runProgram(ask, temp.path());
        server.release();
        EXPECT_EQ(run.exitCode, 0) << run.log;
        EXPECT_EQ(countOf(run.log, waits), 1u) << run.log;
        EXPECT_EQ(run.log.find("stuck in the graphics driver"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("Mollo started again"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("CRASH"), std::string::npos) << run.log;
        EXPECT_TRUE(programChildren().empty());
        for (const pid_t copy : programChildren())
            Leftover{copy};
        if (endedWhileStopped) {
            const std::vector<std::string> lines = linesOf(run.log);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "quit: Mollo is ending and the X display " + server.display() +
                                        " does not answer; it ends without waiting for it, with its settings as it "
                                        "last knew them")
                << run.log;
        } else {
            EXPECT_TRUE(heldWithoutCopy) << run.log;
            EXPECT_TRUE(drawsOn) << run.log;
            EXPECT_EQ(countOf(run.log, again), 1u) << run.log;
            if (drawsOn)
                expectAScene(stem.string() + "-later.png");
        }
    }
}

// A copy started again that finds its display stopped says so and waits for it, instead of
// hanging in its connection for as long as the server is stopped; continued, it starts and draws.
TEST(ProgramRun, ACopyStartedAgainWaitsForItsStoppedDisplay) {
    const TempFolder temp;
    orv::win::test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    const std::string waits = "restart: the X display " + server.display() +
                              " does not answer; Mollo waits for it, 60 s at most\n";
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    // Started again by a predecessor that has already ended.
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ORV_RESTART_WAIT_FOR=abc"};
    ask.display = server.display();
    ask.end = End::during;
    ask.waitFor = {waits};
    ask.drawSeconds = 2.0;
    bool drawn = false;
    ask.during = [&](pid_t program, const std::string&) {
        server.release();
        drawn = waitUntil([&] { return logSoFar().find(" made in ") != std::string::npos; }, 120.0);
        ::kill(program, SIGTERM);
    };
    server.hold();
    const Outcome run = runProgram(ask, temp.path());
    server.release();
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(drawn) << run.log;
    const size_t waited = run.log.find(waits);
    const size_t answered = run.log.find("restart: the X display " + server.display() + " answers after ");
    ASSERT_NE(waited, std::string::npos) << run.log;
    ASSERT_NE(answered, std::string::npos) << run.log;
    EXPECT_LT(waited, answered);
    EXPECT_LT(answered, run.log.find(" made in "));
    EXPECT_EQ(run.log.find("window: refused"), std::string::npos) << run.log;
}

// A stuck copy told that the session ends: its main loop never takes it, so the end guard ends the
// process within a few seconds, restarting nothing, also with three restarts in a row behind it.
TEST(ProgramRun, AStuckCopyEndsWithTheSessionAndNoCopyFollows) {
    struct Case {
        int signal;
        std::vector<std::string> settings;
    };
    const Case cases[] = {{SIGTERM, {}}, {SIGHUP, {"ORV_STUCK_RESTARTS=3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const ReaperScope reaper;
        const TempFolder temp;
        Ask ask;
        ask.arguments = {"--scene", "juliajellies"};
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_PICTURE_HANGS=1"};
        ask.settings.insert(ask.settings.end(), c.settings.begin(), c.settings.end());
        ask.waitFor = {"test: this picture hangs"};
        ask.sessionSignal = c.signal;
        ask.drawSeconds = 1.0;
        const Outcome run = runProgram(ask, temp.path());
        EXPECT_EQ(run.exitCode, 0) << run.log;
        // The end guard's own line shows who ended it; how soon after its 3 s depends on the machine
        // (the run's hang limit catches a copy that never ends).
        const std::vector<std::string> lines = linesOf(run.log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "quit: the session is ending and the main loop has not taken it in 3 s; Mollo ends "
                                "with its settings as it last knew them") << run.log;
        EXPECT_EQ(run.log.find("restart:"), std::string::npos) << run.log;
        EXPECT_TRUE(programChildren().empty());
        // As the program knew them: the scene, and where the window stood (a first run has no
        // placement of its own to fall back on).
        const Settings saved = parseSettings(readFile(temp.file("data/Mollo/settings.txt")));
        EXPECT_EQ(saved.place, "juliajellies");
        EXPECT_GT(saved.placement.right, saved.placement.left);
        EXPECT_GT(saved.placement.bottom, saved.placement.top);
    }
}

// With three restarts in a row behind it, a stuck frame restarts nothing: the main loop says the
// graphics stopped and the program ends with code 1, its settings saved.
TEST(ProgramRun, AStuckFrameWithoutARestartEndsWithAMessage) {
    const ReaperScope reaper;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_FRAME_STUCK=1",
                    "ORV_STUCK_RESTARTS=3"};
    ask.end = End::byItself;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 1) << run.log;
    const std::vector<std::string> lines = linesOf(run.log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "test: frames are stuck from now on") << run.log;
    EXPECT_EQ(run.errors, "Mollo stopped drawing: The graphics stopped answering.  Start Mollo again; if it happens "
                          "again, install the newest driver from your graphics card maker's web site.\n");
    EXPECT_TRUE(programChildren().empty());
    EXPECT_EQ(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).place, "mandala");
}

// A watchdog thread the system refuses is logged, and the program runs on without it.
TEST(ProgramRun, AWatchdogTheSystemRefusesIsLoggedAndTheProgramRunsOn) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"),
                    "ZQ_TEST_WATCHDOG_THREAD_REFUSED=1"};
    ask.drawSeconds = 0.5;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("restart: the stuck-draw watchdog could not be started (Resource temporarily "
                           "unavailable); Mollo runs without it\n"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("scene: mandala made in "), std::string::npos) << run.log;
}

TEST(ProgramRun, AMakingThatNeverEndsIsLeftBehindAfterThreeSeconds) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "flower"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MAKING_NEVER_ENDS=1"};
    ask.waitFor = {"scene: making flower"};
    ask.drawSeconds = 0.3;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.secondsToExit, 2.9);
    const std::vector<std::string> lines = linesOf(run.log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "quit: a scene's making did not end within the 3 s wait (no pipeline is being made: the "
                            "scene's own work); Mollo ends without it");
    // The settings were saved before the wait; the pipeline cache is not written.
    EXPECT_TRUE(fs::is_regular_file(temp.file("data/Mollo/settings.txt")));
    EXPECT_FALSE(fs::exists(temp.file("data/Mollo/pipelines.bin")));
}

TEST(ProgramRun, AMakingThreadTheSystemRefusesIsToldAndTheProgramGoesOn) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "flower"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MAKING_THREAD_REFUSED=1"};
    ask.drawSeconds = 1.0;
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("scene: flower could not be made (0.00 s): the system would not start a thread for its "
                           "making ("),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find(" made in "), std::string::npos) << run.log;
    // Nothing was waited for at the end: no making ran.
    EXPECT_EQ(run.log.find("quit: "), std::string::npos) << run.log;
}

// Quitting while a making runs that ends within the three seconds: the window goes at once, the
// making's place is dropped without being shown, and the pipeline cache is kept.
TEST(ProgramRun, QuittingWhileAMakingRunsHidesTheWindowAndWaitsForIt) {
    const TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", "place=ink\n");
    Ask ask;
    ask.arguments = {"--scene", "flower"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MAKING_WAITS=2"};
    ask.waitFor = {"scene: making flower"};
    ask.drawSeconds = 0.3;
    std::string shown = "not looked";
    // Hidden well before the making's two seconds are over (a busy machine may take a moment to
    // finish the frame in flight).
    // Only this run's window: other tests' programs may show theirs on the same server meanwhile.
    ask.afterEnd = [&](pid_t pid, const std::string&) {
        const std::string search = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^Mollo$'";
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(1200);
        do
            shown = commandOutput(search);
        while (!shown.empty() && Clock::now() < until);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(shown, "");
    EXPECT_GT(run.secondsToExit, 1.0);
    EXPECT_EQ(run.log.find(" made in "), std::string::npos) << run.log;
    EXPECT_EQ(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).place, "ink");
    // The making's last second of work may outlast the 3 s wait on a busy machine: then the program
    // ends without it, and says so.
    if (run.log.find("quit: a scene's making did not end within the 3 s wait") != std::string::npos)
        return;
    EXPECT_EQ(run.log.find("quit: "), std::string::npos) << run.log;
    EXPECT_EQ(readFile(temp.file("data/Mollo/pipelines.bin")).substr(0, 8), "ORVPCACH");
}

// Processor ticks (user and system) of the process, and the times its main thread slept and woke
// (its voluntary context switches; being preempted on a busy machine is no wake-up).
struct Use {
    double seconds = 0;
    long ticks = 0;
    long switches = 0;
};
Use useOf(pid_t pid) {
    Use use;
    use.seconds = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string fields = stat.substr(stat.rfind(')') + 2);
    std::vector<std::string> words;
    for (size_t at = 0; at < fields.size();) {
        const size_t end = fields.find(' ', at);
        words.push_back(fields.substr(at, end - at));
        at = end == std::string::npos ? fields.size() : end + 1;
    }
    use.ticks = std::stol(words[11]) + std::stol(words[12]);
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (const char* key : {"\nvoluntary_ctxt_switches:"}) {
        const size_t at = status.find(key);
        if (at != std::string::npos)
            use.switches += std::stol(status.substr(at + std::strlen(key)));
    }
    return use;
}

// Waits until `ready` holds, looking every 50 ms for at most `seconds`; whether it came to hold. A
// busy machine may take its time over a frame, and the program takes input between frames.
bool waitUntil(const std::function<bool()>& ready, double seconds = 20.0) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    while (!ready()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The window's own pixels into a PNG file; whether import could read them.
bool tryWindowShot(const std::string& display, uint32_t window, const fs::path& path) {
    fs::create_directories(path.parent_path());
    const std::string command = "import -display " + display + " -window " + std::to_string(window) + " '" +
                                path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

void windowShot(const std::string& display, uint32_t window, const fs::path& path) {
    EXPECT_TRUE(tryWindowShot(display, window, path)) << "import of window " << window << " into " << path;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
Picture load(const fs::path& path) {
    Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.string().c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels)
        picture.rgb.assign(pixels, pixels + size_t(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

// Whether the window shows a new picture: it is shot as `<stem>-first.png` and again as
// `<stem>-later.png` until the two differ, for at most 30 s (a busy machine draws slowly, never
// not at all).
bool picturesChange(const std::string& display, uint32_t window, const fs::path& stem) {
    const fs::path first = stem.string() + "-first.png", later = stem.string() + "-later.png";
    windowShot(display, window, first);
    const Picture before = load(first);
    return !before.rgb.empty() && waitUntil([&] {
        windowShot(display, window, later);
        const Picture after = load(later);
        return !after.rgb.empty() && after.rgb != before.rgb;
    }, 30.0);
}

// Processor use (of one core) and wake-ups a second of the main thread between two readings.
struct Rates {
    double use = 0;
    double wakeUps = 0;
};
Rates ratesOver(pid_t pid, double seconds) {
    const Use first = useOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    const Use second = useOf(pid);
    const double elapsed = second.seconds - first.seconds;
    return {double(second.ticks - first.ticks) / double(::sysconf(_SC_CLK_TCK)) / elapsed,
            double(second.switches - first.switches) / elapsed};
}

// Unmapped, as a window manager minimises a window: its drawable size is 0 by 0. Drawing before
// (the window's pictures change), nothing shown after, and the loop only waits, 50 ms a turn.
TEST(ProgramRun, AMinimisedWindowIsNeitherSteppedNorDrawn) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_COUNT_PICTURES=1"};
    ask.drawSeconds = 1.0;
    bool drawing = false;
    Rates hidden;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        drawing = picturesChange(display, window, pictures / "before-minimised");
        orv::win::test::XTestInput input(display);
        input.unmap(window);
        input.sync();
        EXPECT_TRUE(waitUntil([] { return logSoFar().find(" then the window had no area\n") != std::string::npos; }));
        hidden = ratesOver(pid, 3.0);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(drawing);
    std::printf("minimised: %.3f of a core, main thread woken %.1f times a second\n", hidden.use, hidden.wakeUps);
    // Next to no work, and about twenty wake-ups a second (room left for a busy machine both ways).
    EXPECT_LT(hidden.use, 0.05);
    EXPECT_LT(hidden.wakeUps, 30.0);
    EXPECT_GT(hidden.wakeUps, 5.0);
    // No picture was shown once the window had gone: the count when it went is the count at the
    // end (which tells the pictures after the first, for a rate).
    const size_t went = run.log.find(" pictures shown, then the window had no area\n");
    ASSERT_NE(went, std::string::npos) << run.log;
    const unsigned long long shownBefore = std::stoull(run.log.substr(run.log.rfind("test: ", went) + 6));
    const size_t counted = run.log.find(" pictures shown in ", went);
    ASSERT_NE(counted, std::string::npos) << run.log;
    const unsigned long long shownInAll = std::stoull(run.log.substr(run.log.rfind("test: ", counted) + 6)) + 1;
    EXPECT_GT(shownBefore, 1u) << run.log;
    EXPECT_EQ(shownInAll, shownBefore) << run.log;
}

TEST(ProgramRun, APlaceThatCannotDrawIsDroppedOnce) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "nautilus"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_DRAW_FAILS=1"};
    // The failure comes after three pictures, however long a busy machine takes to draw them.
    ask.waitFor = {" could not be drawn: "};
    ask.drawSeconds = 1.0;
    ask.screenshot = (fs::path(MOLLO_PROGRAM_PICTURES) / "draw-failed.png").string();
    std::string notices;
    ask.during = [&](pid_t, const std::string&) { notices = commandOutput("xdotool search --onlyvisible --class '^OrvaneNotice$'"); };
    const Outcome run = runProgram(ask, temp.path());
    // The notice over the picture says so: one notice window, shown.
    EXPECT_EQ(linesOf(notices).size(), 1u) << notices;
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = linesOf(run.log);
    ASSERT_EQ(lines.size(), 10u) << run.log;
    EXPECT_EQ(lines[9], "scene: nautilus could not be drawn: a test refused its frame");
    // The making had saved its place; nothing is shown at the end, so it stays.
    EXPECT_EQ(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).place, "nautilus");
}

// A log whose reader stops reading (a pager that waits, a stopped viewer) never holds the
// program: with the pipe full and a line logged for every picture, the session's end is taken as
// ever, exit code 0, and the user is told once that the log is not being read.
TEST(ProgramRun, ALogNobodyReadsHoldsNeitherTheProgramNorItsEnd) {
    const TempFolder temp;
    const std::string fifo = temp.file("mollo.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // One page: full after a hundred pictures' lines rather than a couple of thousand.
    const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const auto queued = [reader] {
        int bytes = 0;
        return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    // The pipe is read as a terminal's pager reads it until the program draws; then it stops.
    std::atomic<bool> reading{true};
    std::thread pager([&] {
        std::ofstream heard(temp.file("heard.log"));
        for (; reading.load(); std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            char bytes[4096];
            for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;)
                heard.write(bytes, n).flush();
        }
    });
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_TELL_EACH_PICTURE=1"};
    ask.logPath = fifo;
    ask.logHeard = temp.file("heard.log");
    ask.drawSeconds = 0.5;
    const std::string told =
        "log: " + fifo + " is not being read; the lines it cannot take are dropped, and the program goes on\n";
    bool filled = false, dropped = false;
    ask.during = [&](pid_t, const std::string&) {
        reading.store(false);
        pager.join();
        // Each picture's line goes on into the pipe until it is full; the next one would wait.
        filled = waitUntil([&] { return queued() > capacity - 64; }, 60);
        dropped = filled && waitUntil([&] { return errorsSoFar().find(told) != std::string::npos; }, 60);
    };
    const Outcome run = runProgram(ask, temp.path());
    if (pager.joinable()) {
        reading.store(false);
        pager.join();
    }
    const int left = queued();
    ::close(reader);
    ASSERT_TRUE(filled) << left << " bytes in the pipe\n" << run.log;
    EXPECT_TRUE(dropped) << "no line dropped, or not told";
    EXPECT_EQ(run.exitCode, 0) << "-2: hung on its log\n" << run.errors;
    EXPECT_EQ(countOf(run.errors, told), 1u) << run.errors;
    std::printf("from the end asked for to the exit: %.2f s\n", run.secondsToExit);
}

// The keys the tests press, as X keysyms.
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kF11 = 0xffc8;
constexpr uint32_t kMenuKey = 0xff67; // opens the right-click menu

void tapOn(orv::win::test::XTestInput& input, uint32_t window, uint32_t keysym, double seconds) {
    input.focus(window);
    input.tap(keysym);
    input.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
}

// Keys sent to the running program: Right and Left make the neighbouring scenes (counted from the
// scene shown, as the scene after it cannot be made here), Space pauses, F11
// and Alt+Enter switch full screen and Esc leaves it; the log tells each step in order.
TEST(ProgramRun, KeysSwitchScenesPauseAndFullScreen) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        // Each key is followed by the program's word that it took it (keys reach it in order, so
        // a busy machine only makes the words come later).
        const auto tap = [&](uint32_t keysym, const std::string& word, size_t times) {
            tapOn(input, window, keysym, 0.1);
            EXPECT_TRUE(waitUntil([&] { return countOf(logSoFar(), word) >= times; }, 120.0)) << word;
        };
        tap(0xff53, "scene: making ", 2);         // Right
        tap(0xff51, "scene: making ", 3);         // Left
        tap(0x20, "command: pause\n", 1);         // Space
        tap(0x20, "command: pause\n", 2);
        tapOn(input, window, 0xff1b, 0.1);        // Esc, not full screen: nothing
        tap(0xffc8, "command: full screen\n", 1); // F11
        tap(0xff1b, "command: leave full screen\n", 1);
        input.focus(window);
        input.press(0xffe9); // Alt+Enter
        input.tap(0xff0d);
        input.release(0xffe9);
        input.sync();
        EXPECT_TRUE(waitUntil([&] { return countOf(logSoFar(), "command: full screen\n") >= 2; }, 120.0));
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> expected = {
        "command: next scene",  "scene: making ",         "command: previous scene", "scene: making ",
        "command: pause",       "command: pause",         "command: full screen",    "command: leave full screen",
        "command: full screen",
    };
    size_t at = run.log.find("scene: making mandala");
    ASSERT_NE(at, std::string::npos) << run.log;
    for (const std::string& text : expected) {
        const size_t found = run.log.find(text, at + 1);
        ASSERT_NE(found, std::string::npos) << text << " after " << at << " in\n" << run.log;
        at = found;
    }
    // Esc outside full screen did nothing: one leave in all.
    EXPECT_EQ(run.log.find("command: leave full screen"), run.log.rfind("command: leave full screen"));
    // The placement was saved when full screen changed: the last switch left it on.
    EXPECT_TRUE(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).placement.fullScreen) << run.log;
}

// Two copies of the program sharing the per-user folder switch full screen again and again, each
// switch saving the settings, while a reader looks at the file every 2 ms: every read finds a
// whole file, one that reads back into the text it is.
TEST(ProgramRun, TwoCopiesSavingAtOnceNeverShowAReaderAPartialSettingsFile) {
    constexpr int kSwitches = 40; // each copy's
    const TempFolder temp;
    const std::string path = temp.file("data/Mollo/settings.txt");
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0}, partial{0};
    std::thread reader([&] {
        while (reading.load()) {
            if (fs::exists(path)) {
                const std::string text = readFile(path);
                reads.fetch_add(1);
                if (text.empty() || writeSettings(parseSettings(text)) != text)
                    partial.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto copy = [&](Outcome& outcome) {
        Ask ask;
        ask.arguments = {"--scene", "mandala"};
        ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")};
        ask.drawSeconds = 0.5;
        ask.during = [](pid_t pid, const std::string& display) {
            const uint32_t window = static_cast<uint32_t>(
                std::strtoul(commandOutput("xdotool search --pid " + std::to_string(pid) + " --name '^Mollo$'").c_str(),
                             nullptr, 10));
            ASSERT_NE(window, 0u);
            orv::win::test::XTestInput input(display);
            for (int i = 0; i < kSwitches; ++i)
                tapOn(input, window, kF11, 0.15);
        };
        outcome = runProgram(ask, temp.path());
    };
    programDisplay(); // the shared server is started once, before the two copies ask for it
    Outcome first, second;
    std::thread other([&] { copy(second); });
    copy(first);
    other.join();
    reading.store(false);
    reader.join();
    EXPECT_EQ(first.exitCode, 0) << first.log << first.errors;
    EXPECT_EQ(second.exitCode, 0) << second.log << second.errors;
    EXPECT_GE(countOf(first.log, "command: full screen") + countOf(first.log, "command: leave full screen") +
                  countOf(second.log, "command: full screen") + countOf(second.log, "command: leave full screen"),
              size_t{kSwitches})
        << first.log << second.log;
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(partial.load(), 0) << "reads that found the file empty or cut, of " << reads.load();
    // No scratch file is left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.file("data/Mollo")))
        EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

// A scene chosen from the right-click menu (opened with the Menu key; the menu's user is scripted)
// is made and shown.
TEST(ProgramRun, ASceneChosenFromTheMenuIsMadeAndShown) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    // The first row of the catalogue, chosen by its number.
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=3000"};
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kMenuKey, 4.0);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    const size_t shown = run.log.find("test: a menu was shown; 3000 chosen\n");
    ASSERT_NE(shown, std::string::npos) << run.log;
    const size_t making = run.log.find("scene: making ", shown);
    ASSERT_NE(making, std::string::npos) << run.log;
    const size_t end = run.log.find('\n', making);
    const std::string id = run.log.substr(making + 14, end - making - 14);
    EXPECT_NE(id, "mandala");
    // Made, or refused by its row: either way the making ended and the log said so.
    EXPECT_TRUE(run.log.find(id + " made in ", making) != std::string::npos ||
                run.log.find(id + " could not be made", making) != std::string::npos)
        << run.log;
}



// Windowed, the menu bar lies along the top of the window and the picture starts right below it:
// the scene is drawn the size of what is left, the bar's rows show the bar's light grey, and the
// rows below it show the scene from edge to edge, without the black around a picture fitted into
// another area.
TEST(ProgramRun, TheMenuBarLiesAboveThePictureNotOverIt) {
    const fs::path shot = fs::path(MOLLO_PROGRAM_PICTURES) / "menu-bar-window.png";
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_TELL_SIZE=1"};
    // The screen, as the bar is a window of its own over the main window; and where the main
    // window's area lies on it.
    ask.screenshot = shot.string();
    ask.sceneInScreenshot = true;
    std::map<std::string, int> area;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        const std::string shell =
            commandOutput("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + std::to_string(window));
        for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
            const size_t at = shell.find(std::string(key) + "=");
            ASSERT_NE(at, std::string::npos) << shell;
            area[key] = std::atoi(shell.c_str() + at + std::strlen(key) + 1);
        }
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log << run.errors;

    ASSERT_GT(area["HEIGHT"], 100) << shot;
    const std::string size = "test: the scene is drawn at ";
    const size_t last = run.log.rfind(size);
    ASSERT_NE(last, std::string::npos) << run.log;
    EXPECT_EQ(run.log.substr(last + size.size(), run.log.find('\n', last) - last - size.size()),
              std::to_string(area["WIDTH"]) + "x" + std::to_string(area["HEIGHT"] - 24));

    const Picture screen = load(shot);
    ASSERT_LE(area["X"] + area["WIDTH"], screen.width);
    ASSERT_LE(area["Y"] + area["HEIGHT"], screen.height);
    const struct {
        int width, height;
    } picture{area["WIDTH"], area["HEIGHT"]};
    const auto at = [&](int x, int y) {
        return &screen.rgb[(size_t(area["Y"] + y) * screen.width + area["X"] + x) * 3];
    };
    const auto barGrey = [](const unsigned char* c) {
        return std::abs(c[0] - 249) <= 3 && std::abs(c[1] - 249) <= 3 && std::abs(c[2] - 249) <= 3;
    };
    const auto black = [](const unsigned char* c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; };
    const auto shareOfRow = [&](int y, auto test) {
        int count = 0;
        for (int x = 0; x < picture.width; ++x)
            count += test(at(x, y));
        return double(count) / picture.width;
    };
    const auto shareOfColumn = [&](int x, auto test) {
        int count = 0;
        for (int y = 24; y < picture.height; ++y)
            count += test(at(x, y));
        return double(count) / (picture.height - 24);
    };
    // The names take part of the bar's middle rows.
    for (int y : {0, 3, 12, 20})
        EXPECT_GT(shareOfRow(y, barGrey), 0.6) << "row " << y;
    for (int y : {24, 25, picture.height / 2, picture.height - 1}) {
        EXPECT_LT(shareOfRow(y, barGrey), 0.02) << "row " << y;
        EXPECT_LT(shareOfRow(y, black), 0.02) << "row " << y;
    }
    for (int x : {0, picture.width - 1})
        EXPECT_LT(shareOfColumn(x, black), 0.02) << "column " << x;
}

// The build text of the first log line ("... built from <build>, listening to nothing").
std::string buildTextOf(const std::string& log) {
    const std::string first = log.substr(0, log.find('\n'));
    const size_t from = first.find(", built from ");
    const size_t to = first.rfind(", listening to nothing");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return {};
    return first.substr(from + 13, to - from - 13);
}

// Space pauses: the kept picture is presented once and then the loop only waits, the picture
// standing still; a new size presents it once more; Space again goes on stepping.
TEST(ProgramRun, PausedTheKeptPictureIsPresentedOnceAndThenTheLoopWaits) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "mandala"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_TELL_KEPT=1",
                    "ZQ_TEST_COUNT_PICTURES=1"};
    ask.drawSeconds = 1.0;
    const std::string kept = "test: the kept picture presented, shown\n";
    size_t afterPause = 0, afterWait = 0, afterResize = 0;
    Rates paused;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kSpace, 0);
        EXPECT_TRUE(waitUntil([&] { return countOf(logSoFar(), kept) >= 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        afterPause = countOf(logSoFar(), kept);
        windowShot(display, window, pictures / "paused-first.png");
        paused = ratesOver(pid, 3.0);
        windowShot(display, window, pictures / "paused-later.png");
        afterWait = countOf(logSoFar(), kept);
        const std::string resize = "xdotool windowsize " + std::to_string(window) + " 900 600";
        EXPECT_EQ(std::system(resize.c_str()), 0);
        EXPECT_TRUE(waitUntil([&] { return countOf(logSoFar(), kept) >= 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        afterResize = countOf(logSoFar(), kept);
        windowShot(display, window, pictures / "paused-resized.png");
        tapOn(input, window, kSpace, 0);
        EXPECT_TRUE(waitUntil([&] { return countOf(logSoFar(), "command: pause\n") == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(countOf(run.log, "command: pause\n"), 2u) << run.log;
    EXPECT_EQ(afterPause, 1u) << run.log;
    EXPECT_EQ(afterWait, 1u) << run.log;
    EXPECT_GE(afterResize, 2u) << run.log;
    EXPECT_EQ(countOf(run.log, "test: the kept picture presented"), afterResize) << run.log;
    std::printf("paused: %.3f of a core, main thread woken %.1f times a second\n", paused.use, paused.wakeUps);
    EXPECT_LT(paused.use, 0.05);
    EXPECT_LT(paused.wakeUps, 30.0);

    // The kept picture is the scene, and it stood still.
    expectAScene((pictures / "paused-first.png").string());
    const Picture first = load(pictures / "paused-first.png");
    const Picture later = load(pictures / "paused-later.png");
    ASSERT_FALSE(first.rgb.empty());
    EXPECT_TRUE(first.rgb == later.rgb);
    // At the new size it fills the window again.
    const Picture resized = load(pictures / "paused-resized.png");
    EXPECT_EQ(resized.width, 900);
    expectAScene((pictures / "paused-resized.png").string());
    // Stepping went on after the pause: the last picture came after it.
    const size_t at = run.log.find("test: ");
    ASSERT_NE(at, std::string::npos);
    const size_t counted = run.log.find(" pictures shown in ", at);
    ASSERT_NE(counted, std::string::npos) << run.log;
    EXPECT_GT(std::stod(run.log.substr(counted + 19)), 1.0 + 3.0 + 1.0) << run.log;
}

// About from the menu: a box with the version, the processor, the build and the sentence (written
// as a line here), and the program draws on after it.
TEST(ProgramRun, AboutTellsTheVersionTheBuildAndThatMolloListensToNothing) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=2300"};
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kMenuKey, 0);
        EXPECT_TRUE(waitUntil([] { return logSoFar().find("command: about\n") != std::string::npos; }));
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    const std::string build = buildTextOf(run.log);
    ASSERT_TRUE(build.starts_with("Mollo ")) << run.log;
    EXPECT_EQ(run.errors, "About Mollo: Mollo for Linux 1.0.0 (x86-64), built from " + build +
                              ".\n\n  Mollo listens to nothing: no sound of this computer is ever heard by it, and "
                              "each scene moves at its own pace.\n");
    EXPECT_NE(run.log.find("test: a menu was shown; 2300 chosen\ncommand: about\n"), std::string::npos) << run.log;
}

// Clicks the OK button of a message box, in the box's lower right corner, and waits for the box
// to go.
void pressOk(orv::win::test::XTestInput& input, uint32_t box) {
    const std::string geometry = commandOutput("xdotool getwindowgeometry --shell " + std::to_string(box));
    const auto field = [&geometry](const std::string& name) {
        const size_t at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 1));
    };
    const int x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    ASSERT_GT(width, 0) << geometry;
    input.movePointer(x + width - 16 - 44, y + height - 25);
    input.click(1);
    input.sync();
    waitUntil([] { return commandOutput("xdotool search --name '^About Mollo$'").empty(); }, 5.0);
}

// The About box as the user sees it: a window of its own with one button, OK; the program waits in
// it (nothing drawn, next to no work) until the button is pressed, and then draws on.
TEST(ProgramRun, TheAboutBoxHoldsTheProgramUntilItsButtonIsPressed) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=2300"};
    ask.boxes = true;
    ask.drawSeconds = 0.5;
    std::string boxes, boxesAfter;
    Rates held;
    bool drawnAfter = false;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kMenuKey, 0);
        EXPECT_TRUE(waitUntil([] { return !commandOutput("xdotool search --name '^About Mollo$'").empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        boxes = commandOutput("xdotool search --name '^About Mollo$'");
        ASSERT_EQ(linesOf(boxes).size(), 1u) << boxes;
        const uint32_t box = uint32_t(std::stoul(boxes));
        windowShot(display, box, pictures / "about.png");
        windowShot(display, window, pictures / "about-held-first.png");
        held = ratesOver(pid, 2.0);
        windowShot(display, window, pictures / "about-held-later.png");
        pressOk(input, box);
        boxesAfter = commandOutput("xdotool search --name '^About Mollo$'");
        drawnAfter = picturesChange(display, window, pictures / "about-after");
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(boxesAfter, "");
    std::printf("About shown: %.3f of a core, main thread woken %.1f times a second\n", held.use, held.wakeUps);
    // Held: the picture stands still and the program sleeps; after: new pictures are shown.
    const Picture heldFirst = load(pictures / "about-held-first.png");
    ASSERT_FALSE(heldFirst.rgb.empty());
    EXPECT_TRUE(heldFirst.rgb == load(pictures / "about-held-later.png").rgb);
    EXPECT_LT(held.use, 0.05);
    EXPECT_LT(held.wakeUps, 30.0);
    EXPECT_TRUE(drawnAfter);
    // The box: the information sign (a blue disc) beside its text, the button beneath.
    const Picture box = load(pictures / "about.png");
    EXPECT_GT(box.width, 300);
    EXPECT_GT(box.height, 80);
    ASSERT_FALSE(box.rgb.empty());
    const unsigned char* disc = &box.rgb[(size_t(32) * box.width + 20) * 3];
    EXPECT_LT(disc[0], 60);
    EXPECT_GT(disc[2], 150);
}

// Exit from the menu ends the program as its close button does: exit code 0, the scene kept.
TEST(ProgramRun, ExitFromTheMenuEndsTheProgramAndKeepsItsScene) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "flower"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=2400"};
    ask.end = End::during;
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kMenuKey, 0);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).place, "flower");
    // An end still under way 10 s after Exit (a very busy machine) is ended by the guard: the
    // settings as known, and no pipelines.
    if (watchdogTookTheEnd(run)) {
        EXPECT_NE(run.log.find("test: a menu was shown; 2400 chosen\ncommand: exit\n"), std::string::npos) << run.log;
        return;
    }
    EXPECT_TRUE(run.log.ends_with("test: a menu was shown; 2400 chosen\ncommand: exit\n")) << run.log;
    EXPECT_EQ(readFile(temp.file("data/Mollo/pipelines.bin")).substr(0, 8), "ORVPCACH");
}

// The three monitor modes from the menu, in a window and in full screen: each reaches the window
// and is saved at once; repeated on the one monitor of the tests' server, the picture fills it.
TEST(ProgramRun, TheMonitorModesReachTheWindowAndAreSavedAtOnce) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    const TempFolder temp;
    fs::create_directories(temp.file("data/Mollo"));
    temp.write("data/Mollo/settings.txt", "wallpaper=0\n");
    Ask ask;
    ask.arguments = {"--scene", "juliajellies"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"),
                    "ZQ_TEST_MENU_CHOICE=2011,2012,2010,2012"};
    ask.drawSeconds = 0.5;
    struct Seen {
        bool fullScreen, span, repeat;
    };
    std::vector<Seen> seen;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        // The step's menu choice or key, then what the settings hold once they hold what is expected
        // (or after 20 s).
        const auto step = [&](uint32_t key, const Seen& expected) {
            tapOn(input, window, key, 0);
            Seen now{};
            waitUntil([&] {
                const Settings settings = parseSettings(readFile(temp.file("data/Mollo/settings.txt")));
                now = {settings.placement.fullScreen, settings.placement.span, settings.placement.repeat};
                return now.fullScreen == expected.fullScreen && now.span == expected.span &&
                       now.repeat == expected.repeat;
            });
            return now;
        };
        seen.push_back(step(kMenuKey, {false, true, false})); // span all monitors, in a window
        step(kF11, {true, true, false});
        seen.push_back(step(kMenuKey, {true, true, true})); // repeat on each monitor, full screen
        const fs::path repeatedShot = pictures / "repeat-on-each-monitor.png";
        shootUntilAScene([&] { windowShot(display, window, repeatedShot); }, repeatedShot.string());
        seen.push_back(step(kMenuKey, {true, false, false})); // one monitor
        step(kF11, {false, false, false});
        seen.push_back(step(kMenuKey, {false, true, true})); // repeat on each monitor, in a window
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(seen.size(), 4u);
    const Seen expected[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, true, true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].fullScreen, expected[i].fullScreen);
        EXPECT_EQ(seen[i].span, expected[i].span);
        EXPECT_EQ(seen[i].repeat, expected[i].repeat);
    }
    const std::vector<std::string> steps = {"command: span all monitors",     "command: full screen",
                                            "command: repeat on each monitor", "command: one monitor",
                                            "command: full screen",            "command: repeat on each monitor"};
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t found = run.log.find(step + "\n", at);
        ASSERT_NE(found, std::string::npos) << step << " in\n" << run.log;
        at = found + 1;
    }
    // Full screen on the one monitor of 1920x1080, the picture repeated on it: the scene, whole.
    const Picture repeated = load(pictures / "repeat-on-each-monitor.png");
    EXPECT_EQ(repeated.width, 1920);
    EXPECT_EQ(repeated.height, 1080);
    expectAScene((pictures / "repeat-on-each-monitor.png").string());
}

// The line that tells the window after a change follows the first picture at its new size however
// late that picture comes: here the main loop is held 6 s after F11.
TEST(ProgramRun, TheWindowsNewSizeIsToldHoweverLateItsFirstPictureComes) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_WINDOW_CHANGE_LATE=1"};
    ask.drawSeconds = 0.5;
    const std::string told = ", full screen: 1920 by 1080\n";
    bool seen = false;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kF11, 0);
        seen = waitUntil([&] { return logSoFar().find(told) != std::string::npos; }, 60);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(seen) << run.log;
    const size_t held = run.log.find("test: the picture after the window's change held back 6 s\n");
    ASSERT_NE(held, std::string::npos) << run.log;
    const size_t line = run.log.find("graphics: now an X11 window on ", held);
    ASSERT_NE(line, std::string::npos) << run.log;
    const std::string lineText = run.log.substr(line, run.log.find('\n', line) + 1 - line);
    EXPECT_NE(lineText.find(told), std::string::npos) << run.log;
}


// The tests' screen of 1920x1080 told as two monitors side by side, 960x1080 each (RandR 1.5
// monitors), for as long as the object lives; the left one keeps the screen's output.
class TwoMonitors {
public:
    explicit TwoMonitors(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        free(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
        if (!randr || !randr->present)
            return;
        xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
            connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr);
        if (!resources)
            return;
        const uint32_t output = resources->num_outputs > 0
                                    ? xcb_randr_get_screen_resources_current_outputs(resources)[0]
                                    : 0;
        free(resources);
        ready_ = output != 0 && add(randr->major_opcode, "left", 0, output) &&
                 add(randr->major_opcode, "right", 960, 0);
    }
    ~TwoMonitors() {
        for (const uint32_t name : names_)
            xcb_request_check(connection_, xcb_randr_delete_monitor_checked(connection_, root_, name));
        xcb_disconnect(connection_);
    }
    bool ready() const { return ready_; }

private:
    // RRSetMonitor, put together by hand: one monitor 960x1080 at (x, 0), with the output when
    // one is given.
    bool add(uint8_t opcode, const char* name, int16_t x, uint32_t output) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!atom)
            return false;
        names_.push_back(atom->atom);
        free(atom);
        uint8_t request[36] = {};
        const uint16_t words = output ? 9 : 8;
        request[0] = opcode;
        request[1] = 43; // X_RRSetMonitor
        std::memcpy(request + 2, &words, 2);
        std::memcpy(request + 4, &root_, 4);
        std::memcpy(request + 8, &names_.back(), 4);
        request[12] = x == 0; // primary
        const uint16_t outputs = output ? 1 : 0, width = 960, height = 1080, top = 0;
        const uint32_t millimetresWide = 254, millimetresHigh = 286;
        std::memcpy(request + 14, &outputs, 2);
        std::memcpy(request + 16, &x, 2);
        std::memcpy(request + 18, &top, 2);
        std::memcpy(request + 20, &width, 2);
        std::memcpy(request + 22, &height, 2);
        std::memcpy(request + 24, &millimetresWide, 4);
        std::memcpy(request + 28, &millimetresHigh, 4);
        std::memcpy(request + 32, &output, 4);
        iovec parts[3] = {};
        parts[2].iov_base = request;
        parts[2].iov_len = words * 4u;
        xcb_protocol_request_t kind = {1, nullptr, 43, 1};
        const xcb_void_cookie_t cookie = {
            xcb_send_request(connection_, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, &parts[2], &kind)};
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        free(error);
        return error == nullptr;
    }

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    std::vector<uint32_t> names_;
    bool ready_ = false;
};

// How far apart the screen's two halves are: the mean difference per channel.
double halvesApart(const Picture& picture) {
    const int half = picture.width / 2;
    double sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < half * 3; ++x)
            sum += std::abs(int(picture.rgb[(size_t(y) * picture.width) * 3 + x]) -
                            int(picture.rgb[(size_t(y) * picture.width + half) * 3 + x]));
    return sum / (double(picture.height) * half * 3);
}

// Whether each half of the picture (the left monitor's, the right one's) shows a scene: many
// colours, and little of the clear colour or of black.
bool sceneOnBothHalves(const Picture& picture, std::string& why) {
    const int half = picture.width / 2;
    bool both = half > 0;
    why.clear();
    for (const int from : {0, half}) {
        std::set<uint32_t> colours;
        size_t empty = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = from; x < from + half; ++x) {
                const unsigned char* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
                colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                empty += (std::abs(p[0] - 12) < 10 && std::abs(p[1] - 21) < 10 && std::abs(p[2] - 41) < 10) ||
                         (p[0] < 4 && p[1] < 4 && p[2] < 4);
            }
        const size_t count = size_t(half) * picture.height;
        why += (from == 0 ? "left: " : ", right: ") + std::to_string(colours.size()) + " colours, " +
               std::to_string(empty) + " of " + std::to_string(count) + " pixels clear or black";
        both = both && colours.size() > 500 && empty < count / 4;
    }
    return both;
}

// Full screen over two monitors: spanning, one picture crosses both; repeated, each monitor shows
// the whole picture, so the screen's halves are alike. Each shot waits for the program's word
// that a picture of the new size and mode was shown, however long a busy machine takes for it.
TEST(ProgramRun, RepeatedOnTwoMonitorsEachShowsTheWholePicture) {
    const fs::path pictures = MOLLO_PROGRAM_PICTURES;
    const TwoMonitors monitors(programDisplay());
    ASSERT_TRUE(monitors.ready());
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "juliajellies"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=2011,2012",
                    "ZQ_TEST_TELL_SHOWN_MODE=1"};
    ask.drawSeconds = 0.5;
    const fs::path spannedShot = pictures / "two-monitors-spanned.png";
    const fs::path repeatedShot = pictures / "two-monitors-repeated.png";
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        const auto placed = [&] { return parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).placement; };
        // The bound only keeps a program that never shows it from holding the run.
        const auto shown = [](const std::string& what) {
            return waitUntil([&] { return logSoFar().find("test: a picture shown at " + what + "\n") != std::string::npos; },
                             600.0);
        };
        // Shown, the picture is on the screen; a shot taken while the next one is put there may
        // catch parts of both, so a few are allowed.
        const auto shootUntil = [&](const fs::path& path, const std::function<bool(const Picture&)>& shows) {
            for (int shot = 0; shot < 10; ++shot)
                if (tryWindowShot(display, window, path) && shows(load(path)))
                    return;
        };
        tapOn(input, window, kMenuKey, 0); // span all monitors
        EXPECT_TRUE(waitUntil([&] { return placed().span; }));
        tapOn(input, window, kF11, 0);
        ASSERT_TRUE(shown("1920x1080, full screen across all monitors")) << logSoFar();
        shootUntil(spannedShot, [](const Picture& p) {
            std::string why;
            return p.width == 1920 && p.height == 1080 && sceneOnBothHalves(p, why) && halvesApart(p) > 5.0;
        });
        tapOn(input, window, kMenuKey, 0); // repeat on each monitor
        ASSERT_TRUE(shown("960x1080, full screen on each monitor")) << logSoFar();
        shootUntil(repeatedShot, [&](const Picture& p) {
            std::string why;
            return p.width == 1920 && p.height == 1080 && halvesApart(p) < 0.5 && isAScene(repeatedShot.string(), why);
        });
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const Picture spanned = load(spannedShot);
    const Picture repeated = load(repeatedShot);
    ASSERT_EQ(spanned.width, 1920);
    ASSERT_EQ(spanned.height, 1080);
    ASSERT_EQ(repeated.width, 1920);
    ASSERT_EQ(repeated.height, 1080);
    const double apartSpanned = halvesApart(spanned), apartRepeated = halvesApart(repeated);
    std::printf("halves apart: spanned %.2f, repeated %.2f\n", apartSpanned, apartRepeated);
    std::string why;
    EXPECT_TRUE(sceneOnBothHalves(spanned, why)) << spannedShot << ": " << why;
    EXPECT_GT(apartSpanned, 5.0);
    EXPECT_LT(apartRepeated, 0.5);
    expectAScene(repeatedShot.string());
}


// A key and the close request that arrive in one turn (both wait while the About box holds the
// loop): the loop ends, and the key is not performed.
TEST(ProgramRun, AKeyThatComesWithTheQuitIsNotPerformed) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "ink"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MENU_CHOICE=2300"};
    ask.boxes = true;
    ask.end = End::during;
    ask.drawSeconds = 0.5;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        tapOn(input, window, kMenuKey, 0);
        ASSERT_TRUE(waitUntil([] { return !commandOutput("xdotool search --name '^About Mollo$'").empty(); }));
        const uint32_t box = uint32_t(std::stoul(commandOutput("xdotool search --name '^About Mollo$'")));
        tapOn(input, window, kF11, 0);
        input.askToClose(window);
        input.sync();
        pressOk(input, box);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.log.ends_with("command: about\n")) << run.log;
    EXPECT_FALSE(parseSettings(readFile(temp.file("data/Mollo/settings.txt"))).placement.fullScreen);
}


// Minimised, the loop waits 5 ms a turn while a making runs, so the making's end is taken at
// once, and 50 ms a turn once it has ended: about ten times the wake-ups while making than after
// on an idle machine. A busy one adds its delay to every turn alike (under a load of 80 on 8 cores:
// 24 and 15 a second), so only more is asked, and few after.
TEST(ProgramRun, MinimisedTheLoopWaitsFiveMillisecondsWhileAMakingRunsElseFifty) {
    const TempFolder temp;
    Ask ask;
    ask.arguments = {"--scene", "flower"};
    ask.settings = {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data"), "ZQ_TEST_MAKING_WAITS=8"};
    ask.waitFor = {"scene: making flower"};
    ask.drawSeconds = 0.2;
    Rates making, made;
    bool measuredWhileMaking = false;
    ask.during = [&](pid_t pid, const std::string& display) {
        const uint32_t window = programWindow(pid);
        ASSERT_NE(window, 0u);
        orv::win::test::XTestInput input(display);
        input.unmap(window);
        input.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        making = ratesOver(pid, 2.0);
        measuredWhileMaking = logSoFar().find("scene: flower made in ") == std::string::npos;
        EXPECT_TRUE(waitUntil([] { return logSoFar().find("scene: flower made in ") != std::string::npos; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        made = ratesOver(pid, 2.0);
    };
    const Outcome run = runProgram(ask, temp.path());
    EXPECT_EQ(run.exitCode, 0);
    std::printf("minimised, main thread woken %.1f times a second while making, %.1f after\n", making.wakeUps,
                made.wakeUps);
    EXPECT_TRUE(measuredWhileMaking) << run.log;
    EXPECT_GT(making.wakeUps, made.wakeUps);
    EXPECT_GT(made.wakeUps, 5.0);
    EXPECT_LT(made.wakeUps, 30.0);
}

} // namespace
} // namespace zq::win
