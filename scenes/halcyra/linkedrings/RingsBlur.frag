#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of a glow's Gaussian blur: the radius is its standard deviation in the picture's
// own pixels, and `taps` pixels each side reach three of them. Taps past the edge are left out
// and the rest weighed up again, so the edges do not darken.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Blur {
    vec2 size;
    vec2 sameSize;
    vec2 direction;
    float radius;
    float taps;
} blur;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 light;

void main() {
    const ivec2 size = ivec2(blur.size);
    const ivec2 here = ivec2(gl_FragCoord.xy);
    const ivec2 step = ivec2(blur.direction);
    const float sigma = max(blur.radius, 0.3);
    const int reach = int(clamp(blur.taps, 1.0, 12.0));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        const ivec2 at = here + i * step;
        if (all(greaterThanEqual(at, ivec2(0))) && all(lessThan(at, size))) {
            const float t = float(i) / sigma;
            const float w = exp(-0.5 * t * t);
            sum += w * texelFetch(sampler2D(source, nearest), at, 0);
            weights += w;
        }
    }
    light = weights > 0.0 ? sum / weights : vec4(0.0);
}
