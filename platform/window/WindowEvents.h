#pragma once
// What the window hands the application each turn of its loop: flags for what happened, the
// key presses and the command ids, all in arrival order. Passed by value on the main thread.

#include <cstdint>
#include <vector>

namespace orv::win {

// One key press: the Windows virtual-key number of the key, whether it came as a system key
// (with Alt held, or F10), and whether Ctrl was held.
struct KeyPress {
    uint32_t virtualKey = 0;
    uint8_t system = 0;
    uint8_t control = 0;

    bool operator==(const KeyPress&) const = default;
};

// The application's full-screen command, which a double click gives.
inline constexpr uint32_t kDoubleClickCommand = 2000;

struct WindowEvents {
    uint8_t quit = 0;           // closed by the user or the window manager, or the session ends
    uint8_t closed = 0;         // the main window was destroyed
    uint8_t resized = 0;
    uint8_t moved = 0;          // onto another monitor, a DPI or display change, a wake-up
    uint8_t suspending = 0;
    uint8_t resumed = 0;
    uint8_t desktopLost = 0;
    uint8_t windowLost = 0;
    uint8_t taskbarCreated = 0;
    std::vector<KeyPress> keys;
    std::vector<uint32_t> commands;
};

} // namespace orv::win
