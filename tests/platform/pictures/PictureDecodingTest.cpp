// Picture files to half-float RGBA: the half rule against the processor's conversion, the sRGB
// conversion's edge cases and its vector path against the pixel-by-pixel rule, PNG and JPEG files
// of every layout, and each refusal with its result number.

#include "platform/pictures/PictureDecoder.h"
#include "platform/pictures/PictureDecoding.h"
#include "render/HalfFloat.h"
#include "tests/platform/pictures/PictureFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <filesystem>
#include <cmath>
#include <limits>

namespace {

using mollo::test::PngLayout;
using mollo::test::TempFolder;
using mollo::test::writePng;

// One as a half: the biased exponent 15 in bits 10 to 14 and no mantissa bits. The cases below use
// it both for full linear colour and for full alpha.
constexpr uint16_t kOne = 0x3C00;

// Every half has an exact float, so reading one back adds no error, and the tolerances below cover
// the conversion under test alone.
float fromHalf(uint16_t h) {
    return _cvtsh_ss(h);
}

// The rounding mode is given to the instruction itself, nearest with ties to even, so the thread's
// current floating-point rounding setting does not sway the reference.
uint16_t processorHalf(float f) {
    return _cvtss_sh(f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// Each value in the table is checked through both conversions, so an expected half that was itself
// mistaken would fail on the processor's side too. The sweep afterwards needs no expected values,
// only that the two agree.
TEST(HalfFloat, RoundsAsTheProcessorDoes) {
    // 2^-24 is the smallest half above zero, the subnormal with one mantissa bit set; multiples of
    // it below 2^-14 test rounding where the exponent field is zero.
    const float smallest = std::ldexp(1.0f, -24);
    // The largest finite half is 65504 and the next step would be 65536. Their midpoint, 65520, is
    // a tie that goes to the even side and so becomes infinity, while the float just below it,
    // 65519.996, still rounds down to 0x7BFF.
    const struct {
        float value;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, kOne},
        {65504.0f, 0x7BFF},
        {65519.996f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-65520.0f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {std::ldexp(1.0f, -14), 0x0400},
        {smallest, 0x0001},
        {smallest / 2, 0x0000},                              // halfway to zero: even
        {std::nextafter(smallest / 2, 1.0f), 0x0001},
        {smallest * 1.5f, 0x0002},                           // halfway: even
        {smallest * 2.5f, 0x0002},
        {1.0f + std::ldexp(1.0f, -11), kOne},                // halfway above 1: even
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::halfFromFloat(c.value), c.half) << c.value;
        EXPECT_EQ(processorHalf(c.value), c.half) << c.value;
    }
    // The mask keeps the five exponent bits and the top mantissa bit, which together mark a quiet
    // NaN. The sign and the remaining payload bits are left free.
    EXPECT_EQ(orv::halfFromFloat(std::numeric_limits<float>::quiet_NaN()) & 0x7E00, 0x7E00);

    // A sweep across every exponent and many mantissas of both signs.
    size_t differences = 0;
    // The counter is 64 bits wide so that it can pass 0xFFFFFFFF and end the loop; a 32-bit one
    // would wrap round. Steps of 997 give about 4.3 million values, some 8,400 for each exponent
    // of each sign.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 997) {
        const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
        // NaNs stay out of the bit-for-bit comparison; the masked check above stands for them.
        if (std::isnan(value))
            continue;
        // Differences are counted, not asserted one by one, so a broken conversion reports one
        // failure and not millions.
        differences += orv::halfFromFloat(value) != processorHalf(value);
    }
    EXPECT_EQ(differences, 0u);
}

// The text is "0x" and eight upper-case digits whatever the value: 0x1A is padded with six zeros,
// and a result with its top bit set prints as unsigned.
TEST(HresultText, PrintsTenCharacters) {
    EXPECT_EQ(orv::win::hresultText(orv::win::kFileNotFound), "0x80070002");
    EXPECT_EQ(orv::win::hresultText(orv::win::kNoDecoder), "0x88982F50");
    EXPECT_EQ(orv::win::hresultText(orv::win::S_OK), "0x00000000");
    EXPECT_EQ(orv::win::hresultText(0x1A), "0x0000001A");
}

// One pixel in a row of exactly four bytes. Being narrower than the vector path's eight-pixel
// step, it gives the edge cases below a single pixel to look at.
orv::DecodedImage onePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    return orv::win::linearHalfRgba(bytes, 1, 1, 4);
}

