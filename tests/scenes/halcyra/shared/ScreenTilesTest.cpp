// The screen tiles: every pixel whose centre a marked box or circle holds lies in a tile with the
// mark, as the fragment shader finds its tile, and tiles well away from the mark stay clear.

#include "scenes/halcyra/shared/ScreenTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using zq::ScreenTiles;

// The tile of pixel (x, y) from the top left, found as the shader finds it.
int tileOf(int x, int y, float width, float height) {
    const int column = std::min(int((float(x) + 0.5f) * float(ScreenTiles::kColumns) / width), ScreenTiles::kColumns - 1);
    const int row = std::min(int((float(y) + 0.5f) * float(ScreenTiles::kRows) / height), ScreenTiles::kRows - 1);
    return row * ScreenTiles::kColumns + column;
}

// A pixel centre in picture heights from the picture's centre, y up, as the shader's scenePoint.
void scenePoint(int x, int y, float width, float height, float& u, float& v) {
    u = (float(x) + 0.5f - 0.5f * width) / height;
    v = -(float(y) + 0.5f - 0.5f * height) / height;
}

struct Box {
    float width, height;
    float left, bottom, right, top;
};

TEST(ScreenTiles, EveryPixelABoxHoldsIsInAMarkedTileAndFarTilesAreClear) {
    const Box boxes[] = {
        {1280, 720, -0.2f, -0.1f, 0.05f, 0.3f},     // inside
        {1280, 720, -1.0f, -0.6f, -0.8f, -0.45f},    // over the bottom-left corner
        {1920, 1080, 0.1f, 0.0f, 0.1f, 0.0f},        // a point
        {640, 360, -0.04f, 0.2f, -0.03f, 0.21f},     // a few pixels
        {1001, 1, -0.3f, -0.5f, 0.2f, 0.5f},         // one row of pixels
        {37, 100, -0.1f, -0.2f, 0.18f, 0.4f},        // taller than wide, fewer pixels than tiles
        {1280, 720, 0.8f, -0.2f, 0.95f, 0.2f},       // the right edge
    };
    const uint32_t bit = 1u << 5;
    for (const Box& b : boxes) {
        ScreenTiles tiles;
        tiles.markBox(bit, b.left, b.bottom, b.right, b.top, b.width, b.height);
        // Each tile's nearest pixel centre to the box, in pixels.
        float nearest[ScreenTiles::kColumns * ScreenTiles::kRows];
        std::fill(std::begin(nearest), std::end(nearest), std::numeric_limits<float>::infinity());
        for (int y = 0; y < int(b.height); ++y)
            for (int x = 0; x < int(b.width); ++x) {
                float u, v;
                scenePoint(x, y, b.width, b.height, u, v);
                const float du = std::max({b.left - u, u - b.right, 0.0f});
                const float dv = std::max({b.bottom - v, v - b.top, 0.0f});
                const int tile = tileOf(x, y, b.width, b.height);
                nearest[tile] = std::min(nearest[tile], std::hypot(du, dv) * b.height);
                if (du == 0.0f && dv == 0.0f) {
                    EXPECT_NE(tiles.masks[tile] & bit, 0u)
                        << "pixel " << x << ", " << y << " of " << b.width << "x" << b.height;
                }
            }
        // (A tile that holds no pixel, as in a picture smaller than the grid, does not count.)
        for (int t = 0; t < ScreenTiles::kColumns * ScreenTiles::kRows; ++t) {
            if (std::isfinite(nearest[t]) && nearest[t] > 3.0f) {
                EXPECT_EQ(tiles.masks[t], 0u) << "tile " << t << " of " << b.width << "x" << b.height;
            }
            EXPECT_EQ(tiles.masks[t] & ~bit, 0u);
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
    for (const Box& b : boxes) {
        ScreenTiles tiles;
        tiles.markBox(1u, b.left, b.bottom, b.right, b.top, b.width, b.height);
        EXPECT_TRUE(std::all_of(std::begin(tiles.masks), std::end(tiles.masks), [](uint32_t m) { return m == 0u; }))
            << b.left << ", " << b.bottom << ", " << b.right << ", " << b.top;
    }
}

} // namespace
