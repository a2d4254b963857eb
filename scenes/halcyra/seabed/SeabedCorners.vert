#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The full-screen triangle of the seabed's traced, coarsely traced and inked passes. Its corners
// read the scene's block once and hand it on to every pixel unchanged, as flat values, where the
// fragment stage of a device that shades on the processor would fetch each value again, lane by
// lane, at every pixel.
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"

layout(location = 0) flat out vec4 seabedBlock[7];

void main() {
    gl_Position = fullscreenCorner();
    packSeabedBlock(seabedBlock);
}
