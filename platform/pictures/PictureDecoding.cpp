/*
 * Turns a picture file into linear half-float pixels in stages, each able to end the work with an
 * empty result and a reason in `why`. The whole file is read under the size cap, checked against
 * the decoder's limits, opened, converted to the requested format, measured and only then copied
 * out. `decodePictureFile` passes those bytes on to the half-float conversion. Nothing is kept
 * between calls.
 */
#include "platform/pictures/PictureDecoding.h"

#include "host/Files.h"
#include "platform/pictures/PictureBytes.h"
#include "platform/pictures/PictureDecoder.h"

#include <memory>
#include <new>

namespace orv::win {

namespace {

constexpr uint32_t kLargestSide = 16384;

} // namespace

bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, int& error) {
    return orv::host::readWholeFile(path, kLargestPictureFile, bytes, error);
}

std::vector<uint8_t> decodeWithWic(const std::string& path, const GUID& pixelFormat, uint32_t& width,
                                   uint32_t& height, std::string& why) {
    width = 0;
    height = 0;

    // Paths stay UTF-8 here: the system's calls take the bytes as they are.
    std::vector<uint8_t> file;
    int error = 0;
    std::unique_ptr<PictureDecoder> decoder;
    const bool read = readPictureFile(path, file, error);
    if (read && !(why = PictureDecoder::limitRefusing(file)).empty())
        return {};
    // A failed read becomes an HRESULT too, so a missing file and one the decoder cannot open
    // leave through the same message below.
    HRESULT hr = read ? PictureDecoder::open(file, decoder) : hresultFromErrno(error);
    if (failed(hr)) {
        why = "Windows could not open it as a picture (" + hresultText(hr) + "): it may be missing, or not a picture";
        return {};
    }

    hr = decoder->convertTo(pixelFormat);
    if (failed(hr)) {
        why = "Windows opened it but could not read its pixels (" + hresultText(hr) + ")";
        return {};
    }

    uint32_t w = 0, h = 0;
    decoder->size(w, h);
    // Checked before the buffer is sized. With a side of at most 16384, the stride 4 * w is at
    // most 65536 and cannot wrap in 32 bits.
    if (w > kLargestSide || h > kLargestSide || !pictureSizeAccepted(w, h)) {
        why = "its size, " + std::to_string(w) + " by " + std::to_string(h) + ", is not one this reads";
        return {};
    }

    std::vector<uint8_t> pixels;
    try {
        pixels.resize(size_t{4} * w * h);
        hr = decoder->copyPixels(4 * w, pixels);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (failed(hr)) {
        why = "Windows could not hand over its pixels (" + hresultText(hr) + ")";
        return {};
    }
    // Set last, so each failure above leaves both at 0.
    width = w;
    height = h;
    return pixels;
}

DecodedImage decodePictureFile(const std::string& path, std::string& why) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = decodeWithWic(path, GUID_WICPixelFormat32bppRGBA, width, height, why);
    if (rgba.empty())
        return {};
    DecodedImage image = linearHalfRgba(rgba.data(), width, height, uint64_t{4} * width);
    // The decoded bytes were good, so only the half-float list could not be had.
    if (image.isEmpty())
        why = "there is not enough memory to hold it";
    return image;
}

} // namespace orv::win
