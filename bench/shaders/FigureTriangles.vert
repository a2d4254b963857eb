#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The figure bench's peer: a figure's surface as plain triangles made on the processor, eight floats
// a vertex (position, normal, texture coordinates in the model's space), placed by the same
// instance and view as the patches and handing the fragment function the same varyings.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer View { mat4 matrix; } view;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Vertices { float vertices[]; };
layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Instances { mat4 transform; vec4 color[3]; } instance;

#define FIGURE_VARYING out
#include "scenes/quellis/figures/FigureVaryings.glsl"

void main() {
    uint at = 8u * uint(gl_VertexIndex);
    vec3 position = vec3(vertices[at], vertices[at + 1u], vertices[at + 2u]);
    vec3 normal = vec3(vertices[at + 3u], vertices[at + 4u], vertices[at + 5u]);
    vec4 placed = instance.transform * vec4(position, 1.0);
    figureSpot = placed.xyz;
    figureNormal = normalize(mat3(instance.transform) * normal);
    figureU = vertices[at + 6u];
    figureV = vertices[at + 7u];
    figureInstance = 0u;
    figureRangeWord = 0u;
    figureWords = uvec4(0u);
    figureColor = instance.color;
    gl_Position = view.matrix * placed;
}
