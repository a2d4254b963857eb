// The log: where it goes, when it starts empty and when it keeps the run before, that both streams
// share it in order, and that the user's standard error is kept apart.

#include "host/Environment.h"
#include "host/Log.h"
#include "host/LogWriter.h"
#include "host/OutsideText.h"
#include "host/Processes.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
        // Once the copy has let go of its end, the pipe tells a hang-up at once, each turn, before
        // the copy can be waited for: the turn waits its 10 ms all the same.
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0 && (ready.revents & POLLHUP))
            ::usleep(10000);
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

// A log that opens but cannot take the program's lines, a pipe whose reader stopped reading or a
// device that refuses every write, never holds the program: its printf and its standard error go
// on, the trouble is told once on the user's standard error, and the run ends as it would.
TEST(Log, ALogThatCannotTakeTheLinesIsToldOnceAndNeverWaitedOn) {
    struct Case {
        const char* name;
        bool fifo; // else /dev/full
        const char* told;
    };
    const Case cases[] = {
        {"a pipe whose reader stopped reading", true, " is not being read"},
        {"a device that refuses every write", false, " cannot be written (No space left on device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        std::string log = "/dev/full";
        int reader = -1;
        if (c.fifo) {
            log = temp.file("mollo.fifo");
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
            // A reader that holds the pipe open and never reads, the pipe already full.
            reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            const int filler = ::open(log.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(filler, 0);
            const std::string earlier(512, 'x');
            for (const size_t size : {earlier.size(), size_t(1)})
                while (::write(filler, earlier.data(), size) > 0) {
                }
            ::close(filler);
        }
        EXPECT_EQ(runLogCopy(temp, log, false), 0) << "-2: hung on the log";
        EXPECT_EQ(readFile(temp.file("terminal.txt")),
                  "log: " + log + c.told +
                      "; the lines it cannot take are dropped, and the program goes on\nfor the user\n");
        if (reader >= 0)
            ::close(reader);
    }
}

// All that can be read from `fd` at once, without waiting.
std::string drain(int fd) {
    std::string heard;
    char bytes[4096];
    for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;)
        heard.append(bytes, static_cast<size_t>(n));
    return heard;
}

// A pipe, both ends closed with it; `size` bytes fit in it, and neither end waits.
struct Pipe {
    int read = -1, write = -1;
    explicit Pipe(int size = 4096) {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        read = ends[0];
        write = ends[1];
        ::fcntl(write, F_SETPIPE_SZ, size);
    }
    ~Pipe() {
        ::close(read);
        ::close(write);
    }
    int queued() const {
        int bytes = 0;
        return ::ioctl(read, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
};

// A reader that stops reading: what does not fit is dropped whole, the user is told once, and
// once the reader reads again one line says how many lines were dropped, before the next one.
TEST(LogWriter, APipeNobodyReadsDropsWhatItCannotTakeAndSaysHowMuchOnceRead) {
    const Pipe log, user;
    ASSERT_GE(log.write, 0);
    ASSERT_GE(user.write, 0);
    LogWriter writer;
    writer.attach(log.write, user.write, "/tmp/mollo.fifo");
    constexpr int kLines = 300; // about twice what the pipe holds
    const auto lineOf = [](int i) {
        char line[40];
        std::snprintf(line, sizeof line, "scene %04d: a line of the log\n", i);
        return std::string(line);
    };
    for (int i = 0; i < kLines; ++i) {
        const std::string line = lineOf(i);
        errno = EINTR;
        writer.write(line.data(), line.size());
        EXPECT_EQ(errno, EINTR) << "a write must leave errno as it found it (signal handlers write)";
    }
    const std::string heard = drain(log.read);
    std::string expected;
    int kept = 0;
    while (expected.size() < heard.size())
        expected += lineOf(kept++);
    EXPECT_EQ(heard, expected) << "the lines before the stall come whole and in order";
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kLines);
    writer.write("quit: the session ends\n", 23);
    EXPECT_EQ(drain(log.read),
              "log: " + std::to_string(kLines - kept) + " lines were dropped while nobody read the log\n"
              "quit: the session ends\n");
    writer.write("and on\n", 7);
    EXPECT_EQ(drain(log.read), "and on\n") << "the dropped lines are said once";
    EXPECT_EQ(drain(user.read), "log: /tmp/mollo.fifo is not being read; the lines it cannot take are dropped, and the "
                                "program goes on\n");
}

// A log that refuses writes (/dev/full, as a full disk does) is told once with the system's
// reason, drops its lines, and once it takes lines again says how many were lost; a piece of a
// line counts as one. Before the writer is told where the user is, nothing is told.
TEST(LogWriter, ALogThatRefusesWritesIsToldOnceAndCountsWhatItLost) {
    const Pipe log, user;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The writer's descriptor refuses for a while, then leads into the pipe.
    const int fd = ::fcntl(full, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(fd, 0);
    LogWriter writer;
    writer.attach(fd, user.write, "/dev/full");
    for (const char* lost : {"start: a line\n", "two lines\nin one write\n", "a piece ", "of a line\n"})
        writer.write(lost, std::strlen(lost));
    EXPECT_EQ(drain(user.read), "log: /dev/full cannot be written (No space left on device); the lines it cannot take "
                                "are dropped, and the program goes on\n");
    ASSERT_EQ(::dup2(log.write, fd), fd);
    writer.write("back\n", 5);
    EXPECT_EQ(drain(log.read), "log: 5 lines were dropped while the log could not be written\nback\n");
    EXPECT_EQ(drain(user.read), "");

    // Not attached to the user: the trouble is counted, not told.
    LogWriter silent;
    ASSERT_EQ(::dup2(full, fd), fd);
    silent.attach(fd, -1, "/dev/full");
    silent.write("lost\n", 5);
    ASSERT_EQ(::dup2(log.write, fd), fd);
    silent.write("piece", 5);
    silent.write(" by piece\n", 10);
    EXPECT_EQ(drain(log.read), "log: 1 line was dropped while the log could not be written\npiece by piece\n");
    ::close(fd);
    ::close(full);
}

// Values from outside (a scene id, DISPLAY, ZQ_LOG, a link's target) keep to their line in the log:
// control characters escaped, and a long value cut once, its whole length said.
TEST(OutsideText, StaysOnItsLineAndWithinItsLength) {
    struct Case {
        const char* name;
        std::string value;
        size_t most;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "juliajellies", 200, "juliajellies"},
        {"empty", "", 200, ""},
        {"a made-up line", "x\"\nfake: line\"", 200, "x\"\\nfake: line\""},
        {"returns, tabs and the backslash", "a\rb\tc\\d", 200, "a\\rb\\tc\\\\d"},
        {"other controls", std::string("a\0b\x1b[2Jc\x7f", 9), 200, "a\\x00b\\x1b[2Jc\\x7f"},
        {"a UTF-8 C1 control", "a\xc2\x9b" "2Jb", 200, "a\\xc2\\x9b2Jb"},
        {"UTF-8 kept", "m\xc3\xa9" "duse \xe2\x9c\x93", 200, "m\xc3\xa9" "duse \xe2\x9c\x93"},
        {"exactly the most", std::string(8, 'a'), 8, "aaaaaaaa"},
        {"one past the most", std::string(9, 'a'), 8, "aaaaaaaa...(9 bytes in all)"},
        {"long", std::string(100000, 'x'), 200, std::string(200, 'x') + "...(100000 bytes in all)"},
        {"an escape is not cut", "aaaaaaa\n", 8, "aaaaaaa...(8 bytes in all)"},
        {"a character is not cut", "aaaaaaa\xc3\xa9", 8, "aaaaaaa...(9 bytes in all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = outsideText(c.value, c.most);
        EXPECT_EQ(shown, c.shown);
        for (const char byte : shown)
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) << int(byte);
    }
    EXPECT_EQ(outsideText(std::string(5000, ':')).size(), kOutsideTextMost + std::string("...(5000 bytes in all)").size());
}

// A ZQ_LOG value that cannot be opened is named on the user's standard error on its one line.
TEST(Log, ALogNameFromOutsideIsToldOnItsLine) {
    const TempFolder temp;
    const std::string log = temp.file("no\nsuch/mollo.log");
    EXPECT_EQ(runLogCopy(temp, log, false), 2);
    EXPECT_EQ(readFile(temp.file("terminal.txt")),
              "log: " + temp.file("no\\nsuch/mollo.log") +
                  " cannot be opened (No such file or directory); the program goes on without its log\nfor the user\n");
}

} // namespace
} // namespace orv::host
