#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// Each traced pixel's ray edge read out once (edgeOut), for the ink, which reads a dozen
// neighbours' edges a pixel.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D traced;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) out vec4 edge;

void main() {
    edge = edgeOut(texelFetch(sampler2D(traced, nearestClamp), ivec2(gl_FragCoord.xy), 0));
}
