#pragma once
// The program's log: the standard output and the standard error sent, appending and unbuffered,
// to one file (the null device, or the file ZQ_LOG names), through the one writer of LogWriter.h,
// so that a log nobody reads or that cannot be written never holds the program. The standard
// error the program was started with is kept apart, so that words meant for the user still reach
// the terminal.
// openLog is called once by the main thread at start-up; the rest may be called from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::host {

// The line written between one run's log and the next when the earlier one is kept.
inline constexpr const char* kLogRunsBetween = "---- started again; the run before is logged above ----\n";

// The file ZQ_LOG names when it is set and not empty, else the null device.
std::string logPath();

// Opens the log at `path` (making the file when missing), then reopens the standard output and the
// standard error on it, appending, each unbuffered. A plain start empties the file; a copy started
// again after a stuck draw (`afterRestart`), or a start after a run that left a crash report,
// keeps what it holds and goes on after a line of kLogRunsBetween. A log that is not a plain file
// (a pipe, a terminal, a device) is written without waiting, dropping what it cannot take. The
// log is opened without waiting: when it cannot be opened (a pipe that nobody reads, a folder, a file the user may not
// write) one line on the user's standard error says so and the program goes on without it, its
// lines sent to the null device. False then, or when a stream could not be taken (its lines are
// then lost).
bool openLog(const std::string& path, bool afterRestart = false);

// Writes `bytes` to the log as the standard error does (to the standard error itself before
// openLog), never waiting on a log that is not read. May be called from any thread and from a
// signal handler.
void writeLog(const char* bytes, size_t count);

// The descriptor of the standard error as it was before the log took it (2 before openLog).
int userErrorDescriptor();

// Writes `text` whole to the user's standard error (userErrorDescriptor), retrying after signals.
void tellUser(std::string_view text);

} // namespace orv::host
