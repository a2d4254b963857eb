// The rays' outlines as their corners hold them (RaySchool's body geometry): include it after
// SeabedShared.glsl, with the bodies' corners declared as `corners`.
#ifndef XK_RAYS_OUTLINE_GLSL
#define XK_RAYS_OUTLINE_GLSL

const vec4 kNoEdge = vec4(-1e6, -1e6, -1e6, -1e6);

const uint kRays = 20u;
const uint kRayCorners = 300u; // 100 triangles a ray: 48 a wing, then the head lobes' 4
const uint kWingTriangles = 48u;

vec3 pointAt(uint first, uint k) {
    return corners[first + k].xyz;
}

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

// The first corner of a ray's head lobe (0 or 1): its quad is (72, 73, 75), (72, 75, 74).
uint lobeFirst(uint ray, uint lobe) {
    return ray + 3u * (2u * kWingTriangles + 2u * lobe);
}

// The segments of a ray's outline: of each wing the leading and the trailing edge of each of its
// eight stations, then its tip; then of each head lobe its three sides off the wing.
const uint kOutlineSegments = 40u;

// Segment k of the outline of the ray whose corners start at `ray`: its ends.
void outlineSegment(uint ray, uint k, out vec3 a, out vec3 b) {
    if (k < 34u) {
        const uint wing = k / 17u, j = k % 17u;
        const uint station = min(j / 2u, 7u);
        const uint chord = j == 16u || (j & 1u) == 0u ? 0u : 3u;
        // The tip runs from the last station's leading point to its trailing one.
        a = pointAt(ray, wingPoint(wing, station + (j == 16u ? 1u : 0u), chord));
        b = pointAt(ray, wingPoint(wing, station + 1u, j == 16u ? 3u : chord));
        return;
    }
    const uint first = lobeFirst(ray, (k - 34u) / 3u), side = (k - 34u) % 3u;
    const vec3 p72 = pointAt(first, 0u), p73 = pointAt(first, 1u), p75 = pointAt(first, 2u), p74 = pointAt(first, 5u);
    a = side == 0u ? p73 : (side == 1u ? p75 : p74);
    b = side == 0u ? p75 : (side == 1u ? p74 : p72);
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

#endif
