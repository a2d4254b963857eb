#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_SHEET
#define JELLY_KELP
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The kelp blades, one on each float (11 stalks x 32 floats): 13 segments of two quads, the
// midrib to either edge, rippling in the current.

void main() {
    const uint k = uint(gl_InstanceIndex) / 32u;
    const uint n = uint(gl_InstanceIndex) % 32u;
    if (!kelpInLayer(k)) {
        gl_Position = kNowhere;
        return;
    }
    const Blade blade = bladeOf(k, n);
    if (blade.length_ <= 0.0) {
        gl_Position = kNowhere;
        return;
    }
    const int segment = gl_VertexIndex / 12;
    const float edge = (gl_VertexIndex / 6) % 2 == 0 ? -1.0 : 1.0;
    const vec2 corner = quadCorner(gl_VertexIndex % 6);
    const float t = (float(segment) + corner.x) / 13.0;
    const float s = corner.y < 0.0 ? 0.0 : edge;
    const vec3 p = bladePoint(blade, t, s);
    const vec3 along = bladePoint(blade, t + 0.02, s) - p;
    const vec3 across = bladePoint(blade, t, s + 0.05 * edge) - p;
    const vec3 normal = cross(along, across) * edge;
    const vec3 colour = kelpTint(k) * kelpFade(p.y) * (0.6 + 0.4 * t) * 0.55;
    emitSheet(p, normal, colour, vec4(0.05, 0.35, 1.8, 0.0));
}
