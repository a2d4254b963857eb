// The grid of screen tiles the comb jellies and the sea angels list their creatures in, read by
// both the C++ and the GLSL side. Only #defines.
#ifndef ZQ_SCREEN_TILE_GRID_H
#define ZQ_SCREEN_TILE_GRID_H

#define ZQ_TILE_COLUMNS 24
#define ZQ_TILE_ROWS 13

#endif
