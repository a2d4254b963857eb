#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A corner of a ray's shadow on the ground, from the shadow map's corner: the map spans 36 units.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Shadows { vec2 corners[]; };

void main() {
    // Map rows run down from the top, with z; clip space runs up.
    const vec2 at = corners[gl_VertexIndex] / 18.0;
    gl_Position = vec4(at.x - 1.0, 1.0 - at.y, 0.0, 1.0);
}
