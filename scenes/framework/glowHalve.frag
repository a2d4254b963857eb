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
    // How many pixels of the two-by-two square lie inside the source along each axis. Each pixel is
    // read at its centre through the nearest sampler (which costs a device that shades on the
    // processor less than a fetch by index); one outside the picture is read clamped and counts for
    // nothing.
    const ivec2 inside = clamp(size - first, ivec2(0), ivec2(2));
    const vec2 texel = 1.0 / vec2(size);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const vec4 read = texture(sampler2D(source, nearest), (vec2(first + ivec2(x, y)) + 0.5) * texel);
            sum += x < inside.x && y < inside.y ? read : vec4(0.0);
        }
    }
    const float count = float(inside.x * inside.y);
    const vec4 mean = count > 0.0 ? sum / count : vec4(0.0);
    colour = vec4(max(mean.rgb - vec3(blurAndExtra.w), vec3(0.0)), mean.a);
}
