// The scratch files that killed runs leave beside the kept files, cleared at the next start: only
// those whose writer has ended, and only names a replacement makes.

#include "app/LeftScratchFiles.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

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

} // namespace
} // namespace zq::win
