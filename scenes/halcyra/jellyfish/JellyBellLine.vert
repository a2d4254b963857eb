#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The bell's lines from the line list (buffer 2): the radial canals, their forks, the bright
// margin and the faint rings, one instance a line, 2,320 a bell.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Lines {
    vec4 lines[]; // two a line: row0, column0, row1, column1; kind
};

void main() {
    const uint b = uint(gl_InstanceIndex) / 2320u;
    const uint i = uint(gl_InstanceIndex) % 2320u;
    const vec4 ends = lines[2u * i];
    const int kind = int(lines[2u * i + 1u].x + 0.5);
    const vec3 a = placed(b, outerPoint(b, ends.x, ends.y), 1.003);
    const vec3 z = placed(b, outerPoint(b, ends.z, ends.w), 1.003);
    const float scale = bells[b].lines.x;
    const float size = bells[b].position.w;
    const int tints[4] = int[4](1, 4, 0, 8);
    const float strengths[4] = float[4](0.5, 0.4, 1.0, 0.07);
    const float widths[4] = float[4](0.011, 0.009, 0.016, 0.007);
    // The canals fade toward the top, where they meet under the thick glass.
    const float top = 1.0 - 0.6 * smoothstep(20.0, 33.0, 0.5 * (ends.x + ends.z));
    const vec3 colour = paletteOf(b, tints[kind]) * strengths[kind] * scale * top;
    emitLine(a, z, widths[kind] * size, colour, colour, 0.0, gl_VertexIndex % 6);
}
