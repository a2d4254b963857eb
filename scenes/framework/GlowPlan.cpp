#include "scenes/framework/GlowPlan.h"

namespace zq {

namespace {

uint32_t halved(uint32_t n) { return n / 2 + n % 2; }

} // namespace

GlowSizes glowSizes(uint32_t width, uint32_t height)
{
    // Only an empty side halves to 0; it is taken as 1, and 1 halves to 1 from there on.
    const uint32_t w = halved(width) == 0 ? 1 : halved(width);
    const uint32_t h = halved(height) == 0 ? 1 : halved(height);
    GlowSizes sizes;
    sizes.half = {w, h};
    sizes.quarter = {halved(w), halved(h)};
    sizes.eighth = {halved(halved(w)), halved(halved(h))};
    return sizes;
}

std::array<GlowStep, 7> glowSteps(float near, float wide, float extra)
{
    using P = GlowPicture;
    using S = GlowShader;
    // The near glow is blurred at half size and the wide one at an eighth, so their radii shrink
    // with the picture.
    return {{
        {"Halcyra: glow, halved", S::Halve, P::Source, P::Half, 0, 0, 0, extra},
        {"Halcyra: glow, a quarter", S::Halve, P::Half, P::Quarter, 0, 0, 0, 0},
        {"Halcyra: glow, an eighth", S::Halve, P::Quarter, P::Eighth, 0, 0, 0, 0},
        {"Halcyra: near glow, across", S::Blur, P::Half, P::HalfTemp, 1, 0, near * 0.5f, 0},
        {"Halcyra: near glow, down", S::Blur, P::HalfTemp, P::Half, 0, 1, near * 0.5f, 0},
        {"Halcyra: wide glow, across", S::Blur, P::Eighth, P::EighthTemp, 1, 0, wide * 0.125f, 0},
        {"Halcyra: wide glow, down", S::Blur, P::EighthTemp, P::Eighth, 0, 1, wide * 0.125f, 0},
    }};
}

GlowUniforms glowUniforms(orv::PixelSize source, orv::PixelSize destination, float directionX, float directionY,
                          float radius, float extra)
{
    return {static_cast<float>(source.width),
            static_cast<float>(source.height),
            static_cast<float>(destination.width),
            static_cast<float>(destination.height),
            directionX,
            directionY,
            radius,
            extra};
}

} // namespace zq
