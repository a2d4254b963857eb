#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A glass picture shrunk into a smaller one: each destination pixel is the mean of factor x factor
// bilinear reads spread evenly over the source area the pixel covers. Each read spans at most two
// source pixels a side and together they tile the area, so a shrink of up to sixteen times leaves
// no pixel out and a small bright light neither flickers nor crawls as it moves. Compiled with
// GLASS_DOWN_BY_FOOTPRINT (the rings' glow) the reads are placed by the destination pixel's
// footprint in the source's coordinates rather than by the ratio of the sizes.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer GlassUniforms {
    vec2 destinationSize;
    vec2 sourceSize;
    vec2 factor;
    vec2 unused;
} glass;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 colour;

void main() {
    const ivec2 n = ivec2(clamp(glass.factor, vec2(1.0), vec2(8.0)));
    vec4 sum = vec4(0.0);
#ifdef GLASS_DOWN_BY_FOOTPRINT
    const vec2 at = gl_FragCoord.xy / glass.destinationSize;
    const vec2 footprint = 1.0 / glass.destinationSize;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x) {
            const vec2 o = (vec2(x, y) + 0.5) / vec2(n) - 0.5;
            sum += texture(sampler2D(source, linearClamp), at + o * footprint);
        }
#else
    const vec2 ratio = glass.sourceSize / glass.destinationSize;
    const vec2 centre = gl_FragCoord.xy * ratio;
    const vec2 step = ratio / vec2(n);
    for (int y = 0; y < n.y; ++y) {
        for (int x = 0; x < n.x; ++x) {
            const vec2 at = centre + (vec2(x, y) - 0.5 * vec2(n - 1)) * step;
            sum += texture(sampler2D(source, linearClamp), at / glass.sourceSize);
        }
    }
#endif
    colour = sum / float(n.x * n.y);
}
