// Compressed pictures in memory to half-float RGBA: what each byte becomes, which row comes first,
// which frame is read, and the pictures that are refused, with the size gate on its own.

#include "platform/pictures/PictureBytes.h"
#include "platform/pictures/ShellBundle.h"
#include "scenes/quellis/models/ModelPictures.h"
#include "tests/platform/pictures/PictureFiles.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/NullRenderDevice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include <unistd.h>

// C++ allocations are counted so that a test can show a refused picture allocated nothing big.
namespace {
std::atomic<size_t> largestBlock{0};

void* counted(size_t size) {
    size_t largest = largestBlock.load();
    while (size > largest && !largestBlock.compare_exchange_weak(largest, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<uint8_t>;

void chunk(Bytes& png, const char* type, const Bytes& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<uint8_t>(length >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<uint8_t>(crc >> shift));
}

Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes ihdr(uint32_t width, uint32_t height) {
    Bytes d = be32(width);
    const Bytes h = be32(height);
    d.insert(d.end(), h.begin(), h.end());
    d.insert(d.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, not interlaced
    return d;
}

// RGBA rows, top first, each given a filter byte of 0 and compressed.
Bytes imageData(uint32_t width, const Bytes& rgba) {
    Bytes raw;
    for (size_t at = 0; at < rgba.size(); at += 4 * width) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + at, rgba.begin() + at + 4 * width);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    return packed;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Bytes rgbaPng(uint32_t width, uint32_t height, const Bytes& rgba) {
    Bytes png = kSignature;
    chunk(png, "IHDR", ihdr(width, height));
    chunk(png, "IDAT", imageData(width, rgba));
    chunk(png, "IEND", {});
    return png;
}

TEST(PictureBytes, RefusesWhatIsNoPicture) {
    EXPECT_TRUE(orv::win::decodePictureBytes({}).isEmpty());
    const std::string text = "this is a plain text file, not a picture";
    EXPECT_TRUE(orv::win::decodePictureBytes(Bytes(text.begin(), text.end())).isEmpty());
    // A PNG cut inside its pixel data.
    Bytes cut = rgbaPng(2, 2, Bytes(16, 200));
    cut.resize(cut.size() - 16);
    const orv::DecodedImage image = orv::win::decodePictureBytes(cut);
    EXPECT_TRUE(image.width == 0 && image.height == 0 && image.pixels.empty());
}

// Top row: opaque white and an opaque (10, 11, 0); bottom row: black at half coverage and a
// fully transparent orange.
TEST(PictureBytes, PremultipliesThenTakesTheCurveTopRowFirst) {
    const Bytes png = rgbaPng(2, 2, {255, 255, 255, 255, 10, 11, 0, 255, 0, 0, 0, 128, 200, 100, 50, 0});
    const orv::DecodedImage image = orv::win::decodePictureBytes(png);
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    const std::vector<uint16_t> expected = {
        0x3C00, 0x3C00, 0x3C00, 0x3C00, // white
        0x1A37, 0x1ADB, 0x0000, 0x3C00, // 10 below the linear threshold, 11 on the power curve
        0x0000, 0x0000, 0x0000, 0x3804, // alpha 128 is 128 / 255
        0x0000, 0x0000, 0x0000, 0x0000, // no coverage, no colour, whatever the file stores
    };
    EXPECT_EQ(image.pixels, expected);
}

// An animated PNG whose default picture is its first frame (red) and whose second frame is green.
TEST(PictureBytes, ReadsTheFirstFrameOnly) {
    Bytes png = kSignature;
    chunk(png, "IHDR", ihdr(1, 1));
    Bytes actl = be32(2);
    const Bytes plays = be32(0);
    actl.insert(actl.end(), plays.begin(), plays.end());
    chunk(png, "acTL", actl);
    auto frameControl = [](uint32_t sequence) {
        Bytes d = be32(sequence);
        for (uint32_t v : {1u, 1u, 0u, 0u}) {
            const Bytes b = be32(v);
            d.insert(d.end(), b.begin(), b.end());
        }
        d.insert(d.end(), {0, 1, 0, 10, 0, 0});
        return d;
    };
    chunk(png, "fcTL", frameControl(0));
    chunk(png, "IDAT", imageData(1, {255, 0, 0, 255}));
    chunk(png, "fcTL", frameControl(1));
    Bytes fdat = be32(2);
    const Bytes green = imageData(1, {0, 255, 0, 255});
    fdat.insert(fdat.end(), green.begin(), green.end());
    chunk(png, "fdAT", fdat);
    chunk(png, "IEND", {});

    const orv::DecodedImage image = orv::win::decodePictureBytes(png);
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{0x3C00, 0x0000, 0x0000, 0x3C00}));
}

TEST(PictureBytes, DecodesJpegToo) {
    const Bytes jpeg = mollo::test::encodeJpeg(3, 2, 1, Bytes(6, 255));
    const orv::DecodedImage image = orv::win::decodePictureBytes(jpeg);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, std::vector<uint16_t>(24, 0x3C00));
}

TEST(PictureBytes, GatesTheSizeAt2To24Pixels) {
    using orv::win::pictureSizeAccepted;
    EXPECT_TRUE(pictureSizeAccepted(4096, 4096));
    EXPECT_FALSE(pictureSizeAccepted(4096, 4097));
    EXPECT_FALSE(pictureSizeAccepted(16384, 16384));
    EXPECT_TRUE(pictureSizeAccepted(1, 1u << 24));
    EXPECT_FALSE(pictureSizeAccepted((1u << 24) + 1, 1));
    EXPECT_FALSE(pictureSizeAccepted(0, 1));
    EXPECT_FALSE(pictureSizeAccepted(1, 0));
    // The product is taken in 64 bits, so large sides cannot wrap into a small count.
    EXPECT_FALSE(pictureSizeAccepted(65536, 65536));
    EXPECT_FALSE(pictureSizeAccepted(0xFFFFFFFFu, 0xFFFFFFFFu));
}

// PNG headers that claim more than their files hold are refused before a pixel buffer is made:
// over the size gate, or under it with less data than any compression could pack their rows in.
TEST(PictureBytes, RefusesAnOversizedHeaderWithoutAllocating) {
    const auto png = [](uint32_t width, uint32_t height, const Bytes& data) {
        Bytes b = kSignature;
        chunk(b, "IHDR", ihdr(width, height));
        chunk(b, "IDAT", data);
        chunk(b, "IEND", {});
        return b;
    };
    struct Case {
        const char* what;
        Bytes png;
    };
    const Case cases[] = {
        {"16384 by 16385", png(16384, 16385, imageData(1, {0, 0, 0, 0}))},
        {"16384 by 16384 in 57 bytes", png(16384, 16384, {})},
        // 64 MiB of rows need at least 64 KiB of deflate data.
        {"4096 by 4096 with 1 KiB of data", png(4096, 4096, Bytes(1024, 0))},
    };
    for (const Case& c : cases) {
        largestBlock = 0;
        EXPECT_TRUE(orv::win::decodePictureBytes(c.png).isEmpty()) << c.what;
        EXPECT_LT(largestBlock.load(), size_t{1} << 20) << c.what;
    }
}

// Damage in the coded data refuses the picture, whichever warning the decoder gives for it, and
// pictures whose decoding would take far more work than their bytes justify are refused before it.
TEST(PictureBytes, RefusesDamagedAndBoundlessJpegs) {
    Bytes noise(64 * 64 * 3);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const Bytes good = mollo::test::encodeJpeg(64, 64, 3, noise);
    const size_t scan = mollo::test::jpegMarkerAt(good, 0xDA);
    const size_t end = mollo::test::jpegMarkerAt(good, 0xD9, scan);
    ASSERT_LT(scan + 1000, end);
    const size_t middle = scan + (end - scan) / 2;

    const Bytes declared = mollo::test::jpegDeclaringSide(16384);
    // Arithmetic coding packs a flat picture into almost nothing: a whole picture just over the size
    // gate in a few hundred bytes.
    const Bytes flat = mollo::test::encodeJpeg(4097, 4096, 1, Bytes(size_t{4097} * 4096, 128), false, true);

    struct Case {
        const char* what;
        Bytes jpeg;
        bool decoded;
    };
    const Case cases[] = {
        {"whole", good, true},
        {"its second half of coded data zeroed",
         [&] { Bytes b = good; std::fill(b.begin() + middle, b.begin() + end, 0); return b; }(), false},
        {"its second half of coded data cut, the end marker kept",
         [&] { Bytes b(good.begin(), good.begin() + middle); b.insert(b.end(), {0xFF, 0xD9}); return b; }(), false},
        {"its second half of coded data cut", Bytes(good.begin(), good.begin() + middle), false},
        {"stray bytes before the end marker",
         [&] { Bytes b(good.begin(), good.begin() + end); b.insert(b.end(), {1, 2, 3, 0xFF, 0xD9}); return b; }(), false},
        {"16384 by 16384 declared in a few bytes", declared, false},
        {"16718 by 11777 declared in 60 bytes coded arithmetically", mollo::test::arithmeticJpegDeclaringMuch(), false},
        {"4097 by 4096 flat grey, coded arithmetically", flat, false},
        {"progressive, 4096 by 4097, its last scan 255 times", mollo::test::jpegWithRepeatedScans(255, 4096, 4097),
         false},
        {"progressive", mollo::test::jpegWithRepeatedScans(1), true},
        {"progressive, its last scan 255 times", mollo::test::jpegWithRepeatedScans(255), true},
        {"progressive, its last scan 300 times", mollo::test::jpegWithRepeatedScans(300), false},
    };
    for (const Case& c : cases) {
        largestBlock = 0;
        const orv::DecodedImage image = orv::win::decodePictureBytes(c.jpeg);
        EXPECT_EQ(image.isEmpty(), !c.decoded) << c.what;
        if (!c.decoded) {
            EXPECT_LT(largestBlock.load(), size_t{1} << 20) << c.what << ": no room made for its pixels";
        }
    }
    EXPECT_LT(declared.size(), 400u);
    EXPECT_LT(flat.size(), 4096u);
}

// A JPEG of more than 256 scans is refused by that limit's name as soon as its 257th scan's marker
// is seen, before any scan is decoded: a 257th scan with no coded data after it, and one at the
// largest size a picture may have, are refused alike. A thumbnail's scans inside a segment are
// not counted.
TEST(PictureBytes, AJpegOfMoreThan256ScansIsRefusedByItsLimit) {
    using Bytes = std::vector<uint8_t>;
    const std::string limit = "it is a JPEG of more than 256 scans, more than this program reads";
    const Bytes at256 = mollo::test::jpegWithRepeatedScans(255);
    const Bytes at257 = mollo::test::jpegWithRepeatedScans(256);
    const size_t lastScan = [&] {
        size_t last = 0;
        for (size_t at = mollo::test::jpegMarkerAt(at257, 0xDA); at < at257.size();
             at = mollo::test::jpegMarkerAt(at257, 0xDA, at + 2))
            last = at;
        return last;
    }();
    // The 257th scan's header alone: its marker and its segment, nothing coded after it.
    const size_t headerEnd = lastScan + 2 + (size_t{at257[lastScan + 2]} << 8 | at257[lastScan + 3]);
    const Bytes cut(at257.begin(), at257.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    // A comment segment holding 300 scan markers, as a thumbnail's would be.
    Bytes commented = at256;
    Bytes comment = {0xFF, 0xFE, 0, 0};
    for (int i = 0; i < 300; ++i)
        comment.insert(comment.end(), {0xFF, 0xDA, 0, 2});
    comment[2] = static_cast<uint8_t>((comment.size() - 2) >> 8);
    comment[3] = static_cast<uint8_t>(comment.size() - 2);
    commented.insert(commented.begin() + 2, comment.begin(), comment.end());
    struct Case {
        const char* what;
        Bytes jpeg;
        std::string why; // empty: decoded
    };
    const Case cases[] = {
        {"256 scans", at256, ""},
        {"256 scans and 300 markers in a comment", commented, ""},
        {"257 scans", at257, limit},
        {"257 scans, the last without coded data", cut, limit},
        {"4096 by 4096, 257 scans", mollo::test::jpegWithRepeatedScans(256, 4096, 4096), limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const orv::DecodedImage image = orv::win::decodePictureBytes(c.jpeg, why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(image.isEmpty(), !c.why.empty());
    }
}

// The scenes reach the decoder through the program's bundle.
TEST(PictureBytes, ReachesTheScenesThroughTheBundle) {
    const Bytes png = rgbaPng(1, 1, {255, 255, 255, 255});
    orv::win::ShellBundle bundle("", "", {});
    EXPECT_EQ(zq::decodePicture(&bundle, png).pixels, std::vector<uint16_t>(4, 0x3C00));
    EXPECT_TRUE(zq::decodePicture(nullptr, png).isEmpty());
}

// A picture a scene cannot have is refused with the reader's own reason in the log, since the
// scene itself only says that something it needed could not be made ready.
TEST(PictureBytes, ARefusedPictureLeavesItsReasonInTheLog) {
    orv::win::ShellBundle bundle("", "", {});
    const mollo::test::TempFolder resources;
    std::filesystem::create_directory(resources.file("quellis"));
    std::filesystem::create_directory(resources.file("quellis/a-folder.png"));
    const std::string huge = resources.write("quellis/huge.png", "");
    ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
    orv::win::ShellBundle files(resources.path(), "", {});
    mollo::test::NullRenderDevice<> device;
    orv::EffectSetup setup;
    setup.device = &device;
    setup.bundle = &files;
    struct Case {
        const char* what;
        std::function<void()> refuse;
        std::string line; // the log's line begins so
    };
    const Case cases[] = {
        {"no bytes", [&] { EXPECT_TRUE(zq::decodePicture(&bundle, {}).isEmpty()); },
         "picture: a picture of 0 bytes is refused: it is empty\n"},
        {"words", [&] { EXPECT_TRUE(zq::decodePicture(&bundle, Bytes{'n', 'o', 't', ' ', 'a'}).isEmpty()); },
         "picture: a picture of 5 bytes is refused: it is not a PNG or JPEG picture, or it is damaged (0x"},
        {"a file of 2 GiB", [&] { EXPECT_EQ(zq::loadQuellisPicture(setup, "huge.png"), nullptr); },
         "picture: " + huge + " is refused: it is over 64 MiB\n"},
        {"a folder", [&] { EXPECT_EQ(zq::loadQuellisPicture(setup, "a-folder.png"), nullptr); },
         "picture: " + resources.file("quellis/a-folder.png") + " is refused: it is not a regular file\n"},
        {"no file", [&] { EXPECT_EQ(zq::loadQuellisPicture(setup, "none.png"), nullptr); },
         "picture: " + resources.file("quellis/none.png") + " is refused: it cannot be read (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        const std::string log = mollo::test::logOf(c.refuse);
        EXPECT_EQ(log.substr(0, c.line.size()), c.line) << c.what;
    }
}

} // namespace
