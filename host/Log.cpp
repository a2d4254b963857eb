#include "host/Log.h"

#include "host/Environment.h"
#include "host/Files.h"
#include "host/LogWriter.h"
#include "host/OutsideText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::host {

namespace {

std::atomic<int> userError{STDERR_FILENO};

LogWriter& theLog() {
    static LogWriter writer;
    return writer;
}

// Only the end of a long log is read for the last run's crash report.
constexpr size_t kLastRunLooked = size_t(1) << 20;

// What the start needs to know of the log the runs before left.
struct EarlierLog {
    bool held = false;          // a regular file with something in it
    bool crashed = false;       // its last run wrote a crash report
    bool endsWithLine = true;   // its last byte is a line feed
};

// Only the end of the log is read, and only from a regular file: a pipe or a device named as the
// log is never read nor waited on.
EarlierLog readEarlierLog(const std::string& path) {
    EarlierLog earlier;
    std::string tail;
    uint64_t size = 0;
    int error = 0;
    if (!readFilePart(path, kLastRunLooked, FilePart::last, tail, size, error) || tail.empty())
        return earlier;
    const uint64_t from = size - tail.size();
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

// The program's standard output and standard error as streams of the log's writer, unbuffered:
// every printf of the program goes through it. Streams that kept the C library's own (C++'s
// standard streams) still write to descriptors 1 and 2, which share the log's way of waiting; so
// do the streams of the C library should there be no memory for the new ones.
void routeStreams() {
    static const cookie_io_functions_t io{nullptr,
                                          [](void*, const char* bytes, size_t count) -> ssize_t {
                                              theLog().write(bytes, count);
                                              return static_cast<ssize_t>(count);
                                          },
                                          nullptr, nullptr};
    for (FILE** stream : {&stdout, &stderr}) {
        FILE* routed = ::fopencookie(nullptr, "w", io);
        if (routed == nullptr)
            continue;
        std::setvbuf(routed, nullptr, _IONBF, 0);
        std::fflush(*stream);
        *stream = routed;
    }
}

// Sends the standard output and the standard error to `fd`, each unbuffered, through the log's
// writer, which tells trouble with it under `name`.
bool takeStreams(int fd, const std::string& name) {
    static bool routed = false;
    bool ok = true;
    std::fflush(stdout);
    std::fflush(stderr);
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
        ok = ::dup2(fd, stream) >= 0 && ok;
    theLog().attach(STDERR_FILENO, userError.load(), name.c_str());
    if (!routed) {
        routed = true;
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        routeStreams();
    }
    return ok;
}

void writeAll(int fd, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += size_t(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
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
    // Opened without waiting: a pipe that nobody reads would otherwise hold the start forever,
    // before any window or message could say why.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | (keep ? 0 : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int why = errno;
        const bool noReader = why == ENXIO;
        writeAll(userError.load(), "log: " + outsideText(path) +
                 (noReader ? " is a pipe that nobody reads"
                           : " cannot be opened (" + std::generic_category().message(why) + ")") +
                 "; the program goes on without its log\n");
        fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            takeStreams(fd, "/dev/null");
            ::close(fd);
        }
        return false;
    }
    // A plain file is written in order and waited on. Anything else (a pipe whose reader may stop
    // reading, a terminal held by its user, a device) keeps from waiting: what it cannot take at
    // once is dropped and counted rather than hold the program, its quit and its watchdog.
    struct stat what {};
    if (::fstat(fd, &what) == 0 && S_ISREG(what.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (keep && earlier.held)
        writeAll(fd, std::string(earlier.endsWithLine ? "" : "\n") + kLogRunsBetween);
    const bool ok = takeStreams(fd, outsideText(path));
    ::close(fd);
    return ok;
}

void writeLog(const char* bytes, size_t count) {
    theLog().write(bytes, count);
}

int userErrorDescriptor() {
    return userError.load();
}

void tellUser(std::string_view text) {
    writeAll(userError.load(), text);
}

} // namespace orv::host
