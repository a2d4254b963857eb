#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_POINT
#define JELLY_KELP
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The gas-filled floats at the foot of each blade (11 stalks x 32), small warm bulbs of light.

void main() {
    const uint k = uint(gl_InstanceIndex) / 32u;
    const uint n = uint(gl_InstanceIndex) % 32u;
    if (!kelpInLayer(k)) {
        gl_Position = kNowhere;
        return;
    }
    const Blade blade = bladeOf(k, n);
    if (blade.length_ <= 0.0) {
        gl_Position = kNowhere;
        return;
    }
    const vec3 p = blade.root + blade.out_ * 0.07;
    const vec3 colour = mix(vec3(1.0, 0.85, 0.45), kelpTint(k), 0.4) * 0.5 * kelpFade(p.y);
    emitPoint(p, 0.075, colour, 2.2, gl_VertexIndex % 6);
}
