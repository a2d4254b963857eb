// The largest pictures the readers take, read whole: apart from the small cases because each
// needs a few hundred megabytes for a moment.

#include "platform/pictures/PictureBytes.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/RadianceReader.h"
#include "tests/platform/pictures/PictureFiles.h"
#include "tests/platform/pictures/RadianceBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Every pixel of a decoded picture is this one.
bool allPixels(const orv::DecodedImage& image, const uint16_t (&pixel)[4]) {
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != pixel[0] || image.pixels[i + 1] != pixel[1] || image.pixels[i + 2] != pixel[2] ||
            image.pixels[i + 3] != pixel[3])
            return false;
    return true;
}

// Pictures of up to 2^24 pixels are read, with sides up to 16,384; a pixel more is refused with
// the size reason, before its pixels are decoded.
TEST(PictureLimits, ReadsPicturesOfUpTo2To24Pixels) {
    mollo::test::TempFolder folder;
    struct Case {
        uint32_t width;
        uint32_t height;
        bool read;
    };
    const Case cases[] = {{4096, 4096, true}, {16384, 1024, true}, {4096, 4097, false}, {16384, 1025, false}};
    for (const Case& c : cases) {
        // One bit a pixel keeps the file and its writing small: every pixel white.
        const std::vector<uint8_t> bits(size_t{c.width / 8} * c.height, 0xFF);
        ASSERT_TRUE(mollo::test::writePng(folder.file("big.png"), c.width, c.height, {0, 1, false}, bits));
        std::string why;
        const orv::DecodedImage image = orv::win::decodePictureFile(folder.file("big.png"), why);
        const std::string size = std::to_string(c.width) + " by " + std::to_string(c.height);
        if (!c.read) {
            EXPECT_EQ(why, "its size, " + size + ", is not one this reads");
            EXPECT_TRUE(image.isEmpty()) << size;
            continue;
        }
        EXPECT_EQ(why, "") << size;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.pixels.size(), size_t{4} * c.width * c.height);
        EXPECT_TRUE(allPixels(image, {0x3C00, 0x3C00, 0x3C00, 0x3C00})) << size;
    }
}

// A progressive JPEG of the most pixels whose last scan stands as often as a file may have it: the
// most decoding work any JPEG under the gates costs, and read.
TEST(PictureLimits, ReadsAProgressiveJpegOfTheMostPixelsAndScans) {
    const std::vector<uint8_t> jpeg = mollo::test::jpegWithRepeatedScans(255, 4096, 4096);
    const orv::DecodedImage image = orv::win::decodePictureBytes(jpeg);
    ASSERT_EQ(image.width, 4096u);
    ASSERT_EQ(image.height, 4096u);
}

TEST(PictureLimits, ReadsRadiancePicturesAtTheLimits) {
    std::string why;
    {
        // 32,768 by 512: the widest rows, which are flat, and the most pixels.
        mollo::test::Bytes bytes = mollo::test::radianceHeader(32768, 512);
        const size_t header = bytes.size();
        bytes.resize(header + size_t{4} * 32768 * 512);
        for (size_t i = header; i < bytes.size(); i += 4) {
            bytes[i] = 128, bytes[i + 1] = 64, bytes[i + 2] = 32, bytes[i + 3] = 129;
        }
        const orv::DecodedImage image = orv::readRadiance(bytes, why);
        EXPECT_EQ(why, "");
        ASSERT_EQ(image.width, 32768u);
        ASSERT_EQ(image.height, 512u);
        EXPECT_TRUE(allPixels(image, {0x3C00, 0x3800, 0x3400, 0x3C00}));
    }
    {
        // 4,096 by 4,096 in run-length rows: the most pixels again, coded.
        const uint32_t width = 4096, height = 4096;
        mollo::test::Bytes bytes = mollo::test::radianceHeader(width, height);
        std::vector<uint8_t> row(size_t{4} * width);
        for (size_t i = 0; i < row.size(); i += 4) {
            row[i] = 1, row[i + 1] = 2, row[i + 2] = 4, row[i + 3] = 137;
        }
        mollo::test::Bytes coded;
        mollo::test::appendCodedRow(coded, row.data(), width);
        for (uint32_t y = 0; y < height; ++y)
            bytes.insert(bytes.end(), coded.begin(), coded.end());
        const orv::DecodedImage image = orv::readRadiance(bytes, why);
        EXPECT_EQ(why, "");
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        EXPECT_TRUE(allPixels(image, {0x4000, 0x4400, 0x4800, 0x3C00}));
    }
}

} // namespace
