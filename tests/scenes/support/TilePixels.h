#pragma once
// Every pixel of a picture as a full-screen shader with screen tiles or bands sees it: its centre in
// picture heights from the picture's centre, y up, and the tile it finds its creatures in.

#include "scenes/halcyra/shared/ScreenTiles.h"

#include <algorithm>
#include <cstdint>

namespace zq::test {

struct TilePixel {
    int x, y; // from the top left
    float u, v;
    int tile;
    uint32_t listed; // the tile's mask
};

// Each pixel with the tile of a `columns` x `rows` grid it falls in, and what `listedAt` (column, row)
// gives for it.
template <typename Listed, typename Visit>
void forEachGridPixel(int columns, int rows, float width, float height, Listed&& listedAt, Visit&& visit) {
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            TilePixel p{x, y, (float(x) + 0.5f - 0.5f * width) / height, -(float(y) + 0.5f - 0.5f * height) / height,
                        0, 0u};
            const int column = std::min(int((float(x) + 0.5f) * float(columns) / width), columns - 1);
            const int row = std::min(int((float(y) + 0.5f) * float(rows) / height), rows - 1);
            p.tile = row * columns + column;
            p.listed = listedAt(column, row);
            visit(p);
        }
}

template <typename Visit>
void forEachTilePixel(const ScreenTiles& tiles, float width, float height, Visit&& visit) {
    forEachGridPixel(
        ScreenTiles::kColumns, ScreenTiles::kRows, width, height,
        [&](int column, int row) { return tiles.masks[row * ScreenTiles::kColumns + column]; }, visit);
}

// The same for bands: a pixel's mask is its column's and its row's together.
template <typename Visit>
void forEachBandPixel(const ScreenBands& bands, float width, float height, Visit&& visit) {
    forEachGridPixel(
        ScreenBands::kColumns, ScreenBands::kRows, width, height,
        [&](int column, int row) { return bands.columns[column] & bands.rows[row]; }, visit);
}

} // namespace zq::test
