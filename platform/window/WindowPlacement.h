#pragma once
// Where and how the window was shown: passed by value between the window and the application,
// and kept in the settings file.

#include "platform/window/FrameInsets.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orv::win {

// The frame the window manager drew around the normal window, kept with the placement: a manager
// that does not tell its frame before it draws one has the next window made to its measure.
struct KeptFrame {
    FrameInsets insets;
    // The manager puts its frame's corner where a window is asked to be, not the window's own area
    // (the position hints' gravity left aside), as Window Maker does.
    bool placesFrame = false;
    // The manager's name, as the display gives it; empty for one that names itself nowhere.
    std::string manager;

    bool operator==(const KeptFrame&) const = default;
};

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
    // The frame last drawn around the normal window; none before any was seen.
    std::optional<KeptFrame> frame;

    bool operator==(const WindowPlacement&) const = default;
};

} // namespace orv::win
