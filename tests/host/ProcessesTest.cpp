// Starting a copy of the program, waiting for other processes and ending at once. The copies this
// test program starts of itself take the child's part (chosen by MOLLO_HOST_CHILD) before any
// test runs.

#include "host/Environment.h"
#include "host/Log.h"
#include "host/Processes.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orv::host {
namespace {

using mollo::test::readFile;
using mollo::test::TempFolder;
using Clock = std::chrono::steady_clock;

// "SigBlk:" and "SigIgn:" of this process's status, as their hexadecimal masks.
std::string statusLine(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return line.substr(std::string(key).size() + 1);
    return "?";
}

// The child's part: what it found, written to MOLLO_HOST_REPORT.
void reportAndEnd() {
    std::string report;
    const char* passed = std::getenv("MOLLO_HOST_PASSED");
    report += std::string("passed=") + (passed ? passed : "(unset)") + "\n";
    report += "fds=";
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            report += std::string(entry->d_name) + ",";
        }
        ::closedir(dir);
    }
    // The C library's own two signals (32 and 33) are its business; the standard ones are checked.
    const unsigned long long ignored = std::strtoull(statusLine("SigIgn:").c_str(), nullptr, 16);
    char standard[32];
    std::snprintf(standard, sizeof standard, "%llx", ignored & 0x7FFFFFFFull);
    report += "\nblocked=" + statusLine("SigBlk:") + "\nignored=" + standard + "\nname=" + readFile("/proc/self/comm");
    report += "args=";
    for (const std::string& a : ownCommandLine())
        report += a + "|";
    report += "\n";
    if (FILE* f = std::fopen(std::getenv("MOLLO_HOST_REPORT"), "w")) {
        std::fputs(report.c_str(), f);
        std::fclose(f);
    }
    ::_exit(42);
}

