/*
 * Builds picture files from raw sample rows, PNG to disk through libpng and JPEG to memory through
 * libjpeg, and bends encoded JPEGs into awkward shapes. The PNG side gathers plain pointers first
 * and does its writing in a helper that libpng's error jump can leave at any point. The altered
 * JPEGs start from a valid encoding, then use the marker search to find the bytes to repeat or
 * overwrite. Nothing is shared between calls.
 */
#include "tests/platform/pictures/PictureFiles.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace mollo::test {

namespace {

// Borrows everything from vectors in writePng, which outlive the write. A count of zero leaves
// that chunk out.
struct PngRequest {
    uint32_t width, height;
    int bitDepth, colourType, interlace;
    png_bytepp rows;
    png_colorp colours;
    int colourCount;
    png_bytep alphas;
    int alphaCount;
};

// Nothing with a destructor lives here, so libpng's longjmp skips none.
bool writeRows(png_structp png, png_infop info, FILE* file, const PngRequest& r) {
    // On an error libpng jumps back here with a nonzero value, so the failure becomes a plain
    // false and the caller still frees libpng's structures and closes the file.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, r.width, r.height, r.bitDepth, r.colourType, r.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must be set before png_write_info, which writes them ahead of the
    // picture data.
    if (r.colourCount > 0)
        png_set_PLTE(png, info, r.colours, r.colourCount);
    if (r.alphaCount > 0)
        png_set_tRNS(png, info, r.alphas, r.alphaCount, nullptr);
    png_write_info(png, info);
    // Takes full rows even for an interlaced picture; libpng makes the seven passes itself.
    png_write_image(png, r.rows);
    png_write_end(png, info);
    return true;
}

} // namespace

bool writePng(const std::string& path, uint32_t width, uint32_t height, const PngLayout& layout,
              const std::vector<uint8_t>& samples, const std::vector<uint8_t>& palette,
              const std::vector<uint8_t>& alphas) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Derived from the samples, so they must be whole rows and the height not zero: 12 bytes over
    // 6 rows is 2 bytes a row.
    const size_t rowBytes = samples.size() / height;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(samples.data() + rowBytes * y);
    std::vector<png_color> colours(palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::vector<uint8_t> alphaCopy = alphas;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const PngRequest request{width, height, layout.bitDepth, layout.colourType,
                             layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, rows.data(),
                             colours.data(), static_cast<int>(colours.size()), alphaCopy.data(),
                             static_cast<int>(alphaCopy.size())};
    const bool ok = writeRows(png, info, file, request);
    png_destroy_write_struct(&png, &info);
    // Closing comes first in the test so that it happens even after a failed write, and its result
    // counts because buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> encodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                                bool progressive, bool arithmetic) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows one itself, which is why the bytes are
    // copied out and it is freed at the end.
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = width;
    jpeg.image_height = height;
    jpeg.input_components = components;
    jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space and reset the coding options, so they come
    // after the former and before the latter.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 100, TRUE);
    jpeg.arith_code = arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> scans(1);
    if (progressive) {
        scans[0].comps_in_scan = components;
        for (int c = 0; c < components; ++c) {
            scans[0].component_index[c] = c;
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = 1;
            ac.Se = 63;
            scans.push_back(ac);
        }
        // Taken only after the last push_back, which may move the list.
        jpeg.scan_info = scans.data();
        jpeg.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t{jpeg.next_scanline} * width * components);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&jpeg);
    std::free(out);
    return bytes;
}

size_t jpegMarkerAt(const std::vector<uint8_t>& jpeg, uint8_t code, size_t from) {
    for (size_t at = from; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == code)
            return at;
    return jpeg.size();
}

std::vector<uint8_t> jpegWithRepeatedScans(int times, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height, 128);
    for (uint32_t y = 0; y < std::min(height, 64u); ++y)
        for (uint32_t x = 0; x < std::min(width, 64u); ++x)
            pixels[size_t{y} * width + x] = static_cast<uint8_t>((x + y) * 2); // a smooth ramp: short scans
    const std::vector<uint8_t> jpeg = encodeJpeg(width, height, 1, pixels, true);
    size_t last = 0;
    // Steps two bytes past each start-of-scan marker until none is left, keeping the last.
    for (size_t at = jpegMarkerAt(jpeg, 0xDA); at < jpeg.size(); at = jpegMarkerAt(jpeg, 0xDA, at + 2))
        last = at;
    const auto scan = jpeg.begin() + static_cast<std::ptrdiff_t>(last);
    const auto end = jpeg.begin() + static_cast<std::ptrdiff_t>(jpegMarkerAt(jpeg, 0xD9, last));
    std::vector<uint8_t> out(jpeg.begin(), end);
    // The output already holds the scan once, so 255 times means 254 copies. Each starts at the
    // scan marker, and the Huffman table defined before it stays in force.
    for (int i = 1; i < times; ++i)
        out.insert(out.end(), scan, end);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> jpegDeclaringSide(uint16_t side) {
    std::vector<uint8_t> jpeg = encodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 128));
    const size_t frame = jpegMarkerAt(jpeg, 0xC0);
    // The frame's two-byte height, then its width.
    for (size_t at : {frame + 5, frame + 7}) {
        // The frame stores both sides high byte first, so 0x4001 becomes 0x40, 0x01.
        jpeg[at] = static_cast<uint8_t>(side >> 8);
        jpeg[at + 1] = static_cast<uint8_t>(side);
    }
    return jpeg;
}

std::vector<uint8_t> arithmeticJpegDeclaringMuch() {
    return {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x41, 0x4E, 0x2E, 0x40, 0x01, 0x01, 0x11,
            0x00, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x0A, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0x6F, 0x29};
}

} // namespace mollo::test
