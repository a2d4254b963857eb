// The Radiance reader on pictures the tests build byte by byte: the forms it reads, every refusal
// with its sentence, the pixel rule, and damaged or cut files, which must be refused without a
// read past their end. This program also runs built with the address and undefined-behaviour
// sanitizers.

#include "render/HalfFloat.h"
#include "platform/pictures/RadianceReader.h"
#include "tests/platform/pictures/RadianceBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

// The sanitized build runs the same cases under a name of its own.
#ifndef RADIANCE_SUITE
#define RADIANCE_SUITE RadianceReader
#endif

namespace {

using mollo::test::append;
using mollo::test::Bytes;
using mollo::test::radianceHeader;
using mollo::test::radiancePicture;

// Feeds byte strings to orv::readRadiance and checks the picture or the sentence that comes back.
// Small helpers put a header and pixel bytes together, and readExact hands the result to the
// reader in a block of its own. Tables of cases cover the accepted forms and the refusals. The
// pixel tests then compare whole pictures with orv::detail::radianceHalf, which is itself checked
// against exact arithmetic, and the last test cuts and damages good files. Decoded pictures hold
// four halves per pixel, bottom row first, with this value as alpha.
constexpr uint16_t kOne = 0x3C00;

// Reads from a heap block of exactly the file's size, so that a sanitizer sees any read past it.
orv::DecodedImage readExact(const Bytes& bytes, std::string& why) {
    // An empty file still gets a block of one byte, but the span passed on has length 0, so the
    // reader is told of no bytes at all.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for a
    // length of 0.
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    return orv::readRadiance(std::span<const uint8_t>(exact.get(), bytes.size()), why);
}

// A string literal passed here ends at its first zero byte, so cases whose rows contain zeros add
// them as Bytes instead.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The default fill makes every pixel 0x40, 0x40, 0x40, 0x40, which begins neither a run-length row
// (2, 2) nor an old-style run (1, 1, 1), so the rows are read as flat ones.
Bytes withPixels(const std::string& head, size_t pixelBytes, uint8_t fill = 0x40) {
    Bytes bytes = text(head);
    bytes.insert(bytes.end(), pixelBytes, fill);
    return bytes;
}

// An input the reader must take, with the size it must report. The width comes first here, though
// the size line gives the height first.
struct Form {
    const char* name;
    Bytes bytes;
    uint32_t width;
    uint32_t height;
};

TEST(RADIANCE_SUITE, ReadsEveryAcceptedForm) {
    // The limit of 4096 counts the line without its line feed: 10 bytes of "#?RADIANCE" and 4086
    // of filling. The refusal table has the same kind of line one byte longer.
    const std::string longFirstLine = "#?RADIANCE" + std::string(4096 - 10, 'x') + "\n";
    // "SOFTWARE=" is 9 bytes, so 4087 more bring this line to 4096 as well.
    const std::string longHeaderLine = "SOFTWARE=" + std::string(4096 - 9, 'y') + "\n";
    const Form forms[] = {
        {"#?RGBE first line", withPixels("#?RGBE\n\n-Y 1 +X 1\n", 4), 1, 1},
        {"#?RADIANCE with more after it", withPixels("#?RADIANCE written by hand\n\n-Y 1 +X 1\n", 4), 1, 1},
        {"first line of exactly 4096 bytes", withPixels(longFirstLine + "\n-Y 1 +X 1\n", 4), 1, 1},
        {"header line of exactly 4096 bytes", withPixels("#?RADIANCE\n" + longHeaderLine + "\n-Y 1 +X 1\n", 4), 1, 1},
        {"header of other lines only",
         withPixels("#?RADIANCE\nEXPOSURE=2.0\nGAMMA=1\nab\n#comment\n\n-Y 1 +X 1\n", 4), 1, 1},
        {"FORMAT line of RGB", withPixels("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", 4), 1, 1},
        {"size line -Y 2 +X 3", withPixels("#?RADIANCE\n\n-Y 2 +X 3\n", 24), 3, 2},
        {"size line without blanks", withPixels("#?RADIANCE\n\n-Y2+X3\n", 24), 3, 2},
        {"size line with runs of white space and a carriage return",
         withPixels("#?RADIANCE\n\n-Y \t 2  \v+X   3\r\n", 24), 3, 2},
        {"size numbers with a plus sign and leading zeros", withPixels("#?RADIANCE\n\n-Y +02 +X 003\n", 24), 3, 2},
        {"size line with text after the numbers", withPixels("#?RADIANCE\n\n-Y 2 +X 3 and more\n", 24), 3, 2},
        {"7 wide: 2,2,0,7 is pixel data", withPixels("#?RADIANCE\n\n-Y 1 +X 7\n", 28, 2), 7, 1},
        {"32,768 wide, one row, flat", withPixels("#?RADIANCE\n\n-Y 1 +X 32768\n", 4 * 32768), 32768, 1},
        {"1 wide, 32,768 high", withPixels("#?RADIANCE\n\n-Y 32768 +X 1\n", 4 * 32768), 1, 32768},
    };
    // The sentence must stay empty on success. The values of the pixels are left to the later
    // tests; here their number is enough, for example 24 halves for 3 by 2.
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        std::string why;
        const orv::DecodedImage image = readExact(form.bytes, why);
        EXPECT_EQ(why, "");
        EXPECT_EQ(image.width, form.width);
        EXPECT_EQ(image.height, form.height);
        EXPECT_EQ(image.pixels.size(), size_t{4} * form.width * form.height);
    }
}

