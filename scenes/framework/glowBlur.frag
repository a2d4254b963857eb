#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// One direction of the glow's separable Gaussian blur, at the size of the picture it blurs:
// `radius` pixels hold three standard deviations. Taps outside the picture are left out and the
// rest weighed up again, so the edges do not darken. A radius of 0 copies. Each tap reads its pixel
// at the centre through the nearest sampler, which costs a device that shades on the processor
// less than a fetch by index.
layout(location = 0) flat in ivec4 sizeStep;   // the source's size in pixels, the blur's step
layout(location = 1) flat in vec4 blurAndExtra; // the radius, its standard deviation, its reach, `extra`
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D source;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearest;
layout(location = 0) out vec4 colour;

void main() {
    const ivec2 size = sizeStep.xy;
    // A radius of 0 reaches no neighbour: the one tap, weighing exactly 1, copies the nearest pixel.
    const ivec2 here = blurAndExtra.x > 0.0 ? ivec2(gl_FragCoord.xy) : min(ivec2(gl_FragCoord.xy), size - 1);
    const ivec2 step = sizeStep.zw;
    const float sigma = blurAndExtra.y;
    const int reach = int(blurAndExtra.z);
    // The taps inside the picture, worked out once rather than tested one by one: the step runs
    // along one axis, so they run from the first to the last pixel along it, and there are none
    // where the pixel lies outside the picture across it.
    const int along = here.x * step.x + here.y * step.y;
    const int extent = size.x * step.x + size.y * step.y;
    const bool inside = here.x * step.y + here.y * step.x < size.x * step.y + size.y * step.x;
    const int first = max(-reach, -along);
    const int last = inside ? min(reach, extent - 1 - along) : first - 1;
    const vec2 texel = 1.0 / vec2(size);
    // The weight of tap i, exp(-i^2 / (2 sigma^2)), is q^(i^2) for q = exp(-1 / (2 sigma^2)): from
    // one tap to the next it grows by a factor q^(2i + 1), which itself grows by q^2 a tap, so two
    // exponentials serve every tap instead of one each.
    const float q = exp(-0.5 / (sigma * sigma));
    const float q2 = q * q;
    float w = exp(-0.5 * float(first * first) / (sigma * sigma));
    float factor = pow(q, float(2 * first + 1));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = first; i <= last; ++i) {
        sum += w * texture(sampler2D(source, nearest), (vec2(here + i * step) + 0.5) * texel);
        weights += w;
        w *= factor;
        factor *= q2;
    }
    colour = weights > 0.0 ? sum / weights : vec4(0.0);
}
