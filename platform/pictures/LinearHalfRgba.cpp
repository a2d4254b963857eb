#include "platform/pictures/PictureDecoding.h"

#include "render/HalfFloat.h"
#include "render/HalfRows.h"

#include <array>
#include <cmath>
#include <new>

namespace orv::win {

namespace {

using Table = std::array<float, 256>;

// The sRGB curve undone for each byte, worked in double precision and kept as float. Made anew
// for each conversion: it costs less than a row of a small picture.
Table linearisationTable() {
    Table table;
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}

void convertPixel(const Table& table, const uint8_t* in, uint16_t* out) {
    const float alpha = static_cast<float>(in[3]) / 255.0f;
    out[0] = halfFromFloat(table[in[0]] * alpha);
    out[1] = halfFromFloat(table[in[1]] * alpha);
    out[2] = halfFromFloat(table[in[2]] * alpha);
    out[3] = halfFromFloat(alpha);
}

void convertRowVector(const Table& table, const uint8_t* in, uint32_t width, uint16_t* out) {
    const __m256 denominator = _mm256_set1_ps(255.0f);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i r, g, b, a;
        orv::detail::splitChannels8(in + 4 * x, r, g, b, a);
        // A true division, as the rule has it: a multiplication by 1/255 would round differently.
        const __m256 alpha = _mm256_div_ps(_mm256_cvtepi32_ps(a), denominator);
        const __m256 red = _mm256_mul_ps(_mm256_i32gather_ps(table.data(), r, 4), alpha);
        const __m256 green = _mm256_mul_ps(_mm256_i32gather_ps(table.data(), g, 4), alpha);
        const __m256 blue = _mm256_mul_ps(_mm256_i32gather_ps(table.data(), b, 4), alpha);
        orv::detail::storeRgbaHalves8(out + 4 * x, orv::detail::halves8(red), orv::detail::halves8(green),
                                      orv::detail::halves8(blue), orv::detail::halves8(alpha));
    }
    for (; x < width; ++x)
        convertPixel(table, in + 4 * x, out + 4 * x);
}

void convertRowRule(const Table& table, const uint8_t* in, uint32_t width, uint16_t* out) {
    for (uint32_t x = 0; x < width; ++x)
        convertPixel(table, in + 4 * x, out + 4 * x);
}

template <void (*ConvertRow)(const Table&, const uint8_t*, uint32_t, uint16_t*)>
DecodedImage convert(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowBytes) {
    if (!rows || width == 0 || height == 0 || rowBytes < uint64_t{4} * width)
        return {};
    // Four halves a pixel must fit in one list: for the largest sides 4 × width × height would
    // wrap in 64 bits and leave a short list that the rows then overrun.
    DecodedImage image;
    const uint64_t pixelCount = uint64_t{width} * height;
    if (pixelCount > image.pixels.max_size() / 4)
        return {};
    const Table table = linearisationTable();
    try {
        image.pixels.resize(size_t{4} * pixelCount);
    } catch (const std::bad_alloc&) {
        return {};
    }
    image.width = width;
    image.height = height;
    for (uint32_t y = 0; y < height; ++y)
        ConvertRow(table, rows + rowBytes * y, width, image.pixels.data() + size_t{4} * width * (height - 1 - y));
    return image;
}

} // namespace

DecodedImage linearHalfRgba(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowBytes) {
    return convert<convertRowVector>(rows, width, height, rowBytes);
}

namespace detail {

DecodedImage linearHalfRgbaRule(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowBytes) {
    return convert<convertRowRule>(rows, width, height, rowBytes);
}

} // namespace detail

} // namespace orv::win
