#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"
// A corner of a ray's or a crab's triangles, placed by the camera.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bodies { vec4 corners[]; }; // x, y, z, id

layout(location = 0) out vec3 place; // relative to the eye
layout(location = 1) flat out float id;

void main() {
    const vec4 c = corners[gl_VertexIndex];
    place = c.xyz;
    id = c.w;
    gl_Position = projectPoint(c.xyz);
}
