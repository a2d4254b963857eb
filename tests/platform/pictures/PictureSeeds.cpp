// Writes the picture fuzzer's seeds into the folder named on the command line: a small picture of
// each format the decoders read, and the hostile JPEGs found before (a frame far larger than its
// data, a scan repeated past any real picture's count).

#include "tests/platform/pictures/PictureFiles.h"
#include "tests/platform/pictures/RadianceBytes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 37);
    if (!mollo::test::writePng(folder + "/small.png", 8, 8, {}, rgba) ||
        !mollo::test::writePng(folder + "/interlaced.png", 8, 8, {6, 8, true}, rgba)) {
        std::fprintf(stderr, "could not write the PNG seeds\n");
        return 1;
    }
    const std::vector<uint8_t> rgb(rgba.begin(), rgba.begin() + 8 * 8 * 3);
    mollo::test::Bytes radiance = mollo::test::radianceHeader(4, 2);
    radiance.resize(radiance.size() + 4 * 2 * 4, 128);
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"small.jpg", mollo::test::encodeJpeg(8, 8, 3, rgb)},
        {"grey-progressive.jpg", mollo::test::jpegWithRepeatedScans(1)},
        {"scans-300.jpg", mollo::test::jpegWithRepeatedScans(300)},
        {"declared-16384.jpg", mollo::test::jpegDeclaringSide(16384)},
        {"arithmetic-declared.jpg", mollo::test::arithmeticJpegDeclaringMuch()},
        // Arithmetic-coded and progressive again, 17216 by 16222: past the size every caller takes,
        // so refused before its scans are read (found by the fuzzer).
        {"arithmetic-oversize.jpg", {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x3F, 0x5E, 0x43, 0x40, 0x01,
                                     0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x33, 0x29}},
        // A flat picture just over the size gate, whole in a few hundred arithmetic-coded bytes.
        {"arithmetic-flat.jpg", mollo::test::encodeJpeg(4097, 4096, 1, std::vector<uint8_t>(size_t{4097} * 4096, 128),
                                                        false, true)},
        {"small.hdr", radiance},
    };
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", name);
            return 1;
        }
    }
    return 0;
}
