#include "platform/pictures/RadianceReader.h"

#include "platform/pictures/PictureBytes.h"
#include "render/HalfFloat.h"
#include "render/HalfRows.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace orv {

namespace detail {

uint16_t radianceHalf(uint8_t mantissa, uint8_t exponent) {
    if (exponent == 0)
        return 0;
    const double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 136);
    return halfFromFloat(static_cast<float>(value));
}

} // namespace detail

namespace {

constexpr size_t kLongestLine = 4096;
constexpr uint64_t kLargestSide = 32768;
// The same bound as for every other picture: a run-length file of a few megabytes can declare far
// more, and its half floats alone would take gigabytes.
constexpr uint64_t kMostPixels = orv::win::kLargestPicturePixels;
constexpr uint16_t kOne = 0x3C00;

enum class LineResult { Read, TooLong, NoEnd };

// The line at `at` up to its line feed (a carriage return stays in the line); `at` moves past the
// feed. Lines longer than the limit are refused as soon as they pass it.
LineResult nextLine(std::span<const uint8_t> bytes, size_t& at, std::string_view& line) {
    const size_t left = bytes.size() - at;
    if (left == 0)
        return LineResult::NoEnd;
    const size_t window = left < kLongestLine + 1 ? left : kLongestLine + 1;
    const auto* start = bytes.data() + at;
    const auto* feed = static_cast<const uint8_t*>(std::memchr(start, '\n', window));
    if (!feed)
        return window == kLongestLine + 1 ? LineResult::TooLong : LineResult::NoEnd;
    line = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(feed - start));
    at += line.size() + 1;
    return LineResult::Read;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One unsigned decimal as scanf's "%lu" takes it (leading white space, an optional sign, digits),
// but with overflow noticed instead of wrapped. `text` keeps the number as written, for a refusal
// that names a value no size can hold.
struct SizeNumber {
    uint64_t value = 0;
    bool fits = true; // no minus sign, no overflow
    std::string_view text;
};

bool readNumber(std::string_view line, size_t& at, SizeNumber& number) {
    while (at < line.size() && isBlank(line[at]))
        ++at;
    const size_t start = at;
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-'))
        negative = line[at++] == '-';
    const size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(line[at] - '0');
        if (number.value > (UINT64_MAX - digit) / 10)
            number.fits = false;
        else
            number.value = number.value * 10 + digit;
        ++at;
    }
    if (at == digits)
        return false;
    if (negative && number.value != 0)
        number.fits = false;
    number.text = line.substr(start, at - start);
    return true;
}

void skipBlanks(std::string_view line, size_t& at) {
    while (at < line.size() && isBlank(line[at]))
        ++at;
}

// "%c%c %lu %c%c %lu": six fields, the letters "-Y" then "+X".
bool readSizeLine(std::string_view line, SizeNumber& height, SizeNumber& width) {
    size_t at = 0;
    if (line.size() < 2)
        return false;
    const char y0 = line[0], y1 = line[1];
    at = 2;
    skipBlanks(line, at);
    if (!readNumber(line, at, height))
        return false;
    skipBlanks(line, at);
    if (at + 2 > line.size())
        return false;
    const char x0 = line[at], x1 = line[at + 1];
    at += 2;
    skipBlanks(line, at);
    if (!readNumber(line, at, width))
        return false;
    return y0 == '-' && y1 == 'Y' && x0 == '+' && x1 == 'X';
}

std::string sizeText(const SizeNumber& n) {
    return n.fits ? std::to_string(n.value) : std::string(n.text);
}

// The fewest bytes a row of this width can take.
uint64_t leastRowBytes(uint64_t width) {
    if (width < 8 || width > 32767)
        return 4 * width;
    const uint64_t coded = 8 * ((width + 126) / 127) + 4;
    return coded < 4 * width ? coded : 4 * width;
}

// Eight channel values at a time to halves: value × 2^(e − 136). The scale is built as a float
// from the exponent bits; exponents below 10 would need a subnormal scale, but their values are
// far below the smallest half and store as zero either way, exactly as the rule gives.
inline __m256 scaleOf(__m256i exponents) {
    const __m256i biased = _mm256_max_epi32(_mm256_sub_epi32(exponents, _mm256_set1_epi32(9)),
                                            _mm256_setzero_si256());
    return _mm256_castsi256_ps(_mm256_slli_epi32(biased, 23));
}

inline void convert8(__m256i r, __m256i g, __m256i b, __m256i e, uint16_t* out) {
    const __m256 scale = scaleOf(e);
    const __m128i one = _mm_set1_epi16(static_cast<short>(kOne));
    detail::storeRgbaHalves8(out, detail::halves8(_mm256_mul_ps(_mm256_cvtepi32_ps(r), scale)),
                             detail::halves8(_mm256_mul_ps(_mm256_cvtepi32_ps(g), scale)),
                             detail::halves8(_mm256_mul_ps(_mm256_cvtepi32_ps(b), scale)), one);
}

inline void convertPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t e, uint16_t* out) {
    out[0] = detail::radianceHalf(r, e);
    out[1] = detail::radianceHalf(g, e);
    out[2] = detail::radianceHalf(b, e);
    out[3] = kOne;
}

// A flat row: W pixels of four bytes each.
void convertFlatRow(const uint8_t* in, uint32_t width, uint16_t* out) {
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i r, g, b, e;
        detail::splitChannels8(in + 4 * x, r, g, b, e);
        convert8(r, g, b, e, out + 4 * x);
    }
    for (; x < width; ++x)
        convertPixel(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3], out + 4 * x);
}

