// The screen tiles and bands: every pixel whose centre a marked box or circle holds lies in a tile
// (a column and a row) with the mark, as the fragment shader finds it, and tiles and bands well
// away from the mark stay clear.

#include "scenes/halcyra/shared/ScreenTiles.h"
#include "tests/scenes/support/TilePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using zq::ScreenBands;
using zq::ScreenTiles;

struct Box {
    float width, height;
    float left, bottom, right, top;
};

const Box kBoxes[] = {
    {1280, 720, -0.2f, -0.1f, 0.05f, 0.3f},     // inside
    {1280, 720, -1.0f, -0.6f, -0.8f, -0.45f},    // over the bottom-left corner
    {1920, 1080, 0.1f, 0.0f, 0.1f, 0.0f},        // a point
    {640, 360, -0.04f, 0.2f, -0.03f, 0.21f},     // a few pixels
    {1001, 1, -0.3f, -0.5f, 0.2f, 0.5f},         // one row of pixels
    {37, 100, -0.1f, -0.2f, 0.18f, 0.4f},        // taller than wide, fewer pixels than tiles
    {1280, 720, 0.8f, -0.2f, 0.95f, 0.2f},       // the right edge
};

TEST(ScreenTiles, EveryPixelABoxHoldsIsInAMarkedTileAndFarTilesAreClear) {
    const uint32_t bit = 1u << 5;
    for (const Box& b : kBoxes) {
        ScreenTiles tiles;
        tiles.markBox(bit, b.left, b.bottom, b.right, b.top, b.width, b.height);
        // Each tile's nearest pixel centre to the box, in pixels.
        float nearest[ScreenTiles::kColumns * ScreenTiles::kRows];
        std::fill(std::begin(nearest), std::end(nearest), std::numeric_limits<float>::infinity());
        zq::test::forEachTilePixel(tiles, b.width, b.height, [&](const zq::test::TilePixel& p) {
            const float du = std::max({b.left - p.u, p.u - b.right, 0.0f});
            const float dv = std::max({b.bottom - p.v, p.v - b.top, 0.0f});
            nearest[p.tile] = std::min(nearest[p.tile], std::hypot(du, dv) * b.height);
            if (du == 0.0f && dv == 0.0f) {
                EXPECT_NE(p.listed & bit, 0u) << "pixel " << p.x << ", " << p.y << " of " << b.width << "x" << b.height;
            }
        });
        // (A tile that holds no pixel, as in a picture smaller than the grid, does not count.)
        for (int t = 0; t < ScreenTiles::kColumns * ScreenTiles::kRows; ++t) {
            if (std::isfinite(nearest[t]) && nearest[t] > 3.0f) {
                EXPECT_EQ(tiles.masks[t], 0u) << "tile " << t << " of " << b.width << "x" << b.height;
            }
            EXPECT_EQ(tiles.masks[t] & ~bit, 0u);
        }
    }
}

TEST(ScreenBands, EveryPixelABoxHoldsIsInAMarkedColumnAndRowAndFarBandsAreClear) {
    const uint32_t bit = 1u << 30;
    for (const Box& b : kBoxes) {
        ScreenBands bands;
        bands.markBox(bit, b.left, b.bottom, b.right, b.top, b.width, b.height);
        // Each band's nearest pixel centre to the box across it, in pixels.
        float nearColumn[ScreenBands::kColumns], nearRow[ScreenBands::kRows];
        std::fill(std::begin(nearColumn), std::end(nearColumn), std::numeric_limits<float>::infinity());
        std::fill(std::begin(nearRow), std::end(nearRow), std::numeric_limits<float>::infinity());
        zq::test::forEachBandPixel(bands, b.width, b.height, [&](const zq::test::TilePixel& p) {
            const float du = std::max({b.left - p.u, p.u - b.right, 0.0f});
            const float dv = std::max({b.bottom - p.v, p.v - b.top, 0.0f});
            const int column = p.tile % ScreenBands::kColumns, row = p.tile / ScreenBands::kColumns;
            nearColumn[column] = std::min(nearColumn[column], du * b.height);
            nearRow[row] = std::min(nearRow[row], dv * b.height);
            if (du == 0.0f && dv == 0.0f) {
                EXPECT_NE(p.listed & bit, 0u) << "pixel " << p.x << ", " << p.y << " of " << b.width << "x" << b.height;
            }
        });
        for (int c = 0; c < ScreenBands::kColumns; ++c) {
            if (std::isfinite(nearColumn[c]) && nearColumn[c] > 3.0f) {
                EXPECT_EQ(bands.columns[c], 0u) << "column " << c << " of " << b.width << "x" << b.height;
            }
            EXPECT_EQ(bands.columns[c] & ~bit, 0u);
        }
        for (int r = 0; r < ScreenBands::kRows; ++r) {
            if (std::isfinite(nearRow[r]) && nearRow[r] > 3.0f) {
                EXPECT_EQ(bands.rows[r], 0u) << "row " << r << " of " << b.width << "x" << b.height;
            }
            EXPECT_EQ(bands.rows[r] & ~bit, 0u);
        }
    }
}

TEST(ScreenTiles, ABoxOffThePictureOrNotANumberMarksNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Box boxes[] = {
        {1280, 720, 0.95f, -0.2f, 1.2f, 0.2f},  // right of the picture
        {1280, 720, -0.2f, 0.52f, 0.2f, 0.9f},  // above it
        {1280, 720, nan, -0.1f, 0.1f, 0.1f},
        {1280, 720, -0.1f, -0.1f, 0.1f, nan},
        {1280, 720, 0.2f, -0.1f, 0.1f, 0.1f},   // left beyond right
        {1280, 720, -inf, -inf, -inf, -inf},
        {0, 720, -0.1f, -0.1f, 0.1f, 0.1f},     // no picture
    };
    auto clear = [](const auto& masks) {
        return std::all_of(std::begin(masks), std::end(masks), [](uint32_t m) { return m == 0u; });
    };
    for (const Box& b : boxes) {
        ScreenTiles tiles;
        tiles.markBox(1u, b.left, b.bottom, b.right, b.top, b.width, b.height);
        EXPECT_TRUE(clear(tiles.masks)) << b.left << ", " << b.bottom << ", " << b.right << ", " << b.top;
        ScreenBands bands;
        bands.markBox(1u, b.left, b.bottom, b.right, b.top, b.width, b.height);
        EXPECT_TRUE(clear(bands.columns) && clear(bands.rows))
            << b.left << ", " << b.bottom << ", " << b.right << ", " << b.top;
    }
}

} // namespace
