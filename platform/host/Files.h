#pragma once
// Whole files, the one way the program reads and writes them: a read of everything under a size
// cap, a write that replaces the old file only once the new contents are safely on disk, and a
// write to the standard error that a signal handler may make. Any thread.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace orv::host {

inline constexpr uint64_t kNoSizeCap = std::numeric_limits<uint64_t>::max();

// Reads the regular file at `path` whole into `bytes` (a std::string, or a std::vector of uint8_t
// or std::byte). True when it opened and read without error and holds at most `cap` bytes;
// otherwise false with `bytes` empty and `error` the errno of the failed step: EFBIG past the cap,
// judged from the file's size before anything is read; EISDIR for a folder and EINVAL for a pipe or
// a device, which are never read (nor waited for); ENOMEM when the bytes do not fit in memory. The
// descriptor is closed on exec, so a successor the program starts inherits nothing.
template <class Bytes>
bool readWholeFile(const std::string& path, uint64_t cap, Bytes& bytes, int& error);

// Writes `bytes` to "<path>.new", flushes it to disk and moves it over `path`, then flushes the
// folder, so that a power cut leaves the old file or the new one. A failure leaves the old file as
// it was. True when the new file took its place.
bool writeFileReplacing(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to the standard error, retrying after signals; async-signal-safe.
void writeToStandardError(const char* bytes, size_t count);

// Ends the process at once with `code`: no destructors, no atexit work, no flushing of streams.
[[noreturn]] void endProcessNow(int code);

} // namespace orv::host
