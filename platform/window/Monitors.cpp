/*
 * Asks the display server afresh on each listing and keeps nothing between calls; the lookups and
 * the union work on the list they are handed.
 */
#include "platform/window/Monitors.h"

namespace orv::win {

std::vector<Monitor> listMonitors(detail::DisplayServer& display) {
    std::vector<Monitor> list = display.monitors();
    for (Monitor& m : list)
        if (m.dpi == 0) m.dpi = 96;
    return list;
}

Monitor describeMonitor(detail::DisplayServer& display, const std::string& deviceName) {
    const std::vector<Monitor> list = listMonitors(display);
    if (const Monitor* m = monitorNamed(list, deviceName)) return *m;
    return {};
}

// The result points into the caller's list, so it must not outlive it.
const Monitor* monitorNamed(std::span<const Monitor> monitors, const std::string& deviceName) {
    for (const Monitor& m : monitors)
        if (m.deviceName == deviceName) return &m;
    return nullptr;
}

ScreenRect monitorsUnion(std::span<const Monitor> monitors) {
    ScreenRect all;
    // The empty start adds nothing: spans 0 to 1920 and 1920 to 3840 give 0 to 3840.
    for (const Monitor& m : monitors) all = enclosing(all, m.monitorRect);
    return all;
}

} // namespace orv::win
