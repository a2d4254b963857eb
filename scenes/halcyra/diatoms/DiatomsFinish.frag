#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// The diatoms' final picture: the deep water, a little lighter towards the surface, the glass
// diatoms and the snow over it, and their near and wide glow; then exposed and brought under 1
// with a soft shoulder.

// The block, read as three whole vectors (a value at a time costs the software graphics nearly as
// much as a vector): the picture's size in pixels, the exposure and the near glow's strength; the
// wide glow's strength (0 without glow) and the water's colour at the top of the picture; its
// colour at the bottom.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec4 sizeExposureNear;
    vec4 wideTop;
    vec4 bottom;
} u;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D diatoms;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D wideGlow;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

vec3 shoulder(vec3 x) {
    const float knee = 0.6;
    return mix(x, knee + (1.0 - knee) * (1.0 - exp(-(x - knee) / (1.0 - knee))), step(knee, x));
}

void main() {
    const vec4 first = u.sizeExposureNear;
    const vec4 second = u.wideTop;
    const vec2 uv = gl_FragCoord.xy / first.xy;
    const vec3 top = second.yzw;
    const vec3 bottom = u.bottom.xyz;
    const vec3 water = mix(top, bottom, smoothstep(0.0, 1.0, uv.y));

    const vec3 glass = texture(sampler2D(diatoms, linearClamp), uv).rgb;
    const vec3 near = texture(sampler2D(nearGlow, linearClamp), uv).rgb;
    const vec3 wide = texture(sampler2D(wideGlow, linearClamp), uv).rgb;
    const vec3 light = water + glass + first.w * near + second.x * wide;
    colour = vec4(shoulder(max(first.z * light, vec3(0.0))), 1.0);
}
