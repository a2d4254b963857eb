// The rules that need no film: the decoded size, the area filter and the upright copy.

#include "platform/video/VideoFrameCopy.h"
#include "platform/video/VideoSizing.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::win {
namespace {

TEST(VideoSizing, PixelAspectFallsBackToSquareAndIsHeldWithinTenfold) {
    struct Case {
        int64_t numerator, denominator;
        double aspect;
    };
    const Case cases[] = {{0, 1, 1.0}, {1, 0, 1.0}, {0, 0, 1.0}, {32, 27, 32.0 / 27.0},
                          {50, 1, 10.0}, {1, 50, 0.1}, {10, 1, 10.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(videoPixelAspect(c.numerator, c.denominator), c.aspect) << c.numerator << ":" << c.denominator;
}

TEST(VideoSizing, WantedSizeFitsTheHeightNeverEnlargesAndStaysEvenAndWithinLimits) {
    struct Case {
        const char* what;
        uint32_t width, height;
        double aspect;
        uint32_t rotation, asked;
        uint32_t wantedWidth, wantedHeight;
    };
    const Case cases[] = {
        {"4K to 1080", 3840, 2160, 1.0, 0, 1080, 1920, 1080},
        {"720p to 360", 1280, 720, 1.0, 0, 360, 640, 360},
        {"anamorphic, unbounded: 853.3 made even", 720, 480, 32.0 / 27.0, 0, 0, 852, 480},
        {"portrait phone film: 607.5 rounds up", 1920, 1080, 1.0, 90, 1080, 1080, 608},
        {"turned half way keeps its sides", 1920, 1080, 1.0, 180, 1080, 1920, 1080},
        {"smaller than asked is not enlarged", 320, 240, 1.0, 0, 1080, 320, 240},
        {"wide pixels capped at 4096 across", 480, 40, 10.0, 0, 0, 4096, 34},
        {"8000 across capped, odd side made even", 8000, 100, 1.0, 0, 0, 4096, 50},
        {"tall after turning capped at 4096 high", 8000, 100, 1.0, 270, 5000, 4096, 50},
        {"one pixel still gives two", 1, 1, 1.0, 0, 0, 2, 2},
        {"odd sides drop their lowest bit", 33, 17, 1.0, 0, 0, 32, 16},
    };
    for (const Case& c : cases) {
        const VideoSize size = wantedVideoSize(c.width, c.height, c.aspect, c.rotation, c.asked);
        EXPECT_EQ(size.width, c.wantedWidth) << c.what;
        EXPECT_EQ(size.height, c.wantedHeight) << c.what;
    }
}

// Blue, green, red, unused: the decoded layout. `rows` of `width` pixels each given as one number
// that fills all three colour bytes, unused byte 7 so that the copy is seen to ignore it.
std::vector<uint8_t> greyPicture(uint32_t width, const std::vector<uint8_t>& values, uint32_t pitchPixels = 0) {
    const uint32_t pitch = (pitchPixels ? pitchPixels : width) * 4;
    const uint32_t height = static_cast<uint32_t>(values.size()) / width;
    std::vector<uint8_t> picture(pitch * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &picture[y * pitch + x * 4];
            p[0] = p[1] = p[2] = values[y * width + x];
            p[3] = 7;
        }
    return picture;
}

std::vector<uint8_t> greys(const std::vector<uint8_t>& scaled) {
    std::vector<uint8_t> values;
    for (size_t i = 0; i < scaled.size(); i += 4) {
        EXPECT_EQ(scaled[i], scaled[i + 1]);
        EXPECT_EQ(scaled[i], scaled[i + 2]);
        EXPECT_EQ(scaled[i + 3], 255);
        values.push_back(scaled[i]);
    }
    return values;
}

TEST(VideoAreaFilter, AveragesTheCoveredPixelsWithHalvesRoundedUp) {
    struct Case {
        const char* what;
        uint32_t width;
        std::vector<uint8_t> source;
        uint32_t toWidth, toHeight;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // 2x2 blocks: (0+1+1+1 + 2)/4 = 1 and (1+2+2+2 + 2)/4 = 2.
        {"halved both ways", 4, {0, 1, 1, 2, 1, 1, 2, 2}, 2, 1, {1, 2}},
        {"half rounds up", 2, {1, 2, 1, 2}, 1, 1, {2}},
        {"just below a half rounds down", 3, {0, 0, 1}, 1, 1, {0}},
        // Three columns to two: the first covers column 0, the second columns 1 and 2.
        {"uneven columns", 3, {10, 20, 31}, 2, 1, {10, 26}},
        // Two rows to three: rows 0 and 1 of the result repeat source row 0, row 2 is source row 1.
        {"enlarged rows repeat", 1, {40, 80}, 1, 3, {40, 40, 80}},
        {"same size copies", 2, {5, 6, 7, 8}, 2, 2, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        const uint32_t height = static_cast<uint32_t>(c.source.size()) / c.width;
        const std::vector<uint8_t> source = greyPicture(c.width, c.source);
        std::vector<uint8_t> out(c.toWidth * c.toHeight * 4, 0);
        scaleByArea(source.data(), c.width, height, c.width * 4, out.data(), c.toWidth, c.toHeight);
        EXPECT_EQ(greys(out), c.expected) << c.what;
    }
}

TEST(VideoAreaFilter, ReadsBottomUpPicturesThroughANegativePitchAndKeepsChannelsApart) {
    // Stored bottom row first with padding: the first row is the last in memory.
    std::vector<uint8_t> stored = greyPicture(2, {90, 90, 10, 30}, 3);
    stored[0] = 200; // blue of the bottom-left pixel alone
    const int64_t pitch = 3 * 4;
    std::vector<uint8_t> out(4, 0);
    scaleByArea(stored.data() + pitch, 2, 2, -pitch, out.data(), 1, 1);
    // Blue: (200+90+10+30 + 2)/4 = 83; green and red: (90+90+10+30 + 2)/4 = 55.
    EXPECT_EQ(out, (std::vector<uint8_t>{83, 55, 55, 255}));
}

// A 3x2 picture whose pixels are numbered 1..6 in reading order, with the colour bytes of pixel n
// as blue n, green 10n, red 100n.
std::vector<uint8_t> numberedPicture(uint32_t pitchPixels) {
    std::vector<uint8_t> picture(pitchPixels * 4 * 2, 0xEE);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const uint8_t n = static_cast<uint8_t>(y * 3 + x + 1);
            uint8_t* p = &picture[y * pitchPixels * 4 + x * 4];
            p[0] = n;
            p[1] = static_cast<uint8_t>(10 * n);
            p[2] = static_cast<uint8_t>(100 * n);
            p[3] = 0;
        }
    return picture;
}

std::vector<uint8_t> numbersOf(const FramePixels& out) {
    std::vector<uint8_t> numbers;
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
        const uint8_t n = out.pixels[i + 2];
        EXPECT_EQ(out.pixels[i], static_cast<uint8_t>(100 * n)) << "red comes from the third byte";
        EXPECT_EQ(out.pixels[i + 1], static_cast<uint8_t>(10 * n));
        EXPECT_EQ(out.pixels[i + 3], 255);
        numbers.push_back(n);
    }
    return numbers;
}

TEST(VideoUprightCopy, TurnsClockwiseAsTheFilmSaysAndSwapsToRgba) {
    // 1 2 3
    // 4 5 6
    struct Case {
        uint32_t rotation, width, height;
        std::vector<uint8_t> numbers;
    };
    const Case cases[] = {
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},  // a clockwise quarter turn: the left column becomes the top row
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}}, // counter-clockwise: the right column becomes the top row
        {45, 3, 2, {1, 2, 3, 4, 5, 6}},  // anything else is not turned
    };
    const std::vector<uint8_t> picture = numberedPicture(5); // rows padded to 5 pixels
    for (const Case& c : cases) {
        FramePixels out;
        out.pixels.assign(1000, 1); // resized to exactly the picture
        ASSERT_TRUE(copyRotated(picture.data(), 3, 2, 5 * 4, c.rotation, out)) << c.rotation;
        EXPECT_EQ(out.width, c.width) << c.rotation;
        EXPECT_EQ(out.height, c.height) << c.rotation;
        ASSERT_EQ(out.pixels.size(), c.width * c.height * 4u) << c.rotation;
        EXPECT_EQ(numbersOf(out), c.numbers) << c.rotation;
    }
}

