#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_KELP
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The two ruffled edges of every blade, 13 segments each (9,152 instances).

void main() {
    const uint blade = uint(gl_InstanceIndex) / 26u;
    const uint e = uint(gl_InstanceIndex) % 26u;
    const uint k = blade / 32u;
    if (!kelpInLayer(k)) {
        gl_Position = kNowhere;
        return;
    }
    const Blade b = bladeOf(k, blade % 32u);
    if (b.length_ <= 0.0) {
        gl_Position = kNowhere;
        return;
    }
    const float s = e < 13u ? -1.0 : 1.0;
    const float t0 = float(e % 13u) / 13.0, t1 = t0 + 1.0 / 13.0;
    const vec3 a = bladePoint(b, t0, s);
    const vec3 z = bladePoint(b, t1, s);
    const vec3 tint = kelpTint(k) * 0.3;
    emitLine(a, z, 0.012, tint * kelpFade(a.y), tint * kelpFade(z.y), 0.0, gl_VertexIndex % 6);
}
