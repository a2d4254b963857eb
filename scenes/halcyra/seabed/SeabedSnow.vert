#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A fleck of marine snow in the camera's space: a soft quad, larger and softer the nearer it is,
// never narrower than a pixel (fainter instead), fading in from far away and out very near.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float glow;
    float focal;      // pixels per unit at distance 1
    float pixelScale; // max(1, height / 720)
    float inkWidth, inkHeight; // two floats: a vec2 here would start at 24, not 20
    float fade;       // dims the snow on small pictures
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Flecks { vec4 flecks[]; };

layout(location = 0) out vec2 local;
layout(location = 1) out float light;

// Below this a fleck adds less than a quarter of a level of an 8-bit picture.
const float kFaint = 1.0 / 1024.0;

// How far out, in sigmas, a fleck of this light still adds more than kFaint: the quad ends there
// rather than at the window's edge (3 sigmas), sparing the pixels it would leave as they are.
float reach(float light) {
    float lo = 0.0, hi = 3.0;
    for (int i = 0; i < 10; ++i) {
        const float r = 0.5 * (lo + hi);
        const float window = 1.0 - r * r / 9.0;
        const bool seen = light * exp(-0.5 * r * r) * window * window > kFaint;
        lo = seen ? r : lo;
        hi = seen ? hi : r;
    }
    return hi;
}

void main() {
    const vec4 f = flecks[gl_InstanceIndex];
    const float radius = 0.025 + 0.03 * f.w;                 // units
    const float sigma = max(radius * u.focal / f.z, 0.6 * u.pixelScale);
    const float real = radius * u.focal / f.z;
    const float seen = (1.0 - smoothstep(22.0, 30.0, f.z)) * smoothstep(1.5, 3.0, f.z);
    light = 0.3 * f.w * seen * u.fade * min(1.0, (real * real) / (sigma * sigma) + 0.25);

    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    const float extent = reach(light);
    local = extent * offset;
    const vec2 centre = 0.5 * u.size + vec2(f.x, -f.y) * u.focal / f.z;
    const vec2 at = centre + offset * extent * sigma;
    // Pixels run down from the top; clip space runs up.
    gl_Position = vec4(at.x / u.size.x * 2.0 - 1.0, 1.0 - at.y / u.size.y * 2.0, 0.0, 1.0);
}
