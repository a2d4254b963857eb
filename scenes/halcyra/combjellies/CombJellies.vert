#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The comb jellies drawn over the whole picture: the full-screen triangle, whose corners also hand
// on to every pixel what all of them need, unpacked from the two vectors the processor packs. Read
// and unpacked once a corner they cost nothing a pixel, where the fragment stage would fetch and
// unpack them again at every pixel.

// The bytes as the fragment function reads them, up to those two vectors.
layout(scalar, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    float records[414];
    uint aligning[2];
    uvec4 head;
    uvec4 passing;
} u;

// The picture's width and height, a pixel's share of its height, and the step the bodies' places
// are held in (a 16-bit share of a height beyond the picture's edges).
layout(location = 0) flat out vec4 picture;
// The shafts' phases in turns, three forward and three backward, each with a drift: the clock's
// turn of its 600 s forward, the fall of the specks backward.
layout(location = 1) flat out vec4 forward;
layout(location = 2) flat out vec4 backward;
// A colony of beads passing: its screen place x, y and the scale of its beads, 0 when none; and the
// ripple's phase.
layout(location = 3) flat out vec4 passer;
// The water's light and the clock in seconds.
layout(location = 4) flat out vec2 times;

void main() {
    gl_Position = fullscreenCorner();
    const uvec4 head = u.head;
    const uvec4 passing = u.passing;
    const vec2 size = vec2(head.x & 0xffffu, head.x >> 16);
    picture = vec4(size, 1.0 / size.y, (0.5 * size.x / size.y + 1.0) / 32767.0);
    const vec2 drifts = unpackUnorm2x16(head.w);
    const vec2 ripple = unpackUnorm2x16(passing.w); // phase, light / 2
    forward = vec4(vec3(uvec3(head.y, head.y >> 10, head.y >> 20) & 1023u) / 1024.0, drifts.x);
    backward = vec4(vec3(uvec3(head.z, head.z >> 10, head.z >> 20) & 1023u) / 1024.0, drifts.y);
    passer = vec4(uintBitsToFloat(passing.xyz), ripple.x);
    times = vec2(2.0 * ripple.y, 600.0 * drifts.x);
}
