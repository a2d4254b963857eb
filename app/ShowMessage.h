#pragma once
// The application's message box, as start-up and the main loop show their refusals: the title and
// text in UTF-8, an owner window (0 for none) and the box's style. Main thread; returns when the
// user has closed the box.

#include <cstdint>
#include <string>

namespace zq::win {

inline constexpr uint32_t kMessageIconError = 0x10;
inline constexpr uint32_t kMessageIconInformation = 0x40;

void showMessage(uint32_t owner, const std::string& title, const std::string& text, uint32_t style);

} // namespace zq::win
