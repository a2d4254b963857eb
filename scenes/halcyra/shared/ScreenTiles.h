#pragma once
// The full-screen scenes' list of where their creatures lie on the picture: the picture cut into a
// grid of tiles, and in each tile one bit for each creature whose picture may reach into it. The
// list follows the scene's block in the bytes the fragment shader reads, so a pixel looks at the
// few creatures its tile lists instead of searching them all. Any thread.

#include "scenes/halcyra/shared/ScreenTileGrid.h"

#include <cstdint>

namespace zq {

struct ScreenTiles {
    static constexpr int kColumns = ZQ_TILE_COLUMNS;
    static constexpr int kRows = ZQ_TILE_ROWS;

    // Row by row from the picture's top left.
    uint32_t masks[kColumns * kRows] = {};

    // Sets `bits` in every tile that a box on a picture of width x height may reach, the box given
    // in picture heights from the picture's centre, y up, and taken a pixel wider on every side.
    // A box that is not a number, or lies wholly off the picture, marks nothing.
    void markBox(uint32_t bits, float left, float bottom, float right, float top, float width, float height);
    // The same for the box around a circle.
    void markCircle(uint32_t bits, float x, float y, float radius, float width, float height);
};

// The same list as bands: one mask for each column of the picture and one for each row, a bit set
// in every column and every row a creature's box may reach. A pixel's creatures are its column's
// mask and its row's together: the tiles of a grid as fine as the bands, at a fraction of the bytes.
struct ScreenBands {
    static constexpr int kColumns = ZQ_BAND_COLUMNS;
    static constexpr int kRows = ZQ_BAND_ROWS;

    uint32_t columns[kColumns] = {}; // from the left
    uint32_t rows[kRows] = {};       // from the top

    // As ScreenTiles::markBox and markCircle.
    void markBox(uint32_t bits, float left, float bottom, float right, float top, float width, float height);
    void markCircle(uint32_t bits, float x, float y, float radius, float width, float height);
};

// A scene's block with its tiles after it, as the fragment shader reads them.
template <typename Block>
struct TiledBlock {
    Block block;
    ScreenTiles tiles;
};

} // namespace zq
