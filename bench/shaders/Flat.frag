#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The floor the scenes are measured against: the same full-screen triangle and the same block,
// one colour per pixel and nothing computed.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block { vec4 first; } u;
layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(u.first.zw * 0.001, 0.2, 1.0);
}
