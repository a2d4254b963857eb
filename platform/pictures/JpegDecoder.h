#pragma once
// JPEG behind the picture decoder, through libjpeg-turbo: colour, grey and CMYK pictures become
// 8-bit RGBA, opaque. A picture whose coded data is damaged or ends early is refused, and so is one
// of more scans than any real picture has or whose frame is far larger than its data could code.
// One thread per decoder.

#include "platform/pictures/PictureDecoder.h"

namespace orv::win {

// The most scans a JPEG may have; one of more is refused before any is decoded.
inline constexpr int kMostJpegScans = 256;

class JpegDecoder final : public PictureDecoder {
public:
    static bool recognises(std::span<const uint8_t> bytes);
    // Whether the file's markers hold more than kMostJpegScans scans, told from a walk over them.
    static bool hasMoreScansThanRead(std::span<const uint8_t> bytes);
    static HRESULT open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder);
    ~JpegDecoder() override;

protected:
    HRESULT readRgba(uint8_t* rows, size_t stride) override;

private:
    struct State;
    JpegDecoder(uint32_t width, uint32_t height, std::unique_ptr<State> state);
    static bool start(State& state);
    std::unique_ptr<State> state_;
};

} // namespace orv::win
