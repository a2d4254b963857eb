#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/FullscreenCorner.glsl"
// The glow passes' full-screen triangle. Its corners read the pass's uniforms once and hand on what
// every pixel needs, unchanged, where the fragment stage would fetch each value again at every
// pixel.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer GlowUniforms {
    vec2 sourceSize;
    vec2 destinationSize;
    vec2 direction;
    float radius;
    float extra;
} glow;

layout(location = 0) flat out ivec4 sizeStep;   // the source's size in pixels, the blur's step
layout(location = 1) flat out vec4 blurAndExtra; // the radius, its standard deviation, its reach, `extra`

// The widest reach a side, so that a large radius costs no more than this.
const int kMostTaps = 64;

void main() {
    gl_Position = fullscreenCorner();
    sizeStep = ivec4(ivec2(glow.sourceSize), ivec2(glow.direction));
    // The radius holds three standard deviations. Taps reach to the radius rounded: the further
    // pair a rounded-up reach would add lies past three of them and carries at most a sixth of a
    // percent of the whole (the seabed's near glow, 2.25 pixels at half size, reads 5 taps, not 7).
    const int reach = glow.radius > 0.0 ? min(int(glow.radius + 0.5), kMostTaps) : 0;
    blurAndExtra = vec4(glow.radius, max(glow.radius / 3.0, 0.3), float(reach), glow.extra);
}
