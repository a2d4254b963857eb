#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of the softening of the shells' solid shape into a smooth glass thickness: a
// Gaussian down each column (compiled with RINGS_DOWN) or along each row, reading two pixels with
// each filtered tap, that reaches 8 pixels each way. The block's first value is the softening's
// width in reference pixels (the targets' own), 5 when it gives none; the standard deviation is
// 0.6 of it.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Sweep {
    vec2 destinationSize;
    vec2 sourceSize;
    vec4 values;
} sweep;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;
layout(location = 0) out float glass;

const int kPairs = 4;

void main() {
#ifdef RINGS_DOWN
    const vec2 step = vec2(0.0, 1.0) / sweep.sourceSize;
#else
    const vec2 step = vec2(1.0, 0.0) / sweep.sourceSize;
#endif
    const float sigma = 0.6 * (sweep.values.x > 0.0 ? sweep.values.x : 5.0);
    const vec2 at = gl_FragCoord.xy / sweep.destinationSize;
    const float k = -0.5 / (sigma * sigma);
    float sum = texture(sampler2D(source, linearClamp), at).r;
    float weights = 1.0;
    for (int i = 0; i < kPairs; ++i) {
        const float a = float(2 * i + 1), b = float(2 * i + 2);
        const float wa = exp(k * a * a), wb = exp(k * b * b);
        const float w = wa + wb;
        const float o = (a * wa + b * wb) / w;
        sum += w * (texture(sampler2D(source, linearClamp), at + o * step).r +
                    texture(sampler2D(source, linearClamp), at - o * step).r);
        weights += 2.0 * w;
    }
    glass = sum / weights;
}
