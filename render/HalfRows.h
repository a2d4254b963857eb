#pragma once
// Vector helpers shared by the picture readers: eight RGBA-ordered pixels split into four
// channel vectors, and four channels of eight half floats stored back as RGBA pixels. The program
// requires AVX2 and F16C, so these are used without a run-time check.

#include <immintrin.h>

#include <cstdint>

namespace orv::detail {

// 32 bytes of eight four-byte pixels -> the eight bytes of each channel as 32-bit lanes.
inline void splitChannels8(const uint8_t* pixels, __m256i& c0, __m256i& c1, __m256i& c2,
                           __m256i& c3) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    // Within each 128-bit half: the four first bytes, then the four second bytes, and so on.
    const __m256i byChannel = _mm256_shuffle_epi8(
        raw, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, //
                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    // Bring both halves' groups of one channel together: eight bytes per channel.
    const __m256i grouped =
        _mm256_permutevar8x32_epi32(byChannel, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m128i lo = _mm256_castsi256_si128(grouped);
    const __m128i hi = _mm256_extracti128_si256(grouped, 1);
    c0 = _mm256_cvtepu8_epi32(lo);
    c1 = _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8));
    c2 = _mm256_cvtepu8_epi32(hi);
    c3 = _mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8));
}

// Four vectors of eight halves (one per channel) -> eight RGBA pixels at `out` (64 bytes).
inline void storeRgbaHalves8(uint16_t* out, __m128i r, __m128i g, __m128i b, __m128i a) {
    const __m128i rgLo = _mm_unpacklo_epi16(r, g);
    const __m128i rgHi = _mm_unpackhi_epi16(r, g);
    const __m128i baLo = _mm_unpacklo_epi16(b, a);
    const __m128i baHi = _mm_unpackhi_epi16(b, a);
    auto* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst + 0, _mm_unpacklo_epi32(rgLo, baLo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi32(rgLo, baLo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi32(rgHi, baHi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi32(rgHi, baHi));
}

// Eight floats to halves, rounding to nearest with ties to even.
inline __m128i halves8(__m256 v) {
    return _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

} // namespace orv::detail
