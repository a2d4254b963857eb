// Runs the built program with its per-user folder pointed at a private folder, and reads what it
// left there.

#include "render/Texts.h"
#include "windows/Settings.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Each test here starts the real program as a child process and judges it by its exit code and the
// files it leaves. A test prepares a private temp folder, points the child's per-user folder
// variables into it or leaves them out, and calls runProgram, which blocks until the child ends or
// is killed. The test then reads back the settings, pipeline cache, log or standard error. Nothing
// is shared between tests: the child's environment is rebuilt for each run, so variables set on
// the developer's machine cannot decide where files go or whether software graphics are allowed.
extern char** environ;

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using mollo::test::readFile;
using mollo::test::TempFolder;

// Starts the program in `folder` with this process's environment less HOME, XDG_DATA_HOME,
// ORV_ALLOW_CPU_GRAPHICS and ZQ_LOG, plus `settings` ("NAME=value"); its messages are lines on its
// standard error, which goes to `errorFile`, and its standard output goes nowhere. The exit code,
// or -1. The tests run on software graphics, which the program takes only when allowed.
int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
               const std::string& folder, const std::string& errorFile = "/dev/null") {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 &&
            std::strncmp(*e, "ORV_ALLOW_CPU_GRAPHICS=", 23) != 0 && std::strncmp(*e, "ZQ_LOG=", 7) != 0 &&
            std::strncmp(*e, "ZQ_MESSAGES=", 12) != 0)
            environment.emplace_back(*e);
    // An inherited ZQ_MESSAGES was dropped above, so this is the value that decides, and messages
    // can be read from errorFile.
    environment.emplace_back("ZQ_MESSAGES=stderr");
    environment.insert(environment.end(), settings.begin(), settings.end());

    std::string program = MOLLO_PROGRAM;
    std::vector<char*> argv = {program.data()};
    // A copy, because argv needs writable char pointers and the caller's arguments are const.
    std::vector<std::string> words = arguments;
    for (std::string& w : words)
        argv.push_back(w.data());
    // posix_spawn finds the end of argv, and of envp below, by a null pointer.
    argv.push_back(nullptr);
    // envp points into the strings of environment, so that vector must not grow or change from
    // here until the spawn.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the child in the order they were added, so errorFile is opened before
    // the change of folder. O_TRUNC lets a later run reuse the same file without the earlier run's
    // lines.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    // posix_spawn returns the error number itself rather than setting errno, so anything but 0
    // means that no child is there to wait for.
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    // A run that does not end within a minute is a hang: it is ended and counts as -2.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop look at the deadline
        // between polls.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0)
            return -1;
        // The kill is followed by a blocking wait, so the child is reaped and no zombie outlives
        // the test.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit code; -1 keeps a crash from passing for an ordinary
    // exit.
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ProgramRun, SettingsLiveInThePerUserFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> dataHome; // relative to the temp folder unless it is "relative"
        std::optional<std::string> home;
        std::vector<std::string> arguments;
        std::string before;   // settings.txt before the run, "" for none
        std::string settings; // where settings.txt must be, relative to the temp folder
        // Null means that the file must hold the plain defaults.
        std::function<void(Settings&)> change; // the settings read back, from the defaults
    };
    // The first case mixes spaces around the equals sign, a CRLF ending and an unknown key, all of
    // which must be understood and come back in the program's own form. In the third, --scene x2
    // must not be saved as the place. In the last, --log takes --wallpaper as its value, so
    // wallpaper stays off.
    const Case cases[] = {
        {"data home, wallpaper", "data", "home", {"--wallpaper"}, "zeta = kept\nminutes=9\r\nplace=x1\n",
         "data/Mollo/settings.txt",
         [](Settings& s) {
             s.wallpaper = true;
             s.minutes = 9;
             s.place = "x1";
             s.otherPairs = {{"zeta", "kept"}};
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
        // "relative" is passed on as it stands, while other names become paths inside the temp
        // folder.
        if (c.dataHome)
            environment.push_back("XDG_DATA_HOME=" + (*c.dataHome == "relative" ? *c.dataHome : temp.file(*c.dataHome)));
        if (c.home)
            environment.push_back("HOME=" + temp.file(*c.home));
        const std::string path = temp.file(c.settings);
        // Folders are made only when there is an earlier file to put in them; in the other cases
        // the program must create the whole path itself.
        if (!c.before.empty()) {
            fs::create_directories(fs::path(path).parent_path());
            temp.write(c.settings, c.before);
        }
        ASSERT_EQ(runProgram(c.arguments, environment, temp.path()), 0);
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::string text = readFile(path);
        Settings expected;
        if (c.change)
            c.change(expected);
        EXPECT_EQ(parseSettings(text), expected) << text;
        // Comparing the text as well as the parsed values pins the exact form written, which
        // parsing alone would let vary.
        EXPECT_EQ(text, writeSettings(expected));
        // The scratch file of a replacement must have been moved into place, not left beside the
        // settings.
        EXPECT_FALSE(fs::exists(path + ".new"));
        // The device's pipeline cache is kept beside the settings, behind its header.
        const std::string pipelines = readFile(fs::path(path).replace_filename("pipelines.bin"));
        EXPECT_EQ(pipelines.substr(0, 8), "ORVPCACH");
    }
}

TEST(ProgramRun, WithoutAPerUserFolderNothingIsWritten) {
    const TempFolder temp;
    // The temp folder is also the working folder, so a file written to a relative path by mistake
    // would show up here.
    ASSERT_EQ(runProgram({"--wallpaper"}, {"ORV_ALLOW_CPU_GRAPHICS=1"}, temp.path()), 0);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(ProgramRun, SoftwareGraphicsAloneAreRefusedUnlessAllowed) {
    const TempFolder temp;
    const std::string text = "{1} needs more of this computer than it has.  It needs:\n\n"
                             "  \u2022  Graphics that Vulkan can draw with: none was found.\n\n"
                             "What you can do:\n\n"
                             "  \u2022  Install the newest graphics driver from the web site of your computer's maker or "
                             "your graphics card's maker, then start {1} again.\n";
    auto named = [&text](const std::string& name) { return orv::fillPlaceholders(text, {name}); };
    // The variable is tried set but empty, then not set at all; neither may count as permission.
    for (const char* allow : {"ORV_ALLOW_CPU_GRAPHICS=", "ORV_UNRELATED=1"}) {
        SCOPED_TRACE(allow);
        const std::string log = temp.file("mollo.log");
        EXPECT_EQ(runProgram({}, {allow, "XDG_DATA_HOME=" + temp.file("data"), "ZQ_LOG=" + log}, temp.path(),
                             temp.file("stderr.txt")),
                  1);
        // A data folder is given in this test, so the missing files show that a refused start
        // saves nothing.
        EXPECT_FALSE(fs::exists(temp.file("data/Mollo/settings.txt")));
        // Both rounds use the same log path, so the exact match below also needs the second run to
        // start the log afresh.
        EXPECT_FALSE(fs::exists(temp.file("data/Mollo/pipelines.bin")));
        // The log keeps the engine's words; the box shows the product's.
        EXPECT_EQ(readFile(log), "start: refused: " + named("Orvane") + "\n");
        EXPECT_EQ(readFile(temp.file("stderr.txt")), "Mollo cannot run on this computer: " + named("Mollo") + "\n");
    }
}

TEST(ProgramRun, ALongSettingsFileSurvivesTwoRuns) {
    // Known keys and 64 unknown pairs of 1,015-byte values, 65,392 bytes: written back whole it would
    // pass what the next start reads, and every setting would be lost then.
    std::string text = "place=x12345\nwindow=10,20,1290,740@96\nminutes=9\n";
    // Numbering from 100 keeps each key four characters long, so each line is 4 + 1 + 1015 + 1 =
    // 1021 bytes. 64 of them make 65344, and the 48 bytes of known keys bring the text to 65392.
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
    // The first run may drop pairs to fit, but what it writes must then be stable: a second run
    // changes nothing.
    EXPECT_EQ(second, first);
    const Settings kept = parseSettings(second);
    EXPECT_EQ(kept.place, "x12345");
    EXPECT_EQ(kept.minutes, 9);
    EXPECT_EQ(kept.placement.right, 1290);
    // Some unknown pairs must survive; how many is left open.
    EXPECT_FALSE(kept.otherPairs.empty());
}

TEST(ProgramRun, HostileKeptFilesNeitherStopNorHangTheStart) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
    };
    // Builds a prepare function for a pipe of the given name. The inner lambda keeps only the
    // pointer, which is enough for string literals.
    const auto fifo = [](const char* name) {
        return [name](const std::string& folder) { ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0600), 0); };
    };
    const Case cases[] = {
        {"a sparse 2 GB pipeline cache",
         [](const std::string& folder) {
             const std::string path = folder + "/pipelines.bin";
             std::FILE* file = std::fopen(path.c_str(), "wb");
             ASSERT_NE(file, nullptr);
             // Extending the file by ftruncate gives it its full length without writing any data,
             // so the case costs almost no disk space.
             ASSERT_EQ(::ftruncate(fileno(file), 2000000000), 0);
             std::fclose(file);
         }},
        {"a pipeline cache that links to /dev/zero",
         [](const std::string& folder) { fs::create_symlink("/dev/zero", folder + "/pipelines.bin"); }},
        {"a pipe named pipelines.bin", fifo("pipelines.bin")},
        {"a pipe named settings.txt", fifo("settings.txt")},
        {"a folder named settings.txt", [](const std::string& folder) { fs::create_directory(folder + "/settings.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string folder = temp.file("data/Mollo");
        fs::create_directories(folder);
        c.prepare(folder);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runProgram({}, {"ORV_ALLOW_CPU_GRAPHICS=1", "XDG_DATA_HOME=" + temp.file("data")}, temp.path()), 0);
        // Tighter than the one-minute limit in runProgram, so a start that is merely delayed fails
        // too.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // What could be replaced was: the next start finds a cache of its own and settings it reads.
        if (!fs::is_directory(folder + "/settings.txt")) {
            EXPECT_TRUE(fs::is_regular_file(folder + "/settings.txt"));
        }
        // This holds for the settings cases as well: unusable settings must not keep the cache
        // from being written.
        EXPECT_EQ(readFile(folder + "/pipelines.bin").substr(0, 8), "ORVPCACH");
    }
}

TEST(ProgramRun, SoftwareGraphicsWhenAllowedDrawInTheReducedMode) {
    const TempFolder temp;
    const std::string log = temp.file("mollo.log");
    ASSERT_EQ(runProgram({}, {"ORV_ALLOW_CPU_GRAPHICS=1", "ZQ_LOG=" + log}, temp.path(), temp.file("stderr.txt")), 0);
    // The start report is the log's first line, taken without its line break so that ends_with can
    // match its last words.
    const std::string first = readFile(log).substr(0, readFile(log).find('\n'));
    EXPECT_TRUE(first.starts_with("start: llvmpipe")) << first;
    EXPECT_NE(first.find(": Vulkan 1.3, "), std::string::npos) << first;
    EXPECT_NE(first.find(" GB of its own, ray tracing not offered: THE REDUCED MODE, every place drawn at 921600 pixels "
                         "at most; it lacks: A dedicated graphics card, an NVIDIA GeForce RTX 3060, an AMD Radeon RX "
                         "6700 XT or an Intel Arc B580, or better: llvmpipe"),
              std::string::npos)
        << first;
    // The device name is cut from the line itself, since it varies between machines. "start: " is
    // 7 characters, so in "start: llvmpipe: Vulkan" the colon is found at 15 and 15 - 7 = 8
    // characters give "llvmpipe".
    EXPECT_TRUE(first.ends_with(" is built into the processor. Vulkan 1.4: this computer offers Vulkan 1.3. Ray tracing "
                                "in the graphics hardware: " +
                                first.substr(7, first.find(": Vulkan") - 7) + " does not offer it."))
        << first;
    // The leading line break makes sure that the words begin a later line of the log.
    EXPECT_NE(readFile(log).find("\ngraphics: llvmpipe"), std::string::npos) << readFile(log);
    // Running in the reduced mode is not a failure, so no message may reach the user.
    EXPECT_EQ(readFile(temp.file("stderr.txt")), "");
}

} // namespace
} // namespace zq::win
