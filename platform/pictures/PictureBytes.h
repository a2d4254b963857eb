#pragma once
// Compressed pictures already in memory (pictures carried inside model files, picture files read
// whole) to the decoded form the model scenes upload: the first frame through the picture decoder,
// 8-bit RGBA premultiplied by alpha, the sRGB curve then undone on the premultiplied colour, half
// floats with the top row first. A failure is the empty image, with a sentence saying why where
// the caller asks for one.
// Keeps no state; any thread, several at once.

#include "render/DecodedImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::win {

// The largest picture decoded, in pixels (2^24, 4096 x 4096), from memory or from a file. A
// picture is held as 8-bit RGBA (4 bytes a pixel) while its half floats (8 bytes a pixel) are made,
// and the scenes then stage and upload the half floats: 12 bytes a pixel at once on the processor,
// 192 MiB at this size, so that making a scene's picture stays under 1 GiB. A file under the
// picture file cap can hold 16 times as many pixels, which took minutes and gigabytes to make.
inline constexpr uint64_t kLargestPicturePixels = uint64_t{1} << 24;

// Whether a picture of this size is decoded: both sides above 0 and at most 2^24 pixels, the
// product taken in 64 bits.
constexpr bool pictureSizeAccepted(uint32_t width, uint32_t height) {
    return width != 0 && height != 0 && uint64_t{width} * height <= kLargestPicturePixels;
}

// The picture in `bytes`, rows top first; the empty image when it is empty, over 2^31 - 1 bytes,
// not a picture the decoder knows, of a refused size, or damaged.
DecodedImage decodePictureBytes(const std::vector<uint8_t>& bytes);
// As above; on failure `why` says what is wrong with the picture ("it is ...").
DecodedImage decodePictureBytes(const std::vector<uint8_t>& bytes, std::string& why);

} // namespace orv::win
