#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_POINT
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// Glints along the sixteen canals, 28 on each (448 a bell), brightening as the pulse runs up the
// bell.

void main() {
    const uint b = uint(gl_InstanceIndex) / 448u;
    const uint i = uint(gl_InstanceIndex) % 448u;
    const float column = 9.0 * float(i / 28u);
    const float row = 3.0 + float(i % 28u);
    const vec3 p = placed(b, outerPoint(b, row, column), 1.004);
    const float wave = 0.5 + 0.5 * cos(kTau * (bells[b].pulse.w - 0.6 * row / 33.0));
    const float glint = 0.35 + 0.65 * wave * wave;
    const vec3 colour = paletteOf(b, 6) * 0.5 * glint;
    emitPoint(p, 0.014 * bells[b].position.w, colour, 3.0, gl_VertexIndex % 6);
}
