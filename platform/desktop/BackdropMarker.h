#pragma once
// The live-wallpaper marker: "backdrop.txt" in the per-user folder, there exactly while the
// window is behind the icons and in sight. A marker found at start-up that names no running copy
// of the program is the sign of a run that ended behind the icons (a crash, a kill, lost power);
// its picture may still show on the desktop, which is then made to paint itself again.
//
// Main thread: the application writes the marker whenever the live wallpaper's visibility
// changes and repairs the desktop once at start-up, before its window exists.

#include "platform/window/DisplayServer.h"

#include <cstdint>
#include <string>

namespace orv::win {

// True when process `pid` runs and its executable has this process's executable's file name
// (ASCII letters compared without case): a copy of this program, from any folder, also one whose
// program file has been replaced or removed since it started.
bool isRunningCopy(uint32_t pid);

// "<folder>/backdrop.txt"
std::string markerPath(const std::string& folder);
// The marker's one line for process `pid`: "backdrop <pid>" and a line feed.
std::string markerLine(uint32_t pid);
// Writes this process's line (on) or deletes the marker (off); nothing for an empty folder. A
// folder or file that cannot be made or removed is passed over: the next start repairs.
void markBackdrop(const std::string& folder, bool on);
// The process id that marker contents name (their first 64 bytes); 0 when malformed.
uint32_t markedProcess(const std::string& contents);
// At start-up: when a marker names no running copy, the desktop is painted again and the marker
// deleted (true); false when there is none or another copy is the live wallpaper now. Only a
// regular file is read, and only its first 64 bytes; a pipe or a device at the marker's name is
// taken for an unreadable marker. `note` is a line for the log when the marker was refused or
// could not be read, else empty.
bool recoverDesktop(detail::DisplayServer& display, const std::string& folder, std::string& note);

} // namespace orv::win
