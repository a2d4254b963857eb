// The film reader on real films made by the ffmpeg command at build time: sizes, turning upright,
// refusals, the end of a film and rewinding.

#include "platform/video/VideoClip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace orv::win {
namespace {

// The fixture keeps no state. Each test opens its own readers, so the tests may run in any order.
class VideoClipTest : public ::testing::Test {
protected:
    // The films the build made (make-test-films beside this file).
    static std::string film(const std::string& name) { return std::string(VIDEO_TEST_FILMS) + "/" + name; }
};

// The bytes in the order in which copyPixels lays them out, red first and alpha last.
struct Pixel {
    uint8_t r, g, b, a;
};

// Rows follow each other without padding, top row first, four bytes a pixel: in a picture 64 wide,
// pixel (1, 2) starts at byte (2 * 64 + 1) * 4 = 516. Nothing checks the range, so x and y must
// lie inside the picture.
Pixel pixelAt(const FramePixels& pixels, uint32_t x, uint32_t y) {
    const uint8_t* p = &pixels.pixels[(static_cast<size_t>(y) * pixels.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The colour bounds are loose because coding and decoding a film shift its colours a little. Alpha
// must be exactly 255, as a film's picture is opaque.
bool isRed(Pixel p) {
    return p.r > 200 && p.g < 60 && p.b < 60 && p.a == 255;
}

bool isBlack(Pixel p) {
    return p.r < 40 && p.g < 40 && p.b < 40 && p.a == 255;
}

// Uses EXPECT with early returns because gtest's ASSERT macros only work in functions that return
// nothing. On failure the caller gets a picture without pixels, so it must check the size before
// it reads one.
FramePixels firstPicture(const std::string& path, uint32_t height) {
    std::string why;
    FramePixels pixels;
    std::unique_ptr<VideoClipReader> reader = openVideoClip(path, height, why);
    EXPECT_NE(reader, nullptr) << why;
    if (reader == nullptr)
        return pixels;
    std::unique_ptr<DecodedVideoFrame> frame = reader->nextFrame();
    EXPECT_NE(frame, nullptr);
    if (frame != nullptr) {
        EXPECT_TRUE(frame->copyPixels(pixels));
    }
    // Holds the reader to tightly packed rows, which pixelAt relies on.
    EXPECT_EQ(pixels.pixels.size(), static_cast<size_t>(pixels.width) * pixels.height * 4);
    return pixels;
}

TEST_F(VideoClipTest, PicturesComeAtTheBoundedEvenDisplaySize) {
    struct Case {
        const char* film;
        // The first number is the height limit passed to openVideoClip, where 0 sets no limit; the
        // other two are the size expected back. Mind the order in the table: limit, width, height.
        uint32_t height, width, expectedHeight;
    };
    const Case cases[] = {
        {"hd.mp4", 360, 640, 360},
        {"anamorphic.mp4", 0, 852, 480},      // 853.3 wide shown, made even
        {"wide-pixels.mp4", 0, 4096, 34},     // 50:1 pixels count as 10:1, then 4096 at most
        {"five-frames.mp4", 1080, 64, 48},    // not enlarged
        {"marked.mp4", 540, 960, 540},
    };
    for (const Case& c : cases) {
        const FramePixels pixels = firstPicture(film(c.film), c.height);
        EXPECT_EQ(pixels.width, c.width) << c.film;
        EXPECT_EQ(pixels.height, c.expectedHeight) << c.film;
    }
}

TEST_F(VideoClipTest, TurnedFilmsComeOutUprightWithTheCornerWhereTheTurnTakesIt) {
    // The red square starts in the coded top-left corner; at height 1080 it is 135 pixels wide.
    enum Corner { topLeft, topRight, bottomRight, bottomLeft };
    struct Case {
        const char* film;
        uint32_t width, height;
        Corner red;
    };
    // The limit of 1080 applies to the upright picture, so for a quarter turn it falls on the
    // film's long side. The short side is then 1080 * 9 / 16 = 607.5, expected as 608.
    const Case cases[] = {
        {"marked.mp4", 1920, 1080, topLeft},
        {"clockwise.mp4", 608, 1080, topRight},   // 1080 x 608 decoded, then a quarter turn clockwise
        {"upside-down.mp4", 1920, 1080, bottomRight},
        {"anticlockwise.mp4", 608, 1080, bottomLeft},
    };
    for (const Case& c : cases) {
        const FramePixels pixels = firstPicture(film(c.film), 1080);
        // These two checks must stop the test, since pixelAt would read outside a picture that is
        // empty or smaller than expected.
        ASSERT_EQ(pixels.width, c.width) << c.film;
        ASSERT_EQ(pixels.height, c.height) << c.film;
        // Far enough in to miss the square's blurred edge, yet still inside it when turned: scaled
        // from 1920 to 1080 along the long side, 135 pixels become about 76.
        const uint32_t inset = 40;
        // Listed clockwise from the top left, the same order as Corner, because the loop compares
        // the index with c.red.
        const Pixel corners[4] = {
            pixelAt(pixels, inset, inset), pixelAt(pixels, c.width - 1 - inset, inset),
            pixelAt(pixels, c.width - 1 - inset, c.height - 1 - inset), pixelAt(pixels, inset, c.height - 1 - inset)};
        for (int corner = 0; corner < 4; ++corner) {
            if (corner == c.red)
                EXPECT_TRUE(isRed(corners[corner])) << c.film << " corner " << corner;
            else
                EXPECT_TRUE(isBlack(corners[corner])) << c.film << " corner " << corner;
        }
    }
}

TEST_F(VideoClipTest, FilesThatCannotBeShownAreRefusedWithTheReason) {
    struct Case {
        std::string path;
        const char* why;
    };
    // The address must fail with the same code as the missing file, and the playlists with the
    // same code as the file that is not a film. A different code would show that they were treated
    // as something else.
    const Case cases[] = {
        {film("sound-only.m4a"), "it holds no video"},
        {film("sound-with-cover.m4a"), "it holds no video"}, // a cover picture is not a film
        {film("missing.mp4"), "Windows cannot open it (0x80070002)"},
        {film("not-a-film.mp4"), "Windows cannot open it (0xC00D36C4)"},
        // Only files are read: an address is taken as a file's name, and there is no such file.
        {"http://127.0.0.1:9/film.mp4", "Windows cannot open it (0x80070002)"},
        // Playlists are no films: what they name is never opened.
        {film("playlist.ffconcat"), "Windows cannot open it (0xC00D36C4)"},
        {film("playlist.m3u8"), "Windows cannot open it (0xC00D36C4)"},
        // A folder and a device are no files.
        {VIDEO_TEST_FILMS, "Windows cannot open it (0x80070005)"},
        {"/dev/zero", "Windows cannot open it (0x80004005)"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(openVideoClip(c.path, 1080, why), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
}

TEST_F(VideoClipTest, APipeIsRefusedAtOnceNotWaitedOn) {
    const std::string pipe = ::testing::TempDir() + "/mollo-film-pipe.mp4";
    ::unlink(pipe.c_str());
    // mkfifo fails if the name is taken, so a pipe left behind by an interrupted run is removed
    // first.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(openVideoClip(pipe, 1080, why), nullptr); // would block for ever on a writer
    EXPECT_EQ(why, "Windows cannot open it (0x80004005)");
    ::unlink(pipe.c_str());
}

TEST_F(VideoClipTest, AFilmThatChangesSizeLoopsLikeAnyOther) {
  for (const char* name : {"changes-size.ts", "changes-size.mp4", "changes-size.mkv", "changes-size.webm", "changes-size.avi"})
  for (uint32_t height : {0u, 32u, 1080u}) {
    SCOPED_TRACE(std::string(name) + " at " + std::to_string(height));
    std::string why;
    std::unique_ptr<VideoClipReader> reader = openVideoClip(film(name), height, why);
    ASSERT_NE(reader, nullptr) << why;
    int first = 0;
    for (int pass = 0; pass < 3; ++pass) {
        int frames = 0;
        while (std::unique_ptr<DecodedVideoFrame> frame = reader->nextFrame()) {
            // Each picture is copied, not just counted, because the frames after the change of
            // size are the ones that could fail here.
            FramePixels pixels;
            EXPECT_TRUE(frame->copyPixels(pixels)) << "pass " << pass << ", frame " << frames;
            ++frames;
        }
        if (pass == 0)
            first = frames;
        EXPECT_EQ(frames, first) << "pass " << pass;
        ASSERT_TRUE(reader->rewind());
    }
    // A null frame ends the loop whatever its cause, so a film that broke off at the change of
    // size in each pass would still agree with itself. Only the fixed count of 10 shows that it
    // was read whole.
    EXPECT_EQ(first, 10);
  }
}

// After a rewind a film goes on from its first frame, whatever its container: the same number of
// frames each pass, and the first of each the first of the film, in time and in picture.
TEST_F(VideoClipTest, EveryContainerGoesOnFromItsFirstFrameAfterARewind) {
    for (const char* name : {"plain.ts", "five-frames.mp4", "changes-size.ts", "changes-size.mkv", "changes-size.webm",
                             "changes-size.avi"}) {
        SCOPED_TRACE(name);
        std::string why;
        std::unique_ptr<VideoClipReader> reader = openVideoClip(film(name), 0, why);
        ASSERT_NE(reader, nullptr) << why;
        int counted = -1;
        std::vector<uint8_t> firstPicture;
        for (int pass = 0; pass < 3; ++pass) {
            int frames = 0;
            while (std::unique_ptr<DecodedVideoFrame> frame = reader->nextFrame()) {
                if (frames == 0) {
                    EXPECT_NEAR(frame->time(), 0.0, 1e-3) << "pass " << pass;
                    FramePixels pixels;
                    ASSERT_TRUE(frame->copyPixels(pixels)) << "pass " << pass;
                    // The first pass sets the reference. Later passes must match it byte for byte,
                    // so a rewind that lands on a later frame fails even if its time reads as 0.
                    if (pass == 0)
                        firstPicture = pixels.pixels;
                    else
                        EXPECT_TRUE(pixels.pixels == firstPicture) << "pass " << pass << ": another first picture";
                }
                ++frames;
            }
            if (pass == 0)
                counted = frames;
            EXPECT_EQ(frames, counted) << "pass " << pass;
            ASSERT_TRUE(reader->rewind()) << "pass " << pass;
        }
        // The films differ in length, so only a lower bound is checked. Without it, a film that
        // gave no frames would pass, as 0 equals 0 in each pass.
        EXPECT_GE(counted, 5);
    }
}

TEST_F(VideoClipTest, ReadsToTheEndThenRewindsToTheFirstFrame) {
    std::string why;
    std::unique_ptr<VideoClipReader> reader = openVideoClip(film("five-frames.mp4"), 0, why);
    ASSERT_NE(reader, nullptr) << why;

    for (int pass = 0; pass < 2; ++pass) {
        int frames = 0;
        // Below any expected time, so that the first frame, at 0, also counts as later than the
        // one before.
        double last = -1;
        while (std::unique_ptr<DecodedVideoFrame> frame = reader->nextFrame()) {
            // The frames are 0.04 s apart, so frame 3 is due at 0.12. The second pass expects the
            // same times, which means a rewind starts the clock again too.
            EXPECT_NEAR(frame->time(), frames * 0.04, 1e-6) << "pass " << pass;
            EXPECT_NEAR(frame->duration(), 0.04, 1e-6);
            EXPECT_GT(frame->time(), last);
            last = frame->time();
            ++frames;
        }
        EXPECT_EQ(frames, 5) << "pass " << pass;
        EXPECT_EQ(reader->nextFrame(), nullptr) << "the end stays the end";
        // The rewind after the last pass also serves the checks below, which start from the first
        // frame.
        ASSERT_TRUE(reader->rewind());
    }

    std::unique_ptr<DecodedVideoFrame> first = reader->nextFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->time(), 0.0, 1e-3);
    FramePixels pixels;
    EXPECT_TRUE(first->copyPixels(pixels));
    EXPECT_EQ(pixels.width, 64u);
    FramePixels again;
    // The second call must report failure and leave its target empty, so a caller that needs the
    // picture again has to keep its own copy.
    EXPECT_FALSE(first->copyPixels(again)) << "a frame's picture is copied once";
    EXPECT_TRUE(again.pixels.empty());

    // A frame outlives its reader.
    std::unique_ptr<DecodedVideoFrame> second = reader->nextFrame();
    ASSERT_NE(second, nullptr);
    // The reader goes while the second frame's picture is still uncopied, so the frame itself must
    // keep alive whatever the copy needs.
    reader.reset();
    EXPECT_TRUE(second->copyPixels(pixels));
    EXPECT_NEAR(second->time(), 0.04, 1e-6);
}

} // namespace
} // namespace orv::win
