/*
 * Turns command numbers and key presses into Action values and carries those out on RunState.
 * commandAction and keyAction depend on their arguments alone; perform logs the action's name and
 * then makes the change. Scene steps take a base from stepBase, move it with nextSceneOf or
 * previousSceneOf and end in chooseScene. Full-screen and monitor changes end in placementStep,
 * which stores the placement and opens a window change; tellWindowChange, run at each picture
 * shown, logs that change and closes it once the window has settled.
 */
#include "app/Commands.h"

#include "platform/window/Win32Window.h"
#include "app/Clock.h"
#include "app/LiveWallpaper.h"
#include "app/Run.h"
#include "app/RunState.h"
#include "app/SceneMaking.h"
#include "app/Settings.h"
#include "app/ShowMessage.h"

#include <cstdio>

#ifdef MOLLO_TEST_HOOKS
#include "app/TestHooks.h"
#endif

namespace zq::win {

namespace {

// Windows virtual-key numbers, compared with KeyPress::virtualKey; whatever fills that field has
// to use the same numbering.
constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kKeyLeft = 37;
constexpr uint32_t kKeyRight = 39;
constexpr uint32_t kKeyF11 = 122;

Action of(Action::Kind kind) { return Action{kind, 0}; }

// After full screen and monitor changes: the settings keep the new placement at once, and the
// presenter gets the new areas.
void placementStep(RunState& state) {
    // Read after the window was told to change, so the settings hold the new state. They change in
    // memory either way and reach the disk only while settingsInUse.
    state.settings.placement = state.window->placement();
    if (state.settingsInUse)
        saveSettings(state.settings, state.settingsPath);
    updateOutputAreas(state);
    noteWindowChange(state);
#ifdef MOLLO_TEST_HOOKS
    holdThePictureAfterAChange();
#endif
}

const char* kindName(Action::Kind kind) {
    // Indexed by the enum's value, so the strings must keep the order of Action::Kind: `about` is
    // 12 and picks the thirteenth string. A kind added in the middle needs its name at the same
    // place.
    static const char* const names[] = {"none",
                                        "choose scene",
                                        "next scene",
                                        "previous scene",
                                        "full screen",
                                        "leave full screen",
                                        "live wallpaper",
                                        "pause",
                                        "one monitor",
                                        "span all monitors",
                                        "repeat on each monitor",
                                        "frame rate",
                                        "about",
                                        "exit"};
    return names[static_cast<size_t>(kind)];
}

} // namespace

Action commandAction(uint32_t command, uint64_t sceneCount) {
    switch (command) {
    case Command::nextScene: return of(Action::Kind::nextScene);
    case Command::previousScene: return of(Action::Kind::previousScene);
    case Command::fullScreen: return of(Action::Kind::toggleFullScreen);
    case Command::liveWallpaper: return of(Action::Kind::toggleLiveWallpaper);
    case Command::pause: return of(Action::Kind::togglePause);
    case Command::oneMonitor: return of(Action::Kind::oneMonitor);
    case Command::spanAllMonitors: return of(Action::Kind::spanAllMonitors);
    case Command::repeatOnEachMonitor: return of(Action::Kind::repeatOnEachMonitor);
    case Command::showFrameRate: return of(Action::Kind::toggleFrameRate);
    case Command::about: return of(Action::Kind::about);
    case Command::exit: return of(Action::Kind::exit);
    default: break;
    }
    // The first test keeps the unsigned subtraction from wrapping. With 10 scenes, 3005 gives
    // scene 5 and 3010 gives none; 3192 gives none however many scenes there are.
    if (command >= Command::firstScene && command - Command::firstScene < Command::sceneChoices &&
        command - Command::firstScene < sceneCount)
        return Action{Action::Kind::chooseScene, command - Command::firstScene};
    return {};
}

Action keyAction(const orv::win::KeyPress& key, bool fullScreen) {
    // Tested before the modifiers are refused below, so F11 works with any of them held, and Enter
    // counts only with `system` set.
    if (key.virtualKey == kKeyF11 || (key.virtualKey == kKeyEnter && key.system))
        return of(Action::Kind::toggleFullScreen);
    // From here on a key counts only when pressed plain: Control with Space, for one, does not
    // pause.
    if (key.system || key.control)
        return {};
    switch (key.virtualKey) {
    case kKeyEscape: return fullScreen ? of(Action::Kind::leaveFullScreen) : Action{};
    case kKeySpace: return of(Action::Kind::togglePause);
    case kKeyLeft: return of(Action::Kind::previousScene);
    case kKeyRight: return of(Action::Kind::nextScene);
    default: return {};
    }
}

std::optional<uint64_t> findScene(const std::vector<std::string>& ids, std::string_view id) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return i;
    return std::nullopt;
}

