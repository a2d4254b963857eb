#include "app/Run.h"

#include "host/Environment.h"
#include "host/Files.h"
#include "host/Folders.h"
#include "host/Log.h"
#include "host/OutsideText.h"
#include "host/Processes.h"
#include "platform/desktop/BackdropMarker.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/text/Utf.h"
#include "platform/window/SessionEndSignals.h"
#include "platform/window/XcbDisplayServer.h"
#include "render/PixelRect.h"
#include "render/ProcessFlags.h"
#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/StartChecks.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/Clock.h"
#include "app/Commands.h"
#include "app/CrashReport.h"
#include "app/DeviceChoice.h"
#include "app/EndGuard.h"
#include "app/Files.h"
#include "app/LeftScratchFiles.h"
#include "app/LiveWallpaper.h"
#include "app/Menus.h"
#include "app/PipelinesFile.h"
#include "app/ProductWording.h"
#include "app/RestartFlag.h"
#include "app/RunState.h"
#include "app/ShowMessage.h"
#include "app/TestHooks.h"
#include "app/Watchdog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace zq::win {

bool presentKeptPicture(RunState& state) {
    if (!state.presenter || !state.place || !state.place->finalPicture || !state.window || state.window->outOfSight)
        return false;
    const std::shared_ptr<orv::RenderTarget> kept = state.place->finalPicture;
    const orv::vulkan::PresentResult result =
        state.presenter->present([&](orv::vulkan::Frame&, orv::PixelSize) { return kept; }, false);
    const bool shown = result.status != orv::vulkan::PresentResult::nothingShown;
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_TELL_KEPT"))
        std::printf("test: the kept picture presented, %s\n", shown ? "shown" : "not shown");
#endif
    return shown;
}

