#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The diatoms' finish drawn over the whole picture: the full-screen triangle, whose corners also
// hand the finish's block on to every pixel unchanged. The block read once a corner costs nothing
// a pixel, where the fragment stage would fetch each value again at every pixel.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec4 sizeExposureNear; // the picture's size in pixels, the exposure, the near glow's strength
    vec4 wideTop;          // the wide glow's strength, the water's colour at the top
    vec4 bottom;           // the water's colour at the bottom
} u;

layout(location = 0) flat out vec4 sizeExposureNear;
layout(location = 1) flat out vec4 wideTop;
layout(location = 2) flat out vec3 bottom;

void main() {
    gl_Position = fullscreenCorner();
    sizeExposureNear = u.sizeExposureNear;
    wideTop = u.wideTop;
    bottom = u.bottom.xyz;
}
