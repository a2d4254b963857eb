#pragma once
// PNG behind the picture decoder, through libpng: every colour type and depth, palettes,
// transparency chunks and interlacing become 8-bit RGBA; 16-bit samples are scaled, not cut;
// gamma chunks are left alone, as the system decoder leaves them. Animated PNGs give their
// default picture. One thread per decoder.

#include "platform/pictures/PictureDecoder.h"

namespace orv::win {

class PngDecoder final : public PictureDecoder {
public:
    static bool recognises(std::span<const uint8_t> bytes);
    static HRESULT open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder);
    ~PngDecoder() override;

protected:
    HRESULT readRgba(uint8_t* rows, size_t stride) override;

private:
    struct State;
    PngDecoder(uint32_t width, uint32_t height, std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace orv::win
