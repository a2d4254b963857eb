#pragma once
// The application's side of the live wallpaper: the switch that puts the window behind the
// desktop's icons or takes it out and brings the state, the settings, the marker file and the
// output areas in line; the pacing's evaluation in every turn; and the main loop's steps for a
// desktop that goes away (the window made again when the desktop took it along, the wait out of
// sight, the search for the desktop and the return behind its icons).
//
// Main thread only. `now` is the application's clock (`secondsSinceStart`), passed in so that the
// steps can be driven by a clock of the caller's.

#include "platform/desktop/DesktopHost.h"
#include "platform/window/WindowEvents.h"

#include <functional>

namespace zq::win {

struct RunState;

// What the main loop keeps while the desktop host is gone.
struct DesktopWait {
    bool gone = false; // the host ended while the window was the live wallpaper; the picture waits
    orv::win::DesktopHost::Kind lostKind = orv::win::DesktopHost::Kind::nowhere;
    double lostAt = 0.0;
    double lastLookAt = -1.0;    // the last search; -1: search at once
    double hostSeenSince = -1.0; // a fitting host found in every search since; -1: none
};

// Searches for a lost desktop: every second for the first minute, then every five seconds. A
// host goes back to being the picture's once it was seen this long in a row.
inline constexpr double kSearchEarly = 1.0;
inline constexpr double kSearchLate = 5.0;
inline constexpr double kSearchEarlyFor = 60.0;
inline constexpr double kHostSeenFor = 1.0;
// The pacing is evaluated at most this often.
inline constexpr double kPacingEvery = 0.5;

// The live wallpaper on or off; a refusal is logged and shown in the notice, and changes nothing.
// `how` 1: before a message box; 0: any other switch.
void switchLiveWallpaper(RunState& state, bool on, uint8_t how = 0);

// One turn's evaluation of the pacing (at most every half second, only while it is active).
// `battery` reads whether the computer runs on battery; empty: the power source is asked.
void evaluatePacing(RunState& state, double now, const std::function<bool()>& battery = {});

// The window went with the desktop: made again and the presenter moved onto it. False when that
// failed, after the log line and the message; the program then ends with exit code 1.
bool remakeLostWindow(RunState& state);

// The turn's desktop steps after the window's events: a desktop that ended, a taskbar made again,
// and the wait for the desktop to come back.
void followDesktop(RunState& state, const orv::win::WindowEvents& events, double now);
// The wait alone: a search when one is due, and the way back behind the icons.
void waitForDesktop(RunState& state, double now);

// The window sits in a desktop host and is in sight: the marker file exists exactly then.
bool behindIconsInSight(const RunState& state);

} // namespace zq::win
