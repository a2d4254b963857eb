#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The full-screen triangle of the shadows' blur. Its corners read the pass's block once and hand it
// on to every pixel as a flat value, which a device that shades on the processor would otherwise
// fetch again at every pixel.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 direction;
    float sigma;
    float side; // the map's side in texels, which the map's own size gives as well
} u;

layout(location = 0) flat out vec4 blur; // direction, sigma, side

void main() {
    gl_Position = fullscreenCorner();
    blur = vec4(u.direction, u.sigma, u.side);
}
