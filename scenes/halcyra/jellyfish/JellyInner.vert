#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_SHEET
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The inner bell, a four-lobed dome nested high inside the bell: 19 rows of 96 quads, one instance
// a bell, in the bell's warmer colours.

void main() {
    const uint b = uint(gl_InstanceIndex);
    const int quad = gl_VertexIndex / 6;
    const vec2 corner = quadCorner(gl_VertexIndex % 6);
    const float d = (float(quad / 96) + corner.x) / 19.0;
    const float phi = kTau * (float(quad % 96) + 0.5 + 0.5 * corner.y) / 96.0;
    const Shape s = innerShapeOf(b);
    const vec3 p = surfacePoint(b, s, d, phi);
    const vec3 normal = meridianNormal(s, d, phi);
    const vec3 colour = mix(paletteOf(b, 3), paletteOf(b, 5), d) * 0.42;
    emitSheet(placed(b, innerPlaced(p), 1.0), turned(b, normal * vec3(0.36, 0.5, 0.36)), colour,
              vec4(0.02, 0.45, 1.8, 0.0));
}
