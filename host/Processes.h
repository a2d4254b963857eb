#pragma once
// Processes as the program handles them: starting a fresh copy of itself (the self-restart),
// waiting for another process to end (the restarted copy waits for its predecessor), and ending
// at once without releasing anything. Every function may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::host {

struct StartedProcess {
    int64_t pid = -1; // -1 when the process could not be started
    int error = 0;    // the system's error number when it could not
};

// The arguments this process was started with, its own name first (from /proc/self/cmdline).
std::vector<std::string> ownCommandLine();

// Starts `path` with `arguments` (the new process's argv, its name first) and this process's
// environment as it stands. The new process inherits no descriptor beyond 0-2, an empty signal
// mask and every signal at its default disposition; its standard error is `standardError` when
// that is given (not negative), else this process's. Nobody waits for it here: a caller that
// outlives it reaps it.
StartedProcess startProcess(const std::string& path, const std::vector<std::string>& arguments,
                            int standardError = -1);

// Starts a fresh copy of the running program with the arguments this process was given, from the
// path of the program's file, so that the copy bears the program's name. Its standard error is
// the one this process was started with (userErrorDescriptor, Log.h), not the log, so that what
// the copy tells the user reaches the user as this process's words would have.
StartedProcess startCopyOfProgram();

enum class ProcessWait {
    ended,    // the process has ended (a zombie not yet reaped counts as ended)
    timedOut, // it still runs after the time given
    notFound, // no process has that id (or it is not positive): nothing was waited for
};

// Waits up to `timeoutMs` milliseconds for the process `pid` to end.
ProcessWait waitForProcess(int64_t pid, int timeoutMs);

int64_t currentProcessId();

// The name the process `pid` runs under as the system keeps it (its program's file name, cut at 15
// bytes); empty when there is no such process or its name cannot be read.
std::string processName(int64_t pid);

// Flushes the standard streams (the log) and then ends the process at once with `exitCode` (no
// destructor, no exit handler, no thread waited for). Not for signal handlers: they call
// endProcessNow (Files.h), which flushes nothing.
[[noreturn]] void endProcessAfterLog(int exitCode);

// Hands back to the system the whole pages that the allocator holds free, in the main heap and in
// each thread's pool, so that memory let go of stops counting as the process's; what is in use
// stays where it is. Takes a few milliseconds over a large heap. Any thread.
void returnFreeMemory();

// The bytes the allocator has handed out and not had back, over the main heap, every thread's pool
// and its own mappings: what the program holds, however the allocator lays it out. Any thread.
uint64_t heapBytesInUse();

} // namespace orv::host
