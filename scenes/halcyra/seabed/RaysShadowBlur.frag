#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of the shadows' soft edge: a Gaussian along `direction` of `sigma` texels.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 direction;
    float sigma;
    float side; // the map's side in texels, which the map's own size gives as well
} u;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 shade;

void main() {
    // Each value of the block is fetched again at every pixel on a device that shades on the
    // processor, so only those the map cannot tell are read, each once.
    const vec2 side = vec2(textureSize(sampler2D(source, linearClamp), 0));
    const vec2 at = gl_FragCoord.xy / side;
    const vec2 step = u.direction / side;
    const float sigma = u.sigma;
    // Pairs of texels read as one filtered sample each, six texels a side in three reads: at the
    // scene's sigma of 2.5 texels those further out carry under 1% of the whole, less than a level
    // of the picture. The weight of texel k, exp(-k^2 / (2 sigma^2)), is q^(k^2) for
    // q = exp(-1 / (2 sigma^2)): each follows from the one before by a factor that grows by q^2
    // from texel to texel, so one exponential serves them all.
    const float q = exp(-0.5 / (sigma * sigma));
    const float q2 = q * q;
    float weight = 1.0, factor = q;
    float sum = texture(sampler2D(source, linearClamp), at).r;
    float weights = 1.0;
    for (int k = 1; k <= 5; k += 2) {
        const float w0 = weight * factor;
        factor *= q2;
        const float w1 = w0 * factor;
        factor *= q2;
        weight = w1;
        const float offset = float(k) + w1 / (w0 + w1);
        sum += (w0 + w1) * (texture(sampler2D(source, linearClamp), at + offset * step).r +
                            texture(sampler2D(source, linearClamp), at - offset * step).r);
        weights += 2.0 * (w0 + w1);
    }
    shade = vec4(sum / weights);
}
