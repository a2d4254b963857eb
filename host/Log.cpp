#include "host/Log.h"

#include "host/Environment.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::host {

namespace {

std::atomic<int> userError{STDERR_FILENO};

// Only the end of a long log is read for the last run's crash report.
constexpr size_t kLastRunLooked = size_t(1) << 20;

// What the start needs to know of the log the runs before left.
struct EarlierLog {
    bool held = false;          // a regular file with something in it
    bool crashed = false;       // its last run wrote a crash report
    bool endsWithLine = true;   // its last byte is a line feed
};

EarlierLog readEarlierLog(const std::string& path) {
    EarlierLog earlier;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return earlier;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return earlier;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint64_t from = size > kLastRunLooked ? size - kLastRunLooked : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    tail.resize(got);
    if (tail.empty())
        return earlier;
    earlier.held = true;
    earlier.endsWithLine = tail.back() == '\n';
    // The last run is what follows the last line between runs.
    const std::string_view text = tail;
    const size_t between = text.rfind(kLogRunsBetween);
    const size_t lastRun = between == std::string_view::npos ? 0 : between + std::string_view(kLogRunsBetween).size();
    const std::string_view crash = "CRASH: ";
    for (size_t at = text.find(crash, lastRun); at != std::string_view::npos; at = text.find(crash, at + 1))
        if ((at == 0 && from == 0) || (at > 0 && text[at - 1] == '\n')) {
            earlier.crashed = true;
            break;
        }
    return earlier;
}

} // namespace

std::string logPath() {
    const std::optional<std::string> named = readEnvironment("ZQ_LOG", PATH_MAX);
    if (named && !named->empty())
        return *named;
    return "/dev/null";
}

bool openLog(const std::string& path, bool afterRestart) {
    if (userError.load() == STDERR_FILENO) {
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (kept >= 0)
            userError.store(kept);
    }
    const EarlierLog earlier = readEarlierLog(path);
    const bool keep = afterRestart || earlier.crashed;
    if (FILE* file = std::fopen(path.c_str(), keep ? "a" : "w")) {
        if (keep && earlier.held) {
            if (!earlier.endsWithLine)
                std::fputc('\n', file);
            std::fputs(kLogRunsBetween, file);
        }
        std::fclose(file);
    }
    bool ok = true;
    for (FILE* stream : {stdout, stderr}) {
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
