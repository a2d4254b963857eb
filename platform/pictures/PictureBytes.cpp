/*
 * Takes a compressed picture from bytes to linear half floats, giving up at the first step that
 * fails with a sentence in `why`. The decoder delivers premultiplied bytes, which two tables of
 * 256 entries then turn into halves. Width and height are set last, so a failed picture keeps both
 * at their defaults.
 */
#include "platform/pictures/PictureBytes.h"

#include "platform/pictures/Hresult.h"
#include "platform/pictures/PictureDecoder.h"
#include "render/HalfFloat.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

namespace orv::win {

namespace {

constexpr uint64_t kLargestInput = 2147483647;

// Each byte's half float: colour through the inverse sRGB curve, alpha as it came. Every input is
// one of 256 bytes, so the tables give exactly what the per-byte rule gives.
struct HalfTables {
    std::array<uint16_t, 256> colour{};
    std::array<uint16_t, 256> alpha{};

    HalfTables() {
        for (int b = 0; b < 256; ++b) {
            const float v = static_cast<float>(b) / 255.0f;
            // Byte 128 is about 0.502 and becomes about 0.216 here, while the alpha table keeps
            // 0.502.
            const float linear = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
            colour[b] = halfFromFloat(linear);
            alpha[b] = halfFromFloat(v);
        }
    }
};

const HalfTables& halfTables() {
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even when several threads arrive together.
    static const HalfTables tables;
    return tables;
}

} // namespace

DecodedImage decodePictureBytes(const std::vector<uint8_t>& bytes, std::string& why) {
    DecodedImage result;
    if (bytes.empty()) {
        why = "it is empty";
        return result;
    }
    if (bytes.size() > kLargestInput) {
        why = "it is over 2 GiB";
        return result;
    }

    // Asked before open, which would refuse the same bytes with only a general result number. It
    // also clears any old text in `why`, so success leaves it empty.
    why = PictureDecoder::limitRefusing(bytes);
    if (!why.empty())
        return result;
    std::unique_ptr<PictureDecoder> decoder;
    HRESULT hr = PictureDecoder::open(bytes, decoder);
    if (failed(hr)) {
        why = "it is not a PNG or JPEG picture, or it is damaged (" + hresultText(hr) + ")";
        return result;
    }
    hr = decoder->convertTo(GUID_WICPixelFormat32bppPRGBA);
    if (failed(hr)) {
        why = "its pixels cannot be read (" + hresultText(hr) + ")";
        return result;
    }
    uint32_t width = 0, height = 0;
    decoder->size(width, height);
    // Checked before the buffer is made. It also bounds the width at 2^24, so 4 * width below fits
    // in 32 bits.
    if (!pictureSizeAccepted(width, height)) {
        why = "its size, " + std::to_string(width) + " by " + std::to_string(height) + ", is not one this reads";
        return result;
    }

    try {
        std::vector<uint8_t> buffer(size_t{4} * width * height, 0);
        hr = decoder->copyPixels(4 * width, buffer);
        if (failed(hr)) {
            why = "its pixels cannot be read (" + hresultText(hr) + ")";
            return result;
        }
        const HalfTables& tables = halfTables();
        result.pixels.resize(buffer.size());
        // The buffer holds exactly four bytes a pixel with no row padding, so one index serves
        // both lists.
        for (size_t i = 0; i < buffer.size(); i += 4) {
            result.pixels[i] = tables.colour[buffer[i]];
            result.pixels[i + 1] = tables.colour[buffer[i + 1]];
            result.pixels[i + 2] = tables.colour[buffer[i + 2]];
            result.pixels[i + 3] = tables.alpha[buffer[i + 3]];
        }
    } catch (const std::bad_alloc&) {
        why = "there is not enough memory to hold it";
        return DecodedImage{};
    }
    result.width = width;
    result.height = height;
    return result;
}

DecodedImage decodePictureBytes(const std::vector<uint8_t>& bytes) {
    std::string why;
    return decodePictureBytes(bytes, why);
}

} // namespace orv::win
