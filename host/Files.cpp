#include "host/Files.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::host {

namespace {

// Between a kept file's name and the writing process's id in its scratch file's name.
constexpr std::string_view kScratchMark = ".new-";

// The number `digits` spells in decimal as std::to_string writes it (no sign, no leading zero,
// at most `highest`); nothing otherwise.
std::optional<uint64_t> decimal(std::string_view digits, uint64_t highest) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || value > (highest - uint64_t(c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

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

// Creates a scratch file of this replacement's own beside `path`, "<path>.new-<process>-<n>",
// new and exclusive: whatever already stands at a name (a file, a pipe, a link, another copy's
// scratch file) is never opened, and the next name is tried. Not blocking, so that nothing the
// name could be makes the open wait. The descriptor, or -1 with errno set.
int createScratchFile(const std::string& path, std::string& scratch) {
    static std::atomic<uint64_t> made{0};
    std::string stem = path;
    stem.append(kScratchMark).append(std::to_string(::getpid())).append("-");
    for (int tries = 0; tries < 64; ++tries) {
        scratch = stem + std::to_string(made.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Reads from `fd` into `into` until `count` bytes are there or the file ends; the bytes read, or
// -1 with errno set.
ssize_t readUpTo(int fd, std::byte* into, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = readSome(fd, into + filled, count - filled);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// How a whole file is read beyond its cap.
struct ReadRules {
    size_t headSize = 0;
    HeadCheck judge;    // may refuse the file from its first headSize bytes
    StopCheck stopped;  // asked before each piece; the pieces are then at most kStoppablePiece
};

// Reads the regular file open on `fd` to its end into `bytes`, sized first from what the system
// says of the file (`size`), then grown while it turns out longer. False with `error` set on a read
// error or past `cap`; false with `error` 0 when the judge refuses the first bytes, ECANCELED once
// the stop check says so.
template <class Bytes>
bool readToEnd(int fd, uint64_t size, uint64_t cap, Bytes& bytes, int& error, const ReadRules& rules) {
    const HeadCheck& judge = rules.judge;
    const size_t headSize = rules.headSize;
    const size_t piece = rules.stopped ? kStoppablePiece : std::numeric_limits<size_t>::max();
    if (size > cap) {
        error = EFBIG;
        return false;
    }
    size_t filled = 0;
    if (judge) {
        bytes.resize(std::min(headSize, static_cast<size_t>(size)));
        const ssize_t got = readUpTo(fd, reinterpret_cast<std::byte*>(bytes.data()), bytes.size());
        if (got < 0) {
            error = errno;
            return false;
        }
        filled = static_cast<size_t>(got);
        if (!judge({reinterpret_cast<const std::byte*>(bytes.data()), filled}, size)) {
            error = 0;
            return false;
        }
    }
    // A reading that can be stopped grows its buffer a piece at a time as the bytes come, each
    // after a look: sizing a large one ahead (every byte zeroed) takes long before the first look
    // on a busy machine. The room is only reserved, which touches no page.
    const size_t expected = std::max(filled, static_cast<size_t>(size));
    if (rules.stopped)
        bytes.reserve(expected);
    else
        bytes.resize(expected);
    for (;;) {
        if (rules.stopped && rules.stopped()) {
            error = ECANCELED;
            return false;
        }
        if (rules.stopped && bytes.size() < expected && filled == bytes.size())
            bytes.resize(std::min(expected, filled + piece));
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
        const ssize_t got = readSome(fd, reinterpret_cast<std::byte*>(bytes.data()) + filled,
                                     std::min(bytes.size() - filled, piece));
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

int openRegularFile(const std::string& path, uint64_t& size, int& error) {
    // Not blocking: opening a pipe for reading would otherwise wait for a writer. A regular file
    // reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else {
        size = static_cast<uint64_t>(info.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

void closeFile(int fd) {
    if (fd >= 0)
        ::close(fd);
}

namespace {

template <class Bytes>
bool readWholeFileBy(const std::string& path, uint64_t cap, Bytes& bytes, int& error, const ReadRules& rules) {
    bytes.clear();
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    uint64_t size = 0;
    const int fd = openRegularFile(path, size, error);
    if (fd < 0)
        return false;
    bool ok = false;
    try {
        ok = readToEnd(fd, size, cap, bytes, error, rules);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::close(fd);
    if (!ok)
        Bytes().swap(bytes);
    return ok;
}

} // namespace

template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, size_t headSize,
                   const HeadCheck& judge) {
    return readWholeFileBy(path, cap, bytes, error, ReadRules{headSize, judge, StopCheck()});
}

template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error) {
    return readWholeFileBy(path, cap, bytes, error, ReadRules());
}

template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, const StopCheck& stopped) {
    return readWholeFileBy(path, cap, bytes, error, ReadRules{0, HeadCheck(), stopped});
}

template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, size_t headSize,
                   const HeadCheck& judge, const StopCheck& stopped) {
    return readWholeFileBy(path, cap, bytes, error, ReadRules{headSize, judge, stopped});
}

bool readFilePart(const std::string& path, uint64_t limit, FilePart part, std::string& bytes, uint64_t& size,
                  int& error) {
    bytes.clear();
    size = 0;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    const int fd = openRegularFile(path, size, error);
    if (fd < 0)
        return false;
    const uint64_t from = part == FilePart::last && size > limit ? size - limit : 0;
    bool ok = true;
    try {
        bytes.resize(static_cast<size_t>(std::min(limit, size - from)));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
            if (n > 0)
                got += static_cast<size_t>(n);
            else if (n == 0)
                break; // cut meanwhile: what is there is the part
            else if (errno != EINTR) {
                error = errno;
                ok = false;
                break;
            }
        }
        bytes.resize(got);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        ok = false;
    }
    ::close(fd);
    if (!ok)
        std::string().swap(bytes);
    return ok;
}

template bool readWholeFile(const std::string&, uint64_t, std::string&, int&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<uint8_t>&, int&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<std::byte>&, int&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<uint8_t>&, int&, size_t, const HeadCheck&);
template bool readWholeFile(const std::string&, uint64_t, std::string&, int&, const StopCheck&);
template bool readWholeFile(const std::string&, uint64_t, std::vector<std::byte>&, int&, const StopCheck&);
template bool readWholeFile(const std::string&, uint64_t, std::string&, int&, size_t, const HeadCheck&,
                            const StopCheck&);

std::string readFailure(int error, uint64_t cap) {
    if (error == EFBIG) {
        const char* units[] = {"GiB", "MiB", "KiB"};
        for (int u = 0; u < 3; ++u) {
            const uint64_t unit = uint64_t{1} << (10 * (3 - u));
            if (cap >= unit && cap % unit == 0)
                return "it is over " + std::to_string(cap / unit) + " " + units[u];
        }
        return "it is over " + std::to_string(cap) + " bytes";
    }
    if (error == EISDIR || error == EINVAL)
        return "it is not a regular file";
    if (error == ECANCELED)
        return "its reading was given up";
    return "it cannot be read (" + std::generic_category().message(error) + ")";
}

std::string replacedFile(const std::string& path) {
    std::string at = path;
    for (int links = 0; links <= 40; ++links) {
        struct stat info {};
        if (at.empty() || ::lstat(at.c_str(), &info) != 0)
            return at; // nothing there (or nothing the write could learn more of first)
        if (!S_ISLNK(info.st_mode))
            return at == path || S_ISREG(info.st_mode) ? at : path;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 0) + 256, '\0');
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return path; // changed meanwhile
        target.resize(static_cast<size_t>(length));
        const size_t slash = at.find_last_of('/');
        at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
    errno = ELOOP;
    return {};
}

bool writeFileReplacing(const std::string& linkOrPath, std::string_view bytes) {
    if (linkOrPath.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string path = replacedFile(linkOrPath);
    if (path.empty())
        return false;
    std::string scratch;
    const int fd = createScratchFile(path, scratch);
    if (fd < 0)
        return false;
    // The new file keeps the access the user gave the old one (a private dotfile stays private).
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    errno = 0;
    const bool wrote = writeAll(fd, bytes.data(), bytes.size());
    // The new contents must be on disk before they take the old file's name.
    const bool flushed = wrote && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (flushed && closed && ::rename(scratch.c_str(), path.c_str()) == 0) {
        syncFolderOf(path);
        return true;
    }
    const int why = errno;
    ::unlink(scratch.c_str());
    errno = why;
    return false;
}

std::optional<int64_t> scratchFileProcess(std::string_view fileName, std::string_view keptName) {
    if (keptName.empty() || fileName.size() <= keptName.size() + kScratchMark.size() ||
        fileName.substr(0, keptName.size()) != keptName ||
        fileName.substr(keptName.size(), kScratchMark.size()) != kScratchMark)
        return std::nullopt;
    const std::string_view numbers = fileName.substr(keptName.size() + kScratchMark.size());
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<uint64_t> process = decimal(numbers.substr(0, dash), std::numeric_limits<pid_t>::max());
    if (!process || *process == 0 || !decimal(numbers.substr(dash + 1), std::numeric_limits<uint64_t>::max()))
        return std::nullopt;
    return static_cast<int64_t>(*process);
}

std::vector<ScratchFile> scratchFilesIn(const std::string& folder, std::span<const std::string_view> keptNames) {
    std::vector<ScratchFile> found;
    DIR* listing = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (listing == nullptr)
        return found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        for (const std::string_view kept : keptNames) {
            const std::optional<int64_t> process = scratchFileProcess(name, kept);
            if (!process)
                continue;
            // Only what a replacement makes: a regular file, never followed through a link.
            struct stat info {};
            if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                found.push_back({folder + "/" + std::string(name), *process, static_cast<uint64_t>(info.st_size)});
            break;
        }
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end(), [](const ScratchFile& a, const ScratchFile& b) { return a.path < b.path; });
    return found;
}

bool moveFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || ::rename(from.c_str(), to.c_str()) != 0)
        return false;
    syncFolderOf(to);
    return true;
}

void writeToStandardError(const char* bytes, size_t count) {
    writeAll(STDERR_FILENO, bytes, count);
}

void endProcessNow(int code) {
    ::_exit(code);
}

} // namespace orv::host
