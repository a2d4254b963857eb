#pragma once
// Values that come from outside the program (its command line, its environment, the contents and
// names of files) as they stand in a log line or a message: such a value may hold anything, and
// must neither break the line it stands in nor fill the log. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::host {

// The most bytes of an outside value a line shows.
inline constexpr size_t kOutsideTextMost = 200;

// `value` with every control character written as an escape (\n, \r, \t, \\ for the backslash
// itself, \xHH for the rest, also the two bytes of a UTF-8 C1 control), and cut once its shown
// form would pass `most` bytes: then "..." and the value's whole length follow, once
// ("...(100000 bytes in all)"). A UTF-8 character or an escape is never cut in two.
std::string outsideText(std::string_view value, size_t most = kOutsideTextMost);

} // namespace orv::host
