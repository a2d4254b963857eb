#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One step down the glow chain: each pixel is the mean of the two-by-two source pixels it covers
// (those that exist, at an odd edge), less `extra`, the level of light below which nothing glows.
// The later halvings pass 0, so they only shrink.
layout(location = 0) flat in ivec4 sizeStep;   // the source's size in pixels, the blur's step
layout(location = 1) flat in vec4 blurAndExtra; // the radius, its standard deviation, its reach, `extra`
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 colour;

void main() {
    const ivec2 size = sizeStep.xy;
    const ivec2 first = 2 * ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    float count = 0.0;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const ivec2 at = first + ivec2(x, y);
            if (all(lessThan(at, size))) {
                sum += texelFetch(sampler2D(source, nearest), at, 0);
                count += 1.0;
            }
        }
    }
    const vec4 mean = count > 0.0 ? sum / count : vec4(0.0);
    colour = vec4(max(mean.rgb - vec3(blurAndExtra.w), vec3(0.0)), mean.a);
}