// Covers both pieces of the sRGB curve and the premultiplying. Byte 10 is 0.039, under the knee at
// about 0.04, so it is simply divided by 12.92; byte 188 lies on the power curve.
TEST(LinearHalfRgba, ConvertsTheEdgeCases) {
    // With no coverage the premultiplied colour is zero too, whatever the colour bytes held.
    EXPECT_EQ(onePixel(255, 90, 7, 0).pixels, (std::vector<uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(onePixel(255, 255, 255, 255).pixels, (std::vector<uint16_t>{kOne, kOne, kOne, kOne}));
    EXPECT_EQ(onePixel(0, 0, 0, 255).pixels, (std::vector<uint16_t>{0, 0, 0, kOne}));

    const orv::DecodedImage grey = onePixel(188, 188, 188, 255);
    ASSERT_EQ(grey.pixels.size(), 4u);
    EXPECT_NEAR(fromHalf(grey.pixels[0]), 0.503, 0.001); // linear light, not the byte's 0.737
    // Premultiplied: half coverage halves the linear colour; alpha is linear coverage.
    const orv::DecodedImage half = onePixel(255, 188, 0, 128);
    // Red is 1.0 in linear light, so what remains is the coverage alone, 128 / 255 = 0.502.
    EXPECT_NEAR(fromHalf(half.pixels[0]), 128.0 / 255, 0.001);
    // The order matters: 188 is made linear first (0.503) and then multiplied by 0.502, giving
    // 0.252. Multiplying the byte first would give about 94, which is only 0.11 in linear light.
    EXPECT_NEAR(fromHalf(half.pixels[1]), 0.503 * 128 / 255, 0.001);
    // Alpha skips the sRGB curve, so it can be compared exactly and not within a tolerance.
    EXPECT_EQ(half.pixels[3], orv::halfFromFloat(128.0f / 255.0f));
    // Below the sRGB curve's knee the conversion is a straight line.
    EXPECT_EQ(onePixel(10, 10, 10, 255).pixels[0], orv::halfFromFloat(static_cast<float>(10.0 / 255 / 12.92)));
}

// Input rows run from the top down and output rows from the bottom up. Three rows of different
// colours show the outer two trading places while the middle one stays.
TEST(LinearHalfRgba, PutsTheTopRowLast) {
    const uint8_t rows[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}; // red, green, blue
    const orv::DecodedImage image = orv::win::linearHalfRgba(rows, 1, 3, 4);
    ASSERT_EQ(image.width, 1u);
    ASSERT_EQ(image.height, 3u);
    // Blue, the bottom row, comes first, then green, then red, each with full alpha.
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{0, 0, kOne, kOne, 0, kOne, 0, kOne, kOne, 0, 0, kOne}));
}

