/*
 * Picks one area from its arguments, then centres the box in it and clamps the corner.
 */
#include "platform/message/MessagePlace.h"

#include "platform/window/WindowFitting.h"

#include <algorithm>

namespace orv::win {

ScreenRect messageBoxRect(int32_t width, int32_t height, const std::optional<ScreenRect>& owner,
                          std::span<const Monitor> monitors, const ScreenRect& screen) {
    // An empty owner rectangle counts as no owner.
    const Monitor* m = owner && !owner->empty() ? mostOverlapped(*owner, monitors) : primaryMonitor(monitors);
    const ScreenRect area = !m ? screen : !m->workRect.empty() ? m->workRect : m->monitorRect;
    // Centred; a box larger than the area keeps its top-left corner inside it.
    const int64_t left = std::max<int64_t>(area.left, area.left + (area.width() - width) / 2);
    // With area top 30 and height 1050, a box 150 high gets 480; one 1250 high would get -70 and
    // is held at 30.
    const int64_t top = std::max<int64_t>(area.top, area.top + (area.height() - height) / 2);
    return {int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
}

} // namespace orv::win
