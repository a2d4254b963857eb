#pragma once
// A decoded picture as the engine uploads it: four half floats a pixel (red, green, blue, alpha),
// linear light with the colour premultiplied by alpha, rows of `width` pixels with the picture's
// bottom row first. 0 by 0 without pixels means that the picture was not read; any image with a
// zero side or no pixels counts as not read.

#include <cstdint>
#include <vector>

namespace orv {

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> pixels; // IEEE 754 binary16, 4 × width × height

    bool isEmpty() const { return width == 0 || height == 0 || pixels.empty(); }
};

} // namespace orv
