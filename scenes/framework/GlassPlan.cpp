/*
 * Turns picture sizes and blur radii into the eight floats a glass pass hands its shader, keeping
 * nothing between calls. glassTargetSizes settles the picture sizes; the uniform builders take two
 * sizes, put the destination before the source, and fill the last four floats by kind of pass:
 * direction, radius and tap count for a blur, two factors and two zeros for a reduction.
 */
#include "scenes/framework/GlassPlan.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

float side(uint32_t n) { return static_cast<float>(n); }

// Adding 2^shift - 1 as `round` before the shift rounds up: a side of 1281 with 1 and 1 gives 641.
uint32_t shrunk(uint32_t side, uint32_t round, uint32_t shift) { return std::max(1u, (side + round) >> shift); }

} // namespace

GlassTargetSizes glassTargetSizes(uint32_t width, uint32_t height)
{
    const double w = std::max(1u, width), h = std::max(1u, height);
    // The smaller ratio makes the reference cover 1280 x 720: 1920 x 720 gives s = 1 and stays as
    // it is, where 1.5 would leave only 480 rows.
    const double s = std::min(w / 1280.0, h / 720.0);
    // Up to twice the reference the full size is the picture's own; past it, both sides shrink.
    auto full = [s](double side) {
        // At 5120 x 2880 s is 4, so the full size is 2560 x 1440.
        return static_cast<uint32_t>(std::max(1.0, s > 2.0 ? std::ceil(side * 2.0 / s) : side));
    };
    GlassTargetSizes sizes;
    sizes.full = {full(w), full(h)};
    sizes.reference = {static_cast<uint32_t>(std::max(1.0, std::round(w / s))),
                       static_cast<uint32_t>(std::max(1.0, std::round(h / s)))};
    const orv::PixelSize k = sizes.reference;
    sizes.half = {shrunk(k.width, 1, 1), shrunk(k.height, 1, 1)};
    sizes.quarter = {shrunk(k.width, 3, 2), shrunk(k.height, 3, 2)};
    sizes.eighth = {shrunk(k.width, 7, 3), shrunk(k.height, 7, 3)};
    return sizes;
}

float glassBlurTaps(float radius) { return std::clamp(std::ceil(3.0f * radius), 1.0f, 16.0f); }

float glassReduceFactor(uint32_t source, uint32_t destination)
{
    // 1280 into 320 is a ratio of 4, so a factor of 2.
    return std::clamp(std::ceil(side(source) / side(destination) * 0.5f), 1.0f, 8.0f);
}

GlassUniforms glassBlurAcross(orv::PixelSize target, orv::PixelSize temp, float radius)
{
    return {side(temp.width), side(temp.height), side(target.width), side(target.height),
            1.0f, 0.0f, radius, glassBlurTaps(radius)};
}

GlassUniforms glassBlurDown(orv::PixelSize target, orv::PixelSize temp, float radius)
{
    return {side(target.width), side(target.height), side(temp.width), side(temp.height),
            0.0f, 1.0f, radius, glassBlurTaps(radius)};
}

GlassUniforms glassReduce(orv::PixelSize destination, orv::PixelSize source)
{
    return {side(destination.width), side(destination.height), side(source.width), side(source.height),
            glassReduceFactor(source.width, destination.width),
            glassReduceFactor(source.height, destination.height), 0.0f, 0.0f};
}

} // namespace zq
