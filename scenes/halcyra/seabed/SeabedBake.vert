#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One rectangle of texels of a height target to bake, as two triangles.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 origin; // the window's first cells
    float cell;  // the grid's step
    float side;  // texels a side of the target
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Rects { vec4 rects[]; }; // x0, y0, x1, y1

void main() {
    const vec4 r = rects[gl_InstanceIndex];
    const int corner = gl_VertexIndex % 6;
    const vec2 pick = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : 0.0,
                           corner == 2 || corner == 3 || corner == 5 ? 1.0 : 0.0);
    const vec2 texel = mix(r.xy, r.zw, pick);
    // Clip space runs up; texel rows run down from the top.
    gl_Position = vec4(texel.x / u.side * 2.0 - 1.0, 1.0 - texel.y / u.side * 2.0, 0.0, 1.0);
}
