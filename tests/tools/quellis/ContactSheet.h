#pragma once
// A small software rasteriser for looking at the generated models: each figure's patches are
// evaluated on a grid, drawn with a depth buffer in an orthographic view, coloured from the
// model's picture and lit by a key light and a fill light from the other side. The tests lay every
// model out on one contact sheet for people to look at. Test thread only.

#include "render/DecodedImage.h"
#include "scenes/quellis/figures/Figure.h"
#include "tools/quellis-assets/Pictures.h"

#include <string>
#include <vector>

namespace zq::test {

struct SheetEntry {
    Figure figure;
    orv::DecodedImage picture; // linear, premultiplied, top row first; empty draws grey
};

// One view of a figure into a square tile of `size` pixels: turned `azimuth` radians about y and
// seen from `elevation` radians above, fitted to the tile.
assets::Canvas drawFigure(const SheetEntry& entry, int size, float azimuth, float elevation);

// Every entry from the front and from behind, side by side, `columns` views to a row.
assets::Canvas contactSheet(const std::vector<SheetEntry>& entries, int tile, int columns);

} // namespace zq::test