// The log's part: the terminal's standard error is the file MOLLO_HOST_TERMINAL.
void logAndEnd() {
    const int terminal = ::open(std::getenv("MOLLO_HOST_TERMINAL"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(terminal, 2);
    ::close(terminal);
    const bool opened = openLog(logPath(), std::getenv("MOLLO_HOST_AFTER_RESTART") != nullptr);
    std::printf("out 1\n");
    std::fprintf(stderr, "err 2\n");
    std::printf("out 3 ");
    const char user[] = "for the user\n";
    if (::write(userErrorDescriptor(), user, sizeof user - 1) < 0)
        ::_exit(3);
    endProcessAfterLog(opened ? 0 : 2); // nothing buffered is left behind: the streams are unbuffered anyway
}

// Ending at once still flushes what was written to a buffered stream.
void bufferAndEnd() {
    std::FILE* out = std::freopen(std::getenv("MOLLO_HOST_REPORT"), "w", stdout);
    if (out == nullptr)
        ::_exit(2);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::printf("left in the buffer");
    endProcessAfterLog(7);
}

// The part of a copy started again: a line on its standard error, as a copy that cannot go on says
// why before it has a log of its own.
void speakAndEnd() {
    const char line[] = "said by the copy\n";
    if (::write(2, line, sizeof line - 1) < 0)
        ::_exit(3);
    ::_exit(5);
}

// A program whose log has taken its standard error (the terminal's is MOLLO_HOST_TERMINAL) starts
// a copy of itself, which speaks; 0 once the copy has.
void restartAndEnd() {
    const int terminal = ::open(std::getenv("MOLLO_HOST_TERMINAL"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(terminal, 2);
    ::close(terminal);
    openLog(logPath(), false);
    std::fprintf(stderr, "the log's\n");
    setEnvironment("MOLLO_HOST_CHILD", "speak");
    const StartedProcess copy = startCopyOfProgram();
    int status = 0;
    while (copy.pid > 0 && ::waitpid(static_cast<pid_t>(copy.pid), &status, 0) < 0 && errno == EINTR) {
    }
    endProcessAfterLog(copy.pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 5 ? 0 : 4);
}

const bool childPart = [] {
    const char* part = std::getenv("MOLLO_HOST_CHILD");
    if (part == nullptr)
        return false;
    const std::string name = part;
    if (name == "report")
        reportAndEnd();
    if (name == "log")
        logAndEnd();
    if (name == "buffer")
        bufferAndEnd();
    if (name == "restart")
        restartAndEnd();
    if (name == "speak")
        speakAndEnd();
    ::_exit(99);
}();

// Reaps the child and gives its exit code, or -1 when a signal ended it.
int reap(int64_t pid) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0)
        if (errno != EINTR)
            return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a copy of this test program in the given part and reaps it.
int runCopy(const char* part) {
    setEnvironment("MOLLO_HOST_CHILD", part);
    const StartedProcess started = startCopyOfProgram();
    removeEnvironment("MOLLO_HOST_CHILD");
    if (started.pid <= 0)
        return -3;
    return reap(started.pid);
}

// A wait's limit that no answer in these tests comes near: an answer other than "timed out" proves
// the wait was ended by what it waits for.
constexpr int kFarLimit = 120000;

long millisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Processes, ACopyGetsTheEnvironmentAndNothingElse) {
    const TempFolder temp;
    // What a running program has open and has changed of its signals, none of which may reach the copy.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    const int file = ::open(temp.write("open.txt", "x").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {}, oldAction{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &oldAction), 0);

    setEnvironment("MOLLO_HOST_PASSED", "through the helper");
    setEnvironment("MOLLO_HOST_REPORT", temp.file("report.txt"));
    const int code = runCopy("report");
    removeEnvironment("MOLLO_HOST_PASSED");
    removeEnvironment("MOLLO_HOST_REPORT");
    sigaction(SIGUSR2, &oldAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(leaky[0]);
    ::close(leaky[1]);
    ::close(file);

    EXPECT_EQ(code, 42);
    std::string arguments;
    for (const std::string& a : ownCommandLine())
        arguments += a + "|";
    // The copy is named after the program's file, as the system cuts names (15 bytes), not "exe".
    const std::string name = std::filesystem::canonical("/proc/self/exe").filename().string().substr(0, 15);
    EXPECT_EQ(readFile(temp.file("report.txt")), "passed=through the helper\nfds=0,1,2,\nblocked=0000000000000000\n"
                                                 "ignored=0\nname=" + name + "\nargs=" + arguments + "\n");
}

// A copy started again says what it has to say where the user hears it, as the first copy would
// have: its standard error is the one the program was started with, not the log that took it.
TEST(Processes, ACopyStartedAgainSpeaksOnTheUsersStandardError) {
    const TempFolder temp;
    setEnvironment("ZQ_LOG", temp.file("mollo.log"));
    setEnvironment("MOLLO_HOST_TERMINAL", temp.file("terminal.txt"));
    const int code = runCopy("restart");
    removeEnvironment("ZQ_LOG");
    removeEnvironment("MOLLO_HOST_TERMINAL");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(temp.file("terminal.txt")), "said by the copy\n");
    EXPECT_EQ(readFile(temp.file("mollo.log")), "the log's\n");
}

TEST(Processes, EndingAtOnceFlushesTheStreams) {
    const TempFolder temp;
    setEnvironment("MOLLO_HOST_REPORT", temp.file("out.txt"));
    EXPECT_EQ(runCopy("buffer"), 7);
    removeEnvironment("MOLLO_HOST_REPORT");
    EXPECT_EQ(readFile(temp.file("out.txt")), "left in the buffer");
}

TEST(Processes, AProgramThatCannotBeStartedSaysWhy) {
    const StartedProcess started = startProcess("/nonexistent/program", {"program"});
    EXPECT_EQ(started.pid, -1);
    EXPECT_EQ(started.error, ENOENT);
}

TEST(Processes, WaitingEndsWhenTheProcessEnds) {
    // A child that ends after 300 ms is seen when it ends: "ended" is the answer only a wake gives
    // before the limit, so the limit can be far off and a busy machine changes nothing.
    StartedProcess started = startProcess("/bin/sleep", {"sleep", "0.3"});
    ASSERT_GT(started.pid, 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waitForProcess(started.pid, kFarLimit), ProcessWait::ended);
    EXPECT_GE(millisecondsSince(start), 250);

    // Still unreaped, it is a zombie: ended.
    EXPECT_EQ(waitForProcess(started.pid, kFarLimit), ProcessWait::ended);
    EXPECT_EQ(reap(started.pid), 0);

    // Reaped, it is gone: not waited for.
    EXPECT_EQ(waitForProcess(started.pid, kFarLimit), ProcessWait::notFound);
}

TEST(Processes, WaitingGivesUpAtItsLimit) {
    StartedProcess started = startProcess("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(started.pid, 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waitForProcess(started.pid, 200), ProcessWait::timedOut);
    EXPECT_GE(millisecondsSince(start), 190);
    ::kill(static_cast<pid_t>(started.pid), SIGKILL);
    EXPECT_EQ(waitForProcess(started.pid, 15000), ProcessWait::ended);
    EXPECT_EQ(reap(started.pid), -1);
}

TEST(Processes, IdsThatNameNoProcessAreNotWaitedFor) {
    for (int64_t pid : {int64_t(0), int64_t(-1), int64_t(-4), int64_t(1) << 40, int64_t(0x7FFFFFFF)}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(waitForProcess(pid, kFarLimit), ProcessWait::notFound);
    }
    EXPECT_EQ(currentProcessId(), ::getpid());
}

// A process's name is its program's file name as the system keeps it, cut at 15 bytes, without the
// line feed /proc ends it with; nothing for ids that name no process.
TEST(Processes, AProcessIsNamedByItsProgram) {
    StartedProcess started = startProcess("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(processName(started.pid), "sleep");
    ::kill(static_cast<pid_t>(started.pid), SIGKILL);
    EXPECT_EQ(waitForProcess(started.pid, 15000), ProcessWait::ended);
    reap(started.pid);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(processName(currentProcessId()), self.substr(0, 15));
    for (int64_t pid : {int64_t(0), int64_t(-1), int64_t(1) << 40, started.pid})
        EXPECT_EQ(processName(pid), "") << pid;
}

} // namespace
} // namespace orv::host
