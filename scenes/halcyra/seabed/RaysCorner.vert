#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"
// A corner of a ray's or a crab's triangles, placed by the camera. A ray's triangle also hands its
// pixels the ray's own edges near it, as segments in the picture: a wing's triangles the leading
// and trailing edges of their station (and the last station its tip), a head lobe's the lobe's
// outer sides. From them the pixels work out how far inside the ray they lie.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bodies { vec4 corners[]; }; // x, y, z, id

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

const vec4 kNoEdge = vec4(-1e6, -1e6, -1e6, -1e6);

const uint kRays = 20u;
const uint kRayCorners = 300u; // 100 triangles a ray: 48 a wing, then the head lobes' 4
const uint kWingTriangles = 48u;

// Where the ray's list holds template point (station, chord) of a wing: a cell (station i, chord
// step j) is drawn as (p, p + 4, p + 5) then (p, p + 5, p + 1), p = 4 i + j.
uint wingPoint(uint wing, uint station, uint chord) {
    const uint first = 3u * (wing * kWingTriangles);
    if (station < 8u && chord < 3u)
        return first + 3u * (2u * (3u * station + chord)) + 0u;  // p of its own cell
    if (station < 8u)
        return first + 3u * (2u * (3u * station + 2u) + 1u) + 2u; // p + 1 of the cell before it
    return first + 3u * (2u * (3u * 7u + min(chord, 2u))) + (chord < 3u ? 1u : 2u); // p + 4, p + 5
}

// The edge from a to b (relative to the eye) in working pixels, cut where it passes behind the eye,
// and the distances of its ends from the eye.
vec4 edgeSegment(vec3 a, vec3 b, View v, out vec2 reach) {
    const float za = dot(a, v.forward), zb = dot(b, v.forward);
    const float nearest = 4.0 * kNear;
    reach = vec2(0.0);
    if (za < nearest && zb < nearest)
        return kNoEdge;
    if (za < nearest)
        a = mix(a, b, (nearest - za) / (zb - za));
    else if (zb < nearest)
        b = mix(b, a, (nearest - zb) / (za - zb));
    const vec4 ca = projectPoint(a, v), cb = projectPoint(b, v);
    reach = vec2(length(a), length(b));
    return vec4(clipToPixels(ca.xy / ca.w, v), clipToPixels(cb.xy / cb.w, v));
}

vec3 pointAt(uint first, uint k) {
    return corners[first + k].xyz;
}

void main() {
    const uint index = uint(gl_VertexIndex);
    const vec4 c = corners[index];
    place = c.xyz;
    id = c.w;
    gl_Position = projectPoint(c.xyz);
    edgeA = edgeB = edgeC = kNoEdge;
    reachA = reachB = reachC = vec2(0.0);
    if (index >= kRays * kRayCorners)
        return;
    const View v = viewOf(u.size, u.forward);
    const uint ray = index - index % kRayCorners;
    const uint t = (index % kRayCorners) / 3u;
    if (t >= 2u * kWingTriangles) {
        // A lobe (72, 73, 75), (72, 75, 74): every side but 72-73, which lies on the wing.
        const uint lobe = ray + 3u * (2u * kWingTriangles + 2u * ((t - 2u * kWingTriangles) / 2u));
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
