#version 460
#extension GL_GOOGLE_include_directive : require
#include "scenes/halcyra/seabed/SeabedRims.glsl"
// A body's surface for the inking: its distance from the eye, its creature's number, and its
// facing (the face's normal turned toward the eye, x and z; y is the rest of the unit length). A
// ray's number also carries how far, in pixels, the pixel's centre lies inside the ray's nearest
// edge (SeabedRims.glsl), so that the ink can draw the ray's outline with the coverage of its
// distance from the edge.

layout(location = 0) in vec3 place;
layout(location = 1) flat in float id;
layout(location = 2) flat in vec4 edgeA;
layout(location = 3) flat in vec4 edgeB;
layout(location = 4) flat in vec4 edgeC;
layout(location = 5) flat in vec2 reachA;
layout(location = 6) flat in vec2 reachB;
layout(location = 7) flat in vec2 reachC;
layout(location = 8) flat in float pen;
layout(location = 0) out vec4 surface;

void main() {
    // A triangle seen exactly edge-on spans no area between neighbouring pixels: its normal is
    // taken as facing the eye rather than normalised from nothing into NaN, which the ink's
    // lighting would hide as a black pixel.
    const vec3 across = cross(dFdx(place), dFdy(place));
    vec3 n = dot(across, across) > 1e-30 ? normalize(across) : -normalize(place);
    if (dot(n, place) > 0.0)
        n = -n;
    if (n.y < 0.0) // seen from below: kept as the same face lit from above
        n.y = -n.y;
    float inside = kRimFar;
    // The nearest point of the nearest edge, as the lines measure their coverage; the pixel lies
    // on the ray, so that point lies outward. An edge farther from the eye than the surface seen
    // here lies behind it (a wing seen across its curve hides its edge) and is passed over.
    const vec2 p = gl_FragCoord.xy;
    const float seen = length(place);
    const vec4 edges[3] = vec4[3](edgeA, edgeB, edgeC);
    const vec2 reaches[3] = vec2[3](reachA, reachB, reachC);
    float from[3];
    for (int k = 0; k < 3; ++k) {
        const vec2 a = edges[k].xy, ab = edges[k].zw - a;
        const float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
        const vec2 away = p - a - ab * h;
        const bool hidden = mix(reaches[k].x, reaches[k].y, h) > seen * 1.002 + 0.01;
        from[k] = hidden ? kRimFar : length(away);
        inside = min(inside, from[k]);
    }
    // A wing's leading and trailing edges lie on either side of its pixels. Where the pens from both
    // reach the pixel, the pale between them is as wide as what is left between the pens, so a wing
    // narrowing to a pen's width fades its fill out over the pixel rather than showing it whole at
    // the pixels whose centres fall on it, in dashes; told to the ink as the distance in that leaves
    // as much pale.
    if (from[0] < pen + 0.5 && from[1] < pen + 0.5) {
        const float pale = clamp(from[0] - pen + 0.5, 0.0, 1.0) + clamp(from[1] - pen + 0.5, 0.0, 1.0) - 1.0;
        inside = min(inside, pen - 0.5 + max(pale, 0.0));
    }
    surface = vec4(seen, id <= kLastRay ? withInside(id, inside) : id, n.x, n.z);
}
