#pragma once
// From a decoded picture (4 bytes a pixel: blue, green, red and a byte not read) to the engine's
// RGBA rows: the area filter that brings the picture to the wanted size when the decoder did not,
// and the copy that turns it upright. Each touches every pixel once. Pure functions; any thread.

#include "render/VideoClipReader.h"

#include <cstdint>

namespace orv::win {

// How a reader's decoded pictures are laid out, copied into each frame it reads.
struct VideoFrameFormat {
    uint32_t width = 0;    // decoded size
    uint32_t height = 0;
    int32_t stride = 0;    // bytes from one row to the next; negative for bottom-up pictures
    uint32_t rotation = 0; // 0, 90, 180 or 270 degrees clockwise
    uint32_t wantedWidth = 0; // the size asked of the decoder, in the film's orientation
    uint32_t wantedHeight = 0;
};

// Scales `width` x `height` (rows `pitch` bytes apart from `firstRow`; negative for bottom-up) to
// `toWidth` x `toHeight` into `out`, rows `toWidth` x 4 bytes apart, same byte order, fourth byte
// 255. Each destination pixel is the rounded mean of the source pixels its area covers.
void scaleByArea(const uint8_t* firstRow, uint32_t width, uint32_t height, int64_t pitch, uint8_t* out,
                 uint32_t toWidth, uint32_t toHeight);

// Copies the picture turned `rotation` degrees clockwise into `out` as RGBA (alpha 255); sides
// swap for 90 and 270. False, with `out` untouched, when a side is 0, there is no data or the
// pitch is shorter than a row.
bool copyRotated(const uint8_t* firstRow, uint32_t width, uint32_t height, int64_t pitch, uint32_t rotation,
                 FramePixels& out);

// The whole copy of one decoded picture laid out as `format`: to the wanted size first when it is
// known and differs from the decoded one, then upright into `out`.
bool copyFramePicture(const uint8_t* firstRow, int64_t pitch, const VideoFrameFormat& format, FramePixels& out);

} // namespace orv::win
