/*
 * Turns a decoded four-byte picture into the upright RGBA rows of a FramePixels, resizing it first
 * when the format asks for another size. copyFramePicture drives the work: scaleByArea averages
 * into a temporary buffer that keeps the source's byte order and orientation, then copyRotated
 * swaps red and blue, sets alpha and applies the rotation. With no resize, copyRotated reads the
 * decoder's rows directly. Nothing is kept between calls.
 */
#include "platform/video/VideoFrameCopy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orv::win {

namespace {

struct Span {
    uint64_t first = 0;
    uint64_t end = 0; // one past the last
};

// The source rows (or columns) that destination index `i` of `to` covers out of `from`.
Span coveredSpan(uint64_t from, uint64_t to, uint64_t i) {
    // Scaling 5 down to 2 gives the spans 0..2 and 2..5, ends excluded, so neighbours meet without
    // gap or overlap. When enlarging, the division can give an empty span; the end is then forced
    // to first + 1, which keeps the divisor in scaleByArea above zero.
    const uint64_t first = from * i / to;
    return {first, std::max(from * (i + 1) / to, first + 1)};
}

} // namespace

void scaleByArea(const uint8_t* firstRow, uint32_t width, uint32_t height, int64_t pitch, uint8_t* out,
                 uint32_t toWidth, uint32_t toHeight) {
    if (firstRow == nullptr || out == nullptr || width == 0 || height == 0 || toWidth == 0 || toHeight == 0)
        return;
    // Column spans are the same for each output row, so they are worked out once.
    std::vector<Span> columns(toWidth);
    for (uint32_t c = 0; c < toWidth; ++c)
        columns[c] = coveredSpan(width, toWidth, c);

    for (uint32_t r = 0; r < toHeight; ++r) {
        const Span rows = coveredSpan(height, toHeight, r);
        uint8_t* target = out + static_cast<uint64_t>(r) * toWidth * 4;
        for (uint32_t c = 0; c < toWidth; ++c) {
            const Span cols = columns[c];
            uint64_t sum[3] = {0, 0, 0};
            for (uint64_t y = rows.first; y < rows.end; ++y) {
                // The row number is made signed before the multiplication so that a negative pitch
                // steps backwards through memory.
                const uint8_t* source = firstRow + static_cast<int64_t>(y) * pitch;
                for (uint64_t x = cols.first; x < cols.end; ++x) {
                    sum[0] += source[x * 4 + 0];
                    sum[1] += source[x * 4 + 1];
                    sum[2] += source[x * 4 + 2];
                }
            }
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3.
            const uint64_t count = (rows.end - rows.first) * (cols.end - cols.first);
            for (int k = 0; k < 3; ++k)
                target[c * 4 + k] = static_cast<uint8_t>((sum[k] + count / 2) / count);
            target[c * 4 + 3] = 255;
        }
    }
}

bool copyRotated(const uint8_t* firstRow, uint32_t width, uint32_t height, int64_t pitch, uint32_t rotation,
                 FramePixels& out) {
    if (firstRow == nullptr || width == 0 || height == 0 || std::llabs(pitch) < static_cast<int64_t>(width) * 4)
        return false;
    const bool sideways = rotation == 90 || rotation == 270;
    out.width = sideways ? height : width;
    out.height = sideways ? width : height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);

    uint8_t* target = out.pixels.data();
    // The source pixel of output row y, column x, as a row and a column of the source.
    auto put = [&](uint8_t* to, uint64_t sourceRow, uint64_t sourceColumn) {
        const uint8_t* from = firstRow + static_cast<int64_t>(sourceRow) * pitch + sourceColumn * 4;
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 255;
    };
    for (uint64_t y = 0; y < out.height; ++y) {
        uint8_t* row = target + y * out.width * 4;
        switch (rotation) {
        // The source's bottom-left pixel lands top left. A 3 x 2 source gives an output 2 wide and
        // 3 high, whose first row reads source column 0 from row 1 up to row 0.
        case 90:
            for (uint64_t x = 0; x < out.width; ++x)
                put(row + x * 4, height - 1 - x, y);
            break;
        case 180:
            for (uint64_t x = 0; x < out.width; ++x)
                put(row + x * 4, height - 1 - y, width - 1 - x);
            break;
        // Here the source's top-right pixel lands top left, and each output row reads one source
        // column downwards.
        case 270:
            for (uint64_t x = 0; x < out.width; ++x)
                put(row + x * 4, x, width - 1 - y);
            break;
        default: {
            // The common case: whole pixels as little-endian words, one row walked forward, so
            // that the compiler turns it into vector shuffles.
            const uint8_t* from = firstRow + static_cast<int64_t>(y) * pitch;
            for (uint64_t x = 0; x < out.width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, from + x * 4, 4);
                // Bytes 11 22 33 44 (hex) load as 0x44332211 and become 0xFF112233, stored as 33
                // 22 11 FF.
                pixel = ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu) | 0xFF000000u;
                std::memcpy(row + x * 4, &pixel, 4);
            }
            break;
        }
        }
    }
    return true;
}

bool copyFramePicture(const uint8_t* firstRow, int64_t pitch, const VideoFrameFormat& format, FramePixels& out) {
    // The pitch has to be checked here because scaleByArea does not, and the later copyRotated
    // would only see the scaled buffer's own valid pitch.
    if (firstRow == nullptr || format.width == 0 || format.height == 0 ||
        std::llabs(pitch) < static_cast<int64_t>(format.width) * 4)
        return false;
    const uint32_t rotation = format.rotation;
    if (format.wantedWidth != 0 && format.wantedHeight != 0 &&
        (format.wantedWidth != format.width || format.wantedHeight != format.height)) {
        std::vector<uint8_t> scaled(static_cast<size_t>(format.wantedWidth) * format.wantedHeight * 4);
        scaleByArea(firstRow, format.width, format.height, pitch, scaled.data(), format.wantedWidth,
                    format.wantedHeight);
        // The wanted size is in the film's orientation, so turning comes after scaling. The scaled
        // rows are packed and top-down, hence the new positive pitch.
        return copyRotated(scaled.data(), format.wantedWidth, format.wantedHeight,
                           static_cast<int64_t>(format.wantedWidth) * 4, rotation, out);
    }
    return copyRotated(firstRow, format.width, format.height, pitch, rotation, out);
}

} // namespace orv::win
