#pragma once
// The user's requests: the command numbers the window, its menus and the controls panel send, the
// keys the window collects, and what each turns into. The tables are pure; `perform` carries an
// action out on the application state. The main loop performs, in each turn, the turn's commands
// and then its keys, in arrival order. Main thread only.

#include "platform/window/WindowEvents.h"
#include "render/PixelSize.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::win {

struct RunState;

namespace Command {
inline constexpr uint32_t nextScene = 1300;
inline constexpr uint32_t previousScene = 1301;
inline constexpr uint32_t fullScreen = 2000;
inline constexpr uint32_t liveWallpaper = 2001;
inline constexpr uint32_t pause = 2002;
inline constexpr uint32_t oneMonitor = 2010;
inline constexpr uint32_t spanAllMonitors = 2011;
inline constexpr uint32_t repeatOnEachMonitor = 2012;
inline constexpr uint32_t showFrameRate = 2200;
inline constexpr uint32_t about = 2300;
inline constexpr uint32_t exit = 2400;
inline constexpr uint32_t firstScene = 3000;
// Scene choices run from firstScene to firstScene + sceneChoices - 1.
inline constexpr uint32_t sceneChoices = 192;
} // namespace Command

struct Action {
    enum class Kind : uint8_t {
        none,
        chooseScene,
        nextScene,
        previousScene,
        toggleFullScreen,
        leaveFullScreen,
        toggleLiveWallpaper,
        togglePause,
        oneMonitor,
        spanAllMonitors,
        repeatOnEachMonitor,
        toggleFrameRate,
        about,
        exit,
    };
    Kind kind = Kind::none;
    uint64_t scene = 0; // chooseScene only

    bool operator==(const Action&) const = default;
};

// The action of a command number; numbers outside the table, and scene choices past the catalogue
// or past the 192 numbers, give `none`.
Action commandAction(uint32_t command, uint64_t sceneCount);
// The action of a key press; Esc leaves full screen only while `fullScreen`.
Action keyAction(const orv::win::KeyPress& key, bool fullScreen);

// The index of the first id equal to `id`, or none.
std::optional<uint64_t> findScene(const std::vector<std::string>& ids, std::string_view id);
// The scene that next / previous count from: the film's scene, else the pending choice, else the
// scene being made, else the current one.
uint64_t stepBase(const RunState& state);
// The scene after / before `base` in a catalogue of `count` rows, wrapping; 0 with no rows.
uint64_t nextSceneOf(uint64_t base, uint64_t count);
uint64_t previousSceneOf(uint64_t base, uint64_t count);

// The About box's text.
std::string aboutText(std::string_view version, std::string_view build, std::string_view processor);
// The build text the first log line and the About box name.
std::string buildText();

// Makes `scene` the one to show: made now, or kept as the pending choice while a making runs.
// Nothing for a scene past the catalogue.
void chooseScene(RunState& state, uint64_t scene);
// Carries out one action; `now` in seconds since start.
void perform(RunState& state, const Action& action, double now);
// The window is the live wallpaper (in a desktop host, or waiting for one).
bool isLiveWallpaper(const RunState& state);
// After a change of the window's state (the start, full screen, the monitor mode, the live
// wallpaper): the change is followed until the window settles, however long the window manager
// takes, and the log tells the window again at each picture shown at another size than the one it
// last told. A picture on another monitor or at another DPI is told whatever caused it.
void noteWindowChange(RunState& state);
// At each picture shown, of `size` (its swap chain's): that line, when one is due.
void tellWindowChange(RunState& state, orv::PixelSize size);

} // namespace zq::win
