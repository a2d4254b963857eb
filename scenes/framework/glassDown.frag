#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A glass picture shrunk into a smaller one: each destination pixel is the mean of factor x factor
// bilinear reads spread evenly over the source area the pixel covers. Each read spans at most two
// source pixels a side and together they tile the area, so a shrink of up to sixteen times leaves
// no pixel out and a small bright light neither flickers nor crawls as it moves.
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
    const vec2 ratio = glass.sourceSize / glass.destinationSize;
    const vec2 centre = gl_FragCoord.xy * ratio;
    const ivec2 n = ivec2(clamp(glass.factor, vec2(1.0), vec2(8.0)));
    const vec2 step = ratio / vec2(n);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < n.y; ++y) {
        for (int x = 0; x < n.x; ++x) {
            const vec2 at = centre + (vec2(x, y) - 0.5 * vec2(n - 1)) * step;
            sum += texture(sampler2D(source, linearClamp), at / glass.sourceSize);
        }
    }
    colour = sum / float(n.x * n.y);
}
