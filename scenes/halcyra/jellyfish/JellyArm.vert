#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_SHEET
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The four oral arms as frilled ribbons (buffer 3: left edge, centre, right edge, normal for 110
// samples an arm): 109 segments of two quads, centre to each edge; one instance an arm.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(3)) readonly buffer Arms {
    vec4 samples[];
};

void main() {
    const uint arm = uint(gl_InstanceIndex);
    const uint b = arm / 4u;
    const int segment = gl_VertexIndex / 12;
    const int half_ = (gl_VertexIndex / 6) % 2;
    const vec2 corner = quadCorner(gl_VertexIndex % 6);
    const uint at = (arm * 110u + uint(segment) + uint(corner.x)) * 4u;
    // Across the ribbon: the centre (side -1) to the left or right edge (side +1).
    const uint edge = half_ == 0 ? 0u : 2u;
    const vec3 p = corner.y < 0.0 ? samples[at + 1u].xyz : samples[at + edge].xyz;
    const float along = (float(segment) + corner.x) / 109.0;
    const vec3 colour = mix(paletteOf(b, 6), paletteOf(b, 1), along) * (1.0 - 0.7 * along) * 0.55;
    emitSheet(p, samples[at + 3u].xyz, colour, vec4(0.05, 0.4, 1.6, 0.0));
}
