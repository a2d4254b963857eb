#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_LINE
#define MANTAS_BODY
#include "scenes/halcyra/mantas/Mantas.glsl"
// A manta's lines, 1,199 an instance of one manta: the leading and trailing edges (160 segments
// each), 21 fin rays that run across both wings and meet at the tips (40 segments each), the whip
// of the tail (24), the two curled head fins (7 each) and the mouth between them.

// A point of a head fin, t from its root (0) to its curled tip (1), on side k (-1 or 1).
vec3 headFin(float k, float t) {
    const float curl = 2.2 * t;
    const vec2 arm = vec2(0.05 + 0.09 * sin(curl), -0.62 - 0.16 * sin(0.5 * curl) + 0.05 * (1.0 - cos(curl)));
    return vec3(k * (0.085 + arm.x * (1.0 - 0.6 * t)), 0.03 - 0.04 * t, arm.y);
}

// A point of the tail's whip, t from the root (0) to its tip (1), swaying with the stroke. It grows
// out of the body's tip, where the trailing edge meets the spine, in every pose.
vec3 tailPoint(uint m, float t) {
    const float phase = mantas[m].look.x;
    return bodyPoint(m, 0.0, 1.0) + vec3(0.06 * t * sin(kTau * phase - 3.0 * t), -0.04 * t, 0.95 * t);
}

void main() {
    const uint m = uint(gl_InstanceIndex) / 1199u;
    const uint i = uint(gl_InstanceIndex) % 1199u;
    const int c = gl_VertexIndex % 6;
    const vec3 tint = mantas[m].tint.rgb;
    const float size = mantas[m].position.w;
    const float light = u.passWeight * strokeLight(m);
    vec3 a, b;
    vec3 colourA, colourB;
    float width;
    if (i < 320u) {
        // The rim of the wings: brightest at the leading edge.
        const float edge = float(i / 160u);
        const float k = float(i % 160u);
        const float s0 = -1.0 + k / 80.0, s1 = s0 + 1.0 / 80.0;
        a = bodyPoint(m, s0, edge);
        b = bodyPoint(m, s1, edge);
        const float strength = edge < 0.5 ? 0.55 : 0.32;
        colourA = mix(vec3(0.75, 0.9, 1.0), tint, 0.5) * strength * (1.0 - 0.4 * abs(s0));
        colourB = mix(vec3(0.75, 0.9, 1.0), tint, 0.5) * strength * (1.0 - 0.4 * abs(s1));
        width = 0.012;
    } else if (i < 1160u) {
        const uint k = (i - 320u) / 40u;
        const float j = float((i - 320u) % 40u);
        const float along = float(k + 1u) / 22.0;
        const float s0 = -1.0 + j / 20.0, s1 = s0 + 1.0 / 20.0;
        a = bodyPoint(m, s0, along);
        b = bodyPoint(m, s1, along);
        // The rays fade toward the spine, where the body's glass is thick.
        // and toward the tips, where they crowd together.
        const float fadeA = smoothstep(0.08, 0.4, abs(s0)) * (1.0 - smoothstep(0.5, 0.95, abs(s0)));
        const float fadeB = smoothstep(0.08, 0.4, abs(s1)) * (1.0 - smoothstep(0.5, 0.95, abs(s1)));
        const float strength = 0.1 * (1.0 - 0.5 * along);
        colourA = tint * strength * fadeA;
        colourB = tint * strength * fadeB;
        width = 0.006;
    } else if (i < 1184u) {
        const float t0 = float(i - 1160u) / 24.0, t1 = t0 + 1.0 / 24.0;
        a = tailPoint(m, t0);
        b = tailPoint(m, t1);
        colourA = tint * 0.35 * (1.0 - t0);
        colourB = tint * 0.35 * (1.0 - t1);
        width = 0.011 * (1.0 - 0.7 * t0);
    } else if (i < 1198u) {
        const float k = i < 1191u ? -1.0 : 1.0;
        const float t0 = float((i - 1184u) % 7u) / 7.0, t1 = t0 + 1.0 / 7.0;
        a = headFin(k, t0);
        b = headFin(k, t1);
        colourA = colourB = mix(vec3(0.8, 0.95, 1.0), tint, 0.4) * 0.45;
        width = 0.014;
    } else {
        a = headFin(-1.0, 0.0);
        b = headFin(1.0, 0.0);
        colourA = colourB = tint * 0.3;
        width = 0.01;
    }
    const vec3 pa = placed(m, a), pb = placed(m, b);
    const float clarity = waterClarity(toTarget(pa).z);
    emitLine(pa, pb, width * size, colourA * light * clarity, colourB * light * clarity, c);
}
