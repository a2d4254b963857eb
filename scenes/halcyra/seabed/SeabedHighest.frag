#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_control_flow_attributes : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The highest height over a square of 8 x 8 texels of a wrapping target, and the first texel of
// the next square on each side, so that it bounds every bilinear read between the square's
// texels. Over the height targets' heights (red) it gives the highest ground of each block of
// 8 x 8 cells; over those blocks, the highest of each region of 64 x 64 cells.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    float side; // texels a side of the source
} u;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) out vec4 highest;

void main() {
    const ivec2 first = ivec2(gl_FragCoord.xy) * 8;
    const int wrap = int(u.side) - 1;
    float top = texelFetch(sampler2D(source, nearestClamp), first, 0).r;
    // Rows kept as a loop: 81 reads written out cost software graphics more to compile than to run.
    [[dont_unroll]] for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i)
            top = max(top, texelFetch(sampler2D(source, nearestClamp), (first + ivec2(i, j)) & wrap, 0).r);
    highest = vec4(top);
}
