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
// quality 100, Huffman-coded or `arithmetic`; the encoded bytes.
// Progressive, it has two scans: every component's DC values, then each component's AC values
// whole (no successive approximation), so that the last scan may be repeated without breaking the
// progression.
std::vector<uint8_t> encodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                                bool progressive = false, bool arithmetic = false);

// Where the marker FF `code` first stands at or after `from` in a JPEG's bytes; their size when
// nowhere.
size_t jpegMarkerAt(const std::vector<uint8_t>& jpeg, uint8_t code, size_t from = 0);

// A progressive grey picture, a ramp in its first 64 by 64 pixels and flat grey beyond, whose last
// scan, the AC values whole, stands `times` times.
std::vector<uint8_t> jpegWithRepeatedScans(int times, uint32_t width = 64, uint32_t height = 64);

// An 8 by 8 grey picture whose frame then says it is `side` by `side`: its data ends long before.
std::vector<uint8_t> jpegDeclaringSide(uint16_t side);

// 60 bytes of an arithmetic-coded progressive grey picture whose frame says 16718 by 11777 (found
// by the fuzzer): no floor of bytes holds for such coding, so only its data's early end refuses it.
std::vector<uint8_t> arithmeticJpegDeclaringMuch();

} // namespace mollo::test
