#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The four horseshoe leaves on the inner dome, each drawn as seven nested loops of 59 segments
// (1,652 lines a bell).

vec3 leafPoint(uint b, float lobe, float strand, float t) {
    const Shape s = innerShapeOf(b);
    const float angle = kPi * (0.22 + 1.56 * t);
    const float reach = 0.08 + 0.03 * strand;
    const float centre = s.rimTurn + 0.25 * kPi + 0.5 * kPi * lobe;
    const float d = 0.3 - reach * 0.9 * cos(angle);
    const float phi = centre + reach * 1.6 * sin(angle);
    return innerPlaced(surfacePoint(b, s, d, phi) * 1.01);
}

void main() {
    const uint b = uint(gl_InstanceIndex) / 1652u;
    const uint i = uint(gl_InstanceIndex) % 1652u;
    const float lobe = float(i / 413u);
    const float strand = float((i % 413u) / 59u);
    const float segment = float(i % 59u);
    const vec3 a = placed(b, leafPoint(b, lobe, strand, segment / 59.0), 1.0);
    const vec3 z = placed(b, leafPoint(b, lobe, strand, (segment + 1.0) / 59.0), 1.0);
    const vec3 colour = mix(paletteOf(b, 3), paletteOf(b, 6), strand / 6.0) * (0.42 - 0.04 * strand);
    emitLine(a, z, 0.008 * bells[b].position.w, colour, colour, 0.0, gl_VertexIndex % 6);
}
