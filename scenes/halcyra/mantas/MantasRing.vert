#version 460
#extension GL_GOOGLE_include_directive : require
#define MANTAS_LINE
#include "scenes/halcyra/mantas/Mantas.glsl"
// A bubble's ring (buffer 1: x, y, z, radius, colour and strength a bubble), drawn as ten segments,
// ten instances a bubble: the thin film of the bubble seen edge-on at its rim, brighter on the side
// toward the light above and shifting in colour round the ring.

struct Bubble {
    vec4 place; // xyz, radius
    vec4 colour; // rgb, strength
};
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Bubbles {
    Bubble bubbles[];
};

vec3 onRing(vec3 centre, float radius, float angle) {
    return vec3(centre.xy + radius * vec2(cos(angle), sin(angle)), centre.z);
}

void main() {
    const uint b = uint(gl_InstanceIndex) / 10u;
    const float k = float(uint(gl_InstanceIndex) % 10u);
    const Bubble bubble = bubbles[b];
    const vec3 centre = toTarget(bubble.place.xyz);
    const float radius = bubble.place.w * pixelsPerUnit(centre.z);
    const float a0 = kTau * k / 10.0, a1 = kTau * (k + 1.0) / 10.0;
    // Light from above the picture: the upper rim catches it.
    const float lit0 = 0.55 + 0.45 * -sin(a0 + 0.6), lit1 = 0.55 + 0.45 * -sin(a1 + 0.6);
    const vec3 colour = bubble.colour.rgb * bubble.colour.a * 0.16 * u.passTint *
                        (u.passSize > 1.0 ? 0.5 : u.passWeight) * waterClarity(centre.z);
    const vec3 shift0 = mix(colour, colour.gbr, 0.25 + 0.25 * cos(a0)), shift1 = mix(colour, colour.gbr, 0.25 + 0.25 * cos(a1));
    emitLinePixels(onRing(centre, radius, a0), onRing(centre, radius, a1), 0.18 * bubble.place.w, shift0 * lit0,
                   shift1 * lit1, gl_VertexIndex % 6);
}
