#include "platform/window/KeyTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace orv::win {
namespace {

struct KeyEntry {
    uint32_t keysym;
    uint32_t virtualKey;
};

// Sorted by keysym. Letters, digits and the keypad's digits and operators are ranges below.
constexpr KeyEntry kKeys[] = {
    {0x0020, 0x20}, // space
    {0x0027, 0xDE}, // apostrophe
    {0x002C, 0xBC}, // comma
    {0x002D, 0xBD}, // minus
    {0x002E, 0xBE}, // period
    {0x002F, 0xBF}, // slash
    {0x003B, 0xBA}, // semicolon
    {0x003D, 0xBB}, // equal
    {0x005B, 0xDB}, // bracketleft
    {0x005C, 0xDC}, // backslash
    {0x005D, 0xDD}, // bracketright
    {0x0060, 0xC0}, // grave
    {0xFE20, 0x09}, // ISO_Left_Tab (Shift+Tab)
    {0xFF08, 0x08}, // BackSpace
    {0xFF09, 0x09}, // Tab
    {0xFF0B, 0x0C}, // Clear
    {0xFF0D, 0x0D}, // Return
    {0xFF13, 0x13}, // Pause
    {0xFF14, 0x91}, // Scroll_Lock
    {0xFF1B, 0x1B}, // Escape
    {0xFF50, 0x24}, // Home
    {0xFF51, 0x25}, // Left
    {0xFF52, 0x26}, // Up
    {0xFF53, 0x27}, // Right
    {0xFF54, 0x28}, // Down
    {0xFF55, 0x21}, // Prior (Page Up)
    {0xFF56, 0x22}, // Next (Page Down)
    {0xFF57, 0x23}, // End
    {0xFF61, 0x2C}, // Print
    {0xFF63, 0x2D}, // Insert
    {0xFF67, 0x5D}, // Menu (the context-menu key)
    {0xFF7F, 0x90}, // Num_Lock
    {0xFF8D, 0x0D}, // KP_Enter
    {0xFF95, 0x24}, // KP_Home
    {0xFF96, 0x25}, // KP_Left
    {0xFF97, 0x26}, // KP_Up
    {0xFF98, 0x27}, // KP_Right
    {0xFF99, 0x28}, // KP_Down
    {0xFF9A, 0x21}, // KP_Prior
    {0xFF9B, 0x22}, // KP_Next
    {0xFF9C, 0x23}, // KP_End
    {0xFF9D, 0x0C}, // KP_Begin
    {0xFF9E, 0x2D}, // KP_Insert
    {0xFF9F, 0x2E}, // KP_Delete
    {0xFFE1, 0x10}, // Shift_L
    {0xFFE2, 0x10}, // Shift_R
    {0xFFE3, 0x11}, // Control_L
    {0xFFE4, 0x11}, // Control_R
    {0xFFE5, 0x14}, // Caps_Lock
    {0xFFE7, 0x12}, // Meta_L
    {0xFFE8, 0x12}, // Meta_R
    {0xFFE9, 0x12}, // Alt_L
    {0xFFEA, 0x12}, // Alt_R
    {0xFFEB, 0x5B}, // Super_L
    {0xFFEC, 0x5C}, // Super_R
    {0xFFFF, 0x2E}, // Delete
};

constexpr bool sorted() {
    for (size_t i = 1; i < std::size(kKeys); ++i)
        if (kKeys[i - 1].keysym >= kKeys[i].keysym) return false;
    return true;
}
static_assert(sorted(), "the key table is searched by halves");

} // namespace

uint32_t virtualKeyOf(uint32_t keysym) {
    if (keysym >= '0' && keysym <= '9') return keysym;
    if (keysym >= 'A' && keysym <= 'Z') return keysym;
    if (keysym >= 'a' && keysym <= 'z') return keysym - 'a' + 'A';
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return 0x60 + (keysym - 0xFFB0); // KP_0..KP_9
    if (keysym >= 0xFFAA && keysym <= 0xFFAF) return 0x6A + (keysym - 0xFFAA); // KP_Multiply..KP_Divide
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return 0x70 + (keysym - 0xFFBE); // F1..F24
    const auto* end = std::end(kKeys);
    const auto* it = std::lower_bound(std::begin(kKeys), end, keysym,
                                      [](const KeyEntry& e, uint32_t k) { return e.keysym < k; });
    return it != end && it->keysym == keysym ? it->virtualKey : 0;
}

} // namespace orv::win
