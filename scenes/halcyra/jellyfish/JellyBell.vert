#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_SHEET
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The outer bell: 33 rows of 144 quads from the margin to near the top, one instance a bell. The
// glass is thin at the margin and thicker toward the top, and glows a little brighter while the
// bell is drawn in. The glass's light needs only the surface's lean, so the normal comes from the
// bell's mean profile (the record's rows) rather than from more points of the surface.

// The normal of the mean bell at height d and azimuth phi, in the bell's frame.
vec3 profileNormal(uint b, float d, float phi) {
    const float at = clamp(d * 33.0, 0.0, 33.0);
    const int below = min(int(at), 32);
    const vec2 slope = bells[b].profile[below + 1].xy - bells[b].profile[below].xy;
    return vec3(slope.y * cos(phi), -slope.x, slope.y * sin(phi));
}

void main() {
    const uint b = uint(gl_InstanceIndex);
    const int quad = gl_VertexIndex / 6;
    const vec2 corner = quadCorner(gl_VertexIndex % 6);
    const float d = (float(quad / 144) + corner.x) / 33.0;
    const float phi = kTau * (float(quad % 144) + 0.5 + 0.5 * corner.y) / 144.0;
    const Shape s = outerShapeOf(b);
    const vec3 p = surfacePoint(b, s, d, phi);
    const vec3 normal = turned(b, profileNormal(b, d, phi));
    const float squeezed = 1.0 - bells[b].motion.z;
    const vec3 colour = mix(paletteOf(b, 2), paletteOf(b, 0), smoothstep(0.0, 0.6, d)) * (0.75 + 1.4 * squeezed);
    emitSheet(placed(b, p, 1.0), normal, colour, vec4(0.025 + 0.05 * d, 0.55, 2.2, 0.0));
}
