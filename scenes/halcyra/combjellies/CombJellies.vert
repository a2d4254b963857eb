#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The comb jellies drawn over the whole picture: the full-screen triangle, whose corners also hand
// on to every pixel the two vectors that all of them need. Read once a corner they cost nothing a
// pixel, where the fragment stage would fetch them again at every pixel.

// The bytes as the fragment function reads them, up to those two vectors.
layout(scalar, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    float records[414];
    uint aligning[2];
    uvec4 head;
    uvec4 passing;
} u;

layout(location = 0) flat out uvec4 head;
layout(location = 1) flat out uvec4 passing;

void main() {
    gl_Position = fullscreenCorner();
    head = u.head;
    passing = u.passing;
}
