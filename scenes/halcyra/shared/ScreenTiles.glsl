// The screen tiles a full-screen scene lists its creatures in, one bit a creature in each tile its
// picture may reach, so that a pixel looks only at the creatures its tile lists.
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

#endif
