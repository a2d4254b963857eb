#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The tentacles: forty chains of 36 points a bell (buffer 4), one instance a segment (1,400 a
// bell), fine threads of light fading toward their tips.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(4)) readonly buffer Tentacles {
    vec4 points[];
};

void main() {
    const uint b = uint(gl_InstanceIndex) / 1400u;
    const uint t = (uint(gl_InstanceIndex) % 1400u) / 35u;
    const uint k = uint(gl_InstanceIndex) % 35u;
    const uint first = (b * 40u + t) * 36u + k;
    const float ta = float(k) / 35.0, tz = float(k + 1u) / 35.0;
    const vec3 tint = mix(paletteOf(b, 7), paletteOf(b, 2), hash01(b * 40u + t));
    const float strength = 0.6 * bells[b].lines.x;
    emitLine(points[first].xyz, points[first + 1u].xyz, 0.0045 * bells[b].position.w,
             tint * strength * (1.0 - ta) * (1.0 - ta), tint * strength * (1.0 - tz) * (1.0 - tz), 0.0,
             gl_VertexIndex % 6);
}
