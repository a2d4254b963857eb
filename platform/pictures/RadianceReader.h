#pragma once
// Reads a Radiance HDR picture (RGBE, ".hdr") from bytes in memory into half-float RGBA, linear,
// alpha 1, the bottom row first. Accepts the one size-line layout the engine uses (top row first,
// left to right) and rows that are flat RGBE or in the newer run-length form; refuses the older
// run-length form. The input is only read, never past its end. Any thread; keeps no state.

#include "render/DecodedImage.h"

#include <cstdint>
#include <span>
#include <string>

namespace orv {

// The picture, or the empty image with `why` set to a sentence fragment that follows the
// picture's name ("it is cut short", ...).
DecodedImage readRadiance(std::span<const uint8_t> bytes, std::string& why);

namespace detail {

// The reference rule for one RGBE pixel's colour channel: mantissa × 2^(exponent − 136) in double
// precision, rounded to single and stored as a half; exponent 0 is black.
uint16_t radianceHalf(uint8_t mantissa, uint8_t exponent);

} // namespace detail

} // namespace orv
