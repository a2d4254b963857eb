#include "scenes/framework/GlassPlan.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

float side(uint32_t n) { return static_cast<float>(n); }

} // namespace

float glassBlurTaps(float radius) { return std::clamp(std::ceil(3.0f * radius), 1.0f, 16.0f); }

float glassReduceFactor(uint32_t source, uint32_t destination)
{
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
