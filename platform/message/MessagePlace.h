#pragma once
// Where a message box goes: centred on the monitor of the window it belongs to (the monitor that
// window overlaps most), the primary monitor for a box without one, inside that monitor's work
// area. A plain rule over the monitors' list, called by the box's window; any thread.

#include "platform/window/Monitor.h"
#include "platform/window/ScreenRect.h"

#include <optional>
#include <span>

namespace orv::win {

// The box's area, `width` x `height` screen pixels, for an owner at `owner` (none: no owner, or one
// whose place could not be read). Without monitors the box is centred on `screen`.
ScreenRect messageBoxRect(int32_t width, int32_t height, const std::optional<ScreenRect>& owner,
                          std::span<const Monitor> monitors, const ScreenRect& screen);

} // namespace orv::win