// An input the reader must turn down, with the whole sentence it must give. The text is compared
// exactly, so rewording a message in the reader means changing it here too.
struct Refusal {
    const char* name;
    Bytes bytes;
    std::string why;
};

// A row of width 100 in the run-length form whose red channel is `red`; the other channels
// follow as one run each.
Bytes codedRow100(const Bytes& red) {
    Bytes bytes = text("#?RADIANCE\n\n-Y 1 +X 100\n");
    // The start of a run-length row: 2, 2, then the width as two bytes, high byte first, so 0, 100
    // is a width of 100.
    for (uint8_t b : {2, 2, 0, 100})
        bytes.push_back(b);
    // The bytes are appended as given, so a case that needs codes for the later channels passes
    // them in the same argument. For instance 228, 1 is a run of 100 ones, since 228 is 128 + 100,
    // and fills one channel.
    bytes.insert(bytes.end(), red.begin(), red.end());
    return bytes;
}

// A literal code: the count, then that many values of 0x55, so literal(99) is 100 bytes long. The
// count has to stay from 1 to 127, because larger codes stand for runs.
Bytes literal(size_t count) {
    Bytes bytes(count + 1, 0x55);
    bytes[0] = static_cast<uint8_t>(count);
    return bytes;
}

// Takes the left side by value, so the inputs stay as they were and several pieces can be chained
// in one table entry.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RADIANCE_SUITE, RefusesWithItsSentence) {
    const std::string notRadiance = "it is not a Radiance picture (its first line is not #?RADIANCE)";
    const std::string noEnd = "its header has no end";
    // The line is quoted exactly as it stands in the file, a leading blank included, and an empty
    // line gives empty quotes.
    const auto laidOut = [](const std::string& line) {
        return "its rows are laid out another way (\"" + line + "\"), not top first and left to right";
    };
    // The sentence names the width first. Both numbers are strings because some cases hold a
    // height too large for 64 bits, which the message must still repeat digit by digit.
    const auto badSize = [](const std::string& w, const std::string& h) {
        return "its size, " + w + " by " + h + ", is not one a picture has";
    };
    // A run-length row 8 wide takes at least 4 bytes of start and one 2-byte run for each of 4
    // channels, 12 in all. A flat one takes 32. The shortage therefore shows up when the row
    // itself is read, and the sentence has no byte count.
    const Bytes flat8(12, 0x40); // enough for the pre-check of an 8-wide row, not for a flat one
    // In the size cases, 4097 by 4096 is 16,781,312 pixels and 32768 by 513 is 16,809,984, both
    // just past 2^24 although neither side is over 32,768. The wrapping heights are 2^32 + 1 and
    // 2^64 + 1, each of which would come out as 1. In the run cases, 130 is a run of 2, so 99 + 2
    // passes the width of 100; 131 is a run of 3 whose value is missing, and the overrun is still
    // the reason given.
    const Refusal refusals[] = {
        {"empty file", {}, notRadiance},
        {"first line without a line feed", text("#?RADIANCE"), notRadiance},
        {"another format", text("P6\n3 2\n255\n"), notRadiance},
        {"lower-case magic", text("#?radiance\n\n-Y 1 +X 1\n...."), notRadiance},
        {"first line of 4097 bytes", text("#?RADIANCE" + std::string(4087, 'x') + "\n\n-Y 1 +X 1\n...."), notRadiance},
        {"header without its empty line", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), noEnd},
        {"header line of 4097 bytes", text("#?RADIANCE\n" + std::string(4097, 'y') + "\n\n-Y 1 +X 1\n...."), noEnd},
        {"a carriage return does not end the header", text("#?RADIANCE\r\n\r\n-Y 1 +X 1\r\n...."), noEnd},
        {"XYZ colours", text("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n...."),
         "its colors are 32-bit_rle_xyze, not RGB"},
        {"FORMAT with a carriage return", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\r\n\n-Y 1 +X 1\n...."),
         "its colors are 32-bit_rle_rgbe\r, not RGB"},
        {"empty FORMAT", text("#?RADIANCE\nFORMAT=\n\n-Y 1 +X 1\n...."), "its colors are , not RGB"},
        {"no size line", text("#?RADIANCE\n\n"), "it has no size"},
        {"size line without a line feed", text("#?RADIANCE\n\n-Y 1 +X 1"), "it has no size"},
        {"size line of 4097 bytes", text("#?RADIANCE\n\n-Y 1 +X 1" + std::string(4088, ' ') + "\n...."),
         "it has no size"},
        {"bottom row first", text("#?RADIANCE\n\n+Y 2 +X 3\n" + std::string(24, '.')), laidOut("+Y 2 +X 3")},
        {"right to left", text("#?RADIANCE\n\n-Y 2 -X 3\n" + std::string(24, '.')), laidOut("-Y 2 -X 3")},
        {"columns first", text("#?RADIANCE\n\n+X 3 -Y 2\n" + std::string(24, '.')), laidOut("+X 3 -Y 2")},
        {"blank before the letters", text("#?RADIANCE\n\n -Y 2 +X 3\n" + std::string(24, '.')),
         laidOut(" -Y 2 +X 3")},
        {"a word for a number", text("#?RADIANCE\n\n-Y two +X 3\n" + std::string(24, '.')), laidOut("-Y two +X 3")},
        {"five fields", text("#?RADIANCE\n\n-Y 2 +X\n" + std::string(24, '.')), laidOut("-Y 2 +X")},
        {"empty size line", text("#?RADIANCE\n\n\n" + std::string(24, '.')), laidOut("")},
        {"32,769 wide", text("#?RADIANCE\n\n-Y 1 +X 32769\n"), badSize("32769", "1")},
        {"0 wide", text("#?RADIANCE\n\n-Y 5 +X 0\n"), badSize("0", "5")},
        {"32,769 high", text("#?RADIANCE\n\n-Y 32769 +X 1\n"), badSize("1", "32769")},
        {"4,097 by 4,096", text("#?RADIANCE\n\n-Y 4096 +X 4097\n"), badSize("4097", "4096")},
        {"32,768 by 513", text("#?RADIANCE\n\n-Y 513 +X 32768\n"), badSize("32768", "513")},
        {"16,384 by 16,384", text("#?RADIANCE\n\n-Y 16384 +X 16384\n"), badSize("16384", "16384")},
        {"32,768 by 32,768", text("#?RADIANCE\n\n-Y 32768 +X 32768\n"), badSize("32768", "32768")},
        // Numbers that would wrap in a narrower or unchecked reading, leaving a small size.
        {"height that wraps 32 bits to 1", text("#?RADIANCE\n\n-Y 4294967297 +X 1\n....."), badSize("1", "4294967297")},
        {"height beyond 64 bits", text("#?RADIANCE\n\n-Y 18446744073709551617 +X 1\n....."),
         badSize("1", "18446744073709551617")},
        {"negative height", text("#?RADIANCE\n\n-Y -1 +X 3\n" + std::string(12, '.')), badSize("3", "-1")},
        {"too few bytes for the rows", text("#?RADIANCE\n\n-Y 2 +X 3\n" + std::string(23, '.')),
         "it is cut short (45 bytes, too few for 3 by 2)"},
        {"no bytes for the rows", text("#?RADIANCE\n\n-Y 1 +X 100\n"), "it is cut short (24 bytes, too few for 100 by 1)"},
        {"old run-length form, narrow", text("#?RADIANCE\n\n-Y 1 +X 3\n\x01\x01\x01\x04........"),
         "it uses the old run-length form, which this does not read"},
        {"old run-length form, wide", text("#?RADIANCE\n\n-Y 1 +X 8\n") + Bytes{1, 1, 1, 4} + Bytes(28, 0x40),
         "it uses the old run-length form, which this does not read"},
        {"row length 99 of 100", text("#?RADIANCE\n\n-Y 1 +X 100\n") + Bytes{2, 2, 0, 99} + Bytes(20, 0x81),
         "a row's length is not the picture's width"},
        {"run of 2 after 99 values", codedRow100(literal(99) + Bytes{130, 7}), "a run goes past the row's end"},
        {"literal of 2 after 99 values", codedRow100(literal(99) + literal(2)), "a run goes past the row's end"},
        {"code 0", codedRow100(Bytes{0, 0, 0, 0, 0, 0, 0, 0}), "a run goes past the row's end"},
        {"past the end is judged before the bytes", codedRow100(literal(99) + Bytes{131}),
         "a run goes past the row's end"},
        {"run-length row cut in its codes", codedRow100(Bytes{228, 1, 228, 1, 228, 1, 164, 1}), "it is cut short"},
        {"run without its value", codedRow100(Bytes{130, 1, 226, 1, 228, 1, 228, 1, 228}), "it is cut short"},
        {"literal cut short", codedRow100(Bytes{100, 1, 2, 3, 4, 5, 6, 7}), "it is cut short"},
        {"flat 8-wide row cut short", text("#?RADIANCE\n\n-Y 1 +X 8\n") + flat8, "it is cut short"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        std::string why;
        const orv::DecodedImage image = readExact(refusal.bytes, why);
        EXPECT_EQ(why, refusal.why);
        // A refusal must leave nothing behind, neither a size nor pixels from rows decoded before
        // the fault was met.
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(RADIANCE_SUITE, ConvertsPixelsByTheRule) {
    struct Case {
        uint8_t rgbe[4];
        uint16_t rgb[3];
    };
    const Case cases[] = {
        {{2, 1, 1, 136}, {0x4000, kOne, kOne}},          // exactly 2 and 1 (1, 1, 1 would start an old run)
        {{255, 128, 7, 0}, {0, 0, 0}},                    // exponent 0 is black
        {{128, 64, 2, 129}, {kOne, 0x3800, 0x2400}},      // 1, 0.5, 2^-6
        {{255, 1, 0, 143}, {0x77F8, 0x5800, 0}},          // 32,640 and 128
        {{255, 128, 200, 144}, {0x7BF8, 0x7800, 0x7A40}}, // 65,280 is still finite
        {{255, 254, 2, 145}, {0x7C00, 0x7C00, 0x6400}},   // 130,560 and 130,048 are infinity, 1,024 is not
        {{1, 2, 3, 112}, {0x0001, 0x0002, 0x0003}},       // subnormal halves
        {{1, 3, 5, 111}, {0, 0x0002, 0x0002}},            // halfway cases go to the even neighbour
        {{1, 2, 3, 100}, {0, 0, 0}},                      // far below the smallest half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rgbe[0]) << ' ' << int(c.rgbe[1]) << ' ' << int(c.rgbe[2]) << ' '
                                        << int(c.rgbe[3]));
        for (int ch = 0; ch < 3; ++ch) {
            // The rule is mantissa times 2^(exponent - 136): 64 with exponent 129 is 64 / 128 =
            // 0.5. An 8-bit mantissa times such a power of two is exact in a double and in a
            // float, so the one rounding is the step to a half.
            const double exact = std::ldexp(double(c.rgbe[ch]), int(c.rgbe[3]) - 136);
            EXPECT_EQ(orv::detail::radianceHalf(c.rgbe[ch], c.rgbe[3]),
                      c.rgbe[3] == 0 ? 0 : orv::halfFromFloat(static_cast<float>(exact)));
        }
        // The same pixel then goes through the whole reader as a picture of 1 by 1, to show that
        // the row code applies the same conversion.
        Bytes bytes = radianceHeader(1, 1);
        bytes.insert(bytes.end(), c.rgbe, c.rgbe + 4);
        std::string why;
        const orv::DecodedImage image = readExact(bytes, why);
        // Must stop the test on failure, since a refused picture has no pixels to index below.
        ASSERT_EQ(image.pixels.size(), 4u);
        EXPECT_EQ(image.pixels[3], kOne);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(image.pixels[ch], orv::detail::radianceHalf(c.rgbe[ch], c.rgbe[3]));
    }
    // Fixed answers that do not depend on halfFromFloat, so a mistake shared by both conversions
    // would still show here.
    EXPECT_EQ(orv::detail::radianceHalf(1, 136), kOne);
    EXPECT_EQ(orv::detail::radianceHalf(200, 0), 0);
    EXPECT_EQ(orv::detail::radianceHalf(255, 144), 0x7BF8); // 65,280 is below 65,520
    EXPECT_EQ(orv::detail::radianceHalf(255, 145), 0x7C00); // 130,560 is infinity
}

