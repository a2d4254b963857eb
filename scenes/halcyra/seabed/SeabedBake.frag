#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The ground at the cell a texel holds: texel column t holds cell column
// origin + ((t - origin) mod 1024), rows likewise, sampled at the cell's corner (cell x step), as
// the processor's height tiles sample their grid. Height in red, rock weight in green; blue and
// alpha are written afterwards with the highest ground of the texel's block and region.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 origin;
    float cell;
    float side;
    int permutation[256]; // the noise's
} u;

int perm(int index) { return u.permutation[index & 255]; }

#include "scenes/halcyra/seabed/SeabedGround.glsl"

layout(location = 0) out vec4 colour;

void main() {
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    const ivec2 origin = ivec2(u.origin);
    // Masking is a floor modulo for two's complement, so negative cells wrap the right way.
    const ivec2 cell = origin + ((texel - origin) & 1023);
    const vec2 ground = seabedGround(float(cell.x) * u.cell, float(cell.y) * u.cell);
    colour = vec4(ground, 0.0, 1.0);
}
