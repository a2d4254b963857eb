#pragma once
// The monitors as the window's placement rules see them, read from the display server. Free
// functions over the seam; the main thread (the thread that owns the display server).

#include "platform/window/DisplayServer.h"
#include "platform/window/Monitor.h"

#include <span>
#include <string>
#include <vector>

namespace orv::win {

// Every monitor in the display's own order, with DPI 0 read as 96.
std::vector<Monitor> listMonitors(detail::DisplayServer& display);

// The monitor of that device name; one that cannot be read (gone, or never there) has an empty
// name, empty rectangles, DPI 96 and is not primary.
Monitor describeMonitor(detail::DisplayServer& display, const std::string& deviceName);

// The monitor named exactly `deviceName` in the list; null when none is.
const Monitor* monitorNamed(std::span<const Monitor> monitors, const std::string& deviceName);

// The smallest rectangle holding every monitor's non-empty rectangle, including strips no
// monitor shows; empty without monitors.
ScreenRect monitorsUnion(std::span<const Monitor> monitors);

} // namespace orv::win
