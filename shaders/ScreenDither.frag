#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "shaders/ScreenDither.glsl"
// The picture's last step before the screen: each pixel of the scene picture, copied with the
// screen's dither (ScreenDither.glsl).

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D scene;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 colour;

void main() {
    const ivec2 at = ivec2(gl_FragCoord.xy);
    const vec4 picture = texelFetch(sampler2D(scene, nearest), at, 0);
    colour = vec4(ditherForScreen(picture.rgb, at), picture.a);
}
