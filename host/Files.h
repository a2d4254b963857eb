#pragma once
// Whole files, the one way the program reads and writes them: a read of everything under a size
// cap, a write that replaces the old file only once the new contents are safely on disk, and a
// write to the standard error that a signal handler may make. Any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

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

// Writes `bytes` to a scratch file of its own beside `path` ("<path>.new-<process>-<n>", created
// new, so that two copies of the program or two threads never write into one), flushes it to disk
// and moves it over `path`, then flushes the folder, so that a power cut leaves the old file or the
// new one and a reader never finds a partial one. A failure leaves the old file as it was and
// removes the scratch file. True when the new file took its place.
bool writeFileReplacing(const std::string& path, std::string_view bytes);

// Moves the file (of any kind) at `from` to `to`, replacing what stands there, and flushes the
// folder. True when it moved.
bool moveFile(const std::string& from, const std::string& to);

// Writes all of `bytes` to the standard error, retrying after signals; async-signal-safe.
void writeToStandardError(const char* bytes, size_t count);

// Ends the process at once with `code`: no destructors, no atexit work, no flushing of streams.
[[noreturn]] void endProcessNow(int code);

} // namespace orv::host
