#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A height target written back from its copy, each texel given the highest ground of its block
// (blue) and of its region (alpha) beside its height and rock, so that a read of the heights brings
// its bounds along.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D heights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D blocks;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D regions;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) out vec4 kept;

void main() {
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    kept = vec4(texelFetch(sampler2D(heights, nearestClamp), texel, 0).rg,
                texelFetch(sampler2D(blocks, nearestClamp), texel >> 3, 0).r,
                texelFetch(sampler2D(regions, nearestClamp), texel >> 6, 0).r);
}
