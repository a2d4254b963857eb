#pragma once
// The one writer every line of the log goes through: the program's standard output and standard
// error, and the crash reports written from signal handlers. A log that is a pipe or a device is
// written without waiting: what it cannot take at once (a reader that stopped reading) is dropped
// and counted, and once it takes lines again one line says how many were dropped. A write that
// fails (a full disk, /dev/full) is dropped and counted the same way. Each of the two troubles is
// told once on the user's standard error, and the program goes on. A log in a plain file is
// written in order and waited on, as a file is.
// Attached by the main thread at start-up, before other threads write; `write` may be called from
// any thread and from a signal handler (it only calls write(2) and touches atomics).

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace orv::host {

class LogWriter {
public:
    // Lines go to `fd`, unchanged while attached; trouble is told on `toldFd` (none when
    // negative), naming the log as `name`. Whether a write waits is the descriptor's own
    // affair: the log's opening makes it non-blocking unless it is a plain file.
    // Main thread only, before any other thread writes.
    void attach(int fd, int toldFd, const char* name);

    // Writes `bytes` whole or drops what the log cannot take; errno is left as it was.
    // May be called from any thread and from a signal handler.
    void write(const char* bytes, size_t count);

private:
    enum Trouble { unread, failed, troubles };

    void drop(Trouble trouble, const char* bytes, size_t count, int why);
    void sayDropped();
    // Writes what it can of `bytes`: the bytes written, and the error that stopped it (0: none).
    size_t writeSome(const char* bytes, size_t count, int& why);

    std::atomic<int> fd_{2};
    std::atomic<int> toldFd_{-1};
    char name_[PATH_MAX] = "the log";
    std::atomic<uint64_t> dropped_[troubles] = {};
    std::atomic<bool> told_[troubles] = {};
    std::atomic<bool> midLine_{false}; // the last byte that reached the log ended no line
};

} // namespace orv::host
