#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The least a pass that reads the picture can do, so that what the output pass and the dither add
// to it can be told from what the graphics cost to read the picture at all. TAPS 1: each pixel's
// texel fetched and written as it is (the pixel-for-pixel placement's reads and writes); TAPS 5:
// five bilinear samples around the pixel's place in a picture scaled up, averaged (the reads of
// the cubic filter's five-sample form).
#ifndef TAPS
#error "TAPS is 1 or 5"
#endif

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D picture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 colour;

void main() {
#if TAPS == 1
    colour = vec4(texelFetch(sampler2D(picture, linearClamp), ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
#else
    const vec2 texel = 1.0 / vec2(textureSize(sampler2D(picture, linearClamp), 0));
    const vec2 at = gl_FragCoord.xy / vec2(1920.0, 1080.0);
    vec3 sum = textureLod(sampler2D(picture, linearClamp), at, 0.0).rgb;
    sum += textureLod(sampler2D(picture, linearClamp), at + vec2(texel.x, 0.0), 0.0).rgb;
    sum += textureLod(sampler2D(picture, linearClamp), at - vec2(texel.x, 0.0), 0.0).rgb;
    sum += textureLod(sampler2D(picture, linearClamp), at + vec2(0.0, texel.y), 0.0).rgb;
    sum += textureLod(sampler2D(picture, linearClamp), at - vec2(0.0, texel.y), 0.0).rgb;
    colour = vec4(sum * 0.2, 1.0);
#endif
}
