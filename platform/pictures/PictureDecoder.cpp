/*
 * Chooses a decoder by the picture's first bytes and runs the steps common to both formats. A
 * caller opens, chooses a format with convertTo, then calls copyPixels once; that has the derived
 * class's readRgba fill the buffer with straight RGBA and premultiplies it in place if asked.
 */
#include "platform/pictures/PictureDecoder.h"

#include "platform/pictures/JpegDecoder.h"
#include "platform/pictures/PngDecoder.h"

#include <new>

namespace orv::win {

PictureDecoder::~PictureDecoder() = default;

HRESULT PictureDecoder::open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder) {
    decoder.reset();
    try {
        if (PngDecoder::recognises(bytes))
            return PngDecoder::open(bytes, decoder);
        if (JpegDecoder::recognises(bytes))
            return JpegDecoder::open(bytes, decoder);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return kNoDecoder;
}

std::string PictureDecoder::limitRefusing(std::span<const uint8_t> bytes) {
    if (JpegDecoder::recognises(bytes) && JpegDecoder::hasMoreScansThanRead(bytes))
        return "it is a JPEG of more than " + std::to_string(kMostJpegScans) + " scans, more than this program reads";
    return {};
}

// An unsupported format leaves an earlier choice standing.
HRESULT PictureDecoder::convertTo(const GUID& pixelFormat) {
    if (pixelFormat == GUID_WICPixelFormat32bppRGBA)
        premultiply_ = false;
    else if (pixelFormat == GUID_WICPixelFormat32bppPRGBA)
        premultiply_ = true;
    else
        return kUnsupportedFormat;
    formatChosen_ = true;
    return S_OK;
}

void PictureDecoder::size(uint32_t& width, uint32_t& height) const {
    width = width_;
    height = height_;
}

HRESULT PictureDecoder::copyPixels(uint32_t stride, std::span<uint8_t> buffer) {
    if (!formatChosen_ || copied_ || width_ == 0 || height_ == 0)
        return E_FAIL;
    // The last row needs no padding: width 3, height 2 and stride 16 need 16 + 12 = 28 bytes. The
    // sums are made in 64 bits so that they cannot wrap.
    if (stride < uint64_t{4} * width_ || buffer.size() < uint64_t{stride} * (height_ - 1) + 4ull * width_)
        return E_INVALIDARG;
    // Set before reading, so a failed read uses up the decoder too.
    copied_ = true;
    HRESULT hr;
    try {
        hr = readRgba(buffer.data(), stride);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (failed(hr) || !premultiply_)
        return hr;
    // Rounded to the nearest: c × a / 255 never falls halfway between two bytes.
    for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* p = buffer.data() + size_t{stride} * y;
        for (uint32_t x = 0; x < width_; ++x, p += 4) {
            // Adding 127 rounds: 200 at alpha 127 is 25400 / 255, about 99.6, and gives 100 where
            // plain division gives 99.
            const uint32_t a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
    return S_OK;
}

} // namespace orv::win