namespace {

constexpr uint64_t kShownPicturesCounted = 18000;

#ifdef MOLLO_TEST_HOOKS
// For the program's benchmark: when the first picture was shown, and how many were.
double firstShownAt = -1;
double lastShownAt = -1;
uint64_t allShown = 0;
#endif
#ifdef MOLLO_TEST_HOOKS
// For the minimised program's test: how many pictures had been shown when the window lost its
// area (once each time it loses it).
void tellAreaLost(bool noArea) {
    static bool told = false;
    if (noArea && !told && testHook("ZQ_TEST_COUNT_PICTURES"))
        std::printf("test: %llu pictures shown, then the window had no area\n",
                    static_cast<unsigned long long>(allShown));
    told = noArea;
}
#endif
#ifdef MOLLO_TEST_HOOKS
// For the window's test: the size the scene is drawn at, each time it changes.
void tellPictureSize(orv::PixelSize size) {
    static orv::PixelSize told;
    if ((size.width == told.width && size.height == told.height) || !testHook("ZQ_TEST_TELL_SIZE"))
        return;
    told = size;
    std::printf("test: the scene is drawn at %ux%u\n", size.width, size.height);
}

// For the log's test: a line for every picture drawn, to fill a log that nobody reads.
void tellEachPicture(uint64_t shown) {
    if (testHook("ZQ_TEST_TELL_EACH_PICTURE"))
        std::printf("test: a picture drawn after %llu shown\n", static_cast<unsigned long long>(shown));
}

// For the monitor modes' test: the size and mode of the pictures shown, each time they change,
// once a picture of them has been handed to the display.
void tellShownPicture(RunState& state) {
    static std::string told;
    if (!testHook("ZQ_TEST_TELL_SHOWN_MODE"))
        return;
    const orv::PixelSize size = pictureSize(state);
    const orv::win::Win32Window& window = *state.window;
    const char* mode = !window.fullScreen ? "in a window"
                       : !window.span     ? "full screen on one monitor"
                       : !window.repeat   ? "full screen across all monitors"
                                          : "full screen on each monitor";
    char line[160];
    std::snprintf(line, sizeof line, "test: a picture shown at %ux%u, %s\n", size.width, size.height, mode);
    if (told == line)
        return;
    told = line;
    std::fputs(line, stdout);
    std::fflush(stdout);
}
#endif
constexpr const char* kDriverAdvice = "\n\nInstall the newest driver from your graphics card maker's web site, then start Mollo again.";

bool environmentSet(const char* name) {
    const std::optional<std::string> value = orv::host::readEnvironment(name, 4096);
    return value && !value->empty();
}

// The device's messages: with validation asked for, its findings go to the log.
void reportDeviceMessage(const orv::vulkan::DeviceMessage& message) {
    if (message.source == 0 && message.severity >= 1)
        std::printf("validation: %s\n", message.text.c_str());
}

#ifdef MOLLO_TEST_HOOKS
// The menus' scripted user: ZQ_TEST_MENU_CHOICE names command numbers, separated by commas; each
// menu shown that holds the first one not yet chosen, enabled, chooses it; any other menu is
// cancelled.
class ScriptedTracker final : public orv::win::MenuTracker {
public:
    explicit ScriptedTracker(const std::string& choices) {
        for (size_t at = 0; at < choices.size();) {
            const size_t comma = std::min(choices.find(',', at), choices.size());
            choices_.push_back(uint32_t(std::strtoul(choices.substr(at, comma - at).c_str(), nullptr, 10)));
            at = comma + 1;
        }
    }
    uint32_t track(const orv::win::Menu& menu, int32_t, int32_t, orv::win::detail::WindowId) override {
        if (next_ >= choices_.size()) {
            std::printf("test: a menu was shown; nothing left to choose\n");
            return 0;
        }
        const uint32_t choice = choices_[next_];
        const bool found = holds(menu, choice);
        std::printf("test: a menu was shown; %u %s\n", choice, found ? "chosen" : "not in it");
        if (!found)
            return 0;
        ++next_;
        return choice;
    }

private:
    static bool holds(const orv::win::Menu& menu, uint32_t choice) {
        for (const orv::win::Menu::Item& item : menu.items) {
            if (item.type == orv::win::Menu::Item::Type::string && item.id == choice && !item.grayed)
                return true;
            if (item.popup && holds(*item.popup, choice))
                return true;
        }
        return false;
    }
    std::vector<uint32_t> choices_;
    size_t next_ = 0;
};
#endif

enum class TurnEnd { goOn, waitShort, waitLong, endLoop };

// The display's server went away under the window: nothing can be shown any more, and the
// graphics are not to blame. The message can only go to the standard error now.
TurnEnd endWithoutDisplay(RunState& state) {
    std::puts("quit: the display closed");
    showMessage(0, "Mollo stopped drawing", "The display Mollo was shown on closed.", kMessageIconError);
    state.exitCode = 1;
    return TurnEnd::endLoop;
}

// A turn of the film: drawn whatever the pacing and also while the window is out of sight.
TurnEnd drawFilm(RunState& state, double now) {
    const orv::PixelSize drawable = state.window->drawableSize();
    if (!state.film || drawable.width == 0 || drawable.height == 0)
        return TurnEnd::waitLong;
    const orv::vulkan::PresentResult result = state.presenter->present(
        [&](orv::vulkan::Frame& frame, orv::PixelSize) {
            return state.film->add(frame, pictureSize(state), now - state.filmStartedAt);
        },
        false);
    if (result.status == orv::vulkan::PresentResult::shown) {
        countShownPicture(state, now, result.size);
        return TurnEnd::goOn;
    }
    // A film's frame that got stuck only tries the restart; a film that cannot be shown is no
    // reason to end the program.
    if (result.status != orv::vulkan::PresentResult::nothingShown && orv::frameStuck.load())
        restartAfterStuck(state.restart, "a frame of the film of");
    return TurnEnd::waitShort;
}

TurnEnd drawScene(RunState& state, double now) {
#ifdef MOLLO_TEST_HOOKS
    if (pictureHeldBack())
        return TurnEnd::goOn;
#endif
    if (!state.filmScene.empty())
        return drawFilm(state, now);
    const orv::PixelSize drawable = state.window->drawableSize();
    const TurnEnd idle = state.making ? TurnEnd::waitShort : TurnEnd::waitLong;
#ifdef MOLLO_TEST_HOOKS
    tellAreaLost(drawable.width == 0 || drawable.height == 0);
#endif
    if (drawable.width == 0 || drawable.height == 0 || !state.place || state.window->outOfSight)
        return idle;
    if (state.pacing.active && state.pacing.state == PacingState::paused)
        return idle;
    if (state.paused) {
        if (!state.repeatLast)
            return idle;
        state.repeatLast = !presentKeptPicture(state);
        return TurnEnd::goOn;
    }
    // On battery, at most one picture per 50 ms.
    if (state.pacing.active && state.pacing.state == PacingState::slowOnBattery && state.lastStepAt >= 0 &&
        now - state.lastStepAt < kBatteryPictureGap)
        return TurnEnd::waitShort;
    const double dt = state.lastStepAt < 0 ? 1.0 / 60.0 : now - state.lastStepAt;
    state.lastStepAt = now;
    state.place->step(now, dt);
    state.drawError.clear();
    state.drawOk = true;
#ifdef MOLLO_TEST_HOOKS
    if (state.picturesShown == 0)
        holdAt("first frame");
#endif
    const orv::vulkan::PresentResult result = state.presenter->present(
        [&](orv::vulkan::Frame& frame, orv::PixelSize) -> std::shared_ptr<orv::RenderTarget> {
#ifdef MOLLO_TEST_HOOKS
            if (testHook("ZQ_TEST_DRAW_FAILS") && state.picturesShown >= 3) {
                state.drawError = "a test refused its frame";
                state.drawOk = false;
                return nullptr;
            }
            if (state.picturesShown >= 3 && testHook("ZQ_TEST_PICTURE_HANGS"))
                hangThisPicture();
            if (state.picturesShown >= 3 && testHook("ZQ_TEST_FRAME_STUCK"))
                makeFramesStuck();
#endif
            if (!state.place->add(frame, pictureSize(state), state.drawError)) {
                state.drawOk = false;
                return nullptr;
            }
#ifdef MOLLO_TEST_HOOKS
            tellPictureSize(pictureSize(state));
            tellEachPicture(state.picturesShown);
#endif
            return state.place->finalPicture;
        },
        false);
    state.repeatLast = false;
    if (!state.drawOk) {
        std::printf("scene: %s could not be drawn: %s\n", state.sceneIds[state.sceneIndex.load()].c_str(),
                    state.drawError.c_str());
        state.window->setNotice(
            orv::win::toWide(cannotShowNotice(state.sceneTitles[state.sceneIndex.load()], state.drawError, false)));
        state.presenter->waitIdle();
        state.place.reset();
        return TurnEnd::goOn;
    }
    if (result.status == orv::vulkan::PresentResult::shown) {
        countShownPicture(state, now, result.size);
#ifdef MOLLO_TEST_HOOKS
        tellShownPicture(state);
#endif
        return TurnEnd::goOn;
    }
    if (result.status == orv::vulkan::PresentResult::nothingShown)
        return TurnEnd::goOn;
    if (state.window->desktopGone())
        return TurnEnd::goOn;
    if (state.window->displayClosed())
        return endWithoutDisplay(state);
    if (orv::frameStuck.load())
        restartAfterStuck(state.restart, "a frame of");
    while (restartUnderWay.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    showMessage(state.window->window, kStoppedDrawingTitle, kStoppedAnsweringText, kMessageIconError);
    state.exitCode = 1;
    return TurnEnd::endLoop;
}

void mainLoop(RunState& state) {
    for (;;) {
        state.isLiveWallpaper.exchange(state.settings.wallpaper);
        const orv::win::WindowEvents events = state.window->collectEvents();
        const double now = secondsSinceStart();
        if (events.quit || events.closed)
            break;
        if (state.window->displayClosed()) {
            endWithoutDisplay(state);
            break;
        }
        if (events.windowLost && !remakeLostWindow(state))
            break;
        if (events.resized || events.moved)
            updateOutputAreas(state);
        followDesktop(state, events, now);
        for (const uint32_t command : events.commands)
            perform(state, commandAction(command, state.catalogue.size()), now);
        for (const orv::win::KeyPress& key : events.keys)
            perform(state, keyAction(key, state.window->fullScreen), now);
#ifdef MOLLO_TEST_HOOKS
        turnScenesForTest(state);
#endif
        lookAfterMakings(state, now);
        state.window->hideIdleCursor(now);
        evaluatePacing(state, now);
        if (state.shownTimesTrimmedAt < 0 || now - state.shownTimesTrimmedAt >= 0.5) {
            state.shownTimesTrimmedAt = now;
            while (!state.shownTimes.empty() && now - state.shownTimes.front() > 1.0)
                state.shownTimes.pop_front();
        }
        // What the turn changed is known before the draw, which may wait on the display.
        knowSettings(state);
        const TurnEnd end = drawScene(state, now);
        if (end == TurnEnd::endLoop)
            break;
        // The start is through once a picture is shown, or nothing is left to draw.
        if (state.startWatch && (state.picturesShown > 0 || end == TurnEnd::waitLong))
            state.startWatch.reset();
        // No longer than until the pacing's next evaluation: an uncovered picture draws again sooner.
        if (end == TurnEnd::waitShort || end == TurnEnd::waitLong)
            state.window->waitForInput(waitUntilEvaluation(state.pacing, state.pacingCheckedAt, secondsSinceStart(),
                                                           kPacingEvery, end == TurnEnd::waitShort ? 5 : 50));
    }
}

void shutDown(RunState& state) {
    stopWatchdog(state.watchdogStop);
    if (state.watchdog.joinable())
        state.watchdog.join();
#ifdef MOLLO_TEST_HOOKS
    holdAt("shutdown");
    if (testHook("ZQ_TEST_COUNT_PICTURES") && allShown > 1)
        std::printf("test: %llu pictures shown in %.3f s\n", static_cast<unsigned long long>(allShown - 1),
                    lastShownAt - firstShownAt);
#endif
    if (isLiveWallpaper(state)) {
        // Out of the desktop as the program ends: hidden, nothing restored; the settings keep the
        // choice, so the next start goes behind the icons again.
        std::string ignored;
        state.window->setLiveWallpaper(false, ignored, 2);
        orv::win::markBackdrop(state.dataFolder, behindIconsInSight(state));
    }
    if (state.settingsInUse) {
        state.settings.placement = state.window->placement();
        if (state.place)
            state.settings.place = state.sceneIds[state.sceneIndex.load()];
        saveSettings(state.settings, state.settingsPath);
    }
    if (!allMakingsDone(state)) {
        if (state.window->window)
            state.window->display().unmapWindow(state.window->window);
        const double deadline = secondsSinceStart() + 3.0;
        while (!allMakingsDone(state) && deadline > secondsSinceStart())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!allMakingsDone(state)) {
            std::printf("quit: a scene's making did not end within the 3 s wait (%s); Mollo ends without it\n",
                        describeMakingWait().c_str());
            std::fflush(stdout);
            orv::host::endProcessNow(state.exitCode);
        }
    }
    if (orv::frameStuck.load()) {
        std::fflush(stdout);
        orv::host::endProcessNow(state.exitCode);
    }
    state.making.reset();
    state.setAside.clear();
    state.presenter->waitIdle();
    state.film.reset();
    state.place.reset();
    if (!state.pipelinesPath.empty()) {
        const std::vector<uint8_t> bytes = state.device->pipelineCacheFile(0);
        if (!bytes.empty()) {
            orv::host::makeFolders(state.dataFolder);
            writePipelinesFile(state.pipelinesPath, bytes);
        }
    }
    detachDeviceParts(*state.device, state.deviceParts);
    state.presenter.reset();
    state.device.reset();
    state.window.reset();
}

} // namespace

