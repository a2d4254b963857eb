#pragma once
// Where and how the window was shown: passed by value between the window and the application,
// and kept in the settings file.

#include <cstdint>
#include <string>

namespace orv::win {

struct WindowPlacement {
    bool fullScreen = false;
    // The normal (not full-screen) window's outer rectangle in screen pixels; all zero for none.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // DPI of the monitor the rectangle was taken on.
    uint32_t dpi = 96;
    // (span, repeat): one monitor (false, false), span all (true, false), repeat on each (true, true).
    bool span = false;
    bool repeat = false;
    // Device name of the monitor full screen goes to; empty when none was chosen.
    std::string monitor;

    bool operator==(const WindowPlacement&) const = default;
};

} // namespace orv::win
