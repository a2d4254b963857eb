#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_KELP
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The kelp stalks: eleven stalks of 186 segments, six between neighbouring floats (2,046
// instances); each stalk is drawn in the layer of its distance band, as a glass tube.

void main() {
    const uint k = uint(gl_InstanceIndex) / 186u;
    const uint j = uint(gl_InstanceIndex) % 186u;
    if (!kelpInLayer(k) || float(j) >= 6.0 * (u.kelpFloats[k].w - 1.0)) {
        gl_Position = kNowhere;
        return;
    }
    const float y0 = u.kelpFloats[k].x + 0.85 * float(j) / 6.0;
    const float y1 = y0 + 0.85 / 6.0;
    const vec3 tint = kelpTint(k) * 0.32;
    emitLine(stalkAt(k, y0), stalkAt(k, y1), 0.045, tint * kelpFade(y0), tint * kelpFade(y1), 1.0, gl_VertexIndex % 6);
}
