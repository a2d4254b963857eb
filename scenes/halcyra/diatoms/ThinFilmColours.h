#pragma once
// The colours of a silica film under white light, for 2048 film thicknesses from 100 to 1,100
// nanometres: the table the diatoms' card shader looks the glass colours up in. Made once, when
// the scene is made (on its making thread); a pure function.

#include <array>
#include <vector>

namespace zq {

inline constexpr int kThinFilmEntries = 2048;

// Entry j is (R, G, B, 0) for a film of 100 + 1000·j/2047 nm, scaled to a luminance of 0.5.
std::vector<std::array<float, 4>> thinFilmColours();

} // namespace zq
