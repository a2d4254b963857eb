#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The full-screen triangle of the final draw. Its corners read the draw's block once and hand on
// what the finish needs as a flat value, which a device that shades on the processor would
// otherwise fetch again at every pixel.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;        // the picture's size in pixels
    float glow;       // the glow's strength, 0 without it
    float focal;
    float pixelScale;
    float inkWidth, inkHeight; // two floats: a vec2 here would start at 24, not 20
    float fade;
} u;

layout(location = 0) flat out vec4 finish; // the picture's size, the glow's strength

void main() {
    gl_Position = fullscreenCorner();
    finish = vec4(u.size, u.glow, 0.0);
}
