// What a test that gave up waiting says: whether the X server answers another client, and when it
// does not, whether it is stopped or which client holds it grabbed; and where a process's threads
// stand.

#include "tests/platform/window/StallReport.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Runs the stall diagnostics against real processes: an X server that is in turn free, grabbed and
// held, and a spawned `sleep`. The server test is one sequence, because each expected text depends
// on the state the lines before it left the server in.
extern char** environ;

namespace orv::win::test {
namespace {

TEST(StallReport, TellsWhetherTheServerAnswersAndWhoHoldsIt) {
    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    const std::string name = "the X server " + server.display();
    EXPECT_EQ(serverState(server.display(), 30000), name + " answers another client");
    {
        ServerGrab grab(server.display());
        ASSERT_TRUE(grab.held());
        const std::string held = serverState(server.display(), 1000);
        EXPECT_EQ(held.rfind(name + " does not answer another client within 1 s; client ", 0), 0u) << held;
        // The process named is this test itself, since the grabbing client is a connection opened
        // from here. Finding it takes gdb attached to the server.
        EXPECT_NE(held.find(" holds it grabbed, process " + std::to_string(::getpid()) + " ("), std::string::npos)
            << held;
    }
    server.hold();
    // A stopped process is recognised by its state letter before gdb is tried, so the text ends
    // there and names no client.
    EXPECT_EQ(serverState(server.display(), 1000), name + " does not answer another client within 1 s; its process " +
                                                        std::to_string(serverProcess(server.display())) +
                                                        " is stopped");
    server.release();
    EXPECT_EQ(serverState(server.display(), 30000), name + " answers another client");
    EXPECT_EQ(serverState(":4095"), "the X server :4095 cannot be reached");
}

TEST(StallReport, TakesEveryThreadsStackOfAProcessThatRuns) {
    char sleep[] = "sleep", minute[] = "60";
    char* argv[] = {sleep, minute, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    const std::string stacks = threadStacks(pid);
    EXPECT_EQ(stacks.rfind("  Thread 1 ", 0), 0u) << stacks;
    EXPECT_NE(stacks.find("  #0 "), std::string::npos) << stacks;
    EXPECT_NE(stacks.find("nanosleep"), std::string::npos) << stacks;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child has been killed and reaped by now, so its /proc entry is gone and gdb is not
    // started.
    EXPECT_EQ(threadStacks(pid), "  (it has ended)\n");
}

} // namespace
} // namespace orv::win::test
