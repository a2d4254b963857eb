#pragma once
// The measures of the glass passes that the jellyfish and mantas scenes chain into their glass:
// how many taps a blur takes, how much a reduction shrinks per axis, and the 32 bytes of
// uniforms each pass hands the scene's own shader. Pure functions: any thread.

#include "render/PixelSize.h"

#include <array>
#include <cstdint>

namespace zq {

using GlassUniforms = std::array<float, 8>;
static_assert(sizeof(GlassUniforms) == 32);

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
