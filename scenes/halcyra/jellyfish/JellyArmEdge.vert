#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The frilled edges of the oral arms: 4 arms of 109 segments, two edges each (872 lines a bell).

layout(std430, binding = ORV_VK_VERTEX_BUFFER(3)) readonly buffer Arms {
    vec4 samples[];
};

void main() {
    const uint i = uint(gl_InstanceIndex);
    const uint b = i / 872u;
    const uint arm = b * 4u + (i % 872u) / 218u;
    const uint segment = (i % 218u) / 2u;
    const uint edge = (i % 2u) * 2u;
    const uint at = (arm * 110u + segment) * 4u + edge;
    const float along = float(segment) / 109.0;
    const vec3 colour = paletteOf(b, 6) * 0.7 * (1.0 - 0.75 * along);
    emitLine(samples[at].xyz, samples[at + 4u].xyz, 0.007 * bells[b].position.w, colour, colour, 0.0,
             gl_VertexIndex % 6);
}
