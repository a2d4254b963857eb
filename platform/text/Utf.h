#pragma once
// UTF-8 inside the program, UTF-16 only at the system's door. Ill-formed input becomes U+FFFD, as
// the system's own converters do; an empty input gives the empty text. Any thread.

#include <string>
#include <string_view>

namespace orv::win {

std::u16string toWide(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace orv::win
