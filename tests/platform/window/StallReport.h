#pragma once
// What a test that gave up waiting on a program says of it, so that the failure tells where the
// program stood rather than only that a line never came: the threads' stacks of the program and of
// the processes beside it (a window manager, a desktop program), taken with gdb, and whether the X
// server still answers another client and, when it does not, which client holds it grabbed.
//
// A wait that gives up records its failure and throws `Stalled`: the test ends there, its children
// ended by the destructors of what owns them, so a stall costs one wait, not the suite's time limit.

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orv::win::test {

struct Watched {
    std::string name; // for the report: "the program", "the window manager (wmaker)", ...
    pid_t pid = -1;
};

// Every thread's stack of `pid` (gdb's "thread apply all bt"), frames only; a line saying why when
// they cannot be taken (the process has ended, gdb is missing or took over a minute).
std::string threadStacks(pid_t pid);

// The process of the X server on `display` (":<n>": the one listening on its socket); -1 when none
// is known.
pid_t serverProcess(const std::string& display);

// Whether the X server on `display` answers a new client within `timeoutMs`; when it does not, the
// client holding it grabbed, by its process and name, where the server can be asked through gdb.
std::string serverState(const std::string& display, unsigned timeoutMs = 5000);

// All of it: `waited` says what was waited for (it opens the report), then the server's state when
// `display` names one, then each watched process still running with its stacks.
std::string stallReport(const std::string& waited, const std::vector<Watched>& processes,
                        const std::string& display);

// Ends a test whose wait gave up: thrown after the failure is recorded, caught by GoogleTest.
struct Stalled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Records `report` as the test's failure and throws Stalled.
[[noreturn]] void giveUp(const std::string& report);

} // namespace orv::win::test
