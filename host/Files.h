#pragma once
// Whole files, the one way the program reads and writes them: a read of everything under a size
// cap, a write that replaces the old file only once the new contents are safely on disk (and the
// finding of the scratch files such a write leaves when its process is killed), and a write to the
// standard error that a signal handler may make. Any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::host {

inline constexpr uint64_t kNoSizeCap = std::numeric_limits<uint64_t>::max();

// Opens the regular file at `path` (following links) for reading, without waiting: a descriptor
// closed on exec, with `size` the file's size in bytes; or -1 with `error` the errno of the failed
// step, EISDIR for a folder and EINVAL for a pipe or a device, which are never waited on. Close it
// with closeFile.
int openRegularFile(const std::string& path, uint64_t& size, int& error);
void closeFile(int fd);

// Reads the regular file at `path` whole into `bytes` (a std::string, or a std::vector of uint8_t
// or std::byte). True when it opened and read without error and holds at most `cap` bytes;
// otherwise false with `bytes` empty and `error` the errno of the failed step: EFBIG past the cap,
// judged from the file's size before anything is read; EISDIR for a folder and EINVAL for a pipe or
// a device, which are never read (nor waited for); ENOMEM when the bytes do not fit in memory. The
// descriptor is closed on exec, so a successor the program starts inherits nothing.
template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error);

// Judges a file from its first bytes (all of them when it is shorter) and its size in bytes; true
// lets the reading go on.
using HeadCheck = std::function<bool(std::span<const std::byte> head, uint64_t size)>;

// As above, but the first `headSize` bytes are read first and handed to `judge`, which may refuse
// the file before the rest is read (or room made for it): then the result is false with `error` 0.
template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, size_t headSize,
                   const HeadCheck& judge);

// Asked between the pieces of a long read; true ends it.
using StopCheck = std::function<bool()>;

// The most a reading that can be stopped takes in one piece (4 MiB).
inline constexpr size_t kStoppablePiece = size_t{4} << 20;

// As the first, but read in pieces of at most kStoppablePiece bytes with `stopped` asked before
// each one, so that a long read can be given up: once it says true the result is false with
// `error` ECANCELED.
template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, const StopCheck& stopped);

// Both: the head judged first, then the rest read in pieces that `stopped` may end.
template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error, size_t headSize,
                   const HeadCheck& judge, const StopCheck& stopped);

// Which bytes of a longer file readFilePart keeps.
enum class FilePart { first, last };

// Reads at most `limit` bytes of the regular file at `path`, its first or its last ones, so that
// a file of any length costs one short read; `size` is the whole file's size then. False with
// `bytes` empty and `error` set as readWholeFile's (EISDIR for a folder, EINVAL for a pipe or a
// device, neither read nor waited for).
bool readFilePart(const std::string& path, uint64_t limit, FilePart part, std::string& bytes, uint64_t& size,
                  int& error);

// Why a file was not read, from the `error` a reader above gave with its `cap`: "it is over 64 MiB"
// (the cap in whole GiB, MiB or KiB where it is one, else in bytes), "it is not a regular file",
// "its reading was given up", or "it cannot be read (<the system's words>)".
std::string readFailure(int error, uint64_t cap);

// The file a replacement of `path` writes. Where a symbolic link stands at `path`, the links are
// followed one after another (a relative target read from its link's folder) to where they lead,
// which is that file when it is a regular file or when nothing stands there yet (a dangling link).
// `path` itself when no link stands there, or when the links lead to anything else (a device, a
// pipe, a folder), which is never written through: the link itself is replaced then. Empty with
// errno ELOOP after 40 links.
std::string replacedFile(const std::string& path);

// Writes `bytes` to a scratch file of its own beside `path` ("<path>.new-<process>-<n>", created
// new, so that two copies of the program or two threads never write into one), flushes it to disk
// and moves it over `path`, then flushes the folder, so that a power cut leaves the old file or the
// new one and a reader never finds a partial one. A symbolic link at `path` is written through:
// the scratch file lies beside where it leads (replacedFile) and takes that file's place, so that the link
// and where it leads stay as they were made; the new file keeps the old one's access bits. A
// failure leaves the old file (and any link) as it was and removes the scratch file. True when the
// new file took its place; false with errno saying why (EISDIR when a folder stands at `path`).
bool writeFileReplacing(const std::string& path, std::string_view bytes);

// The id of the process that wrote `fileName` when it is a scratch file writeFileReplacing makes
// for the file named `keptName` ("<keptName>.new-<process>-<n>", both numbers as the writer spells
// them); nothing for any other name.
std::optional<int64_t> scratchFileProcess(std::string_view fileName, std::string_view keptName);

// A scratch file found beside a kept file.
struct ScratchFile {
    std::string path;
    int64_t process = 0; // the id of the process that wrote it
    uint64_t size = 0;   // in bytes
};

// The regular files (links are not followed) in `folder` that are scratch files of the files
// named `keptNames`, in the order of their paths; none when the folder cannot be listed.
std::vector<ScratchFile> scratchFilesIn(const std::string& folder, std::span<const std::string_view> keptNames);

// Moves the file (of any kind) at `from` to `to`, replacing what stands there, and flushes the
// folder. True when it moved.
bool moveFile(const std::string& from, const std::string& to);

// Writes all of `bytes` to the standard error, retrying after signals; async-signal-safe.
void writeToStandardError(const char* bytes, size_t count);

// Ends the process at once with `code`: no destructors, no atexit work, no flushing of streams.
[[noreturn]] void endProcessNow(int code);

} // namespace orv::host
