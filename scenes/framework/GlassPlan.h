#pragma once
// The measures of the glass passes that the jellyfish, mantas and rings scenes chain into their
// glass: the sizes of their pictures, how many taps a blur takes, how much a reduction shrinks per
// axis, and the 32 bytes of uniforms each pass hands the scene's own shader. Pure functions: any thread.

#include "render/PixelSize.h"

#include <array>
#include <cstdint>

namespace zq {

using GlassUniforms = std::array<float, 8>;
static_assert(sizeof(GlassUniforms) == 32);

// The sizes a layered glass scene draws at for a picture: the full size (the picture's, at most
// twice the 1280 x 720 reference), the reference size (the picture scaled to cover the reference)
// and its half, quarter and eighth, every odd side rounded up.
struct GlassTargetSizes {
    orv::PixelSize full, reference, half, quarter, eighth;
};
GlassTargetSizes glassTargetSizes(uint32_t width, uint32_t height);

// Taps a side of the blur takes for `radius`: three per unit of radius, rounded up, 1 to 16.
float glassBlurTaps(float radius);

// How many source pixels one destination pixel gathers along an axis: half the ratio of the
// sides, rounded up, 1 to 8.
float glassReduceFactor(uint32_t source, uint32_t destination);

// The blur's two passes: across from the target into the temporary picture, then down back into
// the target. Each pass lists its destination's size first, then its source's.
GlassUniforms glassBlurAcross(orv::PixelSize target, orv::PixelSize temp, float radius);
GlassUniforms glassBlurDown(orv::PixelSize target, orv::PixelSize temp, float radius);

// The reduction from `source` into `destination`: both sizes, then the factor of each axis.
GlassUniforms glassReduce(orv::PixelSize destination, orv::PixelSize source);

} // namespace zq