uint64_t stepBase(const RunState& state) {
    // A film scene whose id is not in the list falls through to the choices below.
    if (!state.filmScene.empty())
        if (const std::optional<uint64_t> film = findScene(state.sceneIds, state.filmScene))
            return *film;
    // The pending choice is newer than the making, so repeated presses add up: with 2 shown, 3
    // being made and 4 pending, the next scene is 5.
    if (state.pendingWaiting)
        return state.pendingScene;
    if (state.making)
        return state.making->index;
    return state.sceneIndex.load();
}

uint64_t nextSceneOf(uint64_t base, uint64_t count) {
    if (count == 0)
        return 0;
    // Reduced first, so a base past the catalogue's end still gives a valid row: with 5 rows, base
    // 4 gives 0 and base 7 gives 3.
    const uint64_t at = base % count;
    return at + 1 == count ? 0 : at + 1;
}

uint64_t previousSceneOf(uint64_t base, uint64_t count) {
    if (count == 0)
        return 0;
    // Adding `count` before taking 1 keeps the unsigned value from wrapping below zero: with 5
    // rows, base 0 gives (5 + 0 - 1) % 5 = 4.
    return (count + base % count - 1) % count;
}

std::string aboutText(std::string_view version, std::string_view build, std::string_view processor) {
    std::string text = "Mollo for Linux ";
    text.append(version).append(" (").append(processor).append(")");
    // An empty build drops the whole clause, and the sentence closes right after the processor, as
    // in "1.0.0 (x86-64).".
    if (!build.empty())
        text.append(", built from ").append(build);
    text += ".\n\n";
    text += "  Mollo listens to nothing: no sound of this computer is ever heard by it, and each scene moves at "
            "its own pace.";
    return text;
}

void noteWindowChange(RunState& state) { state.windowChangeOpen = true; }

void tellWindowChange(RunState& state, orv::PixelSize size) {
    if (!state.window)
        return;
    const orv::win::Win32Window::Where where = state.window->where();
    // A new place opens a change by itself. A new size alone does not, so a window the user
    // resizes after it settled adds no line.
    if (where != state.windowToldWhere)
        state.windowChangeOpen = true;
    if (!state.windowChangeOpen)
        return;
    // Compared with what was last told, not with the last picture, so pictures repeated at one
    // size give one line while the change stays open.
    if (size.width != state.windowToldSize.width || size.height != state.windowToldSize.height ||
        where != state.windowToldWhere) {
        state.windowToldSize = size;
        state.windowToldWhere = where;
        std::printf("graphics: now %s: %u by %u\n", state.window->describe().c_str(), size.width, size.height);
    }
    // Followed while the window is on its way: a manager may answer in steps. A full-screen
    // window's size is the manager's and the monitors' alone, never the user's: each new size of
    // its picture is told.
    if (!state.window->settling() && !state.window->fullScreen)
        state.windowChangeOpen = false;
}

bool isLiveWallpaper(const RunState& state) {
    // The window itself tells: in a desktop host, or out of sight waiting for one. The settings'
    // choice is only what the start asks for.
    return state.window && (state.window->hostWindow != 0 || state.window->outOfSight);
}

