// The log: where it goes, when it starts empty and when it keeps the run before, that both streams
// share it in order, and that the user's standard error is kept apart.

#include "host/Environment.h"
#include "host/Log.h"
#include "host/Processes.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::host {
namespace {

using mollo::test::readFile;
using mollo::test::TempFolder;

TEST(Log, GoesWhereZqLogSays) {
    struct Case {
        const char* value; // null: unset
        const char* path;
    };
    const Case cases[] = {{nullptr, "/dev/null"}, {"", "/dev/null"}, {"/tmp/mollo.log", "/tmp/mollo.log"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setEnvironment("ZQ_LOG", c.value);
        else
            removeEnvironment("ZQ_LOG");
        EXPECT_EQ(logPath(), c.path);
    }
    removeEnvironment("ZQ_LOG");
}

// Runs the log's part of this test program (ProcessesTest.cpp) with its log at `log`; its exit code.
int runLogCopy(const TempFolder& temp, const std::string& log, bool afterRestart) {
    setEnvironment("ZQ_LOG", log);
    setEnvironment("MOLLO_HOST_TERMINAL", temp.file("terminal.txt"));
    setEnvironment("MOLLO_HOST_CHILD", "log");
    if (afterRestart)
        setEnvironment("MOLLO_HOST_AFTER_RESTART", "1");
    const StartedProcess started = startCopyOfProgram();
    for (const char* name : {"MOLLO_HOST_CHILD", "MOLLO_HOST_TERMINAL", "ZQ_LOG", "MOLLO_HOST_AFTER_RESTART"})
        removeEnvironment(name);
    if (started.pid <= 0)
        return -3;
    // Bounded: a start that waits on its log is ended and counts as hung.
    const pid_t pid = static_cast<pid_t>(started.pid);
    int status = 0;
    for (int turn = 0; turn < 6000; ++turn) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
}

TEST(Log, TakesBothStreamsAndLeavesTheUserTheirs) {
    const TempFolder temp;
    const std::string log = temp.write("mollo.log", "a line of the last run\n");
    EXPECT_EQ(runLogCopy(temp, log, false), 0);
    EXPECT_EQ(readFile(log), "out 1\nerr 2\nout 3 ");
    EXPECT_EQ(readFile(temp.file("terminal.txt")), "for the user\n");
}

// A plain start empties the log; a copy started again, or a start after a run that left a crash
// report, keeps the runs before and goes on after the line between runs.
TEST(Log, KeepsTheRunBeforeAfterARestartOrACrash) {
    const std::string between = kLogRunsBetween;
    const std::string crashed = "Mollo for Linux\nCRASH: abort()\n   0 onAbortSignal+0x10 CrashReport.cpp:12\n";
    struct Case {
        const char* name;
        std::optional<std::string> before; // the file before the start; unset: none
        bool afterRestart;
        std::string kept; // what is left of it before this run's lines
    };
    const Case cases[] = {
        {"plain, after a clean run", "a clean run\n", false, ""},
        {"plain, after a crash", crashed, false, crashed + between},
        {"plain, the report at the very start", "CRASH: abort()\n", false, "CRASH: abort()\n" + between},
        {"plain, after a clean run that followed a crash", crashed + between + "a clean run\n", false, ""},
        {"plain, a crash's words inside a line", "scene: CRASH: a name\n", false, ""},
        {"restarted", "restart: a draw of ink stuck\n", true, "restart: a draw of ink stuck\n" + between},
        {"restarted, the last line unfinished", "out 3 ", true, "out 3 \n" + between},
        {"restarted, no file before", std::nullopt, true, ""},
        {"restarted, an empty file before", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string log = c.before ? temp.write("mollo.log", *c.before) : temp.file("mollo.log");
        ASSERT_EQ(runLogCopy(temp, log, c.afterRestart), 0);
        EXPECT_EQ(readFile(log), c.kept + "out 1\nerr 2\nout 3 ");
    }
}

// A log named by ZQ_LOG that is a pipe is written into, never read: the start neither waits for a
// writer to the pipe nor reads what is in it.
TEST(Log, APipeAsTheLogIsWrittenAndNeverRead) {
    const TempFolder temp;
    const std::string fifo = temp.file("mollo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end, as a terminal's `cat` would hold it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    setEnvironment("ZQ_LOG", fifo);
    setEnvironment("MOLLO_HOST_TERMINAL", temp.file("terminal.txt"));
    setEnvironment("MOLLO_HOST_CHILD", "log");
    const StartedProcess started = startCopyOfProgram();
    for (const char* name : {"MOLLO_HOST_CHILD", "MOLLO_HOST_TERMINAL", "ZQ_LOG"})
        removeEnvironment(name);
    ASSERT_GT(started.pid, 0);
    std::string heard;
    int status = -1;
    bool ended = false;
    for (int turn = 0; turn < 3000 && !ended; ++turn) {
        pollfd ready{reader, POLLIN, 0};
        ::poll(&ready, 1, 10);
        char bytes[256];
        for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;)
            heard.append(bytes, static_cast<size_t>(n));
        ended = ::waitpid(static_cast<pid_t>(started.pid), &status, WNOHANG) == started.pid;
    }
    if (!ended) {
        ::kill(static_cast<pid_t>(started.pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(started.pid), &status, 0);
    }
    char rest[256];
    for (ssize_t n; (n = ::read(reader, rest, sizeof rest)) > 0;)
        heard.append(rest, static_cast<size_t>(n));
    ::close(reader);
    ASSERT_TRUE(ended) << "the start hung on the pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(heard, "out 1\nerr 2\nout 3 ");
}

// A log that cannot be opened at once, a pipe that nobody reads above all, never holds the start:
// the program goes on without it and says so once on the user's standard error.
TEST(Log, ALogThatCannotBeOpenedIsToldAndGoneWithout) {
    struct Case {
        const char* name;
        const char* told;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a pipe that nobody reads", " is a pipe that nobody reads",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", " cannot be opened (Is a directory)",
         [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string log = temp.file("mollo.log");
        c.make(log);
        EXPECT_EQ(runLogCopy(temp, log, false), 2) << "2: gone on without the log; -2: hung on it";
        EXPECT_EQ(readFile(temp.file("terminal.txt")),
                  "log: " + log + c.told + "; the program goes on without its log\nfor the user\n");
    }
}

} // namespace
} // namespace orv::host