// Every (mantissa, exponent) pair, in rows of every form the reader takes, against the rule;
// widths from 8 to 23 leave every remainder after the eight-pixel steps.
TEST(RADIANCE_SUITE, EveryValueInEveryRowFormFollowsTheRule) {
    // The column is the mantissa and the row is the exponent, so 256 by 256 pixels hold all 65,536
    // pairs.
    const uint32_t width = 256, height = 256;
    std::vector<uint8_t> rgbe(size_t{4} * width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgbe[4 * (size_t{y} * width + x)];
            p[0] = static_cast<uint8_t>(x);
            // Red and green add up to 255, an odd number, so they are never equal. No pixel can
            // then begin with 2, 2 or 1, 1, 1, and the flat rows cannot be taken for another form.
            p[1] = static_cast<uint8_t>(255 - x);
            p[2] = static_cast<uint8_t>(x * 7 + y);
            // The exponent is the same along a row, so when coded it becomes two runs of 127 and a
            // literal of 2. Red changes at every pixel and becomes literals of 127, 127 and 2, so
            // both kinds of code are read.
            p[3] = static_cast<uint8_t>(y);
        }
    for (bool coded : {true, false}) {
        SCOPED_TRACE(coded ? "run-length rows" : "flat rows");
        std::string why;
        const orv::DecodedImage image = readExact(radiancePicture(rgbe, width, height, coded), why);
        ASSERT_EQ(why, "");
        ASSERT_EQ(image.pixels.size(), rgbe.size());
        // Mismatches are counted and checked once, so a broken conversion gives one failure per
        // row form and not thousands.
        size_t wrong = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgbe[4 * (size_t{y} * width + x)];
                // The file starts with the top row and the picture with the bottom one, so file
                // row 0 is found at row 255.
                const uint16_t* h = &image.pixels[4 * (size_t{height - 1 - y} * width + x)];
                for (int c = 0; c < 3; ++c)
                    wrong += h[c] != orv::detail::radianceHalf(p[c], p[3]);
                wrong += h[3] != kOne;
            }
        EXPECT_EQ(wrong, 0u);
    }
    // Starts at 8 because rows 7 wide are read flat even if they begin like coded ones.
    for (uint32_t w = 8; w < 24; ++w) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        // The first w pixels of row 200. Four bytes per pixel put its start at byte 4 * 200 * 256
        // = 204,800.
        std::vector<uint8_t> row(rgbe.begin() + 4 * 200 * size_t{width}, rgbe.begin() + 4 * (200 * size_t{width} + w));
        for (bool coded : {true, false}) {
            std::string why;
            const orv::DecodedImage image = readExact(radiancePicture(row, w, 1, coded), why);
            ASSERT_EQ(image.pixels.size(), size_t{4} * w);
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image.pixels[4 * x + c], orv::detail::radianceHalf(row[4 * x + c], row[4 * x + 3]));
        }
    }
}

