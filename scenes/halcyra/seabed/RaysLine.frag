#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
// A line of ink: coverage from the pixel's distance to the segment, left out where the traced
// picture is nearer than the line (a body or the ground in front of it). Written for minimum
// blending into a white target, so the darkest ink at a pixel stays; the alpha is left to the rays'
// outlines (RaysRim.frag).

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D traced;
layout(binding = ORV_VK_SAMPLER(ORV_VK_NEAREST_CLAMP)) uniform sampler nearestClamp;

layout(location = 0) flat in vec4 ends;
layout(location = 1) flat in vec4 ink;
layout(location = 2) flat in vec2 reach;
layout(location = 3) in float distance;
layout(location = 0) out vec4 colour;

void main() {
    const vec2 p = gl_FragCoord.xy;
    const vec2 a = ends.xy, b = ends.zw;
    const vec2 ab = b - a;
    const float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
    const float d = length(p - a - ab * h);
    float cover = clamp(ink.w + 0.5 - d, 0.0, 1.0) * reach.y;
    // Hidden behind what was traced: a margin that grows with distance keeps lines lying on a
    // surface (the stars on the ground) from breaking up.
    // Read at the pixel's centre through the nearest sampler, which costs a device that shades on
    // the processor less than a fetch by index.
    const vec2 texel = 1.0 / vec2(textureSize(sampler2D(traced, nearestClamp), 0));
    const float scene = texture(sampler2D(traced, nearestClamp), p * texel).r;
    const float margin = 0.12 + 0.02 * distance;
    cover *= clamp((scene + margin - distance) / margin, 0.0, 1.0);
    if (cover <= 0.0)
        discard;
    colour = vec4(mix(vec3(1.0), ink.rgb, cover), 1.0);
}
