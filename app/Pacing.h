#pragma once
// The live wallpaper's pacing: while the picture is behind the desktop's icons, how often the main
// loop draws. Every picture as a rule; at most one picture per 50 ms on battery; none at all once
// nothing of the picture has been seen for a second (a window covers every monitor, or a program
// is full screen in front) or at once while the desktop is gone. The rules here are pure: the
// desktop's findings come in as `PacingInputs`, the clock as a number of seconds.
//
// Main thread only.

#include "platform/desktop/DesktopCensus.h"
#include "platform/window/Monitor.h"

#include <cstdint>
#include <vector>

namespace zq::win {

enum class PacingState : uint8_t {
    off = 0,           // not the live wallpaper: draw every turn
    everyPicture = 1,  // draw every turn
    slowOnBattery = 2, // at most one step and picture per 50 ms
    paused = 3,        // neither step nor draw
};

// The state's words in the log ("every picture", ...).
const char* pacingText(PacingState state);

// What one evaluation found.
struct PacingInputs {
    uint8_t covered = 0;       // every monitor the picture overlaps is hidden by one window
    uint8_t fullScreenApp = 0; // another program is full screen in front, or presentation mode
    uint8_t onBattery = 0;
    uint8_t outOfSight = 0;    // the desktop host is gone; the picture waits for it
};

struct Pacing {
    bool active = false;        // the window is the live wallpaper
    double coveredSince = -1.0; // when the picture was first found covered; -1 when it is not
    PacingState state = PacingState::off;

    // The state after one evaluation at `now` (seconds); true when it changed.
    bool update(const PacingInputs& inputs, double now);
};

// How long the picture stays covered before the drawing pauses, and the least time between two
// pictures on battery, in seconds.
inline constexpr double kCoveredBeforePause = 1.0;
inline constexpr double kBatteryPictureGap = 0.05;

// How long a turn may wait for input, in milliseconds: `longest`, or less when the next
// evaluation of an active pacing (at most every `every` seconds, the last at `checkedAt`) falls
// due sooner, so that a picture uncovered meanwhile is found as soon as the evaluations allow; 0
// when one is due already.
uint32_t waitUntilEvaluation(const Pacing& pacing, double checkedAt, double now, double every, uint32_t longest);

// Whether every monitor's work area (its whole area when the work area is empty) lies inside one
// window of the census that hides what is behind it: shown, not minimised, not the program's own,
// not on another desktop, not the shell's, not see-through, and not empty. Several windows that
// together cover a monitor do not count. False when either list is empty.
bool coversMonitors(const std::vector<orv::win::Monitor>& monitors, const std::vector<orv::win::TopWindow>& windows);

} // namespace zq::win
