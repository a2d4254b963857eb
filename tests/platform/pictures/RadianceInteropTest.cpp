// Radiance files written by other programs decode to the pixels ImageMagick reads from them,
// within the rounding to half floats (and ImageMagick's own 16-bit steps).

#include "platform/pictures/RadianceReader.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Compares three Radiance fixtures with a PFM copy of the same picture. Each file is read whole
// into a string, and readPfm turns the reference into floats while orv::readRadiance turns the
// .hdr into half floats. Both results hold the bottom row first, so one running pixel index serves
// both without a flip. An empty FloatPicture is how readPfm reports a reference it cannot use, and
// the test stops on it before comparing anything.
struct FloatPicture {
    uint32_t width = 0, height = 0;
    std::vector<float> rgb; // bottom row first, as PFM stores it
};

// A colour PFM: "PF", optional comment lines, width, height, and a scale whose sign gives the
// byte order (negative: little-endian).
FloatPicture readPfm(const std::string& bytes) {
    FloatPicture picture;
    size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else if (bytes[at] == '#') {
            // Leaves the position on the line feed, which the next pass skips as white space. A
            // comment with no line feed sets it to npos, which ends the loop with too few fields.
            at = bytes.find('\n', at);
        } else {
            const size_t start = at;
            while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            fields.push_back(bytes.substr(start, at - start));
        }
    }
    if (fields.size() < 4 || fields[0] != "PF")
        return {};
    ++at; // the single white-space byte before the data
    picture.width = static_cast<uint32_t>(std::stoul(fields[1]));
    picture.height = static_cast<uint32_t>(std::stoul(fields[2]));
    // The size of the scale is ignored: -1.0 gives little-endian data, 1.0 big-endian.
    const bool bigEndian = std::stod(fields[3]) > 0;
    const size_t count = size_t{3} * picture.width * picture.height;
    if (bytes.size() - at < 4 * count)
        return {};
    picture.rgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, bytes.data() + at + 4 * i, 4);
        // The bytes are swapped as an integer, before they become a float. Taking the bits
        // unswapped for little-endian data assumes a little-endian host.
        picture.rgb[i] = std::bit_cast<float>(bigEndian ? __builtin_bswap32(bits) : bits);
    }
    return picture;
}

TEST(RadianceInterop, ReadsWhatOtherProgramsWrite) {
    const struct {
        const char* name;
        bool coded; // the writer used run-length rows
    } files[] = {{"magick-coded", true}, {"magick-flat", false}, {"stb-coded", true}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string folder = MOLLO_PICTURE_FIXTURES;
        const std::string hdr = mollo::test::readFile(folder + "/" + file.name + ".hdr");
        const FloatPicture reference = readPfm(mollo::test::readFile(folder + "/" + file.name + ".pfm"));
        ASSERT_FALSE(hdr.empty());
        ASSERT_FALSE(reference.rgb.empty());

        // The search starts at the line feed before "-Y", so the next search begins one byte later
        // and finds the end of the size line. The byte after that is the first of the rows.
        const size_t pixelsAt = hdr.find("\n-Y ");
        ASSERT_NE(pixelsAt, std::string::npos);
        const size_t rowsAt = hdr.find('\n', pixelsAt + 1) + 1;
        // Checks that the fixture really has the row form it stands for; otherwise a replaced file
        // could leave one form untested.
        EXPECT_EQ(hdr[rowsAt] == 2 && hdr[rowsAt + 1] == 2, file.coded);

        std::string why;
        const orv::DecodedImage image =
            orv::readRadiance(std::span(reinterpret_cast<const uint8_t*>(hdr.data()), hdr.size()), why);
        ASSERT_EQ(why, "");
        ASSERT_EQ(image.width, reference.width);
        ASSERT_EQ(image.height, reference.height);
        size_t wrong = 0;
        for (size_t i = 0; i < size_t{image.width} * image.height; ++i) {
            for (int c = 0; c < 3; ++c) {
                const float ours = _cvtsh_ss(image.pixels[4 * i + c]);
                const float theirs = reference.rgb[3 * i + c];
                // 2^-11 of the value is the most that rounding to a normal half can move it, and
                // 1/65535 is one 16-bit step. For a reference of 1.0 that allows about 0.000504.
                if (std::fabs(ours - theirs) > std::fabs(theirs) * 0x1p-11f + 1.0f / 65535) {
                    // Prints at most the first four differences, while the count goes on.
                    if (++wrong < 5)
                        ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << ours << " against " << theirs;
                }
            }
            // Alpha has no counterpart in the PFM, so it is held to 0x3C00, which is 1.0 as a
            // half.
            wrong += image.pixels[4 * i + 3] != 0x3C00;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
