#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_FROM_CORNERS
#define XK_SEABED_HEIGHTS
#define XK_FINE_HEIGHTS fineHeights
#define XK_COARSE_HEIGHTS coarseHeights
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D fineHeights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D coarseHeights;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_REPEAT)) uniform sampler linearRepeat;
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedMarch.glsl"
// The seabed traced coarsely, one ray through the middle of each tile of 4 x 4 working pixels:
// how far every ray near the tile surely stays above the ground, where the full trace of the pixels
// starts (blending the four tiles whose middles lie nearest each pixel). The rays of the pixels
// between four middles lie within 5.7 pixels (4 times the square root of 2) of each of them, so at
// distance t within 5.7 t / focal of the ray traced; the ground is raised by that spread times six
// (for ground as steep as five in one) and the ray stops at the last point found above it.

layout(location = 0) out float start;

const float kTileSpread = 5.7;
const float kSteepness = 6.0;

void main() {
    const vec2 middle = floor(gl_FragCoord.xy) * float(kStartTile) + 0.5 * float(kStartTile);
    const View v = viewOf(u.size, u.forward);
    const vec3 dir = viewRay(middle, v);
    const Ray r = rayThrough(dir, u.fineStep);
    const float lift = kSteepness * kTileSpread / v.focal;
    const float gap = dir.y * 0.1 - heightOn(kFineOnly, r, 0.1) - lift * 0.1;
    March m = March(0.1, gap, 0.1, gap, vec3(0.1, 0.1, 0.0), 0, gap < 0.0 ? kHit : kMarching);
    marchAll(r, stretchEnds(r), m, lift);
    start = m.state == kHit ? m.last : m.t;
}
