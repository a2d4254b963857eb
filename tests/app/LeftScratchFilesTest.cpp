// The scratch files that killed runs leave beside the kept files, cleared at the next start: only
// those whose writer has ended, and only names a replacement makes.

#include "app/LeftScratchFiles.h"

#include "platform/desktop/BackdropMarker.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using mollo::test::TempFolder;

// A process this test started, killed and waited for when the test is done with it.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A copy of this program (a fork: the same executable) that waits until it is killed.
void startCopy(Child& child) {
    child.pid = ::fork();
    if (child.pid == 0) {
        for (;;)
            ::pause();
    }
}

// Another program, running.
void startStranger(Child& child) {
    char name[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {name, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&child.pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
}

// The id of a process that has ended and been waited for.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(LeftScratchFiles, ThoseOfEndedRunsAreRemovedAndSaidInOneLine) {
    Child copy, stranger;
    startCopy(copy);
    startStranger(stranger);
    ASSERT_GT(copy.pid, 0);
    ASSERT_GT(stranger.pid, 0);
    const std::string ended = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());

    const TempFolder temp;
    const std::string folder = temp.path();
    const std::set<std::string> left = {
        "settings.txt",
        "pipelines.bin",
        // A running copy may be writing its own.
        "settings.txt.new-" + std::to_string(copy.pid) + "-4",
        // Not what a replacement makes, or not of a kept file.
        "settings.txt.new",
        "settings.txt.new-0" + ended + "-7",
        "notes.txt.new-" + ended + "-0",
        "pipelines.bin.new-" + ended + "-5", // a folder
        "settings.txt.new-" + ended + "-6",  // a link to the settings
    };
    temp.write("settings.txt", "minutes=9\n");
    temp.write("pipelines.bin", "ORVPCACH");
    temp.write("settings.txt.new-" + std::to_string(copy.pid) + "-4", "live");
    temp.write("settings.txt.new", "an older build's");
    temp.write("settings.txt.new-0" + ended + "-7", "x");
    temp.write("notes.txt.new-" + ended + "-0", "x");
    fs::create_directory(temp.file("pipelines.bin.new-" + ended + "-5"));
    fs::create_symlink(temp.file("settings.txt"), temp.file("settings.txt.new-" + ended + "-6"));
    // Of an ended run, of a process id another program has taken since, and of this process's id
    // before it has written anything; one a whole 1 GiB (sparse).
    temp.write("settings.txt.new-" + ended + "-0", "abc");
    temp.write("pipelines.bin.new-" + ended + "-1", "");
    fs::resize_file(temp.file("pipelines.bin.new-" + ended + "-1"), 1073741824);
    temp.write("settings.txt.new-" + std::to_string(stranger.pid) + "-2", "12345");
    temp.write("pipelines.bin.new-" + self + "-3", "x");

    EXPECT_EQ(removeLeftScratchFiles(folder), "files: scratch files left by runs that ended: 4 removed (1073741833 bytes)");
    EXPECT_EQ(namesIn(folder), left);
    EXPECT_EQ(mollo::test::readFile(temp.file("settings.txt")), "minutes=9\n");

    // Nothing more to remove: nothing said.
    EXPECT_EQ(removeLeftScratchFiles(folder), "");
    EXPECT_EQ(removeLeftScratchFiles(temp.file("none")), "");
    EXPECT_EQ(removeLeftScratchFiles(""), "");

    // Once the copy has ended, its file goes too.
    const pid_t copyPid = copy.pid;
    ::kill(copy.pid, SIGKILL);
    ::waitpid(copy.pid, nullptr, 0);
    copy.pid = -1;
    EXPECT_EQ(removeLeftScratchFiles(folder), "files: scratch files left by runs that ended: 1 removed (4 bytes)");
    EXPECT_FALSE(fs::exists(temp.file("settings.txt.new-" + std::to_string(copyPid) + "-4")));
}

// A kept file that is a symbolic link is replaced beside where it leads: a run ended in the middle
// leaves its scratch file there, and the next start clears it as it clears those in the folder.
TEST(LeftScratchFiles, ThoseBesideWhereAKeptLinkLeadsAreRemovedToo) {
    const std::string ended = std::to_string(endedProcess());
    const TempFolder temp;
    fs::create_directory(temp.file("Mollo"));
    fs::create_directory(temp.file("dots"));
    temp.write("dots/mollo-settings.txt", "minutes=7\n");
    fs::create_symlink("../dots/mollo-settings.txt", temp.file("Mollo/settings.txt"));
    temp.write("dots/mollo-settings.txt.new-" + ended + "-3", "minutes=");
    temp.write("dots/other.txt.new-" + ended + "-3", "not a kept file's");
    temp.write("Mollo/settings.txt.new-" + ended + "-4", "x");
    EXPECT_EQ(removeLeftScratchFiles(temp.file("Mollo")),
              "files: scratch files left by runs that ended: 2 removed (9 bytes)");
    EXPECT_EQ(namesIn(temp.file("dots")), (std::set<std::string>{"mollo-settings.txt", "other.txt.new-" + ended + "-3"}));
    EXPECT_EQ(namesIn(temp.file("Mollo")), std::set<std::string>{"settings.txt"});
    EXPECT_EQ(mollo::test::readFile(temp.file("Mollo/settings.txt")), "minutes=7\n");
}

// The copy below runs this: it waits until it is killed, so that the test sees it running.
TEST(LeftScratchFilesCopy, WaitsWhenAsked) {
    if (!std::getenv("LEFT_SCRATCH_COPY_WAITS"))
        GTEST_SKIP() << "only as the running copy";
    for (;;)
        ::pause();
}

// A rebuild or an update replaces the program file under a running copy (written beside it and
// moved over it), or removes it: the copy runs on from the old file, and its scratch file is still
// its own, nor has the live wallpaper's marker lost its writer.
TEST(LeftScratchFiles, ACopyWhoseProgramFileWasReplacedOrRemovedStillRuns) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        const TempFolder temp;
        fs::create_directory(temp.file("bin"));
        const std::string program = temp.file("bin/" + fs::path(self).filename().string());
        fs::copy_file(self, program);
        Child copy;
        ::setenv("LEFT_SCRATCH_COPY_WAITS", "1", 1);
        std::string path = program, filter = "--gtest_filter=LeftScratchFilesCopy.WaitsWhenAsked";
        char* argv[] = {path.data(), filter.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&copy.pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        ::unsetenv("LEFT_SCRATCH_COPY_WAITS");
        const std::string exe = "/proc/" + std::to_string(copy.pid) + "/exe";
        std::error_code error;
        for (int i = 0; i < 500 && fs::read_symlink(exe, error) != program; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fs::read_symlink(exe, error), program);

        if (replaced) {
            fs::copy_file(self, program + ".tmp");
            fs::rename(program + ".tmp", program);
        } else {
            fs::remove(program);
        }
        ASSERT_EQ(fs::read_symlink(exe, error).string(), program + " (deleted)");

        const std::string folder = temp.file("data");
        fs::create_directory(folder);
        const std::string scratch = "settings.txt.new-" + std::to_string(copy.pid) + "-900";
        temp.write("data/" + scratch, "place=teacups\n");
        EXPECT_TRUE(orv::win::isRunningCopy(static_cast<uint32_t>(copy.pid)));
        EXPECT_EQ(removeLeftScratchFiles(folder), "");
        EXPECT_TRUE(fs::exists(temp.file("data/" + scratch)));
    }
}

} // namespace
} // namespace zq::win
