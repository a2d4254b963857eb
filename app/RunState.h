#pragma once
// The application's state from start-up to shutdown: one record that `run` keeps on its stack and
// hands by reference to the start-up, the main loop, the makings and the shutdown. Main thread
// only, but for the atomics the making threads and the timing callbacks never touch otherwise.

#include "platform/pictures/ShellBundle.h"
#include "platform/window/Win32Window.h"
#include "render/PixelSize.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/present/VulkanPresenter.h"
#include "app/DeviceParts.h"
#include "app/EndGuard.h"
#include "app/LiveWallpaper.h"
#include "app/MolloFilm.h"
#include "app/MolloPlace.h"
#include "app/Options.h"
#include "app/Pacing.h"
#include "app/SceneMaking.h"
#include "app/Settings.h"
#include "app/Watchdog.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zq {
struct SceneEntry;
}

namespace zq::win {

struct RunState {
    Options options;
    std::string dataFolder;
    std::vector<const zq::SceneEntry*> catalogue;
    std::vector<std::string> sceneIds;
    std::vector<std::string> sceneTitles;
    std::string settingsPath;
    Settings settings;
    bool settingsInUse = false;
    std::string pipelinesPath;
    std::unique_ptr<orv::win::Win32Window> window;
    std::unique_ptr<orv::vulkan::VulkanDevice> device;
    std::unique_ptr<orv::vulkan::VulkanPresenter> presenter;
    DeviceParts deviceParts; // attached to `device` from start-up to shutdown
    std::optional<orv::win::ShellBundle> bundle;
    std::unique_ptr<MolloPlace> place;
    std::unique_ptr<MolloFilm> film;
    std::string filmScene;     // the scene whose film is chosen; empty when none
    double filmStartedAt = 0;  // the clock when it was chosen
    std::atomic<uint64_t> sceneIndex{0};
    std::unique_ptr<SceneMaking> making;
    std::vector<std::unique_ptr<SceneMaking>> setAside;
    uint64_t pendingScene = 0;
    bool pendingWaiting = false;
    std::string notice;
    bool paused = false;
    bool repeatLast = false;
    double lastStepAt = -1.0;
    bool drawOk = false;
    std::string drawError;
    orv::PixelSize largestArea{};
    bool showFrameRate = false;
    std::deque<double> shownTimes;
    double shownTimesTrimmedAt = -1.0;
    uint64_t picturesShown = 0;
    // The window's drawn size and where it was as the log last told them (the graphics line, then
    // "graphics: now ..."), and whether a change of the window is being followed to where it settles.
    orv::PixelSize windowToldSize{};
    orv::win::Win32Window::Where windowToldWhere;
    bool windowChangeOpen = false;
    Pacing pacing;                 // the live wallpaper's
    double pacingCheckedAt = -1.0; // the last evaluation; -1: at once
    // What the last look at the desktop found (covered, a full-screen program in front), kept while
    // the display tells of no change since: `desktopSeen` is its count of changes then; none: look.
    std::optional<uint64_t> desktopSeen;
    PacingInputs desktopFound;
    DesktopWait desktopWait;
    int exitCode = 0;
    std::atomic<bool> isLiveWallpaper{false};
    // The stuck-draw watchdog, from just before the main loop to the start of the shutdown, and what
    // a restart reads of this record (the watchdog thread and the main loop).
    std::atomic<bool> watchdogStop{false};
    std::thread watchdog;
    RestartContext restart{sceneIds, sceneIndex, isLiveWallpaper};
    // The start's watch over its display, from the connection until the first picture (or nothing
    // to draw); the end guard, from just before the window to the end of `run`.
    std::unique_ptr<StartDisplayWatch> startWatch;
    std::unique_ptr<EndGuard> endGuard;
};

// The size pictures are made at: the largest output area when it has both sides, else the
// window's drawable size.
orv::PixelSize pictureSize(RunState& state);

} // namespace zq::win