void countShownPicture(RunState& state, double now, orv::PixelSize size) {
    tellWindowChange(state, size);
    state.shownTimes.push_back(now);
    if (state.picturesShown < kShownPicturesCounted && ++state.picturesShown == kShownPicturesCounted)
        orv::host::removeEnvironment("ORV_STUCK_RESTARTS");
#ifdef MOLLO_TEST_HOOKS
    if (allShown++ == 0)
        firstShownAt = now;
    lastShownAt = now;
#endif
}

void knowSettings(RunState& state) {
    if (!state.endGuard)
        return;
    Settings known = state.settings;
    if (state.window)
        known.placement = state.window->knownPlacement();
    if (state.place)
        known.place = state.sceneIds[state.sceneIndex.load()];
#ifdef MOLLO_TEST_HOOKS
    // For the session end's test: the window's place as the program knows it, each time it changes.
    static orv::win::WindowPlacement told;
    if (known.placement != told && testHook("ZQ_TEST_TELL_KNOWN")) {
        told = known.placement;
        std::printf("test: the place known is %d,%d,%d,%d@%u\n", told.left, told.top, told.right, told.bottom,
                    told.dpi);
        std::fflush(stdout);
    }
#endif
    state.endGuard->know(known);
}

namespace {

// A restart variable as start-up reads it into a buffer of `units` UTF-16 units: nothing when it
// is unset or empty, an empty text when its value does not fit. The variable is gone afterwards in
// every case, so a later start by hand does not inherit it.
std::optional<std::string> takeRestartVariable(const char* name, size_t units) {
    std::optional<std::string> value = orv::host::readEnvironment(name, SIZE_MAX);
    orv::host::removeEnvironment(name);
    if (!value || value->empty())
        return std::nullopt;
    if (orv::host::utf16Length(*value) >= units)
        return std::string();
    return value;
}

// The words of the command line that are no option, in one line however many: the first few.
std::string notUnderstoodLine(const std::vector<std::string>& words) {
    constexpr size_t kShown = 5;
    std::string line = words.size() == 1 ? "no option named " : "no options named ";
    for (size_t i = 0; i < words.size() && i < kShown; ++i)
        line += (i ? ", \"" : "\"") + orv::host::outsideText(words[i]) + "\"";
    if (words.size() > kShown)
        line += " and " + std::to_string(words.size() - kShown) + " more";
    return line + (words.size() == 1 ? "; it has no effect" : "; they have no effect");
}

// A line about the command line: in the log, and on the user's standard error.
void tellCommandLine(const std::string& what) {
    std::printf("command line: %s\n", what.c_str());
    orv::host::tellUser("Mollo: " + what + "\n");
}

// A start whose display closed under it gives up saying so, rather than blame the graphics: true
// when it did so.
bool refusedForClosedDisplay(RunState& state) {
    if (!state.window || !state.window->displayClosed())
        return false;
    state.startWatch->finish();
    const std::string why = orv::win::detail::XcbDisplayServer::closedReason(nullptr);
    std::printf("window: refused: %s\n", why.c_str());
    showMessage(0, "Mollo could not start", why, kMessageIconError);
    return true;
}

// The window's session end keeps the settings with the window's placement as the display has it.
void keepSettingsAtSessionEnd(RunState& state) {
    state.window->setSessionEndHandler([&state] {
        // Known before the display is asked, in case it does not answer.
        knowSettings(state);
#ifdef MOLLO_TEST_HOOKS
        holdAt("session end");
#endif
        state.settings.placement = state.window->placement();
        saveSettings(state.settings, state.settingsPath);
    });
}

// The session ended before anything was drawn: the window takes the end as the main loop would
// (its handler keeps the settings), and the program ends with nothing more made.
int endBeforeDrawing(RunState& state) {
    std::puts("quit: the session is ending before the first picture; Mollo ends without drawing");
    keepSettingsAtSessionEnd(state);
    state.window->collectEvents();
    state.endGuard->endAsked(0);
    state.startWatch.reset();
    return 0;
}

} // namespace

