#pragma once
// The program's main function and the pieces of it that tests call on their own. `run` makes
// everything at start-up, turns the main loop on the main thread until the window asks to quit
// or the graphics stop, and then shuts down in an order that lets the graphics finish first.

#include "platform/window/WindowPlacement.h"
#include "render/PixelSize.h"

#include <string>
#include <string_view>
#include <vector>

namespace orv::win {
class Win32Window;
}

namespace zq::win {

struct RunState;
struct Settings;

// The whole program; the process's exit code (0 after a normal end, 1 after a message box that
// ended it).
int run(int argc, char** argv);

// The scene to start with: `requested` when it is a catalogue id, else `place` when it is one,
// else the catalogue's first row; empty for an empty catalogue.
std::string_view startScene(std::string_view requested, std::string_view place);

// Shows the place's last picture again in the window, as a pause does, so a window whose loop is
// about to be held (a message box) is not left unpainted; false when nothing could be shown.
// Main thread.
bool presentKeptPicture(RunState& state);

// The first log line's text, its newline included.
std::string firstLogLine();

// The process id in ORV_RESTART_WAIT_FOR as the start-up reads it: leading blanks, a sign and
// decimal digits; 0 for anything else.
long restartWaitProcess(std::string_view value);

// Start-up's step for ORV_RESTART_WAIT_FOR: when set, it is removed, the process it names is waited
// for (15 s at most), and then three seconds more in every case; true then (this copy was started
// again by another), false when the variable was not set.
bool waitForPredecessor();

// Start-up's step for ORV_RESTART_WALLPAPER: "1" or "0" sets the live-wallpaper choice and logs
// the restart; the variable is removed in every case.
void takeRestartWallpaper(Settings& settings);

// A picture was shown at `now`: it joins the last second's times, and the 18,000th picture shown
// removes ORV_STUCK_RESTARTS (the count stops there).
void countShownPicture(RunState& state, double now, orv::PixelSize size);

// The output areas handed to the presenter, with `largestArea` following them.
void updateOutputAreas(RunState& state);

// Hands the end guard the settings as the program knows them now: the window's placement as the
// display last told it, and the scene shown. Asks the display nothing. Main thread.
void knowSettings(RunState& state);

} // namespace zq::win
