#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The carousel zoom's backdrop over the whole picture: the full-screen triangle, whose corners read
// the backdrop's block once and hand it on unchanged, where the fragment stage would fetch every
// value again at every pixel.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Backdrop {
    vec4 place;
    vec4 spiral;
    vec4 deep;
    vec4 light;
} u;

layout(location = 0) flat out vec4 place;
layout(location = 1) flat out vec4 spiral;
layout(location = 2) flat out vec4 deep;
layout(location = 3) flat out vec4 light;

void main() {
    gl_Position = fullscreenCorner();
    place = u.place;
    spiral = u.spiral;
    deep = u.deep;
    light = u.light;
}
