#include "platform/pictures/JpegDecoder.h"

#include "platform/pictures/PictureBytes.h"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace orv::win {

namespace {

// More scans than any real picture has: a progressive file has about ten. Each scan costs a pass
// over the whole picture, so a file that repeats one thousands of times would take minutes.
constexpr int kMostScans = kMostJpegScans;

struct ErrorManager {
    jpeg_error_mgr base; // first, so that libjpeg's pointer is ours
    jmp_buf escape;
};

[[noreturn]] void onError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// The warnings that say the coded data is damaged. libjpeg goes on after them, filling what it
// could not decode with grey or with garbage, which would pass for a picture; like a damaged PNG,
// such a picture is refused, and at once, so that no more work goes into it.
bool isDamage(int code) {
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_ICC:
        return true;
    default:
        return false;
    }
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0 && isDamage(info->err->msg_code))
        onError(info);
}

// Called as the scans of a multi-scan file are taken in.
void onProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans)
        onError(info);
}

// The fewest bytes a file of Huffman-coded scans can take for the picture its frame declares: each
// block of each component has its DC value coded in some scan, and no code is shorter than a bit.
// Arithmetic coding can code a flat picture in almost nothing, so it has no such floor.
uint64_t leastCodedBytes(const jpeg_decompress_struct& jpeg) {
    if (jpeg.arith_code)
        return 0;
    uint64_t blocks = 0;
    for (int c = 0; c < jpeg.num_components; ++c)
        blocks += uint64_t{jpeg.comp_info[c].width_in_blocks} * jpeg.comp_info[c].height_in_blocks;
    return blocks / 8;
}

} // namespace

bool JpegDecoder::hasMoreScansThanRead(std::span<const uint8_t> bytes) {
    // The markers, walked from the start: a segment's length passes over its contents (a thumbnail
    // inside one is not counted), and a scan's coded data ends at the first 0xFF that is neither a
    // stuffed zero nor a restart marker. Done long before the scans themselves are decoded.
    const size_t n = bytes.size();
    size_t at = 2; // after the start marker
    int scans = 0;
    while (at < n) {
        if (bytes[at] != 0xFF)
            return false; // not where a marker belongs: the decoder says what is wrong
        while (at < n && bytes[at] == 0xFF)
            ++at; // fill bytes
        if (at >= n)
            return false;
        const uint8_t marker = bytes[at++];
        if (marker == 0xD9)
            return false; // the end
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (at + 1 >= n)
            return false;
        const size_t length = size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2)
            return false;
        at += length;
        if (marker != 0xDA)
            continue;
        if (++scans > kMostScans)
            return true;
        while (at + 1 < n && !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7)))
            ++at;
    }
    return false;
}

// libjpeg's structures live here, so that nothing with a destructor sits between its setjmp and
// longjmp.
struct JpegDecoder::State {
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct jpeg{};
    bool made = false;
    bool started = false;

    ~State() {
        if (made)
            jpeg_destroy_decompress(&jpeg);
    }
};

// Starts decompressing, under the caller's setjmp; true when it gives four channels a pixel.
bool JpegDecoder::start(State& state) {
    jpeg_start_decompress(&state.jpeg);
    state.started = true;
    return state.jpeg.output_components == 4;
}

JpegDecoder::JpegDecoder(uint32_t width, uint32_t height, std::unique_ptr<State> state)
    : PictureDecoder(width, height), state_(std::move(state)) {}

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::recognises(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

HRESULT JpegDecoder::open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder) {
    if (hasMoreScansThanRead(bytes))
        return kBadPicture;
    auto state = std::make_unique<State>();
    jpeg_decompress_struct* jpeg = &state->jpeg;
    jpeg->err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = onError;
    state->errors.base.emit_message = onMessage;
    if (setjmp(state->errors.escape))
        return kBadPicture;
    jpeg_create_decompress(jpeg);
    state->made = true;
    state->progress.progress_monitor = onProgress;
    jpeg->progress = &state->progress;
    jpeg_mem_src(jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK)
        return kBadPicture;
    // A frame far larger than its data could describe: refused before room is made for its pixels.
    if (bytes.size() < leastCodedBytes(*jpeg))
        return kBadPicture;

    const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // Started here, before the caller makes room for the pixels: a file of several scans is read
    // whole now, so one whose data ends early is refused without that room. Not for a size that
    // every caller refuses, whose scans would take that much room themselves.
    if (uint64_t{jpeg->image_width} * jpeg->image_height <= kLargestPicturePixels && !start(*state))
        return kBadPicture;
    const uint32_t width = jpeg->image_width;
    const uint32_t height = jpeg->image_height;
    decoder.reset(new JpegDecoder(width, height, std::move(state)));
    return S_OK;
}

HRESULT JpegDecoder::readRgba(uint8_t* rows, size_t stride) {
    jpeg_decompress_struct* jpeg = &state_->jpeg;
    if (setjmp(state_->errors.escape))
        return kBadPicture;
    if (!state_->started && !start(*state_))
        return kBadPicture;
    while (jpeg->output_scanline < jpeg->output_height) {
        JSAMPROW row = rows + stride * jpeg->output_scanline;
        jpeg_read_scanlines(jpeg, &row, 1);
    }
    const bool cmyk = jpeg->out_color_space == JCS_CMYK;
    const bool inverted = jpeg->saw_Adobe_marker;
    jpeg_finish_decompress(jpeg);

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
