// The grid of screen tiles the comb jellies list their creatures in, and the bands of columns and
// rows the sea angels list theirs in, read by both the C++ and the GLSL side. Only #defines.
#ifndef ZQ_SCREEN_TILE_GRID_H
#define ZQ_SCREEN_TILE_GRID_H

#define ZQ_TILE_COLUMNS 24
#define ZQ_TILE_ROWS 13

#define ZQ_BAND_COLUMNS 128
#define ZQ_BAND_ROWS 72

#endif
