#pragma once
// The measures of the glow chain, apart from the passes that use them: the sizes of its targets,
// its seven passes in order, and the 32 bytes of uniforms each pass hands its shader. The glow
// (Glow.h) draws by this plan; the shaders glowHalve.frag and glowBlur.frag read the uniforms.
// Pure functions: any thread.

#include "render/PixelSize.h"

#include <array>
#include <cstdint>

namespace zq {

// The three sizes of the chain for a source picture: half, a quarter and an eighth, each side
// halved rounding up, and never below 1.
struct GlowSizes {
    orv::PixelSize half;
    orv::PixelSize quarter;
    orv::PixelSize eighth;
};

GlowSizes glowSizes(uint32_t width, uint32_t height);

// The pictures the chain reads and writes: the scene's source and the glow's five targets.
enum class GlowPicture { Source, Half, HalfTemp, Quarter, Eighth, EighthTemp };
enum class GlowShader { Halve, Blur };

struct GlowStep {
    const char* label;
    GlowShader shader;
    GlowPicture source;
    GlowPicture destination;
    float directionX;
    float directionY;
    float radius;
    float extra;
};

// The seven passes: three halvings, then the near glow blurred across and down at half size and
// the wide glow at an eighth. `near` and `wide` are radii in source pixels; `extra` goes to the
// first halving only.
std::array<GlowStep, 7> glowSteps(float near, float wide, float extra);

// What a glow pass hands its shader, 32 bytes.
struct GlowUniforms {
    float sourceWidth;
    float sourceHeight;
    float destinationWidth;
    float destinationHeight;
    float directionX;
    float directionY;
    float radius;
    float extra;
};
static_assert(sizeof(GlowUniforms) == 32);

GlowUniforms glowUniforms(orv::PixelSize source, orv::PixelSize destination, float directionX, float directionY,
                          float radius, float extra);

} // namespace zq
