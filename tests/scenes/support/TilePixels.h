#pragma once
// Every pixel of a picture as a full-screen shader with screen tiles sees it: its centre in picture
// heights from the picture's centre, y up, and the tile it finds its creatures in.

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

template <typename Visit>
void forEachTilePixel(const ScreenTiles& tiles, float width, float height, Visit&& visit) {
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            TilePixel p{x, y, (float(x) + 0.5f - 0.5f * width) / height, -(float(y) + 0.5f - 0.5f * height) / height,
                        0, 0u};
            const int column = std::min(int((float(x) + 0.5f) * float(ScreenTiles::kColumns) / width),
                                        ScreenTiles::kColumns - 1);
            const int row = std::min(int((float(y) + 0.5f) * float(ScreenTiles::kRows) / height), ScreenTiles::kRows - 1);
            p.tile = row * ScreenTiles::kColumns + column;
            p.listed = tiles.masks[p.tile];
            visit(p);
        }
}

} // namespace zq::test
