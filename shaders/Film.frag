#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The film pass: the share of the film frame that covers the picture (centred, its aspect the
// picture's), sampled bilinearly. The frame is 8-bit sRGB, which the texture decodes to linear
// light in the sRGB primaries; the picture holds linear light in Display P3 primaries like every
// scene's, so the colours are carried over.
//
// Unlike a scene's picture, the frame is not dithered: it is already made of the screen's own 8-bit
// levels, which the output pass gives back exactly (shown at its size, every pixel is the film's),
// so noise would only move them.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer FilmBlock {
    vec2 size;    // the picture's size in pixels
    vec2 scale;   // share of the film frame shown, per axis
    vec2 offset;  // where that share starts
} film;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D frame;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 colour;

// Linear sRGB to linear Display P3 (both with the D65 white).
const mat3 kSrgbToP3 = mat3(0.8224621, 0.0331941, 0.0170827,
                            0.1775380, 0.9668058, 0.0723974,
                            0.0000000, 0.0000000, 0.9105199);

void main() {
    const vec2 within = gl_FragCoord.xy / film.size;
    const vec2 at = film.offset + within * film.scale;
    const vec3 srgb = textureLod(sampler2D(frame, linearClamp), at, 0.0).rgb;
    colour = vec4(kSrgbToP3 * srgb, 1.0);
}