// Every refusal must give the same empty image: no pixels and both sides zero, not the sides that
// were asked for.
TEST(LinearHalfRgba, RefusesWhatItCannotConvert) {
    // 64 bytes more than cover the 2 by 2 cases, which need 16, so those are refused for their
    // arguments and not for want of data.
    const std::vector<uint8_t> rows(64, 200);
    // In the two huge cases the row length is exactly four bytes a pixel, so it gives no ground
    // for refusal and the size itself must. For 2^31 by 2^31, four halves a pixel make 2^64, which
    // would wrap to a count of zero.
    const struct {
        const char* name;
        const uint8_t* rows;
        uint32_t width, height;
        uint64_t rowBytes;
    } cases[] = {
        {"no rows", nullptr, 2, 2, 8},
        {"zero width", rows.data(), 0, 2, 8},
        {"zero height", rows.data(), 2, 0, 8},
        {"rows one byte short", rows.data(), 2, 2, 7},
        // Sides whose four halves a pixel would wrap 64 bits, or pass what a list can hold: refused
        // before a row is read.
        {"2^31 by 2^31", rows.data(), 0x80000000u, 0x80000000u, uint64_t{1} << 33},
        {"largest sides", rows.data(), 0xFFFFFFFFu, 0xFFFFFFFFu, uint64_t{4} * 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const orv::DecodedImage image = orv::win::linearHalfRgba(c.rows, c.width, c.height, c.rowBytes);
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_EQ(image.width, 0u) << c.name;
        EXPECT_EQ(image.height, 0u) << c.name;
    }
    // Rows further apart than the pixels need are read as rows.
    const uint8_t padded[10] = {255, 255, 255, 255, 9, 0, 0, 0, 0, 9};
    EXPECT_EQ(orv::win::linearHalfRgba(padded, 1, 2, 5).pixels,
              (std::vector<uint16_t>{0, 0, 0, 0, kOne, kOne, kOne, kOne}));
}

// The vector path against the pixel-by-pixel rule: every (value, alpha) pair in each colour
// channel, and every width's remainder after the eight-pixel steps, with gaps between rows.
TEST(LinearHalfRgba, VectorPathEqualsTheRule) {
    const uint32_t width = 256, height = 256;
    std::vector<uint8_t> rows(size_t{4} * width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[4 * (size_t{y} * width + x)];
            // Along a row x takes all 256 values while alpha stays at y. Red therefore meets every
            // pair directly, and green meets them in reverse order, so that swapped channels would
            // show. Blue does too: 13 is odd, so x * 13 modulo 256 repeats no value within a row
            // (x = 20, y = 0 gives 260, stored as 4).
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(255 - x);
            p[2] = static_cast<uint8_t>(x * 13 + y);
            p[3] = static_cast<uint8_t>(y);
        }
    // 256 is a multiple of eight, so no row of this picture leaves a remainder; the narrow widths
    // below supply those.
    const orv::DecodedImage vector = orv::win::linearHalfRgba(rows.data(), width, height, 4 * width);
    const orv::DecodedImage rule = orv::win::detail::linearHalfRgbaRule(rows.data(), width, height, 4 * width);
    ASSERT_EQ(vector.pixels.size(), size_t{4} * width * height);
    EXPECT_EQ(vector.pixels, rule.pixels);

    // Widths 1 to 24 give every remainder from 0 to 7 after none, one and two full steps, and end
    // on exactly three steps.
    for (uint32_t w = 1; w <= 24; ++w) {
        // Three spare bytes a row make the five rows start at offsets 0, 3, 2, 1 and 0 modulo
        // four, so the vector loads meet every byte alignment. The widest case, 40 + 5 * 99 = 535
        // bytes, stays well inside the buffer.
        const uint64_t rowBytes = 4 * w + 3;
        const orv::DecodedImage v = orv::win::linearHalfRgba(rows.data() + 40, w, 5, rowBytes);
        const orv::DecodedImage r = orv::win::detail::linearHalfRgbaRule(rows.data() + 40, w, 5, rowBytes);
        ASSERT_EQ(v.pixels.size(), size_t{4} * w * 5);
        EXPECT_EQ(v.pixels, r.pixels) << "width " << w;
    }
}

// What a file's bytes should come to: the rule applied to its RGBA.
std::vector<uint16_t> expectedHalves(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    // The expectation comes from the plain rule, which the vector test above holds equal to the
    // fast path, so a mismatch here points to the file reading.
    const orv::HalfPixels halves = orv::win::detail::linearHalfRgbaRule(rgba.data(), width, height, 4 * width).pixels;
    return {halves.begin(), halves.end()};
}

TEST(DecodePictureFile, ReadsPngOfEveryLayout) {
    TempFolder folder;
    // Eleven pixels leave a part-filled second byte in one-bit rows and three pixels after one
    // eight-pixel step. At 11 by 6 each of the seven Adam7 passes also holds at least one pixel.
    const uint32_t width = 11, height = 6;
    // The RGBA every layout below should give, and each layout's own samples.
    struct Layout {
        const char* name;
        PngLayout layout;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> rgba;
        std::vector<uint8_t> palette;
        std::vector<uint8_t> alphas;
    };
    std::vector<Layout> layouts;
    {
        Layout rgba{"RGBA 8", {6, 8, false}, {}, {}, {}, {}};
        Layout rgb{"RGB 8", {2, 8, false}, {}, {}, {}, {}};
        Layout grey{"grey 8", {0, 8, false}, {}, {}, {}, {}};
        Layout greyAlpha{"grey and alpha 8", {4, 8, false}, {}, {}, {}, {}};
        Layout deep{"RGBA 16", {6, 16, false}, {}, {}, {}, {}};
        Layout interlaced{"RGBA 8 interlaced", {6, 8, true}, {}, {}, {}, {}};
        Layout paletted{"palette with transparency", {3, 8, false}, {}, {}, {}, {}};
        Layout bits{"grey 1 bit", {0, 1, false}, {}, {}, {}, {}};
        for (uint32_t i = 0; i < 4; ++i) {
            // Entries differ in every channel, with alphas 0, 85, 170 and 255. Entry 0 is
            // transparent yet coloured (0, 255, 17), and that colour is expected back, since this
            // output is not premultiplied.
            const uint8_t entry[4] = {static_cast<uint8_t>(60 * i), static_cast<uint8_t>(255 - 50 * i),
                                      static_cast<uint8_t>(17 + 70 * i), static_cast<uint8_t>(i == 0 ? 0 : 85 * i)};
            paletted.palette.insert(paletted.palette.end(), entry, entry + 3);
            paletted.alphas.push_back(entry[3]);
        }
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t packed = 0;
            for (uint32_t x = 0; x < width; ++x) {
                // The factors are chosen to stay within a byte at this size: red reaches 10 * 23 +
                // 5 * 5 = 255 in the last pixel and alpha 250, so nothing wraps.
                const uint8_t r = static_cast<uint8_t>(x * 23 + y * 5), g = static_cast<uint8_t>(200 - x * 9),
                              b = static_cast<uint8_t>(y * 40), a = static_cast<uint8_t>(x * 25);
                rgba.samples.insert(rgba.samples.end(), {r, g, b, a});
                rgba.rgba.insert(rgba.rgba.end(), {r, g, b, a});
                interlaced.samples.insert(interlaced.samples.end(), {r, g, b, a});
                interlaced.rgba.insert(interlaced.rgba.end(), {r, g, b, a});
                // Writing a byte twice gives a 16-bit sample that comes back to the same byte
                // whether the reader keeps the high half or scales and rounds.
                deep.samples.insert(deep.samples.end(), {r, r, g, g, b, b, a, a}); // v × 257
                deep.rgba.insert(deep.rgba.end(), {r, g, b, a});
                rgb.samples.insert(rgb.samples.end(), {r, g, b});
                rgb.rgba.insert(rgb.rgba.end(), {r, g, b, 255});
                grey.samples.push_back(g);
                grey.rgba.insert(grey.rgba.end(), {g, g, g, 255});
                greyAlpha.samples.insert(greyAlpha.samples.end(), {r, a});
                greyAlpha.rgba.insert(greyAlpha.rgba.end(), {r, r, r, a});
                const uint8_t index = static_cast<uint8_t>((x + y) % 4);
                paletted.samples.push_back(index);
                paletted.rgba.insert(paletted.rgba.end(),
                                     {paletted.palette[3 * index], paletted.palette[3 * index + 1],
                                      paletted.palette[3 * index + 2], paletted.alphas[index]});
                const bool on = (x * y) % 3 == 1;
                // The leftmost pixel takes the highest bit: x = 0 sets 0x80 and x = 10 sets 0x20
                // in the second byte.
                packed = static_cast<uint8_t>(packed | (on ? 0x80 >> (x % 8) : 0));
                // A byte is finished after eight pixels and again at the row's end, since each PNG
                // row starts on a fresh byte. That makes two bytes a row here, the length writePng
                // then works out from the sample count.
                if (x % 8 == 7 || x == width - 1) {
                    bits.samples.push_back(packed);
                    packed = 0;
                }
                const uint8_t level = on ? 255 : 0;
                bits.rgba.insert(bits.rgba.end(), {level, level, level, 255});
            }
        }
        // The list takes copies, so it is filled only once every layout has its samples.
        layouts = {rgba, rgb, grey, greyAlpha, deep, interlaced, paletted, bits};
    }
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string path = folder.file(std::string(l.name) + ".png");
        ASSERT_TRUE(writePng(path, width, height, l.layout, l.samples, l.palette, l.alphas));
        uint32_t w = 0, h = 0;
        std::string why;
        // Checked first as plain RGBA, before any colour conversion, so a failure tells a misread
        // file from a wrong conversion. Colour under zero alpha, as in the column x = 0, must
        // survive.
        EXPECT_EQ(orv::win::decodeWithWic(path, orv::win::GUID_WICPixelFormat32bppRGBA, w, h, why), l.rgba);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        const orv::DecodedImage image = orv::win::decodePictureFile(path, why);
        EXPECT_EQ(why, "");
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.pixels, expectedHalves(l.rgba, width, height));
    }
}