TEST(VideoUprightCopy, RefusesEmptyPicturesAndRowsShorterThanTheWidth) {
    const std::vector<uint8_t> picture = numberedPicture(3);
    FramePixels out;
    EXPECT_FALSE(copyRotated(picture.data(), 0, 2, 12, 0, out));
    EXPECT_FALSE(copyRotated(picture.data(), 3, 0, 12, 0, out));
    EXPECT_FALSE(copyRotated(nullptr, 3, 2, 12, 0, out));
    EXPECT_FALSE(copyRotated(picture.data(), 3, 2, 8, 0, out));
    EXPECT_FALSE(copyRotated(picture.data() + 12, 3, 2, -8, 0, out));
    EXPECT_TRUE(out.pixels.empty());
    // Bottom-up: the first row is the last one in memory.
    ASSERT_TRUE(copyRotated(picture.data() + 12, 3, 2, -12, 0, out));
    EXPECT_EQ(numbersOf(out), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(VideoUprightCopy, ScalesToTheWantedSizeBeforeTurning) {
    // Decoded 4x2 where 2x1 was wanted, to be turned a quarter clockwise: 1 wide, 2 high.
    const std::vector<uint8_t> picture = greyPicture(4, {10, 10, 50, 50, 10, 10, 50, 50});
    VideoFrameFormat format;
    format.width = 4;
    format.height = 2;
    format.stride = 16;
    format.rotation = 90;
    format.wantedWidth = 2;
    format.wantedHeight = 1;
    FramePixels out;
    ASSERT_TRUE(copyFramePicture(picture.data(), 16, format, out));
    EXPECT_EQ(out.width, 1u);
    EXPECT_EQ(out.height, 2u);
    EXPECT_EQ(greys(out.pixels), (std::vector<uint8_t>{10, 50}));

    // Without a wanted size the decoded picture is copied as it is.
    format.wantedWidth = 0;
    ASSERT_TRUE(copyFramePicture(picture.data(), 16, format, out));
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 4u);
}

} // namespace
} // namespace orv::win
