// The resource bundle: its folders, which reader each path goes to, the paths it remembers as
// failed, and reading from several threads at once.

#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "tests/platform/pictures/PictureFiles.h"
#include "tests/platform/pictures/RadianceBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using mollo::test::TempFolder;

// A Radiance picture of 2 by 1 whose pixels are 1.0 and 2.0 grey.
std::string radianceFile() {
    mollo::test::Bytes bytes = mollo::test::radianceHeader(2, 1);
    // With the exponent offset of 136, 2 and 135 give 2 * 2^-1 = 1.0, and 2 and 136 give 2.0.
    for (uint8_t b : {2, 2, 2, 135, 2, 2, 2, 136}) // (a row may not start 1, 1, 1)
        bytes.push_back(b);
    return std::string(bytes.begin(), bytes.end());
}

// A decoder that notes every path it is handed and answers with a 1 by 1 picture for paths
// ending ".png" and nothing for others.
struct RecordingDecoder {
    // Guards the list while a callback appends to it. The test reads the list without the lock,
    // which is fine as long as it calls the bundle from a single thread.
    std::mutex mutex;
    std::vector<std::string> paths;

    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // bundle that holds it. The test declares it before the bundle for that reason.
    orv::win::ShellBundle::Decoder callback() {
        return [this](const std::string& path, std::string& why) {
            {
                std::lock_guard lock(mutex);
                paths.push_back(path);
            }
            if (!path.ends_with(".png")) {
                why = "refused";
                return orv::DecodedImage{};
            }
            // The answer is made up without opening a file, so photo.png in the table below need
            // not exist.
            return orv::DecodedImage{1, 1, {1, 2, 3, 4}};
        };
    }
};

TEST(ShellBundle, GivesItsFolders) {
    orv::win::ShellBundle bundle("/opt/mollo/Resources", "/home/u/.local/share/Mollo/Caches", nullptr);
    EXPECT_EQ(bundle.resourcesFolder(), "/opt/mollo/Resources");
    EXPECT_EQ(bundle.cachesFolder(), "/home/u/.local/share/Mollo/Caches");
    // The constructor is given two folders, and the third is expected to be empty.
    EXPECT_EQ(bundle.thirdFolder(), "");
}

TEST(ShellBundle, SendsEachPathToItsReader) {
    TempFolder folder;
    // All four spellings get the same contents, so a different result can come from the name
    // alone.
    for (const char* name : {"sky.hdr", "SKY.HDR", "Sky.Hdr", "sky.hDR"})
        folder.write(name, radianceFile());
    // The header is complete and promises 9 by 9 pixels, but no pixel bytes follow.
    folder.write("broken.hdr", "#?RADIANCE\n\n-Y 9 +X 9\n");
    // A Radiance picture of many pixels, over the picture-file cap: refused unread.
    std::filesystem::resize_file(folder.write("huge.hdr", radianceFile()), orv::win::kLargestPictureFile + 1);
    RecordingDecoder recorder;
    orv::win::ShellBundle bundle(folder.path(), folder.file("Caches"), recorder.callback());

    // The two flags are separate because a path can fail on either route. A Radiance name that is
    // missing, broken or too large fails without the decoder being tried as a second chance. The
    // name ".hdr" alone is long enough to count as a Radiance one, while "hdr" and the empty path
    // go to the decoder, which refuses them.
    const struct {
        std::string path;
        bool read;           // a picture comes back
        bool decoderCalled;  // the decoder callback saw the path
    } cases[] = {
        {folder.file("sky.hdr"), true, false},
        {folder.file("SKY.HDR"), true, false},
        {folder.file("Sky.Hdr"), false, true}, // only the two spellings are Radiance names
        {folder.file("sky.hDR"), false, true},
        {folder.file("missing.hdr"), false, false},
        {folder.file("broken.hdr"), false, false},
        {folder.file("huge.hdr"), false, false},
        {".hdr", false, false},
        {"hdr", false, true}, // three bytes: too short to end in ".hdr"
        {folder.file("photo.png"), true, true},
        {folder.file("notes.txt"), false, true},
        {"", false, true},
    };
    std::set<std::string> expectedFailures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The list grows through the whole table, so each case looks at the difference: exactly
        // one call or none.
        const size_t callsBefore = recorder.paths.size();
        const orv::DecodedImage image = bundle.readPicture(c.path);
        EXPECT_EQ(!image.isEmpty(), c.read);
        if (!c.read) {
            EXPECT_EQ(image.width, 0u);
            EXPECT_EQ(image.height, 0u);
            EXPECT_TRUE(image.pixels.empty());
            // Collects each path that failed, whichever reader refused it, to compare with the
            // bundle's own set after the loop.
            expectedFailures.insert(c.path);
        }
        EXPECT_EQ(recorder.paths.size() - callsBefore, c.decoderCalled ? 1u : 0u);
        if (c.decoderCalled && !recorder.paths.empty()) {
            EXPECT_EQ(recorder.paths.back(), c.path);
        }
    }
    // Comparing the whole set also shows that no path that was read successfully is remembered as
    // failed.
    EXPECT_EQ(bundle.failedPaths(), expectedFailures);

    // Reads the path a second time, after the failures, and now checks the pixels: 1.0 grey and
    // 2.0 grey, each with an alpha of 1.0.
    const orv::DecodedImage sky = bundle.readPicture(folder.file("sky.hdr"));
    EXPECT_EQ(sky.width, 2u);
    EXPECT_EQ(sky.height, 1u);
    EXPECT_EQ(sky.pixels, (std::vector<uint16_t>{0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x4000, 0x4000, 0x4000, 0x3C00}));
}

