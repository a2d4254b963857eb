#pragma once
// One monitor as the window's placement rules see it. The display server lists them in its own
// enumeration order; "the first" in every placement rule means the first of that list.

#include "platform/window/ScreenRect.h"

#include <cstdint>
#include <string>

namespace orv::win {

struct Monitor {
    std::string deviceName; // UTF-8; the RandR output's name ("screen" on Xvfb)
    ScreenRect monitorRect;  // the whole monitor, screen pixels
    ScreenRect workRect;     // without panels and docks; equal to monitorRect when the desktop says nothing
    uint32_t dpi = 96;       // never 0 when listed; rules still treat 0 as 96
    bool primary = false;
};

} // namespace orv::win
