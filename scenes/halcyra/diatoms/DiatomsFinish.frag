#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/ToneShoulder.glsl"
// The diatoms' final picture: the deep water, a little lighter towards the surface, the glass
// diatoms and the snow over it, and their near and wide glow; then exposed and brought under 1
// with a soft shoulder.

// The finish's block, as its vertex function hands it on.
layout(location = 0) flat in vec4 sizeExposureNear; // the picture's size in pixels, the exposure, the near glow
layout(location = 1) flat in vec4 wideTop;          // the wide glow (0 without glow), the water's top colour
layout(location = 2) flat in vec3 bottom;           // the water's colour at the bottom
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D diatoms;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D wideGlow;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;

layout(location = 0) out vec4 colour;

// Where the shoulder starts.
const float kKnee = 0.6;

void main() {
    const vec2 uv = gl_FragCoord.xy / sizeExposureNear.xy;
    const vec3 water = mix(wideTop.yzw, bottom, smoothstep(0.0, 1.0, uv.y));

#ifdef XK_DIATOMS_FINISH_AT_SIZE
    // The diatoms were drawn at the picture's own size: each pixel is the one beneath it, read at
    // its centre without filtering, which costs the software graphics far less.
    const vec3 glass = texture(sampler2D(diatoms, nearest), uv).rgb;
#else
    const vec3 glass = texture(sampler2D(diatoms, linearClamp), uv).rgb;
#endif
    const vec3 near = texture(sampler2D(nearGlow, linearClamp), uv).rgb;
    const vec3 wide = texture(sampler2D(wideGlow, linearClamp), uv).rgb;
    const vec3 light = water + glass + sizeExposureNear.w * near + wideTop.x * wide;
    colour = vec4(shoulder(max(sizeExposureNear.z * light, vec3(0.0)), kKnee, 1.0 - kKnee), 1.0);
}