TEST(ShellBundle, WithoutADecoderReadsRadianceOnly) {
    TempFolder folder;
    folder.write("sky.hdr", radianceFile());
    std::vector<uint8_t> white(4, 255);
    // The PNG is a valid one, so its refusal below comes from the absent decoder and not from its
    // contents.
    ASSERT_TRUE(mollo::test::writePng(folder.file("white.png"), 1, 1, {}, white));
    orv::win::ShellBundle bundle(folder.path(), "", nullptr);
    EXPECT_FALSE(bundle.readPicture(folder.file("sky.hdr")).isEmpty());
    EXPECT_TRUE(bundle.readPicture(folder.file("white.png")).isEmpty());
    // This spelling is a Radiance name too, but the test wrote sky.hdr alone, so on a
    // case-sensitive file system there is no such file to read.
    EXPECT_TRUE(bundle.readPicture(folder.file("SKY.HDR")).isEmpty());
    EXPECT_EQ(bundle.failedPaths(), (std::set<std::string>{folder.file("white.png"), folder.file("SKY.HDR")}));
}

// The program's own wiring: every path but Radiance ones through the file decoder.
TEST(ShellBundle, ReadsFromSeveralThreadsAtOnce) {
    TempFolder folder;
    folder.write("sky.hdr", radianceFile());
    // The header of this picture is 45 bytes long, so a cut at 40 ends inside the size line.
    folder.write("cut.hdr", radianceFile().substr(0, 40));
    std::vector<uint8_t> rgba(4 * 9 * 7);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 11);
    ASSERT_TRUE(mollo::test::writePng(folder.file("p.png"), 9, 7, {}, rgba));
    // The expected halves are computed straight from the bytes that went into the PNG. The last
    // argument is the row length in bytes, 4 * 9 = 36.
    const orv::HalfPixels halves = orv::win::linearHalfRgba(rgba.data(), 9, 7, 36).pixels;
    const std::vector<uint16_t> expected(halves.begin(), halves.end());
    orv::win::ShellBundle bundle(folder.path(), "", orv::win::decodePictureFile);

    const std::string paths[] = {folder.file("sky.hdr"), folder.file("cut.hdr"), folder.file("p.png"),
                                 folder.file("missing.png")};
    // The threads add to this counter, and the expectation is checked once on the main thread.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it. The rest is captured by
    // reference, which holds because every thread is joined before those variables go away.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                // Offsets each thread by its number, so neighbouring threads ask for different
                // files while every file is also asked for by two threads at the same step. Each
                // thread reads each path 15 times.
                const int which = (t + i) % 4;
                const orv::DecodedImage image = bundle.readPicture(paths[which]);
                // The Radiance picture has 2 pixels of 4 halves, hence 8. The PNG must match in
                // every value, and the cut and missing files must come back empty.
                const bool good = which == 0   ? image.width == 2 && image.pixels.size() == 8
                                  : which == 2 ? image.pixels == expected
                                               : image.isEmpty();
                if (!good)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each bad path is asked for 120 times across the threads and must still appear just once,
    // with neither good path beside it.
    EXPECT_EQ(bundle.failedPaths(), (std::set<std::string>{paths[1], paths[3]}));
}

} // namespace
