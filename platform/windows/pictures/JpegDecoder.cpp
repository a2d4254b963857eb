#include "platform/windows/pictures/JpegDecoder.h"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace orv::win {

namespace {

struct ErrorManager {
    jpeg_error_mgr base; // first, so that libjpeg's pointer is ours
    jmp_buf escape;
    bool endedEarly;
};

[[noreturn]] void onError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void onMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    // Warnings (level -1) about stray bytes are common in real files and harmless; a picture
    // whose data ends early is filled with grey by libjpeg, which would pass for a picture.
    if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF)
        errors->endedEarly = true;
}

} // namespace

// libjpeg's structures live here, so that nothing with a destructor sits between its setjmp and
// longjmp.
struct JpegDecoder::State {
    ErrorManager errors{};
    jpeg_decompress_struct jpeg{};
    bool made = false;

    ~State() {
        if (made)
            jpeg_destroy_decompress(&jpeg);
    }
};

JpegDecoder::JpegDecoder(uint32_t width, uint32_t height, std::unique_ptr<State> state)
    : PictureDecoder(width, height), state_(std::move(state)) {}

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::recognises(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

HRESULT JpegDecoder::open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder) {
    auto state = std::make_unique<State>();
    jpeg_decompress_struct* jpeg = &state->jpeg;
    jpeg->err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = onError;
    state->errors.base.emit_message = onMessage;
    if (setjmp(state->errors.escape))
        return kBadPicture;
    jpeg_create_decompress(jpeg);
    state->made = true;
    jpeg_mem_src(jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK)
        return kBadPicture;

    const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const uint32_t width = jpeg->image_width;
    const uint32_t height = jpeg->image_height;
    decoder.reset(new JpegDecoder(width, height, std::move(state)));
    return S_OK;
}

HRESULT JpegDecoder::readRgba(uint8_t* rows, size_t stride) {
    jpeg_decompress_struct* jpeg = &state_->jpeg;
    if (setjmp(state_->errors.escape))
        return kBadPicture;
    jpeg_start_decompress(jpeg);
    if (jpeg->output_components != 4)
        return kBadPicture;
    while (jpeg->output_scanline < jpeg->output_height) {
        JSAMPROW row = rows + stride * jpeg->output_scanline;
        jpeg_read_scanlines(jpeg, &row, 1);
    }
    const bool cmyk = jpeg->out_color_space == JCS_CMYK;
    const bool inverted = jpeg->saw_Adobe_marker;
    jpeg_finish_decompress(jpeg);
    if (state_->errors.endedEarly)
        return kBadPicture;

    if (cmyk) {
        // Each channel becomes the light its ink lets through, dimmed by the black ink. Adobe's
        // files store that light already (their inks inverted); others store the ink.
        for (uint32_t y = 0; y < jpeg->output_height; ++y) {
            uint8_t* p = rows + stride * y;
            for (uint32_t x = 0; x < jpeg->output_width; ++x, p += 4) {
                const uint32_t unblack = inverted ? p[3] : 255u - p[3];
                for (int c = 0; c < 3; ++c) {
                    const uint32_t light = inverted ? p[c] : 255u - p[c];
                    p[c] = static_cast<uint8_t>((light * unblack + 127) / 255);
                }
                p[3] = 255;
            }
        }
    }
    return S_OK;
}

} // namespace orv::win