// Step 3: a predecessor that restarted this copy is waited for, then three seconds more.
bool waitForPredecessor() {
    const std::optional<std::string> value = takeRestartVariable("ORV_RESTART_WAIT_FOR", 32);
    if (!value)
        return false;
    const long pid = restartWaitProcess(*value);
    orv::host::waitForProcess(pid, 15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    return true;
}

// Step 10: the wallpaper choice a restart hands over.
void takeRestartWallpaper(Settings& settings) {
    const std::optional<std::string> value = takeRestartVariable("ORV_RESTART_WALLPAPER", 8);
    if (value && (*value == "1" || *value == "0")) {
        settings.wallpaper = *value == "1";
        std::printf("restart: started again after a stuck frame, %s\n",
                    settings.wallpaper ? "as Live Wallpaper" : "in a window");
    }
}

std::string_view startScene(std::string_view requested, std::string_view place) {
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && requested == row->info->id)
            return row->info->id;
    return zq::sceneNamed(place);
}

std::string firstLogLine() {
    const std::string build = buildText();
    char line[512];
    std::snprintf(line, sizeof line, "Mollo for Linux %s (%s), built from %s", "1.0.0", "x86-64", build.c_str());
    return std::string(line) + ", listening to nothing\n";
}

long restartWaitProcess(std::string_view value) {
    size_t at = 0;
    while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at])))
        ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        negative = value[at++] == '-';
    long number = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        const int digit = value[at] - '0';
        if (number > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        number = number * 10 + digit;
    }
    return negative ? -number : number;
}

