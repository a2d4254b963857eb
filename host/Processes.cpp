#include "host/Processes.h"

#include "host/Environment.h"
#include "host/Files.h"
#include "host/Log.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orv::host {

namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";

// The pidfd of `pid`, or -1 with errno set. Called through the raw system call: the C library of
// the build machines has no wrapper for it.
int openProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Without pidfds (kernels before 5.3): look every 20 ms whether the process is still there.
ProcessWait pollForEnd(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return ProcessWait::ended;
        if (std::chrono::steady_clock::now() >= deadline)
            return ProcessWait::timedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The program's file by the path it lies at: a process takes its name from the path it was started
// by, and a copy started by /proc/self/exe would be called "exe". /proc/self/exe itself when that
// path no longer holds this program (replaced or deleted since it started).
std::string ownExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(kOwnExecutable, buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return kOwnExecutable;
    const std::string path(buffer, static_cast<size_t>(length));
    struct stat own {}, named {};
    if (::stat(kOwnExecutable, &own) != 0 || ::stat(path.c_str(), &named) != 0 || own.st_dev != named.st_dev ||
        own.st_ino != named.st_ino)
        return kOwnExecutable;
    return path;
}

} // namespace

std::vector<std::string> ownCommandLine() {
    std::vector<std::string> arguments;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string text;
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(fd);
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\0', at);
            const size_t stop = end == std::string::npos ? text.size() : end;
            arguments.emplace_back(text, at, stop - at);
            at = stop + 1;
        }
    }
    if (arguments.empty())
        arguments.emplace_back(kOwnExecutable);
    return arguments;
}

StartedProcess startProcess(const std::string& path, const std::vector<std::string>& arguments, int standardError) {
    StartedProcess started;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty())
        argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
        started.error = e;
        return started;
    }
    if (int e = posix_spawnattr_init(&attributes); e != 0) {
        posix_spawn_file_actions_destroy(&actions);
        started.error = e;
        return started;
    }
    // Only the standard streams go over; whatever else is open here (the display connection, the
    // graphics driver's files, a log) stays with this process.
    int error = 0;
    if (standardError >= 0 && standardError != STDERR_FILENO)
        error = posix_spawn_file_actions_adddup2(&actions, standardError, STDERR_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) {
        pid_t pid = 0;
        {
            const auto hold = holdEnvironment();
            error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        }
        if (error == 0)
            started.pid = pid;
    }
    started.error = error;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

StartedProcess startCopyOfProgram() {
    // The copy says what this one would have said where the user hears it: its standard error is
    // the user's, not the log that took this process's.
    return startProcess(ownExecutablePath(), ownCommandLine(), userErrorDescriptor());
}

ProcessWait waitForProcess(int64_t pid, int timeoutMs) {
    if (pid <= 0 || pid > INT_MAX)
        return ProcessWait::notFound;
    if (timeoutMs < 0)
        timeoutMs = 0;
    const int fd = openProcess(static_cast<pid_t>(pid));
    if (fd < 0) {
        if (errno == ENOSYS)
            return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH
                       ? ProcessWait::notFound
                       : pollForEnd(static_cast<pid_t>(pid), timeoutMs);
        return ProcessWait::notFound;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ProcessWait result = ProcessWait::timedOut;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) {
            result = ProcessWait::ended;
            break;
        }
        if (ready == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return result;
}

int64_t currentProcessId() {
    return ::getpid();
}

std::string processName(int64_t pid) {
    if (pid <= 0)
        return {};
    std::string name;
    int error = 0;
    if (!readWholeFile("/proc/" + std::to_string(pid) + "/comm", 64, name, error))
        return {};
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

void endProcessAfterLog(int exitCode) {
    std::fflush(nullptr);
    endProcessNow(exitCode);
}

void returnFreeMemory() {
    malloc_trim(0);
}

uint64_t heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

} // namespace orv::host
