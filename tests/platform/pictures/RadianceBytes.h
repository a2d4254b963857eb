#pragma once
// Builds Radiance pictures byte by byte for the reader's tests: a header of chosen lines, a size
// line, and rows written flat or in the newer run-length form.

#include <cstdint>
#include <string>
#include <vector>

namespace mollo::test {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// "#?RADIANCE", the FORMAT line, an empty line and "-Y h +X w", each ending in a line feed.
inline Bytes radianceHeader(uint32_t width, uint32_t height) {
    Bytes bytes;
    append(bytes, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                      std::to_string(width) + "\n");
    return bytes;
}

// One channel's W values as run-length codes: runs of three or more equal values as runs, the
// rest as literals, neither longer than 127.
inline void appendCodedChannel(Bytes& out, const uint8_t* values, size_t count) {
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 127 && values[i + run] == values[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(128 + run));
            out.push_back(values[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < count && literal < 127) {
            const size_t at = i + literal;
            if (at + 2 < count && values[at] == values[at + 1] && values[at] == values[at + 2])
                break;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal));
        out.insert(out.end(), values + i, values + i + literal);
        i += literal;
    }
}

// A row of RGBE pixels (4 bytes each) in the run-length form, its 4-byte start included.
inline void appendCodedRow(Bytes& out, const uint8_t* rgbe, size_t width) {
    out.push_back(2);
    out.push_back(2);
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(width & 0xFF));
    std::vector<uint8_t> channel(width);
    for (size_t c = 0; c < 4; ++c) {
        for (size_t x = 0; x < width; ++x)
            channel[x] = rgbe[4 * x + c];
        appendCodedChannel(out, channel.data(), width);
    }
}

// A whole picture from RGBE pixels, top row first: every row coded, or every row flat.
inline Bytes radiancePicture(const std::vector<uint8_t>& rgbe, uint32_t width, uint32_t height, bool coded) {
    Bytes bytes = radianceHeader(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgbe.data() + size_t{4} * width * y;
        if (coded)
            appendCodedRow(bytes, row, width);
        else
            bytes.insert(bytes.end(), row, row + size_t{4} * width);
    }
    return bytes;
}

} // namespace mollo::test