void chooseScene(RunState& state, uint64_t scene) {
    // Refused before the film is left, so a bad number changes nothing. This also stops the 0 that
    // the step functions give for an empty catalogue.
    if (scene >= state.catalogue.size())
        return;
    leaveFilm(state);
    startMaking(state, scene);
}

void perform(RunState& state, const Action& action, double now) {
    if (action.kind != Action::Kind::none)
        std::printf("command: %s\n", kindName(action.kind));
    const uint64_t count = state.catalogue.size();
    switch (action.kind) {
    case Action::Kind::none: return;
    case Action::Kind::chooseScene: chooseScene(state, action.scene); return;
    // stepBase is read before chooseScene leaves the film, so the step counts from the film's
    // scene.
    case Action::Kind::nextScene: chooseScene(state, nextSceneOf(stepBase(state), count)); return;
    case Action::Kind::previousScene: chooseScene(state, previousSceneOf(stepBase(state), count)); return;
    case Action::Kind::toggleFullScreen:
        // A live wallpaper has no full screen of its own to toggle; the request is dropped, and no
        // placement is saved.
        if (!state.window || isLiveWallpaper(state))
            return;
        state.window->setFullScreen(!state.window->fullScreen);
        placementStep(state);
        return;
    case Action::Kind::leaveFullScreen:
        if (!state.window || isLiveWallpaper(state))
            return;
        state.window->setFullScreen(false);
        placementStep(state);
        return;
    case Action::Kind::toggleLiveWallpaper:
        // The new state is the opposite of what the window is now, not of what the settings ask
        // for.
        switchLiveWallpaper(state, !isLiveWallpaper(state));
        return;
    case Action::Kind::togglePause:
        // Pausing takes hold only when there is a place to pause; resuming works without one.
        state.paused = state.paused ? false : state.place != nullptr;
        state.repeatLast = true;
        // Puts the last step one sixtieth of a second back, so the time spent paused is not
        // counted as one long step.
        if (!state.paused)
            state.lastStepAt = now - 1.0 / 60.0;
        return;
    case Action::Kind::oneMonitor:
    case Action::Kind::spanAllMonitors:
    case Action::Kind::repeatOnEachMonitor:
        if (!state.window)
            return;
        // The two flags are "all monitors" and "repeated": one monitor gives false, false;
        // spanning gives true, false; repeating gives true, true.
        state.window->setMonitorMode(action.kind != Action::Kind::oneMonitor,
                                     action.kind == Action::Kind::repeatOnEachMonitor);
        placementStep(state);
        return;
    case Action::Kind::toggleFrameRate:
        state.showFrameRate = !state.showFrameRate;
        state.shownTimesTrimmedAt = -1;
        return;
    case Action::Kind::about:
        // The box holds the loop: a window that just left the desktop shows its last picture under
        // it, not nothing.
        if (isLiveWallpaper(state)) {
            switchLiveWallpaper(state, false, 1);
            // Asked again because the switch may not have taken the window off the desktop; the
            // kept picture is shown only when it did.
            if (!isLiveWallpaper(state))
                presentKeptPicture(state);
        }
        // The hold must be released after the box closes, so the two calls belong together.
        // Without a window the box opens with owner 0 and nothing is held.
        if (state.window)
            state.window->holdPicture(true);
        showMessage(state.window ? state.window->window : 0, "About Mollo", aboutText("1.0.0", buildText(), "x86-64"),
                    kMessageIconInformation);
        if (state.window)
            state.window->holdPicture(false);
        return;
    case Action::Kind::exit:
        // Posted rather than acted on here, so the exit command takes the same path as a close
        // message sent to the window.
        if (state.window)
            state.window->postMessage(orv::win::kMessageClose, 0, 0);
        return;
    }
}

} // namespace zq::win
