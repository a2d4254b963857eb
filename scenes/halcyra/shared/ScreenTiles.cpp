#include "scenes/halcyra/shared/ScreenTiles.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// The tiles from the one that holds `from` to the one that holds `to`, `count` tiles over `extent`
// pixels; false when the span lies off the picture or is not a number.
bool tileSpan(float from, float to, float extent, int count, int& first, int& last) {
    if (!(from <= to) || to < 0.0f || from > extent)
        return false;
    first = std::clamp(int(std::floor(std::max(from, 0.0f) * float(count) / extent)), 0, count - 1);
    last = std::clamp(int(std::floor(std::min(to, extent) * float(count) / extent)), 0, count - 1);
    return true;
}

// The columns and rows of pixels a box on a picture of width x height may reach, as `tileSpan`
// gives them for `columns` x `rows` tiles; false when it reaches none.
bool boxSpans(float left, float bottom, float right, float top, float width, float height, int columns, int rows,
              int& c0, int& c1, int& r0, int& r1) {
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    // Pixels from the top left; a pixel more on every side for the rounding on either side.
    const float x0 = left * height + 0.5f * width - 1.0f;
    const float x1 = right * height + 0.5f * width + 1.0f;
    const float y0 = 0.5f * height - top * height - 1.0f;
    const float y1 = 0.5f * height - bottom * height + 1.0f;
    return tileSpan(x0, x1, width, columns, c0, c1) && tileSpan(y0, y1, height, rows, r0, r1);
}

} // namespace

void ScreenTiles::markBox(uint32_t bits, float left, float bottom, float right, float top, float width,
                          float height) {
    int c0, c1, r0, r1;
    if (!boxSpans(left, bottom, right, top, width, height, kColumns, kRows, c0, c1, r0, r1))
        return;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            masks[r * kColumns + c] |= bits;
}

void ScreenTiles::markCircle(uint32_t bits, float x, float y, float radius, float width, float height) {
    markBox(bits, x - radius, y - radius, x + radius, y + radius, width, height);
}

void ScreenBands::markBox(uint32_t bits, float left, float bottom, float right, float top, float width,
                          float height) {
    int c0, c1, r0, r1;
    if (!boxSpans(left, bottom, right, top, width, height, kColumns, kRows, c0, c1, r0, r1))
        return;
    for (int c = c0; c <= c1; ++c)
        columns[c] |= bits;
    for (int r = r0; r <= r1; ++r)
        rows[r] |= bits;
}

void ScreenBands::markCircle(uint32_t bits, float x, float y, float radius, float width, float height) {
    markBox(bits, x - radius, y - radius, x + radius, y + radius, width, height);
}

} // namespace zq