TEST(DecodePictureFile, ReadsJpegInColourGreyAndCmyk) {
    TempFolder folder;
    const uint32_t width = 16, height = 8;
    // Each picture is one flat colour, which keeps JPEG's loss within the small tolerance below.
    // CMYK samples are stored inverted, 255 meaning no ink, so each colour is its sample times the
    // black sample over 255: magenta 128 with black 200 gives 128 * 200 / 255 = 100.
    const struct {
        const char* name;
        int components;
        std::vector<uint8_t> pixel; // the file's samples for every pixel
        std::vector<uint8_t> rgba;  // what it should decode to
    } cases[] = {
        {"colour", 3, {200, 100, 50}, {200, 100, 50, 255}},
        {"grey", 1, {77}, {77, 77, 77, 255}},
        {"CMYK", 4, {255, 128, 255, 200}, {200, 100, 200, 255}}, // no cyan, half magenta, no yellow, some black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> samples;
        for (uint32_t i = 0; i < width * height; ++i)
            samples.insert(samples.end(), c.pixel.begin(), c.pixel.end());
        const std::vector<uint8_t> jpeg = mollo::test::encodeJpeg(width, height, c.components, samples);
        // The length is passed along with the pointer because JPEG data contains zero bytes, which
        // would end a C string early.
        const std::string path =
            folder.write(std::string(c.name) + ".jpg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
        uint32_t w = 0, h = 0;
        std::string why;
        const std::vector<uint8_t> rgba = orv::win::decodeWithWic(path, orv::win::GUID_WICPixelFormat32bppRGBA, w, h, why);
        ASSERT_EQ(why, "");
        // Without this an empty result would pass, as the loop below would have nothing to
        // compare.
        ASSERT_EQ(rgba.size(), size_t{4} * width * height);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        for (size_t i = 0; i < rgba.size(); ++i)
            ASSERT_NEAR(rgba[i], c.rgba[i % 4], 2) << "byte " << i;
    }
}

// The files fail at different stages, and the message names the stage: opening, the size check, or
// copying the pixels. The number in brackets is the result that stopped it.
TEST(DecodePictureFile, RefusesWithTheReasonAndResult) {
    TempFolder folder;
    const std::vector<uint8_t> white(4 * 2 * 2, 255);
    ASSERT_TRUE(writePng(folder.file("good.png"), 2, 2, {}, white));
    // A PNG ends with a 12-byte end chunk, preceded by the picture data's 4-byte checksum.
    // Dropping 20 bytes therefore also takes the last four bytes of the compressed data, while the
    // header stays whole, so the file opens and fails only when its pixels are copied.
    const std::string good = mollo::test::readFile(folder.file("good.png"));
    // A PNG whose picture data ends early, and one whose header is damaged.
    folder.write("cut.png", good.substr(0, good.size() - 20));
    std::string badHeader = good;
    // Eight bytes of signature, four of length and four of chunk type come first, then the width
    // at 16 and the height at 20. This flips a bit in the height's top byte.
    badHeader[20] ^= 0x40; // inside the header chunk, which its checksum then refuses
    folder.write("bad-header.png", badHeader);
    // One pixel past the longest side accepted, 16,384, which a later test reads successfully.
    ASSERT_TRUE(writePng(folder.file("wide.png"), 16385, 1, {0, 8, false}, std::vector<uint8_t>(16385, 7)));
    ASSERT_TRUE(writePng(folder.file("tall.png"), 1, 16385, {0, 8, false}, std::vector<uint8_t>(16385, 7)));
    std::vector<uint8_t> noise(64 * 64 * 3);
    // Fixed but noise-like bytes compress badly, which makes the scan long enough to be cut in its
    // middle.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const std::vector<uint8_t> jpeg = mollo::test::encodeJpeg(64, 64, 3, noise);
    // Cut inside the scan data, just after the start-of-scan marker and its header.
    size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    // The cut at 200 bytes must fall inside coded data: the marker and its header take 14 bytes
    // for three components, and this leaves at least 200 more bytes that go missing.
    ASSERT_LT(scan + 400, jpeg.size());
    folder.write("cut.jpg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), scan + 200));
    folder.write("notes.png", "These are not the pixels you are looking for.\n");
    folder.write("empty.png", "");
    std::filesystem::create_directory(folder.file("folder.png"));
    // A picture file one byte over the cap, sparse: refused from its size, before it is read.
    const std::string huge = folder.write("huge.png", good);
    // The file still begins with a whole, readable PNG, so nothing but its size can be the reason
    // for refusing it.
    std::filesystem::resize_file(huge, orv::win::kLargestPictureFile + 1);

    const std::string cannotOpen = "Windows could not open it as a picture (";
    const std::string maybeMissing = "): it may be missing, or not a picture";
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"missing.png", cannotOpen + "0x80070002" + maybeMissing},
        {"missing/inner.png", cannotOpen + "0x80070002" + maybeMissing},
        {"good.png/inner.png", cannotOpen + "0x80070003" + maybeMissing},
        {"folder.png", cannotOpen + "0x80070005" + maybeMissing},
        {"huge.png", cannotOpen + "0x800700DF" + maybeMissing},
        {"notes.png", cannotOpen + "0x88982F50" + maybeMissing},
        {"empty.png", cannotOpen + "0x88982F50" + maybeMissing},
        {"bad-header.png", cannotOpen + "0x88982F60" + maybeMissing},
        {"cut.png", "Windows could not hand over its pixels (0x88982F60)"},
        {"cut.jpg", "Windows could not hand over its pixels (0x88982F60)"},
        {"wide.png", "its size, 16385 by 1, is not one this reads"},
        {"tall.png", "its size, 1 by 16385, is not one this reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 9 proves that a refusal writes the zeros itself and does not merely leave
        // the sizes alone.
        uint32_t w = 9, h = 9;
        std::string why;
        EXPECT_TRUE(orv::win::decodeWithWic(folder.file(c.name), orv::win::GUID_WICPixelFormat32bppRGBA, w, h, why).empty());
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        std::string fileWhy;
        // The higher-level reader must pass on the same reason unchanged, so both are held to one
        // table.
        const orv::DecodedImage image = orv::win::decodePictureFile(folder.file(c.name), fileWhy);
        EXPECT_TRUE(image.isEmpty());
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(fileWhy, c.why);
    }

    // A format the converter does not make.
    const orv::win::GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    uint32_t w = 0, h = 0;
    std::string why;
    // The same good file is used, so only the requested format can fail, and it has a message of
    // its own between opening and copying.
    EXPECT_TRUE(orv::win::decodeWithWic(folder.file("good.png"), other, w, h, why).empty());
    EXPECT_EQ(why, "Windows opened it but could not read its pixels (0x88982F80)");
}

// The accepting side of the limit that wide.png tests with one pixel more. White grey samples must
// fill all 65,536 halves with one.
TEST(DecodePictureFile, ReadsTheLargestSideInOneRow) {
    TempFolder folder;
    ASSERT_TRUE(writePng(folder.file("wide.png"), 16384, 1, {0, 8, false}, std::vector<uint8_t>(16384, 255)));
    std::string why;
    const orv::DecodedImage image = orv::win::decodePictureFile(folder.file("wide.png"), why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(image.width, 16384u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.pixels, std::vector<uint16_t>(4 * 16384, kOne));
}

// The decoder also serves the in-memory reader, which asks for premultiplied bytes.
TEST(PictureDecoder, PremultipliesWhenAsked) {
    TempFolder folder;
    // Three pixels for three cases: 200 * 128 / 255 rounds to 100, zero alpha clears white to
    // nothing, and full alpha leaves the colour as it was.
    const std::vector<uint8_t> rgba = {200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255};
    ASSERT_TRUE(writePng(folder.file("p.png"), 3, 1, {}, rgba));
    const std::string file = mollo::test::readFile(folder.file("p.png"));
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    std::unique_ptr<orv::win::PictureDecoder> decoder;
    ASSERT_EQ(orv::win::PictureDecoder::open(bytes, decoder), orv::win::S_OK);
    // The decoder is used in this order: open, choose the format, ask the size, then copy the
    // pixels.
    ASSERT_EQ(decoder->convertTo(orv::win::GUID_WICPixelFormat32bppPRGBA), orv::win::S_OK);
    uint32_t w = 0, h = 0;
    decoder->size(w, h);
    ASSERT_EQ(w, 3u);
    std::vector<uint8_t> out(12);
    // Three pixels need 12 bytes a row. The refusal does not use the decoder up, as the correct
    // call after it still succeeds.
    EXPECT_EQ(decoder->copyPixels(11, out), orv::win::E_INVALIDARG); // rows too close together
    ASSERT_EQ(decoder->copyPixels(12, out), orv::win::S_OK);
    EXPECT_EQ(out, (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255}));
    // The pixels can be copied out once; a second request fails even with the right arguments.
    EXPECT_EQ(decoder->copyPixels(12, out), orv::win::E_FAIL);

    // The pointer still holds the earlier decoder here, so a failed open must also clear it.
    EXPECT_EQ(orv::win::PictureDecoder::open(std::vector<uint8_t>{}, decoder), orv::win::kNoDecoder);
    EXPECT_EQ(decoder, nullptr);
}

} // namespace
