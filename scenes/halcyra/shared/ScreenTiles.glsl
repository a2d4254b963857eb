// The screen tiles a full-screen scene lists its creatures in, one bit a creature in each tile its
// picture may reach, so that a pixel looks only at the creatures its tile lists; or the bands of
// columns and rows, whose masks together list a pixel's creatures.
#ifndef ZQ_SCREEN_TILES_GLSL
#define ZQ_SCREEN_TILES_GLSL

#include "scenes/halcyra/shared/ScreenTileGrid.h"

const int kTileColumns = ZQ_TILE_COLUMNS;
const int kTileRows = ZQ_TILE_ROWS;
const int kTiles = ZQ_TILE_COLUMNS * ZQ_TILE_ROWS;

// The tile that holds the pixel at fragCoord of a picture of that size.
int screenTile(vec2 fragCoord, vec2 size) {
    const int column = min(int(fragCoord.x * float(kTileColumns) / size.x), kTileColumns - 1);
    const int row = min(int(fragCoord.y * float(kTileRows) / size.y), kTileRows - 1);
    return row * kTileColumns + column;
}

const int kBandColumns = ZQ_BAND_COLUMNS;
const int kBandRows = ZQ_BAND_ROWS;

// The column and the row of bands that hold the pixel at fragCoord of a picture of that size.
ivec2 screenBand(vec2 fragCoord, vec2 size) {
    const int column = min(int(fragCoord.x * float(kBandColumns) / size.x), kBandColumns - 1);
    const int row = min(int(fragCoord.y * float(kBandRows) / size.y), kBandRows - 1);
    return ivec2(column, row);
}

#endif
