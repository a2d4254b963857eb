#pragma once
// Writes small PNG and JPEG files for the picture tests, in the layouts the decoder must read.

#include <cstdint>
#include <string>
#include <vector>

namespace mollo::test {

struct PngLayout {
    int colourType = 6; // PNG's numbers: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
};

// `samples` holds rows top first, packed as the layout says (16-bit samples big-endian, sub-byte
// samples packed high bits first); `palette` is RGB triples and `alphas` the palette's tRNS.
// True when the file was written.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const PngLayout& layout,
              const std::vector<uint8_t>& samples, const std::vector<uint8_t>& palette = {},
              const std::vector<uint8_t>& alphas = {});

// A JPEG of `components` 1 (grey), 3 (RGB) or 4 (CMYK, stored inverted as Adobe's are) at
// quality 100; the encoded bytes.
std::vector<uint8_t> encodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples);

} // namespace mollo::test
