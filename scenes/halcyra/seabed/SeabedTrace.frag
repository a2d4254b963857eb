#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_FRAGMENT_BUFFER(0)
#define XK_SEABED_HEIGHTS
#define kHeightSampler nearestClamp
#define XK_FINE_HEIGHTS fineHeights
#define XK_COARSE_HEIGHTS coarseHeights
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D fineHeights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D coarseHeights;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;
#include "scenes/halcyra/seabed/SeabedShared.glsl"
// The seabed traced from the eye through each pixel over the baked heights: steps in proportion
// to the height above the ground, growing with distance, then a few halvings at the crossing.
// Writes the distance, the ground's rock weight (as -1 - rock, so the inking knows the seabed
// from the bodies) and its normal, with the depth of the point, behind the bodies already drawn.
// Pixels whose ray meets no ground within reach are left as the water.

layout(location = 0) out vec4 surface;

const float kHighest = 45.0; // above any ground, relative to the eye's height at most this much

float above(vec3 p) {
    const vec3 g = groundAt(p.xz);
    return g.z > 0.0 ? p.y - g.x : 1e9;
}

void main() {
    const vec3 dir = viewRay(gl_FragCoord.xy);
    float t = 0.1;
    float last = t;
    float gap = above(dir * t);
    bool hit = false;
    for (int i = 0; i < 160 && t < kFar; ++i) {
        last = t;
        t += max(0.42 * gap, 0.01 + 0.004 * t);
        const vec3 p = dir * t;
        gap = above(p);
        if (gap > 5e8 || (dir.y > 0.0 && p.y > kHighest))
            break;
        if (gap < 0.0) {
            hit = true;
            break;
        }
    }
    if (!hit)
        discard;
    // Halve the last step until the crossing is found closely.
    float a = last, b = t;
    for (int i = 0; i < 6; ++i) {
        const float m = 0.5 * (a + b);
        if (above(dir * m) < 0.0)
            b = m;
        else
            a = m;
    }
    t = 0.5 * (a + b);
    const vec3 p = dir * t;
    // The normal from differences across a span that widens with distance, so that far ground is
    // shaded by its larger shapes rather than flickering with the small ones.
    const float e = clamp(0.002 * t, 0.05, 0.6);
    const float hx = groundAt(p.xz + vec2(e, 0.0)).x - groundAt(p.xz - vec2(e, 0.0)).x;
    const float hz = groundAt(p.xz + vec2(0.0, e)).x - groundAt(p.xz - vec2(0.0, e)).x;
    const vec3 n = normalize(vec3(-hx, 2.0 * e, -hz));
    const float rock = groundAt(p.xz).y;
    surface = vec4(t, -1.0 - rock, n.x, n.z);
    gl_FragDepth = depthOf(p);
}