orv::PixelSize pictureSize(RunState& state) {
    if (state.largestArea.width != 0 && state.largestArea.height != 0)
        return state.largestArea;
    return state.window ? state.window->drawableSize() : orv::PixelSize{};
}

void updateOutputAreas(RunState& state) {
    // Empty unless the picture takes part of the window: each monitor's part when full screen
    // repeats it, or the area below the menu bar.
    std::vector<orv::PixelRect> areas;
    if (state.window)
        for (const orv::win::ScreenRect& r : state.window->pictureAreas())
            areas.push_back({r.left, r.top, static_cast<uint32_t>(r.right - r.left),
                             static_cast<uint32_t>(r.bottom - r.top)});
    state.largestArea = orv::vulkan::largestAreaSize(areas);
    if (state.presenter)
        state.presenter->setOutputAreas(std::move(areas));
    state.repeatLast = true;
}

int run(int argc, char** argv) {
    RunState state;
    installCrashHooks();
    // A write to a connection whose other end has gone (the X server ending while a frame is
    // presented) fails and is told as such, rather than ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);

    const Options parsed = parseOptions(commandLineArguments(argc, argv));
    state.options.scene = parsed.scene;
    state.options.wallpaper = parsed.wallpaper;

    const bool restarted = waitForPredecessor();

    const std::string base = orv::host::localDataFolder();
    state.dataFolder = dataFolder(base);
    if (!state.dataFolder.empty())
        orv::host::makeFolders(state.dataFolder);

    // The copy before this one logged why it restarted; that stays for the user to read.
    orv::host::openLog(orv::host::logPath(), restarted);
    std::fputs(firstLogLine().c_str(), stdout);
    if (base.empty())
        std::puts("files: neither XDG_DATA_HOME nor HOME names an absolute folder, so there is no per-user "
                  "folder: nothing is read from it or kept in this run");
    else if (const std::string removed = removeLeftScratchFiles(state.dataFolder); !removed.empty())
        std::printf("%s\n", removed.c_str());

    state.catalogue = zq::allScenes();
    for (const zq::SceneEntry& row : zq::otherScenes())
        state.catalogue.push_back(&row);
    if (state.catalogue.empty()) {
        showMessage(0, "Mollo could not start", "It holds no scenes: this copy was built wrong.  Build it again.",
                    kMessageIconError);
        return 1;
    }
    for (const zq::SceneEntry* row : state.catalogue) {
        const std::string id = row->info && row->info->id ? row->info->id : "";
        const std::string_view title = zq::sceneTitle(id);
        state.sceneIds.push_back(id);
        state.sceneTitles.push_back(title.empty() ? id : std::string(title));
    }

    const bool cpuAllowed = environmentSet("ORV_ALLOW_CPU_GRAPHICS");
    const orv::vulkan::StartChecks checks = orv::vulkan::runStartChecks();
    const DeviceChoice choice = chooseDevice(checks, cpuAllowed);
    if (!choice.fits || choice.chosen < 0 || static_cast<uint64_t>(choice.chosen) >= checks.graphics.size()) {
        const RefusalText refusal = refusalText(choice, checks);
        std::printf("start: refused: %s\n", refusal.text.c_str());
        showMessage(0, productWording(refusal.title), productWording(refusal.text), kMessageIconError);
        return 1;
    }
    std::printf("start: %s\n", describeDevices(choice, checks).c_str());
    const orv::vulkan::StartChecks::Graphics& chosen = checks.graphics[static_cast<size_t>(choice.chosen)];

    state.settingsPath = dataFile(base, "settings.txt");
    std::string settingsNote;
    state.settings = readSettingsFile(state.settingsPath, settingsNote);
    if (!settingsNote.empty())
        std::printf("%s\n", settingsNote.c_str());
    takeRestartWallpaper(state.settings);
    state.settingsInUse = true;

    // A copy started again may have been started over a display that stalled: it waits for the
    // display first, and does not connect to one still silent, which would hold the start for good.
    std::string why;
    std::shared_ptr<orv::win::detail::DisplayServer> display;
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_HELD_BEFORE_WINDOW"))
        holdBeforeTheWindow();
#endif
    if (restarted && waitForDisplay(programRestartSystem()) == orv::win::DisplayAnswer::silent)
        why = orv::win::detail::XcbDisplayServer::unreachableReason(nullptr);
    // From here to its first picture, every request of the start waits on the display.
    state.startWatch = std::make_unique<StartDisplayWatch>(programRestartSystem());
    if (why.empty())
        display = orv::win::detail::XcbDisplayServer::open(nullptr, why);
    // A run that ended behind the desktop's icons may have left its picture there.
    std::string markerNote;
    if (display && orv::win::recoverDesktop(*display, state.dataFolder, markerNote) && markerNote.empty())
        std::puts("backdrop: the last run ended as Live Wallpaper; the desktop drawn again");
    if (!markerNote.empty())
        std::printf("%s\n", markerNote.c_str());

    // What the command line asked for in vain is told where the user typed it, not only in the log.
    if (!parsed.notUnderstood.empty())
        tellCommandLine(notUnderstoodLine(parsed.notUnderstood));
    if (!state.options.scene.empty() &&
        std::find(state.sceneIds.begin(), state.sceneIds.end(), state.options.scene) == state.sceneIds.end())
        tellCommandLine("no scene named \"" + orv::host::outsideText(state.options.scene) + "\"");

    orv::win::WindowOptions windowOptions;
    windowOptions.title = u"Mollo";
    windowOptions.placement = state.settings.placement;
    windowOptions.menuNames = {"File", "Scenes", "View", "Help"};
    windowOptions.trayTip = "Mollo is your desktop's background.  Click for its controls, right-click for its menus.";
    windowOptions.controllerTitle = "Mollo Live Wallpaper";
    windowOptions.appName = "Mollo";
    // From here on the session's end is the program's to carry out (its window's message), and the
    // end guard sees that the process ends within bounds, whatever the main thread waits on.
    orv::win::detail::SessionEndSignals sessionEnd;
    state.endGuard = std::make_unique<EndGuard>(
        programRestartSystem(), orv::win::detail::SessionEndSignals::watchFd(),
        [path = state.settingsPath](const Settings& settings) { saveSettings(settings, path); });
    knowSettings(state);
#ifdef MOLLO_TEST_HOOKS
    holdAt("window");
#endif
    state.window = display ? orv::win::Win32Window::create(display, windowOptions, why) : nullptr;
    if (!state.window) {
        state.startWatch->finish();
        // A display that was there and closed under the start is told so, not as one never reached.
        if (display ? display->closed() : state.startWatch->reached())
            why = orv::win::detail::XcbDisplayServer::closedReason(nullptr);
        std::printf("window: refused: %s\n", why.c_str());
        showMessage(0, "Mollo could not start", why, kMessageIconError);
        return 1;
    }
    display.reset();
    knowSettings(state);
    // An end the user chooses is the guard's to bound from that moment: what the window does next
    // may wait on a display that does not answer.
    state.window->commandChosen = [&state](uint32_t command) {
        if (command == Command::exit)
            state.endGuard->endAsked(state.exitCode);
    };
    state.window->closeChosen = [&state] { state.endGuard->endAsked(state.exitCode); };

    const std::string_view first = startScene(state.options.scene, state.settings.place);
    state.sceneIndex.store(static_cast<uint64_t>(
        std::find(state.sceneIds.begin(), state.sceneIds.end(), first) - state.sceneIds.begin()));

    state.pipelinesPath = dataFile(base, "pipelines.bin");
    std::optional<std::string> keptPipelines;
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_SESSION_ENDS_BEFORE_PIPELINES"))
        ::raise(SIGTERM);
#endif
    // The session's end, which the window hears of from now on, gives up a long read, and the start
    // goes no further: nothing is drawn for a session that is ending.
    if (!state.pipelinesPath.empty())
        keptPipelines = readPipelinesFile(state.pipelinesPath, orv::win::detail::SessionEndSignals::told);
    if (orv::win::detail::SessionEndSignals::told())
        return endBeforeDrawing(state);

    orv::vulkan::DeviceOptions deviceOptions;
    deviceOptions.shaderFolder = exeFolder() + "Shaders";
    deviceOptions.graphicsName = chosen.name;
    deviceOptions.wholeNameOnly = true;
    deviceOptions.allowCpuGraphics = cpuAllowed;
    deviceOptions.graphicsIndex = 0;
    deviceOptions.validation = environmentSet("ORV_VALIDATION");
    if (deviceOptions.validation)
        deviceOptions.report = reportDeviceMessage;
    if (chosen.vendorID == 0x5143) {
        deviceOptions.useLocalRead = false;
        std::puts("graphics: local read left unused (Qualcomm's graphics)");
    }
    deviceOptions.vulkanVersion = 0;
    deviceOptions.window = state.window.get();
    if (keptPipelines)
        deviceOptions.keptPipelines = {reinterpret_cast<const uint8_t*>(keptPipelines->data()), keptPipelines->size()};
#ifdef MOLLO_TEST_HOOKS
    holdAt("device");
#endif
    state.device = orv::vulkan::VulkanDevice::create(deviceOptions, why);
    // The device has taken what it keeps of them: the file's bytes (up to 1 GiB) go back now.
    deviceOptions.keptPipelines = {};
    keptPipelines.reset();
    if (!state.device && refusedForClosedDisplay(state))
        return 1;
    if (!state.device) {
        std::printf("graphics: refused: %s\n", why.c_str());
        showMessage(state.window->window, "Mollo cannot draw", why + kDriverAdvice, kMessageIconError);
        return 1;
    }
    if (!state.device->keptPipelines().notice.empty())
        std::printf("pipelines: %s\n", state.device->keptPipelines().notice.c_str());
    std::printf("graphics: %s (%s)\n", state.device->capabilities().name.c_str(),
                state.device->capabilities().driver.c_str());

    orv::vulkan::PresenterOptions presenterOptions;
    presenterOptions.unpaced = false;
    presenterOptions.framesInFlight = 2;
    presenterOptions.readableScreenImages = false;
    presenterOptions.barrierTexts = false;
    presenterOptions.presentWait = true;
    presenterOptions.separateScreenWork = false;
#ifdef MOLLO_TEST_HOOKS
    holdAt("presenter");
    if (testHook("ZQ_TEST_PRESENT_BLOCKS"))
        blockTheFourthPresent();
    if (testHook("ZQ_TEST_PRESENTER_REFUSED"))
        refuseThePresenter();
    if (testHook("ZQ_TEST_SWAP_CHAIN_REFUSED_ONCE"))
        refuseTheFirstSwapChain();
#endif
    state.presenter = orv::vulkan::VulkanPresenter::make(*state.device, *state.window, presenterOptions, why);
    // Graphics that refuse a picture of the window's size would refuse it at every start: the
    // window takes a size the monitors hold instead, and is saved so.
    if (!state.presenter) {
        const orv::PixelSize refused = state.window->clientSize;
        if (state.window->takeDefaultPlace()) {
            std::printf("graphics: a window of %u by %u could not be drawn (%s); it takes the default size on the "
                        "primary monitor\n",
                        refused.width, refused.height, why.c_str());
            why.clear();
            state.presenter = orv::vulkan::VulkanPresenter::make(*state.device, *state.window, presenterOptions, why);
        }
    }
    if (!state.presenter && refusedForClosedDisplay(state)) {
        state.device.reset();
        return 1;
    }
    if (!state.presenter) {
        std::printf("graphics: refused: %s\n", why.c_str());
        showMessage(state.window->window, "Mollo cannot show its picture", why + kDriverAdvice, kMessageIconError);
        state.device.reset();
        return 1;
    }
    std::printf("graphics: %s\n", state.presenter->describe().c_str());
    // The graphics line tells the window as it starts (its swap chain's size, which the display
    // gave; the window's own may be the one asked, not yet given); where it settles follows.
    state.windowToldSize = state.presenter->swapSize();
    state.windowToldWhere = state.window->where();
    noteWindowChange(state);
    attachDeviceParts(*state.device, state.deviceParts, deviceOptions.shaderFolder);
    std::fputs(attachmentsLine(state.deviceParts).c_str(), stdout);

#ifdef MOLLO_TEST_HOOKS
    holdAt("bundle");
#endif
    state.bundle.emplace(exeFolder() + "Resources", dataFile(base, "Caches"), orv::win::decodePictureFile);

    state.window->setMenus([&state] { return buildMenus(menuModel(state)); });
#ifdef MOLLO_TEST_HOOKS
    if (const std::optional<std::string> choices = orv::host::readEnvironment("ZQ_TEST_MENU_CHOICE", 256))
        state.window->menuTracker = std::make_unique<ScriptedTracker>(*choices);
#endif
    keepSettingsAtSessionEnd(state);
    updateOutputAreas(state);
    if ((state.settings.wallpaper && state.settingsInUse) || state.options.wallpaper) {
#ifdef MOLLO_TEST_HOOKS
        holdAt("wallpaper");
#endif
        switchLiveWallpaper(state, true);
    }
    startMaking(state, state.sceneIndex.load());
    state.isLiveWallpaper.store(state.settings.wallpaper);
    secondsSinceStart();
    state.watchdogStop.store(false);
    try {
        state.watchdog = startWatchdog(state.watchdogStop, state.restart);
    } catch (const std::system_error& e) {
        std::printf("restart: the stuck-draw watchdog could not be started (%s); Mollo runs without it\n", e.what());
    }
    state.lastStepAt = -1;
    state.shownTimesTrimmedAt = -1;
    state.shownTimes.clear();
    state.picturesShown = 0;

    mainLoop(state);
    state.endGuard->endAsked(state.exitCode);
    state.startWatch.reset();
    shutDown(state);
    return state.exitCode;
}

} // namespace zq::win
