#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_POINT
#define MANTAS_BODY
#include "scenes/halcyra/mantas/Mantas.glsl"
// The light from within, 357 soft lights a manta (21 across the wings by 17 from the leading edge
// back) drawn just under the skin into the layer's small light picture, then widened. The light is
// warmest along the spine and swells with the pace and each down stroke.

void main() {
    const uint m = uint(gl_InstanceIndex) / 357u;
    const uint i = uint(gl_InstanceIndex) % 357u;
    const float s = -0.92 + 1.84 * float(i % 21u) / 20.0;
    const float c = (float(i / 21u) + 0.5) / 17.0;
    const vec3 p = placed(m, bodyPoint(m, s, c) - vec3(0.0, 0.02, 0.0));
    const vec3 t = toTarget(p);
    const float a = abs(s);
    const float phase = mantas[m].look.x;
    const float surge = 0.55 + 0.45 * pow(0.5 + 0.5 * cos(kTau * phase - 1.35 * a), 2.0);
    const float glow = (0.35 + 2.6 * mantas[m].look.y) * surge;
    const vec3 warm = mix(mantas[m].tint.rgb * mantas[m].tint.rgb, vec3(1.0, 0.8, 0.6), 0.25 * exp(-a * a * 6.0));
    const float strength = 0.022 * (0.25 + exp(-a * a * 5.0)) * (1.0 - 0.5 * c);
    const float radius = 0.2 * mantas[m].position.w * pixelsPerUnit(t.z);
    emitLight(t.xy, radius, warm * strength * glow * waterClarity(t.z), 2.0, gl_VertexIndex % 6);
}
