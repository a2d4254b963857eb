#pragma once
// X keysyms to the Windows virtual-key numbers that the window's key presses carry, so that the
// application's key handling reads the same numbers on every system. Any thread.

#include <cstdint>

namespace orv::win {

// Virtual-key numbers the window itself looks at.
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkControl = 0x11;
inline constexpr uint32_t kVkMenu = 0x12; // Alt
inline constexpr uint32_t kVkApps = 0x5D; // the context-menu key
inline constexpr uint32_t kVkF4 = 0x73;
inline constexpr uint32_t kVkF10 = 0x79;

// The virtual key of a keysym as the key's unshifted symbol gives it; 0 for a keysym that has
// none (dead keys, media keys, symbols of other scripts).
uint32_t virtualKeyOf(uint32_t keysym);

} // namespace orv::win