// A decoded run-length row: the W red values, then green, blue and exponents.
void convertPlanarRow(const uint8_t* planes, uint32_t width, uint16_t* out) {
    const uint8_t* red = planes;
    const uint8_t* green = planes + width;
    const uint8_t* blue = planes + 2 * size_t{width};
    const uint8_t* expo = planes + 3 * size_t{width};
    const auto load8 = [](const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8)
        convert8(load8(red + x), load8(green + x), load8(blue + x), load8(expo + x), out + 4 * x);
    for (; x < width; ++x)
        convertPixel(red[x], green[x], blue[x], expo[x], out + 4 * x);
}

enum class RowResult { Read, CutShort, PastEnd };

// One channel of a run-length row into `plane`.
RowResult decodeChannel(const uint8_t*& p, const uint8_t* end, uint8_t* plane, uint32_t width) {
    uint32_t filled = 0;
    while (filled < width) {
        if (p == end)
            return RowResult::CutShort;
        const uint32_t code = *p++;
        if (code > 128) {
            const uint32_t count = code - 128;
            if (count > width - filled)
                return RowResult::PastEnd;
            if (p == end)
                return RowResult::CutShort;
            std::memset(plane + filled, *p++, count);
            filled += count;
        } else {
            if (code == 0 || code > width - filled)
                return RowResult::PastEnd;
            if (static_cast<size_t>(end - p) < code)
                return RowResult::CutShort;
            std::memcpy(plane + filled, p, code);
            p += code;
            filled += code;
        }
    }
    return RowResult::Read;
}

DecodedImage refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return {};
}

DecodedImage readPixels(std::span<const uint8_t> bytes, size_t at, uint32_t width, uint32_t height,
                        std::string& why) {
    DecodedImage image;
    image.pixels.resize(size_t{4} * width * height);
    std::vector<uint8_t> planes(size_t{4} * width);
    const uint8_t* p = bytes.data() + at;
    const uint8_t* const end = bytes.data() + bytes.size();
    const bool mayRunLength = width >= 8 && width <= 32767;

    for (uint32_t y = 0; y < height; ++y) {
        uint16_t* out = image.pixels.data() + size_t{4} * width * (height - 1 - y);
        if (end - p < 4)
            return refuse(why, "it is cut short");
        if (!mayRunLength || p[0] != 2) {
            if (p[0] == 1 && p[1] == 1 && p[2] == 1)
                return refuse(why, "it uses the old run-length form, which this does not read");
        } else if (p[1] == 2 && (p[2] & 0x80) == 0) {
            const uint32_t length = uint32_t{p[2]} * 256 + p[3];
            if (length != width)
                return refuse(why, "a row's length is not the picture's width");
            p += 4;
            for (size_t channel = 0; channel < 4; ++channel) {
                const RowResult r = decodeChannel(p, end, planes.data() + channel * width, width);
                if (r == RowResult::PastEnd)
                    return refuse(why, "a run goes past the row's end");
                if (r == RowResult::CutShort)
                    return refuse(why, "it is cut short");
            }
            convertPlanarRow(planes.data(), width, out);
            continue;
        }
        if (static_cast<uint64_t>(end - p) < uint64_t{4} * width)
            return refuse(why, "it is cut short");
        convertFlatRow(p, width, out);
        p += size_t{4} * width;
    }
    image.width = width;
    image.height = height;
    return image;
}

} // namespace

DecodedImage readRadiance(std::span<const uint8_t> bytes, std::string& why) {
    size_t at = 0;
    std::string_view line;

    if (nextLine(bytes, at, line) != LineResult::Read ||
        !(line.starts_with("#?RADIANCE") || line.starts_with("#?RGBE")))
        return refuse(why, "it is not a Radiance picture (its first line is not #?RADIANCE)");

    for (;;) {
        if (nextLine(bytes, at, line) != LineResult::Read)
            return refuse(why, "its header has no end");
        if (line.empty())
            break;
        if (line.size() < 7 || !line.starts_with("FORMAT="))
            continue;
        if (line != "FORMAT=32-bit_rle_rgbe")
            return refuse(why, "its colors are " + std::string(line.substr(7)) + ", not RGB");
    }

    if (nextLine(bytes, at, line) != LineResult::Read)
        return refuse(why, "it has no size");
    SizeNumber heightNumber, widthNumber;
    if (!readSizeLine(line, heightNumber, widthNumber))
        return refuse(why, "its rows are laid out another way (\"" + std::string(line) +
                               "\"), not top first and left to right");

    const uint64_t width = widthNumber.value;
    const uint64_t height = heightNumber.value;
    if (!widthNumber.fits || !heightNumber.fits || width < 1 || width > kLargestSide ||
        height < 1 || height > kLargestSide || width * height > kMostPixels)
        return refuse(why, "its size, " + sizeText(widthNumber) + " by " + sizeText(heightNumber) +
                               ", is not one a picture has");

    if (bytes.size() - at < height * leastRowBytes(width))
        return refuse(why, "it is cut short (" + std::to_string(bytes.size()) + " bytes, too few for " +
                               std::to_string(width) + " by " + std::to_string(height) + ")");

    try {
        return readPixels(bytes, at, static_cast<uint32_t>(width), static_cast<uint32_t>(height), why);
    } catch (const std::bad_alloc&) {
        return refuse(why, "there is not enough memory to hold it");
    }
}

} // namespace orv
