#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A yardstick: a plain Julia set of up to 128 iterations a pixel, smoothly coloured.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block { vec4 first; } u;
layout(location = 0) out vec4 colour;

void main() {
    vec2 z = (gl_FragCoord.xy - 0.5 * u.first.xy) / u.first.y * 3.0;
    const vec2 c = vec2(-0.8, 0.156);
    int n = 0;
    for (; n < 128 && dot(z, z) < 64.0; ++n)
        z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;
    float t = n < 128 ? (float(n) - log2(log2(dot(z, z)))) / 128.0 : 0.0;
    colour = vec4(t, t * t, sqrt(t), 1.0);
}
