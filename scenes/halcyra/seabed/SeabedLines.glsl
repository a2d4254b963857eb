// What the two line vertex functions share: a segment between two points relative to the eye,
// drawn as a quad of pixels around it that the line fragment function fills with ink.
#ifndef XK_SEABED_LINES_GLSL
#define XK_SEABED_LINES_GLSL

layout(location = 0) flat out vec4 ends;  // the segment's ends in working pixels
layout(location = 1) flat out vec4 ink;   // ink colour, half width in pixels
layout(location = 2) flat out vec2 reach; // distance from the eye (the nearer end), and how much shows
layout(location = 3) out float distance;  // distance from the eye along the quad

// The narrowest line drawn, in pixels.
const float kLeastPen = 2.0;

// Emits corner `corner` (0 to 5) of the quad around the segment a -> b, `width` pixels wide at
// distance 1 unit (narrowing with distance, never below kLeastPen: a thinner line is drawn that
// wide and fainter by as much, so it neither vanishes nor flickers).
void emitSegment(vec3 a, vec3 b, float width, vec3 colour, float strength, int corner) {
    const View v = viewOf(u.size, u.forward);
    // Keep both ends ahead of the eye.
    const float za = dot(a, v.forward), zb = dot(b, v.forward);
    const float nearest = 4.0 * kNear;
    if (za < nearest && zb < nearest) {
        gl_Position = vec4(0.0, 0.0, -1.0, 1.0);
        ends = vec4(0.0);
        ink = vec4(0.0);
        reach = vec2(0.0);
        distance = 0.0;
        return;
    }
    if (za < nearest)
        a = mix(a, b, (nearest - za) / (zb - za));
    else if (zb < nearest)
        b = mix(b, a, (nearest - zb) / (za - zb));
    const vec4 ca = projectPoint(a, v), cb = projectPoint(b, v);
    const vec2 pa = clipToPixels(ca.xy / ca.w, v);
    const vec2 pb = clipToPixels(cb.xy / cb.w, v);
    const float near = min(length(a), length(b));
    const float pen = width * v.lineWidth * mix(1.6, 0.7, smoothstep(4.0, 40.0, near));
    // Never narrower than two pixels, a thinner line lighter by as much: a line a pixel or a pixel
    // and a half wide covers a row of pixels wholly and then, where it steps to the next row, two
    // pixels in part, and on the pale sand that shows as a string of dark dots.
    const float halfWidth = 0.5 * max(pen, kLeastPen);
    ends = vec4(pa, pb);
    ink = vec4(colour, halfWidth);
    reach = vec2(near, strength * min(pen / kLeastPen, 1.0) * clearness(near));

    const vec2 p = segmentQuadCorner(pa, pb, halfWidth + 0.5, corner);
    const bool atB = corner == 1 || corner == 4 || corner == 5;
    const vec4 c = atB ? cb : ca;
    distance = atB ? length(b) : length(a);
    gl_Position = vec4(pixelsToClip(p, v) * c.w, c.z, c.w);
}

#endif
