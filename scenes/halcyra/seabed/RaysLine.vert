#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#define XK_SEABED_HEIGHTS
#define XK_FINE_HEIGHTS fineHeights
#define XK_COARSE_HEIGHTS coarseHeights
layout(binding = ORV_VK_VERTEX_TEXTURE(0)) uniform texture2D fineHeights;
layout(binding = ORV_VK_VERTEX_TEXTURE(1)) uniform texture2D coarseHeights;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_REPEAT)) uniform sampler linearRepeat;
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedMarch.glsl"
#include "scenes/halcyra/seabed/SeabedLines.glsl"
// The rays' spines and tails, the crabs' limbs and the sea stars' outlines. A star's line lies on
// the ground: its height comes from the baked windows as the trace reads them (a window's four
// texels gathered in one read), lifted by its record's extra.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Segments { vec4 segments[]; }; // 3 a segment

void main() {
    const uint i = uint(gl_InstanceIndex);
    const vec4 from = segments[3 * i], to = segments[3 * i + 1];
    vec3 a = from.xyz, b = to.xyz;
    const int kind = int(from.w + 0.5);
    vec3 colour = vec3(0.08, 0.10, 0.16); // the rays: blue-black
    float strength = 1.0;
    if (kind == 2) {
        colour = vec3(0.30, 0.10, 0.06); // the crabs: rust
    } else if (kind == 3) {
        const float lift = segments[3 * i + 2].x;
        const Windows w = windowsOfBlock();
        const vec2 wa = u.eye.xz + a.xz, wb = u.eye.xz + b.xz;
        a.y = blendedHeight(wa / u.fineStep, wa / kCoarseStep, w) + lift;
        b.y = blendedHeight(wb / u.fineStep, wb / kCoarseStep, w) + lift;
        colour = vec3(0.62, 0.22, 0.12); // the stars: coral
        strength = 0.9;
    }
    emitSegment(a, b, to.w, colour, strength, gl_VertexIndex % 6);
}
