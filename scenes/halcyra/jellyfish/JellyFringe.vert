#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_LINE
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The fringe of short hairs along the margin, two a column (288 a bell), each hanging outward and
// down from the rim and swaying with the water.

void main() {
    const uint b = uint(gl_InstanceIndex) / 288u;
    const uint i = uint(gl_InstanceIndex) % 288u;
    const float column = 0.5 * float(i);
    const vec3 root = outerPoint(b, 0.0, column);
    const vec3 outward = normalize(vec3(root.x, 0.0, root.z) + vec3(1e-4, 0.0, 0.0));
    const float phase = u.flowWaves.x + 0.37 * column;
    const float reach = 0.09 + 0.05 * hash01(i * 7u + 3u);
    const vec3 tip = root + reach * normalize(outward * (0.55 + 0.2 * sin(phase)) + vec3(0.0, -1.0, 0.0));
    const float size = bells[b].position.w;
    const vec3 colour = paletteOf(b, 7) * 0.5;
    // Where the hairs come closer than a few pixels apart they widen, each dimmer, into one soft
    // band: drawn apart there, they alias into a hatch that shimmers as the bell swims.
    const vec3 from = placed(b, root, 1.0);
    const float apart = length(toTarget(placed(b, outerPoint(b, 0.0, column + 0.5), 1.0)).xy - toTarget(from).xy);
    const float least = max(2.5, 2.0 * apart * (1.0 - smoothstep(2.0, 3.5, apart)));
    emitLineAtLeast(from, placed(b, tip, 1.0), 0.006 * size, least, colour, colour * 0.1, 0.0, gl_VertexIndex % 6);
}
