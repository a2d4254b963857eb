#include "platform/pictures/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace orv::win {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->at < count)
        png_error(png, "cut short");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// Deflate codes at most 258 bytes in two bits, so no stream is shorter than 1/1032 of what it
// holds; a picture's rows are its data, one filter byte and the packed samples each.
constexpr uint64_t kMostDeflateRatio = 1032;

uint64_t leastFileBytes(uint32_t width, uint32_t height, int channels, int depth) {
    const uint64_t rowBytes = 1 + (uint64_t{width} * channels * depth + 7) / 8;
    return rowBytes * height / kMostDeflateRatio;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {
    // Warnings are about damage libpng has already got past; the picture still reads.
}

} // namespace

// libpng's structures live here, so that nothing with a destructor sits between its setjmp and
// longjmp.
struct PngDecoder::State {
    Source source{};
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~State() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

PngDecoder::PngDecoder(uint32_t width, uint32_t height, std::unique_ptr<State> state)
    : PictureDecoder(width, height), state_(std::move(state)) {}

PngDecoder::~PngDecoder() = default;

bool PngDecoder::recognises(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

HRESULT PngDecoder::open(std::span<const uint8_t> bytes, std::unique_ptr<PictureDecoder>& decoder) {
    auto state = std::make_unique<State>();
    state->source = Source{bytes.data(), bytes.size(), 0};
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!state->png)
        return E_OUTOFMEMORY;
    state->info = png_create_info_struct(state->png);
    if (!state->info)
        return E_OUTOFMEMORY;

    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)))
        return kBadPicture;
    png_set_read_fn(png, &state->source, readFromMemory);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    // A header whose rows its file is too short to hold, however well packed: refused before room
    // is made for its pixels.
    if (bytes.size() < leastFileBytes(width, height, png_get_channels(png, info), depth))
        return kBadPicture;
    // Everything to 8-bit RGBA, opaque where the picture has no alpha.
    png_set_expand(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{4} * width)
        return kBadPicture;

    decoder.reset(new PngDecoder(width, height, std::move(state)));
    return S_OK;
}

HRESULT PngDecoder::readRgba(uint8_t* rows, size_t stride) {
    uint32_t width, height;
    size(width, height);
    std::vector<png_bytep> rowPointers(height);
    for (uint32_t y = 0; y < height; ++y)
        rowPointers[y] = rows + stride * y;
    png_bytepp pointers = rowPointers.data();

    png_structp png = state_->png;
    if (setjmp(png_jmpbuf(png)))
        return kBadPicture;
    png_read_image(png, pointers);
    return S_OK;
}

} // namespace orv::win