TEST(RADIANCE_SUITE, PutsTheFirstRowLast) {
    // Two rows of three: the file's top row red, its second green.
    const std::vector<uint8_t> rgbe = {64, 0, 0, 129, 64, 0, 0, 129, 64, 0, 0, 129,
                                       0, 64, 0, 129, 0, 64, 0, 129, 0, 64, 0, 129};
    std::string why;
    const orv::DecodedImage image = readExact(radiancePicture(rgbe, 3, 2, false), why);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    // 64 with exponent 129 is 0.5, or 0x3800. The green row is second in the file and must come
    // first here.
    const std::vector<uint16_t> expected = {0, 0x3800, 0, kOne, 0, 0x3800, 0, kOne, 0, 0x3800, 0, kOne,
                                            0x3800, 0, 0, kOne, 0x3800, 0, 0, kOne, 0x3800, 0, 0, kOne};
    EXPECT_EQ(image.pixels, expected);
}

TEST(RADIANCE_SUITE, ReadsNarrowRowsFlatEvenWhenTheyLookCoded) {
    // 7 wide: the bytes 2, 2, 0, 7 are the first pixel, whose exponent 7 makes it black.
    Bytes bytes = radianceHeader(7, 1);
    // Only the start of the row looks coded; the pixels after it show that reading stays in step.
    // In turn they give 1.0 in each channel, then 2, 4 and 8, black, 1.0 again, black by exponent
    // 0, and 64 * 2 = 128 in red (0x5800).
    const uint8_t row[28] = {2, 2, 0, 7, 1, 1, 1, 136, 2, 4, 8, 136, 0, 0, 0, 0, 128, 128, 128, 129, 9, 9, 9, 0, 64, 0, 0, 137};
    bytes.insert(bytes.end(), row, row + 28);
    std::string why;
    const orv::DecodedImage image = readExact(bytes, why);
    ASSERT_EQ(image.pixels.size(), 28u);
    const std::vector<uint16_t> expected = {0, 0, 0, kOne, kOne, kOne, kOne, kOne, 0x4000, 0x4400, 0x4800, kOne,
                                            0, 0, 0, kOne, kOne, kOne, kOne, kOne, 0, 0, 0, kOne,
                                            0x5800, 0, 0, kOne};
    EXPECT_EQ(image.pixels, expected);
}

