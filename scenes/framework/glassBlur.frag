#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of a glass picture's separable Gaussian blur, `radius` pixels being one standard
// deviation and `taps` pixels read on each side. Reads beyond the picture take its edge pixel, so
// a light at the edge neither darkens nor bleeds in from nothing. Compiled with
// GLASS_BLUR_WITHIN (the rings' glow, blurred in place) the taps reach at most 12 pixels, the
// deviation is at least 0.3 pixels, and taps past the edge are left out and the rest weighed up
// again, so the edges do not darken either.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer GlassUniforms {
    vec2 destinationSize;
    vec2 sourceSize;
    vec2 direction;
    float radius;
    float taps;
} glass;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 colour;

void main() {
#ifdef GLASS_BLUR_WITHIN
    const ivec2 size = ivec2(glass.destinationSize);
    const ivec2 here = ivec2(gl_FragCoord.xy);
    const ivec2 step = ivec2(glass.direction);
    const float sigma = max(glass.radius, 0.3);
    const int reach = int(clamp(glass.taps, 1.0, 12.0));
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
    colour = weights > 0.0 ? sum / weights : vec4(0.0);
#else
    const ivec2 size = ivec2(glass.sourceSize);
    const ivec2 here = ivec2(gl_FragCoord.xy * glass.sourceSize / glass.destinationSize);
    const ivec2 step = ivec2(glass.direction);
    const int taps = int(clamp(glass.taps, 1.0, 16.0));
    const float spread = -0.5 / max(glass.radius * glass.radius, 1e-4);
    vec4 sum = texelFetch(sampler2D(source, nearest), clamp(here, ivec2(0), size - 1), 0);
    float weights = 1.0;
    for (int i = 1; i <= taps; ++i) {
        const float w = exp(spread * float(i * i));
        sum += w * (texelFetch(sampler2D(source, nearest), clamp(here + i * step, ivec2(0), size - 1), 0) +
                    texelFetch(sampler2D(source, nearest), clamp(here - i * step, ivec2(0), size - 1), 0));
        weights += 2.0 * w;
    }
    colour = sum / weights;
#endif
}
