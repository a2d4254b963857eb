#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// A corner of a ray's or a crab's triangles, placed by the camera. A ray's triangle also hands its
// pixels the ray's own edges near it, as segments in the picture: a wing's triangles the leading
// and trailing edges of their station (and the last station its tip), a head lobe's the lobe's
// outer sides. From them the pixels work out how far inside the ray they lie.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bodies { vec4 corners[]; }; // x, y, z, id
#include "scenes/halcyra/seabed/RaysOutline.glsl"

layout(location = 0) out vec3 place; // relative to the eye
layout(location = 1) flat out float id;
// Up to three edges, each from (x, y) to (z, w) in working pixels, with the distances of its ends
// from the eye; one not drawn lies far outside the picture.
layout(location = 2) flat out vec4 edgeA;
layout(location = 3) flat out vec4 edgeB;
layout(location = 4) flat out vec4 edgeC;
layout(location = 5) flat out vec2 reachA;
layout(location = 6) flat out vec2 reachB;
layout(location = 7) flat out vec2 reachC;
layout(location = 8) flat out float pen; // how far the ink's pen reaches, less half a pixel

void main() {
    const uint index = uint(gl_VertexIndex);
    const vec4 c = corners[index];
    place = c.xyz;
    id = c.w;
    gl_Position = projectPoint(c.xyz);
    edgeA = edgeB = edgeC = kNoEdge;
    reachA = reachB = reachC = vec2(0.0);
    const View v = viewOf(u.size, u.forward);
    pen = float(penReach(v.lineWidth));
    if (index >= kRays * kRayCorners)
        return;
    const uint ray = index - index % kRayCorners;
    const uint t = (index % kRayCorners) / 3u;
    if (t >= 2u * kWingTriangles) {
        // A lobe (72, 73, 75), (72, 75, 74): every side but 72-73, which lies on the wing.
        const uint lobe = lobeFirst(ray, (t - 2u * kWingTriangles) / 2u);
        const vec3 p72 = pointAt(lobe, 0u), p73 = pointAt(lobe, 1u), p75 = pointAt(lobe, 2u), p74 = pointAt(lobe, 5u);
        edgeA = edgeSegment(p73, p75, v, reachA);
        edgeB = edgeSegment(p75, p74, v, reachB);
        edgeC = edgeSegment(p74, p72, v, reachC);
        return;
    }
    const uint wing = t / kWingTriangles, station = (t % kWingTriangles) / 6u;
    const uint lead0 = ray + wingPoint(wing, station, 0u), lead1 = ray + wingPoint(wing, station + 1u, 0u);
    const uint trail0 = ray + wingPoint(wing, station, 3u), trail1 = ray + wingPoint(wing, station + 1u, 3u);
    edgeA = edgeSegment(corners[lead0].xyz, corners[lead1].xyz, v, reachA);
    edgeB = edgeSegment(corners[trail0].xyz, corners[trail1].xyz, v, reachB);
    if (station == 7u)
        edgeC = edgeSegment(corners[lead1].xyz, corners[trail1].xyz, v, reachC);
}
