#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The final picture: the inked seabed at the picture's size, softened by its glow as light
// scatters in water, and a gentle darkening toward the corners.

layout(location = 0) flat in vec4 finish; // the picture's size, the glow's strength, from the corners
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D inked;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D glowPicture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

void main() {
    const vec2 uv = gl_FragCoord.xy / finish.xy;
    vec3 c = texture(sampler2D(inked, linearClamp), uv).rgb;
    const vec3 glow = texture(sampler2D(glowPicture, linearClamp), uv).rgb;
    // The glow lightens: the brighter the haze around a pixel, the more it lifts it.
    c = mix(c, max(c, glow + 0.02), 0.6 * finish.z) + 0.12 * finish.z * glow;
    const vec2 d = uv - 0.5;
    c *= 1.0 - 0.35 * dot(d, d);
    colour = vec4(c, 1.0);
}
