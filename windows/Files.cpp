#include "windows/Files.h"

#include "platform/host/Folders.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zq::win {

namespace {

constexpr std::string_view kProductFolder = "Mollo";

bool endsInSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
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

} // namespace

std::string dataFolder(std::string_view base) {
    if (base.empty())
        return {};
    std::string folder(base);
    if (!endsInSeparator(base))
        folder += '/';
    folder += kProductFolder;
    return folder;
}

std::string dataFile(std::string_view base, std::string_view name) {
    std::string path = dataFolder(base);
    if (path.empty())
        return {};
    path += '/';
    path += name;
    return path;
}

std::string exeFolder() {
    // Only "/" separates here: a backslash is an ordinary character of a Linux file name.
    const std::string path = orv::host::executablePath();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

std::optional<std::string> readWholeFile(const std::string& path, uint64_t cap) {
    if (path.empty())
        return std::nullopt;
    // "e": the descriptor must not leak into a successor the program starts.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return std::nullopt;
    std::string bytes;
    char block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0 || bytes.size() > cap)
            break;
        bytes.append(block, got);
    }
    // A read error gives nothing rather than a silently shortened file (a folder's path opens
    // here, and only its first read fails).
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

void writeFileReplacing(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return;
    const std::string scratch = path + ".new";
    std::FILE* file = std::fopen(scratch.c_str(), "wbe");
    if (file == nullptr)
        return;
    const size_t wrote = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The new contents must be on disk before they take the old file's name.
    const bool flushed = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (wrote != bytes.size() || !flushed || !closed)
        return;
    if (std::rename(scratch.c_str(), path.c_str()) == 0)
        syncFolderOf(path);
}

} // namespace zq::win
