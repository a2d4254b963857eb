/*
 * Sends standard output and standard error to a log file, after keeping a duplicate of the
 * original error stream for userErrorDescriptor().
 */
#include "platform/host/Log.h"

#include "platform/host/Environment.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orv::host {

namespace {

std::atomic<int> userError{STDERR_FILENO};

} // namespace

std::string logPath() {
    const std::optional<std::string> named = readEnvironment("ZQ_LOG", PATH_MAX);
    if (named && !named->empty())
        return *named;
    return "/dev/null";
}

bool openLog(const std::string& path) {
    // Must come before freopen() replaces the stream. A second call keeps the first duplicate, as
    // userError no longer equals STDERR_FILENO.
    if (userError.load() == STDERR_FILENO) {
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (kept >= 0)
            userError.store(kept);
    }
    if (FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
    bool ok = true;
    for (FILE* stream : {stdout, stderr}) {
        // Append mode, as both streams share one file.
        if (std::freopen(path.c_str(), "a", stream) != nullptr)
            std::setvbuf(stream, nullptr, _IONBF, 0);
        else
            ok = false;
    }
    return ok;
}

int userErrorDescriptor() {
    return userError.load();
}

} // namespace orv::host
