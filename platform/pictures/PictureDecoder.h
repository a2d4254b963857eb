#pragma once
// The picture decoder that stands in for Windows Imaging Component: it recognises a compressed
// picture in memory (PNG or JPEG) by its first bytes, reads its first frame and converts it to
// 8-bit RGBA, straight or premultiplied. It keeps the system decoder's steps (open, choose the
// target format, size, copy the pixels) and answers each with the result number Windows gives,
// so both the file reader and the in-memory reader follow their own steps over it.
// One decoder serves one thread; separate decoders may run on any threads at once.

#include "platform/pictures/Hresult.h"
#include "platform/pictures/WicPixelFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orv::win {

class PictureDecoder {
public:
    virtual ~PictureDecoder();

    // Recognises the picture and reads its header. The bytes must outlive the decoder.
    // kNoDecoder when no decoder knows them, kBadPicture when the header is damaged.
    static HRESULT open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder);
    // Why `open` refuses the bytes whatever else they hold, a limit of this reader's own (a JPEG of
    // more than 256 scans), in words for the log; empty when no such limit refuses them.
    static std::string limitRefusing(std::span<const uint8_t> bytes);

    // Chooses the pixel format that copyPixels delivers; kUnsupportedFormat for any format but
    // 32-bit RGBA, straight or premultiplied.
    HRESULT convertTo(const GUID& pixelFormat);
    // The first frame's size, as its header gives it.
    void size(uint32_t& width, uint32_t& height) const;
    // The first frame in the chosen format, rows top first and `stride` bytes apart, into
    // `buffer`. Fails with E_INVALIDARG when the rows do not fit, kBadPicture when the data is
    // damaged or cut short, E_FAIL when asked a second time (the decoders read their data once).
    HRESULT copyPixels(uint32_t stride, std::span<uint8_t> buffer);

protected:
    PictureDecoder(uint32_t width, uint32_t height) : width_(width), height_(height) {}
    // The first frame as straight RGBA into `height` rows `stride` bytes apart.
    virtual HRESULT readRgba(uint8_t* rows, size_t stride) = 0;

private:
    uint32_t width_;
    uint32_t height_;
    bool premultiply_ = false;
    bool formatChosen_ = false;
    bool copied_ = false;
};

} // namespace orv::win
