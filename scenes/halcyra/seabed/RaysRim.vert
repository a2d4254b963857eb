#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// A segment of a ray's outline (RaysOutline.glsl), drawn as a quad of the pixels around it that the
// ray's pen reaches, for RaysRim.frag, with how clear of the water its ends are.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bodies { vec4 corners[]; }; // x, y, z, id
#include "scenes/halcyra/seabed/RaysOutline.glsl"

layout(location = 0) flat out vec4 ends;  // the segment's ends in working pixels
layout(location = 1) flat out vec2 reach; // the distances of its ends from the eye
layout(location = 2) flat out vec2 clear; // how clear of the water its ends are
layout(location = 3) flat out float id;   // the ray's creature number

void main() {
    const uint segment = uint(gl_InstanceIndex);
    const uint ray = (segment / kOutlineSegments) * kRayCorners;
    vec3 a, b;
    outlineSegment(ray, segment % kOutlineSegments, a, b);
    id = corners[ray].w;
    const View v = viewOf(u.size, u.forward);
    ends = edgeSegment(a, b, v, reach);
    clear = vec2(clearness(reach.x), clearness(reach.y));
    if (ends == kNoEdge) {
        gl_Position = vec4(0.0, 0.0, -1.0, 1.0);
        return;
    }
    // The pen reaches half a pixel past its width's half (SeabedInk.frag); half a pixel more for
    // the pixels' centres.
    const float grow = float(penReach(v.lineWidth)) + 1.0;
    gl_Position = vec4(pixelsToClip(segmentQuadCorner(ends.xy, ends.zw, grow, gl_VertexIndex % 6), v), 0.0, 1.0);
}
