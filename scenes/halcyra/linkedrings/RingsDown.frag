#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The light reduced to a smaller picture: each pixel the mean of factor x factor filtered taps
// spread over the source pixels it covers, so thin threads neither vanish nor flicker.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Reduce {
    vec2 destinationSize;
    vec2 sourceSize;
    vec2 factor;
    vec2 unused;
} reduce;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out vec4 light;

void main() {
    const vec2 at = gl_FragCoord.xy / reduce.destinationSize;
    const ivec2 n = ivec2(clamp(reduce.factor, vec2(1.0), vec2(8.0)));
    // The destination pixel's footprint in the source's coordinates.
    const vec2 footprint = 1.0 / reduce.destinationSize;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x) {
            const vec2 o = (vec2(x, y) + 0.5) / vec2(n) - 0.5;
            sum += texture(sampler2D(source, linearClamp), at + o * footprint);
        }
    light = sum / float(n.x * n.y);
}
