#include "platform/host/Files.h"

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::host {

namespace {

// One read that retries on a signal; the count, 0 at the end, or -1 with errno set.
ssize_t readSome(int fd, void* into, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, into, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Makes a finished move survive a power cut: the folder's entry must reach the disk too.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Reads the regular file open on `fd` to its end into `bytes`, sized first from what the system
// says of the file, then grown while it turns out longer. False with `error` set for what is not a
// regular file (a folder EISDIR, a pipe or a device EINVAL), on a read error, or past `cap`.
template <class Bytes>
bool readToEnd(int fd, uint64_t cap, Bytes& bytes, int& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > cap) {
        error = EFBIG;
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The size said was reached (or unknown): read on until the real end, which may lie
            // further when the file grew.
            std::byte more[16384];
            const ssize_t got = readSome(fd, more, sizeof more);
            if (got < 0) {
                error = errno;
                return false;
            }
            if (got == 0)
                break;
            if (filled + static_cast<uint64_t>(got) > cap) {
                error = EFBIG;
                return false;
            }
            bytes.resize(filled + static_cast<size_t>(got));
            std::copy(more, more + got, reinterpret_cast<std::byte*>(bytes.data()) + filled);
            filled += static_cast<size_t>(got);
            continue;
        }
        const ssize_t got = readSome(fd, reinterpret_cast<std::byte*>(bytes.data()) + filled, bytes.size() - filled);
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

} // namespace

template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error) {
    bytes.clear();
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    // Not blocking: opening a pipe for reading would otherwise wait for a writer. A regular file
    // reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = false;
    try {
        ok = readToEnd(fd, cap, bytes, error);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::close(fd);
    if (!ok)
        Bytes().swap(bytes);
    return ok;
}

template bool readWholeFile(const std::string&, uint64_t, std::string&, int&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<uint8_t>&, int&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<std::byte>&, int&);

bool writeFileReplacing(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    const std::string scratch = path + ".new";
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool wrote = writeAll(fd, bytes.data(), bytes.size());
    // The new contents must be on disk before they take the old file's name.
    const bool flushed = wrote && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed)
        return false;
    if (::rename(scratch.c_str(), path.c_str()) != 0)
        return false;
    syncFolderOf(path);
    return true;
}

void writeToStandardError(const char* bytes, size_t count) {
    writeAll(STDERR_FILENO, bytes, count);
}

void endProcessNow(int code) {
    ::_exit(code);
}

} // namespace orv::host
