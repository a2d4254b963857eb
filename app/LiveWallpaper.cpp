#include "app/LiveWallpaper.h"

#include "platform/desktop/BackdropMarker.h"
#include "platform/desktop/DesktopCensus.h"
#include "platform/desktop/PowerSource.h"
#include "platform/text/Utf.h"
#include "platform/window/Win32Window.h"
#include "app/Commands.h"
#include "app/Pacing.h"
#include "app/Run.h"
#include "app/RunState.h"
#include "app/Settings.h"
#include "app/ShowMessage.h"
#include "app/TestHooks.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace zq::win {

namespace {

using Kind = orv::win::DesktopHost::Kind;

// This process as the desktop's windows name their owners: the program's window is ours by
// definition.
uint32_t ownProcess(RunState& state) {
    const uint32_t pid = state.window->window ? state.window->display().processOf(state.window->window) : 0;
    return pid ? pid : uint32_t(::getpid());
}

void drawEveryPicture(RunState& state) {
    state.pacing = {true, -1.0, PacingState::everyPicture};
    state.pacingCheckedAt = -1.0; // evaluated at once in the next turn
    state.desktopSeen.reset();    // with a fresh look at the desktop
}

} // namespace

bool behindIconsInSight(const RunState& state) {
    return state.window && state.window->hostWindow != 0 && !state.window->outOfSight;
}

void switchLiveWallpaper(RunState& state, bool on, uint8_t how) {
    if (!state.window)
        return;
    // The window changes parent, place and size under the presenter: no frame is in flight then.
    if (state.presenter)
        state.presenter->waitIdle();
    std::string why;
    if (!state.window->setLiveWallpaper(on, why, how)) {
        std::printf("backdrop: not made: %s\n", why.c_str());
        state.window->setNotice(orv::win::toWide("Live Wallpaper could not be made: " + why));
        return;
    }
    const bool live = isLiveWallpaper(state);
    if (live)
        drawEveryPicture(state);
    else
        state.pacing = {false, -1.0, PacingState::off};
    state.desktopWait.gone = false;
    state.desktopWait.hostSeenSince = -1.0;
    orv::win::markBackdrop(state.dataFolder, behindIconsInSight(state));
    state.settings.wallpaper = live;
    state.settings.placement = state.window->placement();
    if (state.settingsInUse)
        saveSettings(state.settings, state.settingsPath);
    updateOutputAreas(state);
    noteWindowChange(state);
    std::printf("backdrop: %s\n", live ? orv::win::describeKind(state.window->hostKind) : "left; the desktop as it was");
}

void evaluatePacing(RunState& state, double now, const std::function<bool()>& battery) {
    if (!state.pacing.active || !state.window)
        return;
    if (state.pacingCheckedAt >= 0 && now - state.pacingCheckedAt < kPacingEvery)
        return;
    state.pacingCheckedAt = now;
    PacingInputs inputs;
    if (state.window->outOfSight) {
        inputs.outOfSight = 1;
    } else {
        // The desktop is looked at again only when the display told of a change since the last
        // look (counted before looking, so that a change during the look is looked at next time).
        orv::win::detail::DisplayServer& display = state.window->display();
        const std::optional<uint64_t> changes = display.desktopChanges();
        if (!changes || changes != state.desktopSeen) {
            state.window->refitToMonitors();
            const uint32_t own = ownProcess(state);
            // Only what lies in front of the picture hides it.
            state.desktopFound.covered = coversMonitors(state.window->overlappedMonitors(),
                                                        orv::win::listTopWindows(display, own, state.window->window));
            state.desktopFound.fullScreenApp = orv::win::queryForeground(display, own).fullScreenApp;
            state.desktopSeen = changes;
        }
        inputs.covered = state.desktopFound.covered;
        inputs.fullScreenApp = state.desktopFound.fullScreenApp;
        inputs.onBattery = battery ? battery() : orv::win::onBattery();
    }
    if (state.pacing.update(inputs, now)) {
        std::printf("backdrop: %s\n", pacingText(state.pacing.state));
        state.repeatLast = true;
#ifdef MOLLO_TEST_HOOKS
        // For the covered program's measurement: how many pictures were shown up to each change.
        if (testHook("ZQ_TEST_TELL_SHOWN"))
            std::printf("test: %llu pictures shown\n", static_cast<unsigned long long>(state.picturesShown));
#endif
    }
}

bool remakeLostWindow(RunState& state) {
    std::string why;
    bool ok = false;
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_WINDOW_NOT_MADE_AGAIN"))
        why = "a test kept the window from being made again";
    else
#endif
        ok = state.window->makeAgain(why);
    if (ok && state.presenter)
        ok = state.presenter->moveToWindow(why);
    if (ok)
        return true;
    std::printf("backdrop: the window could not be made again: %s\n", why.c_str());
    showMessage(state.window->window, "Mollo stopped drawing",
                "The desktop program restarted, and the picture behind the desktop's icons could not be made again "
                "(said in the log).  Start Mollo again and choose Live Wallpaper.",
                kMessageIconError);
    state.exitCode = 1;
    return false;
}

void followDesktop(RunState& state, const orv::win::WindowEvents& events, double now) {
    if (events.desktopLost && state.window->outOfSight) {
        state.desktopWait = {true, state.window->hostKind, now, -1.0, -1.0};
        PacingInputs gone;
        gone.outOfSight = 1;
        state.pacing.update(gone, now);
        orv::win::markBackdrop(state.dataFolder, behindIconsInSight(state));
        std::puts("backdrop: the desktop ended (the desktop program); out of sight and paused until it is back");
    }
    if (events.taskbarCreated)
        state.desktopWait.lastLookAt = -1.0;
    waitForDesktop(state, now);
}

void waitForDesktop(RunState& state, double now) {
    DesktopWait& wait = state.desktopWait;
    if (!wait.gone)
        return;
    if (!state.window->outOfSight) {
        // Back by other means (switched off, or on again).
        wait.gone = false;
        wait.hostSeenSince = -1.0;
        return;
    }
    const bool early = std::isfinite(wait.lostAt) && wait.lostAt <= now && now - wait.lostAt < kSearchEarlyFor;
    const double interval = early ? kSearchEarly : kSearchLate;
    const bool due = wait.lastLookAt < 0 || !std::isfinite(wait.lastLookAt) || wait.lastLookAt > now ||
                     now - wait.lastLookAt >= interval;
    if (!due)
        return;
    const orv::win::DesktopHost host = orv::win::findDesktopHost(state.window->display());
    wait.lastLookAt = now;
    if (host.kind == Kind::nowhere || (wait.lostKind != Kind::nowhere && host.kind != wait.lostKind)) {
        wait.hostSeenSince = -1.0;
        return;
    }
    if (wait.hostSeenSince < 0 || !std::isfinite(wait.hostSeenSince) || wait.hostSeenSince > now) {
        wait.hostSeenSince = now;
        return;
    }
    if (now - wait.hostSeenSince < kHostSeenFor)
        return;
    std::string why; // a refusal waits for the next search
    if (!state.window->returnBehindIcons(why))
        return;
    wait.gone = false;
    wait.hostSeenSince = -1.0;
    drawEveryPicture(state);
    orv::win::markBackdrop(state.dataFolder, behindIconsInSight(state));
    updateOutputAreas(state);
    // An X desktop's wallpaper is not behind any icons: the line says where it went.
    const Kind kind = state.window->hostKind;
    if (orv::win::staysTopLevel(kind))
        std::printf("backdrop: back, %s\n", orv::win::describeKind(kind));
    else
        std::puts("backdrop: back behind the desktop's icons");
}

} // namespace zq::win
