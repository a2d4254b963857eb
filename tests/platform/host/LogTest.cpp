// The log: where it goes, that it starts empty, that both streams share it in order, and that
// the user's standard error is kept apart.

#include "platform/host/Environment.h"
#include "platform/host/Log.h"
#include "platform/host/Processes.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace orv::host {
namespace {

using mollo::test::readFile;
using mollo::test::TempFolder;

TEST(Log, GoesWhereZqLogSays) {
    struct Case {
        const char* value; // null: unset
        const char* path;
    };
    // Unset and empty must give the same path, so null stands for unset and takes the removing
    // branch below.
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

TEST(Log, TakesBothStreamsAndLeavesTheUserTheirs) {
    const TempFolder temp;
    // The old line makes the exact comparison at the end fail if the copy appends to the log
    // instead of emptying it.
    const std::string log = temp.write("mollo.log", "a line of the last run\n");
    setEnvironment("ZQ_LOG", log);
    setEnvironment("MOLLO_HOST_TERMINAL", temp.file("terminal.txt"));
    setEnvironment("MOLLO_HOST_CHILD", "log");
    const StartedProcess started = startCopyOfProgram();
    // The copy got its environment when it started, so the variables can go now; left set, they
    // would reach later tests in this process.
    removeEnvironment("MOLLO_HOST_CHILD");
    removeEnvironment("MOLLO_HOST_TERMINAL");
    removeEnvironment("ZQ_LOG");
    // Must be positive: waitpid takes 0 or -1 as a wait for other children.
    ASSERT_GT(started.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(static_cast<pid_t>(started.pid), &status, 0), started.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read only after the exit, so the trailing "out 3 " without a newline must have been written
    // out by then.
    EXPECT_EQ(readFile(log), "out 1\nerr 2\nout 3 ");
    EXPECT_EQ(readFile(temp.file("terminal.txt")), "for the user\n");
}

} // namespace
} // namespace orv::host
