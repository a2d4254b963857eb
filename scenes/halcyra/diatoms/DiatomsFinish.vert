#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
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
    const vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    sizeExposureNear = u.sizeExposureNear;
    wideTop = u.wideTop;
    bottom = u.bottom.xyz;
}
