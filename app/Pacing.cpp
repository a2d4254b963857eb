/*
 * Turns what is known of the desktop into a drawing state and a waiting time. coversMonitors
 * settles the geometry, Pacing::update folds the findings into a state, and waitUntilEvaluation
 * tells how long the loop may sleep before the next evaluation. No function here reads a clock, so
 * the times passed in must all come from the same one.
 */
#include "app/Pacing.h"

#include <cmath>

namespace zq::win {

const char* pacingText(PacingState state) {
    switch (state) {
    case PacingState::off: return "off";
    case PacingState::everyPicture: return "every picture";
    case PacingState::slowOnBattery: return "slow, on battery";
    case PacingState::paused: return "paused, nothing of it seen";
    }
    return "off";
}

bool Pacing::update(const PacingInputs& inputs, double now) {
    const PacingState before = state;
    const PacingState drawing = inputs.onBattery ? PacingState::slowOnBattery : PacingState::everyPicture;
    // The order of the tests is their priority: an inactive pacing is off whatever the inputs say,
    // and a missing desktop pauses without the delay that a cover gets.
    if (!active) {
        state = PacingState::off;
    } else if (inputs.outOfSight) {
        // Forgetting the cover's start makes a desktop that comes back covered wait the full delay
        // again.
        coveredSince = -1.0;
        state = PacingState::paused;
    } else if (inputs.covered || inputs.fullScreenApp) {
        // A clock reading before the start of the cover (or none kept) starts it again now.
        if (coveredSince < 0 || !std::isfinite(coveredSince) || coveredSince > now)
            coveredSince = now;
        // A cover first found at 10.0 still draws at 10.5 and pauses from 11.0 on.
        state = now - coveredSince >= kCoveredBeforePause ? PacingState::paused : drawing;
    } else {
        coveredSince = -1.0;
        state = drawing;
    }
    return state != before;
}

uint32_t waitUntilEvaluation(const Pacing& pacing, double checkedAt, double now, double every, uint32_t longest) {
    // Written as a negated comparison so that NaN is refused along with negative times.
    if (!pacing.active || !(checkedAt >= 0) || !std::isfinite(checkedAt) || !std::isfinite(now) || checkedAt > now)
        return longest;
    // Checked at 5.0 with `every` 0.25 and now 5.125, 0.125 s are left, so the wait is 125 ms.
    const double left = checkedAt + every - now;
    if (left <= 0)
        return 0;
    // Rounded up: waking a hair early would only cost one more turn.
    const double ms = std::ceil(left * 1000.0);
    // Compared as doubles before the cast, since converting a value beyond uint32_t's range is
    // undefined.
    return ms < double(longest) ? static_cast<uint32_t>(ms) : longest;
}

namespace {

bool hides(const orv::win::TopWindow& w) {
    return w.visible && !w.iconic && !w.ours && !w.cloaked && !w.shell && !w.seeThrough && !w.rect.empty();
}

// Shared edges count as inside, so a window exactly as large as the area covers it.
bool contains(const orv::win::ScreenRect& outer, const orv::win::ScreenRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

bool coversMonitors(const std::vector<orv::win::Monitor>& monitors, const std::vector<orv::win::TopWindow>& windows) {
    if (monitors.empty() || windows.empty())
        return false;
    for (const orv::win::Monitor& m : monitors) {
        const orv::win::ScreenRect area = m.workRect.empty() ? m.monitorRect : m.workRect;
        if (area.empty())
            return false;
        bool covered = false;
        for (const orv::win::TopWindow& w : windows)
            if (hides(w) && contains(w.rect, area)) {
                covered = true;
                break;
            }
        if (!covered)
            return false;
    }
    return true;
}

} // namespace zq::win
