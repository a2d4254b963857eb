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
// texels gathered in one read), lifted a little.
//
// A device that shades on the processor reads each value of a buffer again for every corner, so
// the corner reads only what differs between segments: the ends and the kind. The width and the
// lift follow from the kind, as the records give them; a star's ends lie at the ground's zero
// height, the eye's height below it, so they carry that height too.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Segments { vec4 segments[]; }; // 3 a segment

const float kFineStep = 0.1; // the fine window's cell, as the processor bakes it
const float kStarLift = 0.07;

void main() {
    const uint i = uint(gl_InstanceIndex);
    const vec4 from = segments[3 * i];
    vec3 a = from.xyz, b = segments[3 * i + 1].xyz;
    const int kind = int(from.w + 0.5);
    vec3 colour = vec3(0.08, 0.10, 0.16); // the rays: blue-black
    float strength = 1.0, weight = 0.9;
    if (kind == 2) {
        colour = vec3(0.30, 0.10, 0.06); // the crabs: rust
        weight = 0.75;
    } else if (kind == 3) {
        const Windows w = Windows(u.fineOrigin, u.coarseOrigin, -a.y); // the eye above height 0
        const vec2 wa = u.eye.xz + a.xz, wb = u.eye.xz + b.xz;
        a.y = blendedHeight(wa / kFineStep, wa / kCoarseStep, w) + kStarLift;
        b.y = blendedHeight(wb / kFineStep, wb / kCoarseStep, w) + kStarLift;
        colour = vec3(0.62, 0.22, 0.12); // the stars: coral
        strength = 0.9;
        weight = 0.85;
    }
    emitSegment(a, b, weight, colour, strength, gl_VertexIndex % 6);
}
