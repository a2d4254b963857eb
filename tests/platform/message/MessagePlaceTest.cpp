// Where a message box goes: on the monitor of the window it belongs to, centred in that monitor's
// work area; on the primary monitor without an owner; on the screen without monitors.

#include "platform/message/MessagePlace.h"
#include "tests/platform/window/WindowPrinting.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::win {
namespace {

// Each expected rectangle is the box centred in a work area, with halves rounded down. On L that
// is (1920 - 524) / 2 = 698 and (1080 - 167) / 2 = 456; on R it is 1920 + 698 = 2618 and 40 +
// (1040 - 167) / 2 = 476.
TEST(MessagePlace, CentredOnTheOwnersMonitorInsideItsWorkArea) {
    const Monitor left{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true};
    const Monitor right{"R", {1920, 0, 3840, 1080}, {1920, 40, 3840, 1080}, 96, false};
    // The primary flag swapped, so the primary is second in the list: the case without an owner
    // cannot pass by taking the first monitor.
    const Monitor rightPrimary{"R", {1920, 0, 3840, 1080}, {1920, 40, 3840, 1080}, 96, true};
    const Monitor leftOnly{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, false};
    const ScreenRect screen{0, 0, 3840, 1080};
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        std::optional<ScreenRect> owner;
        int32_t width, height;
        ScreenRect expected;
    };
    // The owner across the seam has 420 columns on L and 1080 on R. The 2000 x 1200 box centred on
    // R would start at 1880, -40, so its corner is held at 1920, 40 and it runs out at the right
    // and bottom. Without monitors the owner's position plays no part.
    const std::vector<Case> cases = {
        {"an owner on L", {left, right}, ScreenRect{319, 167, 1601, 912}, 524, 167, {698, 456, 1222, 623}},
        {"an owner on R: R's work area, below its panel", {left, right}, ScreenRect{2239, 180, 3521, 925}, 524, 167,
         {2618, 476, 3142, 643}},
        {"an owner across the seam, mostly on R", {left, right}, ScreenRect{1500, 100, 3000, 900}, 524, 167,
         {2618, 476, 3142, 643}},
        {"an owner over both (spanning): the first of equal shares", {left, right}, screen, 524, 167,
         {698, 456, 1222, 623}},
        {"no owner: the primary monitor", {leftOnly, rightPrimary}, std::nullopt, 524, 167, {2618, 476, 3142, 643}},
        {"an owner off every monitor: the primary", {left, right}, ScreenRect{5000, 0, 5100, 100}, 524, 167,
         {698, 456, 1222, 623}},
        {"a box larger than the work area keeps its corner inside", {left, right}, ScreenRect{2239, 180, 3521, 925},
         2000, 1200, {1920, 40, 3920, 1240}},
        {"no monitors: the screen's middle", {}, ScreenRect{10, 10, 100, 100}, 524, 167, {1658, 456, 2182, 623}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageBoxRect(c.width, c.height, c.owner, c.monitors, screen), c.expected);
    }
}

} // namespace
} // namespace orv::win
