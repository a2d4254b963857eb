/*
 * Works out the size to decode a film at. The pixel aspect stretches the width, the limits are
 * tested against the sides as they stand after rotation, and the one resulting scale is applied to
 * the unrotated sides.
 */
#include "platform/video/VideoSizing.h"

#include <algorithm>
#include <cmath>

namespace orv::win {

double videoPixelAspect(int64_t numerator, int64_t denominator) {
    if (numerator == 0 || denominator == 0)
        return 1.0;
    const double aspect = static_cast<double>(numerator) / static_cast<double>(denominator);
    return std::clamp(aspect, 0.1, 10.0);
}

namespace {

// Nearest integer with halves up, nothing below 0, the lowest bit dropped, at least 2.
uint32_t evenSide(double side) {
    const double rounded = std::floor(side + 0.5);
    // Converting a double outside the range of uint32_t is undefined, so both ends are caught
    // before the cast.
    const uint32_t whole = rounded <= 0.0 ? 0u : rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
    return std::max<uint32_t>(whole & ~1u, 2u);
}

} // namespace

VideoSize wantedVideoSize(uint32_t frameWidth, uint32_t frameHeight, double pixelAspect, uint32_t rotation,
                          uint32_t askedHeight) {
    const double displayWidth = pixelAspect * frameWidth;
    const double displayHeight = frameHeight;
    const bool sideways = rotation == 90 || rotation == 270;
    const double uprightWidth = sideways ? displayHeight : displayWidth;
    const double uprightHeight = sideways ? displayWidth : displayHeight;

    // Starting at 1 rules out enlarging. For 1920 x 1080 turned by 90 with 720 asked, the upright
    // height is 1920, the scale 0.375, and 720 x 405 becomes 720 x 404.
    double scale = 1.0;
    if (askedHeight != 0)
        scale = std::min(scale, askedHeight / uprightHeight);
    scale = std::min(scale, 4096.0 / uprightWidth);
    scale = std::min(scale, 4096.0 / uprightHeight);
    return {evenSide(displayWidth * scale), evenSide(displayHeight * scale)};
}

} // namespace orv::win