TEST(RADIANCE_SUITE, ReadsMixedRowForms) {
    // Rows of one picture may differ: a coded row, a flat row, and a flat row whose first bytes
    // start like a coded one but whose length byte has its top bit set.
    const uint32_t width = 10;
    std::vector<uint8_t> rgbe(4 * width * 3);
    for (size_t i = 0; i < rgbe.size(); ++i)
        rgbe[i] = static_cast<uint8_t>(i * 37 + 5);
    // Rows 0 and 2 get pixels that begin 2, 2. Row 0 is written coded, so there they are plain
    // channel values; row 2 is written flat, so there they are the first bytes the reader meets.
    rgbe[0] = 2; rgbe[4 * width * 2] = 2;
    rgbe[1] = 2; rgbe[4 * width * 2 + 1] = 2;
    // Read as the high byte of a length, 0x80 would mean a row of 32,768 or more. The reader must
    // take the top bit as a sign of flat pixels and not complain that the length differs from the
    // width of 10.
    rgbe[4 * width * 2 + 2] = 0x80;
    Bytes bytes = radianceHeader(width, 3);
    mollo::test::appendCodedRow(bytes, rgbe.data(), width);
    // Rows 1 and 2 go in together as 80 raw bytes. Row 1 begins 205, 242, which looks like no
    // other form.
    bytes.insert(bytes.end(), rgbe.begin() + 4 * width, rgbe.end());
    std::string why;
    const orv::DecodedImage image = readExact(bytes, why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(image.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t* p = &rgbe[4 * (y * width + x)];
                // The row index is turned over, so file row 0 is compared with picture row 2.
                EXPECT_EQ(image.pixels[4 * ((2 - y) * width + x) + c], orv::detail::radianceHalf(p[c], p[3]));
            }
}

// Every cut of good files, and many damaged copies, must end in a picture or a refusal; the
// sanitizers catch any read past the end on the way.
TEST(RADIANCE_SUITE, SurvivesCutAndDamagedFiles) {
    const uint32_t width = 37, height = 5;
    std::vector<uint8_t> rgbe(size_t{4} * width * height);
    // A fixed seed gives the same bytes and the same damage in every run, so a failure can be
    // repeated.
    std::mt19937 random(20261214);
    // Of every 48 bytes the first 16, four whole pixels, are 0x77. Each channel therefore has
    // stretches of equal values long enough to be coded as runs, with mostly random values for
    // literals between them.
    for (size_t i = 0; i < rgbe.size(); ++i)
        rgbe[i] = (i / 16) % 3 == 0 ? 0x77 : static_cast<uint8_t>(random());
    // One sample for each way of reading rows: wide and coded, wide and flat, and 5 wide, which is
    // too narrow to be coded.
    const Bytes samples[] = {radiancePicture(rgbe, width, height, true), radiancePicture(rgbe, width, height, false),
                             radiancePicture(std::vector<uint8_t>(rgbe.begin(), rgbe.begin() + 4 * 5 * 3), 5, 3, false)};
    for (const Bytes& sample : samples) {
        // Takes each length from 0 to one byte short of the whole. The samples end with their last
        // row, so even the longest cut lacks a needed byte and must be refused.
        for (size_t length = 0; length < sample.size(); ++length) {
            std::string why;
            const orv::DecodedImage image = readExact(Bytes(sample.begin(), sample.begin() + length), why);
            ASSERT_TRUE(image.pixels.empty()) << "cut at " << length;
            ASSERT_FALSE(why.empty()) << "cut at " << length;
        }
        // The uncut sample must read, or the refusals above would prove nothing about cutting.
        std::string why;
        ASSERT_FALSE(readExact(sample, why).isEmpty());
    }
    size_t read = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes damaged = samples[round % 3];
        const int changes = 1 + static_cast<int>(random() % 4);
        // One change in eight may fall anywhere in the file. The others are counted back from the
        // end and reach index 40 at the lowest, which keeps them out of the first lines, where
        // damage would often end the reading early.
        for (int i = 0; i < changes; ++i) {
            // Mostly in the pixels, sometimes in the header and size line.
            const size_t at = random() % 8 == 0 ? random() % damaged.size()
                                                : damaged.size() - 1 - random() % (damaged.size() - 40);
            // One change in four puts in a random byte; the rest flip a single bit, such as 0x77
            // to 0x7F, which keeps a value close to a plausible one.
            damaged[at] = random() % 4 == 0 ? static_cast<uint8_t>(random()) : damaged[at] ^ (1u << (random() % 8));
        }
        // Drops 0 to 63 bytes from the end in about a quarter of the rounds. The shortest sample
        // is 105 bytes, so the subtraction cannot go below zero; a smaller sample would need a
        // smaller limit.
        if (random() % 4 == 0)
            damaged.resize(damaged.size() - random() % 64);
        std::string why;
        const orv::DecodedImage image = readExact(damaged, why);
        // Either outcome is allowed for a damaged file, but it must be whole: a refusal has a
        // sentence and no pixels.
        if (image.isEmpty()) {
            ASSERT_FALSE(why.empty());
            ASSERT_TRUE(image.pixels.empty());
            ++refused;
        } else {
            // Damage to the size line can change the size, so the pixels are checked against the
            // size reported and not the sample's.
            ASSERT_EQ(image.pixels.size(), size_t{4} * image.width * image.height);
            ++read;
        }
    }
    // Shows that the rounds reached both outcomes; damage that was always refused would leave the
    // row code hardly tested.
    EXPECT_GT(read, 0u);
    EXPECT_GT(refused, 0u);
}

} // namespace
