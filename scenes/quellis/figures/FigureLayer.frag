#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// zqFigureLayerFragment: the figures' own layer, resolved from several samples a pixel, laid over
// the scene's backdrop. Its colour is already the share of the pixel the figures cover, and its
// alpha that share, so a pixel the figures cover whole is their colour to the bit and one they
// leave bare keeps the backdrop.

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D layer;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 colour;

void main() {
    colour = texelFetch(sampler2D(layer, nearest), ivec2(gl_FragCoord.xy), 0);
}
