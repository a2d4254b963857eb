#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/halcyra/worms/WormShared.glsl"
// One glass worm: a ribbon facing the eye along its 64 body points, two triangles a stretch. Each
// point's edge offsets follow the screen direction through its two neighbours, so neighbouring
// stretches share their corners and the ribbon has no seams; the fragment stage shapes the round
// tube inside the ribbon.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;     // the drawing's size in pixels
    float focal;   // in pixels
    float entries; // rows of the colour table
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Instances { vec4 instances[]; };
layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Points { vec4 points[]; };

layout(location = 0) noperspective out float across;     // pixels from the centre line
layout(location = 1) noperspective out float along;      // 0 at the head, 1 at the tail
layout(location = 2) noperspective out float radiusScale; // the tube's radius in pixels where its outline is 1
layout(location = 3) noperspective out float alongPerPixel;
layout(location = 4) noperspective out float towardLight; // the ribbon's side facing the light, -1 .. 1
layout(location = 5) flat out uint worm;

const float kNear = 0.05;
const int kLast = 63;

vec2 toPixels(vec3 p) {
    return 0.5 * u.size + u.focal * vec2(p.x, -p.y) / max(p.z, kNear);
}

void main() {
    worm = uint(gl_InstanceIndex);
    const WormRecord w = wormRecord(instances[3 * worm], instances[3 * worm + 1], instances[3 * worm + 2]);
    const int stretch = gl_VertexIndex / 6;
    const int corner = gl_VertexIndex % 6;
    const bool atEnd = corner == 2 || corner == 3 || corner == 5;
    const float side = (corner == 1 || corner == 4 || corner == 5) ? 1.0 : -1.0;
    const int i = stretch + (atEnd ? 1 : 0);
    const uint first = w.firstPoint;

    // A stretch wholly behind the eye is dropped.
    if (max(points[first + stretch].z, points[first + stretch + 1].z) < kNear) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        return;
    }

    const vec4 p = points[first + i];
    const vec4 before = points[first + max(i - 1, 0)];
    const vec4 after = points[first + min(i + 1, kLast)];
    const vec2 here = toPixels(p.xyz);
    const vec2 a = toPixels(before.xyz);
    const vec2 b = toPixels(after.xyz);
    const vec2 chord = b - a;
    const float chordLength = length(chord);
    const vec2 direction = chordLength > 1e-4 ? chord / chordLength : vec2(1.0, 0.0);
    const vec2 normal = vec2(-direction.y, direction.x);

    radiusScale = u.focal * w.thickness / max(p.z, kNear);
    // Wide enough for the outline between this point and its neighbours, the blur and the edge.
    const float widest = max(tubeProfile(before.w), max(tubeProfile(p.w), tubeProfile(after.w)));
    const float halfWidth = max(radiusScale * widest, kThinnest) + w.blur + 1.5;
    across = side * halfWidth;
    along = p.w;
    // The chord spans two stretches, except at the ends.
    const float stretches = float(min(i + 1, kLast) - max(i - 1, 0));
    alongPerPixel = (stretches / float(kLast)) / max(chordLength, 1e-3);
    towardLight = dot(normal, normalize(vec2(-0.45, -1.0)));

    const vec2 at = here + side * halfWidth * normal;
    gl_Position = vec4(at / u.size * 2.0 - 1.0, 0.0, 1.0);
}
