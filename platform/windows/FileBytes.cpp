#include "platform/windows/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::win {

namespace {

// One read that retries on a signal; the count, 0 at the end, or -1 with errno set.
ssize_t readSome(int fd, uint8_t* into, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, into, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, int& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = true;
    try {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.resize(static_cast<size_t>(info.st_size));
        size_t filled = 0;
        for (;;) {
            if (filled < bytes.size()) {
                const ssize_t got = readSome(fd, bytes.data() + filled, bytes.size() - filled);
                if (got <= 0) {
                    if (got < 0) {
                        error = errno;
                        ok = false;
                    }
                    break;
                }
                filled += static_cast<size_t>(got);
                continue;
            }
            // The size said was reached (or unknown): read on until the real end, which may lie
            // further when the file grew.
            uint8_t more[16384];
            const ssize_t got = readSome(fd, more, sizeof more);
            if (got <= 0) {
                if (got < 0) {
                    error = errno;
                    ok = false;
                }
                break;
            }
            bytes.insert(bytes.end(), more, more + got);
            filled += static_cast<size_t>(got);
        }
        bytes.resize(ok ? filled : 0);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        ok = false;
        bytes = {};
    }
    ::close(fd);
    return ok;
}

} // namespace orv::win
