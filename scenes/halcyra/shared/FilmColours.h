#pragma once
// The colours of a thin water film under white light, for 2,048 film thicknesses from 100 to
// 1,300 nanometres: the table the glass of the mantas and the worms takes its sheen from. Made
// once per process, on the first call of filmColours from whichever thread asks first (a
// second thread asking meanwhile waits for it); it lives until the process ends.

#include <array>

namespace zq {

inline constexpr int kFilmEntries = 2048;

// Entry i is linear (red, green, blue) for a film 100 + 1200 i / 2047 nm thick, the whole table
// scaled so that its largest component is exactly 1.
using FilmTable = std::array<std::array<float, 3>, kFilmEntries>;

// Computes the table afresh; a pure function.
FilmTable makeFilmColours();
// The table, made on first use.
const FilmTable& filmColours();

} // namespace zq
