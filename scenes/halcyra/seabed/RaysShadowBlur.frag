#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of the shadows' soft edge: a Gaussian along `direction` of `sigma` texels.

layout(location = 0) flat in vec4 blur; // direction, sigma, side, from the corners
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 shade;

void main() {
    const vec2 side = vec2(textureSize(sampler2D(source, linearClamp), 0));
    const vec2 at = gl_FragCoord.xy / side;
    const vec2 step = blur.xy / side;
    const float sigma = blur.z;
    // Pairs of texels read as one filtered sample each: texels 1 and 2 a side in one read, 3 and 4 in
    // another. The weight of texel k, exp(-k^2 / (2 sigma^2)), is q^(k^2) for q = exp(-1 / (2 sigma^2)),
    // so one exponential serves them all. Texels 5 and 6 are not read: their weight (6% of the whole
    // at the scene's sigma of 2.5 texels) goes to texel 4, so that the shade keeps its depth and its
    // edge nearly its reach; the picture stays within a level of reading them.
    const float q = exp(-0.5 / (sigma * sigma));
    const float q4 = q * q * q * q, q8 = q4 * q4, q16 = q8 * q8;
    const float w1 = q, w2 = q4, w3 = q8 * q, w4 = q16, tail = q16 * q8 * q + q16 * q16 * q4;
    const float near = w1 + w2, far = w3 + w4 + tail;
    const float nearOffset = 1.0 + w2 / near, farOffset = 3.0 + (w4 + tail) / far;
    const float sum = texture(sampler2D(source, linearClamp), at).r +
                      near * (texture(sampler2D(source, linearClamp), at + nearOffset * step).r +
                              texture(sampler2D(source, linearClamp), at - nearOffset * step).r) +
                      far * (texture(sampler2D(source, linearClamp), at + farOffset * step).r +
                             texture(sampler2D(source, linearClamp), at - farOffset * step).r);
    const float weights = 1.0 + 2.0 * (near + far);
    shade = vec4(sum / weights);
}
