#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The output pass's triangle over the viewport (corners (-1, -1), (3, -1) and (-1, 3)), which
// also reads the pass's block once a corner and hands it to every pixel unchanged: a fragment
// stage reading a storage buffer pays for it at each pixel, on software graphics many times
// over.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer PresentBlock {
    vec4 toScreen[3]; // rows of the colour matrix; the fourth number is 0
    uvec4 picture;    // width, height, scaled up, 0
    vec4 area;        // x, y, width, height of the rectangle the picture fills; width 0: none
} presentBlock;

layout(location = 0) flat out vec3 toScreen0;
layout(location = 1) flat out vec3 toScreen1;
layout(location = 2) flat out vec3 toScreen2;
layout(location = 3) flat out uvec4 picture;
layout(location = 4) flat out vec4 area;

void main() {
    const vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
    toScreen0 = presentBlock.toScreen[0].xyz;
    toScreen1 = presentBlock.toScreen[1].xyz;
    toScreen2 = presentBlock.toScreen[2].xyz;
    picture = presentBlock.picture;
    area = presentBlock.area;
}
