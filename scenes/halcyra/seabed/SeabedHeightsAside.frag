#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A height target copied texel for texel, so that it can be written back with its bounds.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D heights;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) out vec4 copy;

void main() {
    copy = texelFetch(sampler2D(heights, nearestClamp), ivec2(gl_FragCoord.xy), 0);
}
