#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/halcyra/worms/WormShared.glsl"
// One glass worm, one stretch of its body (two neighbouring points of its 64) a quad: the quad
// bounds the stretch's piece of tube as seen on the picture, and hands the fragment stage the
// stretch and its two neighbours, so that each pixel of the tube is drawn by the one stretch
// nearest to it. Bends and tubes seen end-on then show neither seams nor folds.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;     // the drawing's size in pixels
    float focal;   // in pixels
    float entries; // rows of the colour table
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Instances { vec4 instances[]; };
layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Points { vec4 points[]; };

// The points before, at the start of, at the end of and after the stretch, in pixels, and the
// tube's radius in pixels at each where its outline is 1 (negative: no such point).
layout(location = 0) flat out vec4 outer;  // before, after
layout(location = 1) flat out vec4 inner;  // start, end
layout(location = 2) flat out vec4 scales; // before, start, end, after
layout(location = 3) flat out uint worm;
layout(location = 4) flat out int stretch;

const float kNear = 0.05;
const int kLast = 63;

vec2 toPixels(vec3 p) {
    return 0.5 * u.size + u.focal * vec2(p.x, -p.y) / max(p.z, kNear);
}

// How far, in radii, the pixels a stretch draws reach past its end at a joint with another: the
// wedge on the outer side of a bend, up to tan of the bend, is the first stretch's; at most 1,
// and 1 where either stretch has no length on the picture.
float lean(vec2 first, vec2 second) {
    const float a = length(first);
    const float b = length(second);
    if (a < 1e-3 || b < 1e-3)
        return 1.0;
    const float c = dot(first, second) / (a * b);
    return c <= 0.7071 ? 1.0 : sqrt(max(0.0, 1.0 - c * c)) / c;
}

void main() {
    worm = uint(gl_InstanceIndex);
    const WormRecord w = wormRecord(instances[3 * worm], instances[3 * worm + 1], instances[3 * worm + 2]);
    stretch = gl_VertexIndex / 6;
    const int corner = gl_VertexIndex % 6;
    const uint first = w.firstPoint;
    const vec4 start = points[first + stretch];
    const vec4 end = points[first + stretch + 1];

    // A stretch wholly behind the eye is dropped.
    if (max(start.z, end.z) < kNear) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        return;
    }
    const vec4 before = points[first + max(stretch - 1, 0)];
    const vec4 after = points[first + min(stretch + 2, kLast)];
    const float radius = u.focal * w.thickness;
    inner = vec4(toPixels(start.xyz), toPixels(end.xyz));
    outer = vec4(toPixels(before.xyz), toPixels(after.xyz));
    scales = radius / max(vec4(before.z, start.z, end.z, after.z), kNear);
    if (stretch == 0)
        scales.x = -1.0;
    if (stretch == kLast - 1)
        scales.w = -1.0;

    // A box along the stretch that holds the part of its tube it draws, the blurred edge and a
    // pixel more. Beyond each end it reaches only as far as a bend makes it: not at all where the
    // body runs straight, a whole radius at a sharp bend or at the body's own ends.
    const vec2 a = inner.xy;
    const vec2 b = inner.zw;
    const vec2 chord = b - a;
    const float chordLength = length(chord);
    const vec2 along = chordLength > 1e-3 ? chord / chordLength : vec2(1.0, 0.0);
    const vec2 across = vec2(-along.y, along.x);
    const float reach = max(max(scales.y, scales.z) * max(tubeProfile(start.w), tubeProfile(end.w)), kThinnest) +
                        w.blur + 1.5;
    const float leanIn = scales.x < 0.0 ? 1.0 : lean(a - outer.xy, chord);
    const float leanOut = scales.w < 0.0 ? 1.0 : lean(chord, outer.zw - b);
    const bool atEnd = corner == 2 || corner == 3 || corner == 5;
    const float side = (corner == 1 || corner == 4 || corner == 5) ? 1.0 : -1.0;
    const vec2 at = (atEnd ? b + (reach * leanOut + 1.0) * along : a - (reach * leanIn + 1.0) * along) +
                    side * reach * across;

    // Pixels run down from the top; clip space runs up.
    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
