#pragma once
// Picture files to the engine's decoded form: the first frame decoded to 8-bit RGBA, each pixel
// taken from sRGB to linear light, premultiplied by its alpha and stored as half floats with the
// bottom row first. Radiance files take their own reader; this one serves every other format the
// picture decoder knows. All functions keep no state and may run on any thread at once.

#include "platform/pictures/Hresult.h"
#include "platform/pictures/WicPixelFormat.h"
#include "render/DecodedImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::win {

// The largest picture file read, in bytes (64 MiB), whatever its format: a longer one is refused
// from its size, before anything of it is read. Every reader of picture files takes it through
// `readPictureFile`.
inline constexpr uint64_t kLargestPictureFile = uint64_t{64} << 20;

// The whole picture file at `path` (UTF-8) when it is a regular file of at most
// kLargestPictureFile bytes; otherwise false with `bytes` empty and `error` the errno of the
// failure (EFBIG past the cap, EISDIR for a folder, EINVAL for a pipe or a device).
bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, int& error);

// The file's first frame in `pixelFormat` (4 bytes a pixel, rows top first, no gap between rows);
// empty with `why` set on failure. `width` and `height` stay 0 unless it succeeded. Paths are
// UTF-8.
std::vector<uint8_t> decodeWithWic(const std::string& path, const GUID& pixelFormat, uint32_t& width,
                                   uint32_t& height, std::string& why);

// 8-bit sRGB RGBA rows, top row first and `rowBytes` apart, to the decoded form. Eight pixels at a
// time with the processor's vector instructions; the same results as the rule below.
DecodedImage linearHalfRgba(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowBytes);

// `decodeWithWic` to straight RGBA, then `linearHalfRgba`; empty with `why` set on failure.
DecodedImage decodePictureFile(const std::string& path, std::string& why);

namespace detail {

// The pixel-by-pixel rule that `linearHalfRgba` must equal bit for bit.
DecodedImage linearHalfRgbaRule(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowBytes);

} // namespace detail

} // namespace orv::win
