// The screen's dither, shared by the passes that write a picture for the screen: each pixel moved
// by a little noise so that the screen's 8-bit steps do not show as bands in smooth gradients.
//
// The screen stores sRGB-encoded 8-bit values, so the noise is added in that encoding: the pixel
// is encoded, moved by triangular noise of one 8-bit step each way (the sum of two uniform draws,
// which makes the error's mean and its spread independent of the value), and decoded again; the
// output pass encodes it once more and the screen rounds it. The two draws come from a hash of
// the pixel's position, so the pattern is fixed on the screen and does not crawl.

#include "shaders/ScreenCurve.glsl"

uint pcgHash(uint n) {
    uint state = n * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// The decoding near a point of the curve's bent part: the linear value `base`, whose encoding is
// 1.055 p - 0.055 (p = base^(1/2.4)), moved by `step` in the encoding. The decoding is expanded
// there to the second order; with its derivatives 2.4 / 1.055 * base / p and
// 2.4 * 1.4 / 1.055^2 * base / p^2, the third order's term is below 5e-8 for steps up to one
// 8-bit step, far under the half-float picture's own rounding.
float decodeNear(float base, float p, float step) {
    const float slope = base / p;
    return base + step * ((2.4 / 1.055) * slope + step * (0.5 * 2.4 * 1.4 / (1.055 * 1.055)) * slope / p);
}

// `value` (inside 0 to 1) moved by `offset` (at most one 8-bit step each way) in the screen's
// encoding: the decoding of clamp(encodeScreen(value) + offset, 0, 1), with one power (and that
// one a polynomial) instead of two. A value on the straight part moved onto the curve lands
// within one step of the curve's start, and is decoded near it.
float moveEncoded(float value, float offset) {
    const float p = screenPower(value);
    const bool curved = value > 0.0031308;
    const float encoded = curved ? 1.055 * p - 0.055 : 12.92 * value;
    const float moved = encoded + offset;
    if (moved >= 1.0)
        return 1.0;
    if (moved <= 0.04045)
        return max(moved, 0.0) / 12.92;
    // The curve's start: 0.04045 encoded, 0.0031308 linear, the power 0.0955 / 1.055.
    return curved ? decodeNear(value, p, offset) : decodeNear(0.0031308, 0.0955 / 1.055, moved - 0.04045);
}

// `linear` at pixel `at`, dithered. Values outside the screen's range are clipped by the output
// pass anyway; only those in it are moved, and never across 0 or 1.
vec3 ditherForScreen(vec3 linear, ivec2 at) {
    const uint first = pcgHash(uint(at.x) | (uint(at.y) << 16u));
    const uint second = pcgHash(first ^ 0x9E3779B9u);
    const float noise = (float(first & 0xFFFFFFu) + float(second & 0xFFFFFFu)) / 16777216.0 - 1.0;
    const float offset = noise / 255.0;

    vec3 dithered;
    for (int c = 0; c < 3; ++c) {
        const float value = linear[c];
        dithered[c] = value > 0.0 && value < 1.0 ? moveEncoded(value, offset) : value;
    }
    return dithered;
}
