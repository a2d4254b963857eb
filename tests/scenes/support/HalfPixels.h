#pragma once
// The red channel of an RGBA16Float read-back as floats, row after row, for tests that follow one
// channel of light through glass and glow passes. Any thread.

#include "render/FramePasses.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zq::test {

inline std::vector<float> redOfHalves(const orv::PixelsBack& back)
{
    std::vector<float> red(back.pixels.size() / 8);
    for (size_t i = 0; i < red.size(); ++i) {
        uint16_t half;
        std::memcpy(&half, back.pixels.data() + 8 * i, 2);
        red[i] = _cvtsh_ss(half);
    }
    return red;
}

} // namespace zq::test
